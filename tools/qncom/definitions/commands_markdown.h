// docs/commands.md is generated from the command definitions.
#pragma once

#include <string>

namespace qn::definitions {

std::string commandsMarkdown();

}  // namespace qn::definitions

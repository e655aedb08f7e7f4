// The compiler's side of the link with a run time in development mode: the run time starts
// `qncom qn`, names its folder in a shared block, and receives the compiled files through a
// second shared block. The run time names both blocks in the compiler's environment
// (QN_LINK_BLOCK, QN_LINK_DATA); without them the fixed names are used.
#pragma once

#include <functional>
#include <string>

#include "base/compiler_link_block.h"

namespace qn::qncom {

// Runs the link; `showError` receives the diagnostics of a failed compilation. Returns the
// process exit code.
int runCompilerLink(const std::function<void(const std::string&)>& showError);

}  // namespace qn::qncom

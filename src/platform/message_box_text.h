// What every backend does the same way with a message box nobody can answer.
#pragma once

#include <string>

#include "platform/platform.h"

namespace qn {

// The answer a message box gives when nobody picks a button: its default button's.
int defaultAnswer(const MessageBoxRequest& request);
// The one-line form of a message box: "[message] CAPTION: TEXT" with line feeds as "\n".
std::string messageLine(const MessageBoxRequest& request);

}  // namespace qn

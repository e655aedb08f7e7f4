// What every backend does the same way with a message box nobody can answer.
#pragma once

#include <string>

#include "platform/platform.h"

namespace qn {

// The answer a message box gives when nobody picks a button: its default button's.
int defaultAnswer(const MessageBoxRequest& request);
// What a message box says on a terminal: "[message] CAPTION: TEXT" for a text of one line; the
// lines of a longer text follow on lines of their own, indented under the caption.
std::string messageReport(const MessageBoxRequest& request);

}  // namespace qn

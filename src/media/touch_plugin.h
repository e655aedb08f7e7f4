// The touch plug-in: bound at start-up when it is there (silently left off when not); it reads
// taps out of window 0's touch events for the window procedure.
#pragma once

#include <string>

#include "platform/platform.h"

namespace qn {

// Opens the plug-in from `dir` and takes its five entry points; installs the window
// procedure's touch hook when the decoder is there.
void bindTouchLibrary(const std::string& dir);
void releaseTouchLibrary();
// The decoder's answer for one touch event: true for a tap.
bool touchTap(const Event& event);

}  // namespace qn

// The engine's handling of window events: what the window procedure does for each of them.
#pragma once

#include "platform/platform.h"

namespace qn {

// The record index (0..3) of a platform window, -1 when it is none of the game windows.
int windowIndexOf(int handle);

void handleWindowEvent(const Event& event);

}  // namespace qn

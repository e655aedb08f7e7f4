// Creating and closing the game windows.
#pragma once

#include "display/window_record.h"

namespace qn {

// Makes the record's system window: window 0 at the display size, centred in the work area,
// with or without a frame as the project says; the others framed at (0, 0) at their game size.
// 1, or 0 when the window could not be made.
int createGameWindow(WindowRecord& record, const std::string& title);

// The window is gone for good: it no longer exists for the scripts.
void closeGameWindow(WindowRecord& record);

}  // namespace qn

/*
 * Holds the single DisplayState; reset releases the present buffer before the assignment drops it,
 * then sets the indices, window 0's defaults, the menus and the tray again.
 */
#include "display/window_record.h"

#include "display/menu_commands.h"
#include "display/tray_command.h"

namespace qn {

DisplayState display;

void DisplayState::reset() {
    releaseCg(&presentBuffer);
    *this = DisplayState{};
    for (int i = 0; i < kWindowCount; ++i) windows[i].index = i;
    windows[0].maximiseAllowed = 1;
    windows[0].rootLayer = "W0";
    menus.reset();
    trayState.reset();
}

}  // namespace qn

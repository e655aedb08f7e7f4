// Window 0's screen modes: windowed (or maximised) and full screen with a change of the
// monitor's display mode.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace qn {

// 0 windowed, 1 full screen; nothing when window 0 is already in that mode.
void setScreenMode(int mode);
void enterFullScreen();
// Back to the window: the desktop's display mode, the saved sizes and window placements.
void leaveFullScreen();

// The scripts give the game screen a new size: full screen and maximised fit it anew; a plain
// window takes the new size as it is.
void resizeGameScreen(int32_t width, int32_t height);

// The full-screen mode for a game picture gw × gh on a monitor of the given size: with
// `sameAspect`, the smallest offered mode of the monitor's aspect (width × 1000 / height) that
// holds the picture at the desktop's colour depth; otherwise, or when none qualifies, the
// monitor's own size.
DisplayMode chooseFullScreenMode(const std::vector<DisplayMode>& modes, int32_t gw, int32_t gh, int32_t screenWidth,
                                 int32_t screenHeight, int32_t bits, bool sameAspect);

}  // namespace qn

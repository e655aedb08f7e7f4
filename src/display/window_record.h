// The four game windows (window 0 is the main window) and the screen geometry of window 0.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/cg_buffer.h"

namespace qn {

constexpr int kWindowCount = 4;

struct WindowRecord {
    int32_t index = 0;
    int32_t width = 0;   // game size: the size of the window's root layer picture
    int32_t height = 0;
    std::string title;   // Shift-JIS
    uint8_t closeReason = 0;
    // Input fields written by input sampling.
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    uint8_t mouseOutside = 1;
    uint8_t mouseFarOutside = 1;
    uint8_t active = 0;
    int handle = 0;        // platform window, 0 until created
    uint8_t showAfterFirstFrame = 0;
    uint8_t colourDepth = 0;
    CgBuffer presentation;  // the picture handed to the window, at the display size
};

struct DisplayState {
    WindowRecord windows[kWindowCount];
    int32_t displayWidth = 0;   // size at which window 0 shows the game picture
    int32_t displayHeight = 0;
    int32_t pictureOffsetX = 0; // where the picture starts inside window 0's client area
    int32_t pictureOffsetY = 0;
    uint8_t fullScreen = 0;
    uint8_t maximised = 0;

    // Records numbered 0 to 3 with nothing created.
    void reset();
};

extern DisplayState display;

}  // namespace qn

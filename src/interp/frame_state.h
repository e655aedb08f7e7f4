// Frame counting, pacing and statistics values: written by the frame tick, read and set by
// scripts (the frame-rate command and the system variables).
#pragma once

#include <cstdint>

namespace qn {

struct FrameState {
    uint64_t frameCounter = 0;
    int32_t framesPerSecond = 60;
    int32_t frameSkipAllowed = 1;
    uint32_t frameTime = 0;  // clock value of the current frame
    uint32_t lastFrameMark = 0;
    uint32_t periodFraction = 0;  // low 16 bits: fractional milliseconds carried between frames
    uint8_t skipDrawing = 0;
    uint8_t firstFrameShown = 0;
    uint32_t statisticsSecond = 0;
    uint32_t framesThisSecond = 0;
    uint32_t drawnThisSecond = 0;
    uint32_t framesLastSecond = 0;
    uint32_t drawnLastSecond = 0;
    uint8_t cornerFlags = 0;
    uint8_t paused = 0;  // a modal confirmation is open: the frame does nothing
    // Scripts ask that drawing go on while a movie covers the window. No movie player covers
    // it yet, so drawing never stops for one.
    uint8_t drawDuringMovie = 0;
    int32_t activeWindow = -1;

    void reset() { *this = FrameState{}; }
};

extern FrameState frame;

}  // namespace qn

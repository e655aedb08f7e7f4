// The picture a window's client area shows, kept in memory: presentation writes into it, the
// window shows it and screenshots are taken from it. Kept apart from SDL so it can be checked
// without a display.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace qn {

// The largest side of a client picture: no picture of the engine is wider than 8192 pixels, and
// a script may ask for any window size. The part of a larger window beyond it stays unpainted.
constexpr int kMaxClientPictureSide = 8192;

// Why a window has no picture to save.
constexpr const char* kNothingPresented = "no picture was shown in the window";

struct ClientPicture {
    std::vector<uint8_t> pixels;  // BGRA, top row first, width × 4 bytes a row
    int width = 0;
    int height = 0;
    std::vector<int> sourceColumns;  // column table of the last copy, kept to avoid reallocating

    // Makes the picture width × height, each side limited to 0..kMaxClientPictureSide, and
    // black; nothing changes when the size is the same. False, leaving no picture, when the
    // memory for it cannot be had.
    bool resize(int newWidth, int newHeight);

    // Copies `source` of `picture` onto `target` of the client area, picking the nearest source
    // pixel as a stretching blit without smoothing does; parts falling outside either picture are
    // left as they were. Returns the part of the client area written (empty when none).
    Rect copyFrom(const PictureView& picture, const Rect& source, const Rect& target);
};

// The smallest rectangle holding both; an empty rectangle adds nothing.
Rect uniteRects(const Rect& a, const Rect& b);

}  // namespace qn

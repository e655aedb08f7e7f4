// Resizing a layer's picture to a target size: nearest pixel (10), bilinear (21), bicubic (31),
// supersampled bilinear (41) and windowed sinc (51), each with its own fixed-point arithmetic.
// Methods 10, 21 and 41 spread the target rows over the worker pool.
//
// The source area is given in hundredths of a pixel, as the command passes it; methods 10 and
// 31 use its whole pixels, 21 and 41 the hundredths, 51 ignores it and takes the whole picture.
// The area is not held inside the picture: a target pixel whose source position lies outside
// the picture is 0 (for the bicubic method whole rows and columns are, as it defines), and the
// neighbours that the filters mix in are taken at the picture's edge when they would lie past it.
//
// How this engine settles what the methods leave open:
// - bilinear (21): the four neighbours are mixed as the supersampled method mixes each sample,
//   along x in both rows, each truncated to a byte, then along y, truncated;
// - bicubic (31): the 4 × 4 taps are summed along x, then the row sums along y, and the total
//   is shifted down by 16 (floor) and limited to 0..255; taps past the edge repeat it;
// - supersampled (41): a half-pixel sample past the last column, like one past the last row,
//   takes the main sample's pixel and fraction;
// - windowed sinc (51): a one-pixel target from a longer line is the plain mean of the line
//   (its scale would be 0), and mirrored taps are mirrored again while they still lie outside.
//
// The result replaces the destination's CG, or without a destination the source's, with the
// source's hasAlpha. Into a destination it is written in the existing buffer when that already
// has the target size, or when the destination asks for its buffer to be reused (reuseBuffer)
// and its loaded size exceeds the target in both directions; a destination that shows the
// source's own record always gets a new buffer, since the source is still being read.
#pragma once

#include <cstdint>

#include "graphics/layer_state.h"

namespace qn {

enum ResizeMethod : int {
    kResizeNearest = 10,
    kResizeBilinear = 21,
    kResizeBicubic = 31,
    kResizeSupersampled = 41,
    kResizeWindowedSinc = 51,
};

// The bilinear method's sharper curve for its 8-bit fractions:
// f → clamp(trunc((f − 128)·1.25 + 128), 0, 255).
uint8_t sharpenedFraction(int fraction);

// Resizes the source's picture, the area `areaHundredths` of it (left, top, right, bottom,
// inclusive, in hundredths of a pixel), to the target size in hundredths (whole pixels: the
// size / 100, which the caller has checked to be 1..8192). `sharpenFractions` is the engine's
// sharper scaling setting, which only the bilinear method reads. 0, or -1 after a report (the
// allocation of the result); a method that does not exist, an empty target and a source without
// a picture change nothing.
int resizeLayer(int method, TaskNode* source, TaskNode* destination, const LayerRect& areaHundredths,
                int64_t targetWidthHundredths, int64_t targetHeightHundredths, bool sharpenFractions);

}  // namespace qn

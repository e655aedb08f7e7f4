// The pixel operations of the image operation command: colour changes, blurs and shadows,
// copies, mirrors, mosaic, waves, fills, the alpha ramp and the swirl, each numbered by its
// operation code.
//
// An operation reads the source layer's picture inside a rectangle (pixels, inclusive on all
// sides) and makes a picture of the rectangle's size, which replaces the destination's CG or,
// without a destination, the source's own (the layer then takes the rectangle's size). The
// threshold (19), the fills (24) and the alpha ramp (27) change the pixels where they lie
// instead: without a destination the source itself, with one a copy of the whole source (19,
// 24) or of the rectangle (27). Either way the destination ends with the source's hasAlpha.
//
// Two choices this engine makes where the operations leave room: without an alpha channel the
// blurs (2 to 5) and the colour box blur of code 7 copy each pixel's alpha byte unchanged; and
// a rectangle that does not lie inside the picture is cut to it (an empty one changes nothing).
#pragma once

#include <cstdint>

#include "graphics/layer_state.h"

namespace qn {

// Operation codes.
enum PixelOperationCode : int {
    kPixelBrightness = 1,
    kPixelSoftBlur = 2,
    kPixelHorizontalBlur = 3,
    kPixelVerticalBlur = 4,
    kPixelBoxBlur = 5,
    kPixelSoftShadow = 6,
    kPixelBoxShadow = 7,
    kPixelCopyWithSettings = 8,
    kPixelCopy = 9,
    kPixelShuffle = 10,
    kPixelMirror = 11,
    kPixelTone = 12,
    kPixelThreshold = 19,
    kPixelMosaic = 20,
    kPixelHorizontalWave = 21,
    kPixelVerticalWave = 22,
    kPixelWave = 23,
    kPixelFill = 24,
    kPixelAlphaRamp = 27,
    kPixelInvert = 28,
    kPixelSaturation = 30,
    kPixelFlip = 38,
    kPixelSepia = 39,
    kPixelSwirl = 40,
};

// The variants of kPixelFill.
constexpr int kFillOpaque = 1;     // value1 as 0xRRGGBB, alpha 255
constexpr int kFillAlphaOnly = 2;  // the alpha byte becomes value1's low byte
constexpr int kFillWithAlpha = 3;  // value1 as 0xAARRGGBB

// Runs operation `code` on the source's picture inside `rect`. `variant` selects the fill. The
// copy with settings (8) also copies the source's layer settings to the destination; handing a
// renderer-held texture over is the caller's part. 0, or -1 after a report (the allocation of
// the result); a code that is not an operation and a source without a picture change nothing.
int runPixelOperation(int code, TaskNode* source, TaskNode* destination, const LayerRect& rect, int64_t value1,
                      int64_t value2, int variant);

}  // namespace qn

// Scaling a window's composed picture to the size it is shown at. Both scalers fill the whole
// target from the whole source, in bands of destination rows.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/cg_buffer.h"

namespace qn {

// Column and row tables of the bilinear scaler, rebuilt only when a size or the sharpening
// changes. Each caller thread keeps its own (the frame thread and the main thread never share
// them).
struct BilinearTables {
    int sourceWidth = 0;
    int sourceHeight = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    bool sharpened = false;
    std::vector<int32_t> columnIndex;     // source column left of destination column i
    std::vector<uint8_t> columnFraction;  // its 8-bit fraction (sharpened when asked)
    std::vector<int32_t> rowIndex;
    std::vector<uint8_t> rowFraction;
    std::vector<uint32_t> columnWeights;  // (256 − f) | f << 16 per column, as the vector row pass loads them
    std::vector<uint8_t> scratch;         // per worker: two source rows blended along x
};

// Nearest pixel: source column of destination i is (i × ((w << 16) / W)) >> 16, rows likewise.
// Runs on the worker pool.
void scaleNearest(const CgBuffer& source, CgBuffer& target);

// Bilinear blend of the four neighbours with 8-bit fractions of 24.8 positions that map the
// first and last destination pixels exactly onto the first and last source pixels. `sharpen`
// passes every fraction through the sharpening curve. `useWorkers` spreads the rows over the
// worker pool; otherwise the calling thread does all of them.
// Every channel (B, G, R and A alike) is rounded twice, along the row first and then between
// the rows: each of the two source rows gives h = (L × (256 − fx) + R × fx + 128) >> 8, and
// the pixel is (T × (256 − fy) + B × fy + 128) >> 8 of the upper and lower h. Blending a source
// row once serves every destination row that uses it.
void scaleBilinear(const CgBuffer& source, CgBuffer& target, BilinearTables& tables, bool sharpen, bool useWorkers);

}  // namespace qn

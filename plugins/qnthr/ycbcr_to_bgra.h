// Y'CbCr rows of a decoded Theora frame to BGRA pixels: a scalar reference and SIMD forms that
// give the same bytes. The arithmetic is documented at the top of ycbcr_to_bgra.cpp.
#pragma once

#include <cstdint>

namespace qn {

// Converts pixels `x` .. `x` + `width` - 1 of one frame row to `width` BGRA pixels (alpha 255) at
// `bgra`. `luma` is the start of the frame's luma row, `cb` and `cr` the start of the chroma rows
// that serve it; chroma sample x >> `chromaShiftX` serves pixel x (shift 1 for 4:2:0 and 4:2:2,
// 0 for 4:4:4). Reads only the samples those pixels need.
using ConvertRowFn = void (*)(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int chromaShiftX, int x,
                              int width, uint8_t* bgra);

void convertRowScalar(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int chromaShiftX, int x, int width,
                      uint8_t* bgra);
#if defined(__x86_64__)
void convertRowSse2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int chromaShiftX, int x, int width,
                    uint8_t* bgra);
void convertRowAvx2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int chromaShiftX, int x, int width,
                    uint8_t* bgra);
#endif

// The fastest form this processor runs.
ConvertRowFn bestConvertRow();

}  // namespace qn

// Pictures encoded into file bytes: BMP written directly, JPEG through libjpeg, PNG and WebP
// through their codec plug-ins. Pixels are CG pixels (blue, green, red, alpha; top row first).
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/cg_buffer.h"

namespace qn {

// A 24-bit BMP: the 14-byte file header and the 40-byte information header (54 bytes), then the
// rows bottom up, each padded to 4 bytes. Alpha is not kept.
std::vector<uint8_t> encodeBmp(const CgBuffer& picture);
// A colour JPEG of quality 1..100; empty when libjpeg failed.
std::vector<uint8_t> encodeJpeg(const CgBuffer& picture, int quality);

// The output buffer the plug-in encoders are given: max(1 MiB, 1.2 × width × height × 4).
size_t encoderBufferSize(const CgBuffer& picture);
// PNG through the PNG plug-in, zlib level 0..9, with an alpha channel when `withAlpha`; empty
// when the plug-in is missing or failed.
std::vector<uint8_t> encodePng(const CgBuffer& picture, bool withAlpha, int level);

}  // namespace qn

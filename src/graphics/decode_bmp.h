// The bitmap decoder: uncompressed Windows bitmaps of 1, 4, 8, 24 and 32 bits per pixel,
// stored bottom row first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/decoded_image.h"

namespace qn {

// Decodes the bitmap file `data` into `out.cg` (allocated at the bitmap's size) and sets
// `out.hasAlpha` for 32-bit pictures. Returns 0, or -1 after reporting why the file was refused.
// A file that ends before its last pixel row gives the rows it holds; the rest stays 0. Other
// bit depths (16 bits, for one) have no decoder here and leave the picture cleared.
int decodeBmp(const uint8_t* data, size_t size, DecodedImage& out);

}  // namespace qn

// JPEG pictures, decoded with libjpeg.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/decoded_image.h"

namespace qn {

// Decodes the JPEG file `data` into `out.cg`: colour pictures as blue, green, red, grey ones
// with their value in all three colour bytes, every pixel opaque. Returns 0, or -1 after
// reporting PictureTooLarge (larger than 8192 on a side) or JpegUnreadable (any other failure, including a
// picture of other than one or three components).
int decodeJpeg(const uint8_t* data, size_t size, DecodedImage& out);

}  // namespace qn

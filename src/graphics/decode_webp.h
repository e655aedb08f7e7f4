// WebP pictures, decoded by the WebP codec plug-in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/decoded_image.h"

namespace qn {

// Decodes the WebP file `data` into `out.cg`; a WebP picture always uses its alpha channel.
// Returns 0, or -1 after the failure was shown: "WebP の読込に対応していません。" without the
// plug-in, "File Check Error." for a file that is not a readable WebP picture, PictureTooLarge for one
// larger than 8192 on a side.
int decodeWebp(const uint8_t* data, size_t size, DecodedImage& out);

}  // namespace qn

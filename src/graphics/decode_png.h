// PNG pictures, decoded by the PNG codec plug-in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/decoded_image.h"

namespace qn {

// Decodes the PNG file `data` into `out.cg` through the plug-in's preload, load and end calls;
// `out.hasAlpha` is set unless the plug-in says the picture has no alpha channel. Returns 0, or
// -1 after reporting PngUnreadable (refused, or no plug-in) or PictureTooLarge (larger than 8192 on a side).
int decodePng(const uint8_t* data, size_t size, DecodedImage& out);

}  // namespace qn

// The GIF decoder: GIF87a and GIF89a files, with the format's own variable-width LZW. The CG
// takes the logical screen's size; the first image is drawn at its offset, everything around
// it stays 0 (transparent black).
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/decoded_image.h"

namespace qn {

// Decodes the GIF file `data` into `out.cg` and sets `out.hasAlpha` when the first image has a
// transparent colour. Returns 0, or -1 after reporting why the file was refused. Every image
// of the file is decoded, so damage in any of them refuses the file.
int decodeGif(const uint8_t* data, size_t size, DecodedImage& out);

}  // namespace qn

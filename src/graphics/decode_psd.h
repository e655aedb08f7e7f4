// Photoshop documents are recognised by their type and refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/decoded_image.h"

namespace qn {

// Reports that a Photoshop document cannot be shown and returns -1; `out` is left as it was.
// It takes the decoders' arguments so that it can stand in their table.
int refusePsd(const uint8_t* data, size_t size, DecodedImage& out);

}  // namespace qn

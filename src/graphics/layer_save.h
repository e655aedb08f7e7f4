// A layer's picture in save data. The plain form is the record image's size (1680), the pixel
// byte count, the 1680-byte record image and the pixels; a restored layer is a new layer with
// every default but its size, showing the stored pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/layer_command.h"
#include "resource/save_bytes.h"

namespace qn {

// The plain form of the picture `record` shows. False when memory ran out.
bool layerPicturePlain(const NodeState& record, SaveBytes& plain);

// Replaces `layer` (when it exists; its area is redrawn) with a new layer made from a picture's
// plain form. The old layer goes only once the new picture is made, so a failure leaves it in
// place. 0, or -1 after reporting SaveLayerMalformed (not a picture's plain form), or what the CG allocation
// reports (a width above 8192, no memory).
int restoreLayerPicture(const NamedLayer& layer, int64_t orderKey, const uint8_t* plain, size_t size);

}  // namespace qn

// Writes a BGRA picture as an 8-bit RGBA PNG (screenshots and test goldens).
#pragma once

#include <string>

#include "platform/platform.h"

namespace qn {

// `opaque` writes every alpha as 255: what a window shows, whose pixels have no transparency.
// False when the file could not be written, with the reason in `why` when given; a file left
// half written is removed.
bool writePng(const std::string& path, const PictureView& picture, bool opaque = false, std::string* why = nullptr);

}  // namespace qn

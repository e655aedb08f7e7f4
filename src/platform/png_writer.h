// Writes a BGRA picture as an 8-bit RGBA PNG (screenshots and test goldens).
#pragma once

#include <string>

#include "platform/platform.h"

namespace qn {

// `opaque` writes every alpha as 255: what a window shows, whose pixels have no transparency.
bool writePng(const std::string& path, const PictureView& picture, bool opaque = false);

}  // namespace qn

// Writes a BGRA picture as an 8-bit RGBA PNG (screenshots and test goldens).
#pragma once

#include <string>

#include "platform/platform.h"

namespace qn {

bool writePng(const std::string& path, const PictureView& picture);

}  // namespace qn

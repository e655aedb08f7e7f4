// The program's own icon at tray size, for a tray that was given no picture.
#pragma once

#include <cstdint>
#include <vector>

namespace qn {

// kTrayIconSize × kTrayIconSize ARGB pixels, top row first: the scene at dusk with its text
// window that the desktop entry's scalable icon shows.
std::vector<uint32_t> programIcon();

}  // namespace qn

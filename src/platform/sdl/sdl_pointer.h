// The pointer's shapes and the window outline in SDL's terms. Nothing here needs SDL itself, so
// the mappings can be checked without a display.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace qn {

// The SDL_SystemCursor that stands for a shape; SDL has no upward arrow nor help shape, and
// gives the arrow for both.
int sdlSystemCursor(PointerShape shape);

// The outline as a width × height alpha mask, rows from the top: 255 inside the rectangles and
// 0 elsewhere, or 255 everywhere without rectangles. Rectangles are cut at the mask's edges.
std::vector<uint8_t> shapeMask(const std::vector<Rect>& shape, int width, int height);

}  // namespace qn

// The pointer's shapes and the window outline in SDL's terms.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/platform.h"

namespace qn {

SDL_SystemCursor sdlSystemCursor(PointerShape shape);

// The outline as a shaped window takes it: a width × height RGBA surface whose alpha is 255
// inside the rectangles and 0 elsewhere (255 everywhere without rectangles). Null when SDL
// cannot make the surface.
SDL_Surface* makeShapeSurface(const std::vector<Rect>& shape, int width, int height);

}  // namespace qn

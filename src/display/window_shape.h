// Window 0's outline cut from a layer's picture.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/cg_buffer.h"
#include "platform/platform.h"

namespace qn {

// More rectangles than this leave the window unshaped.
constexpr size_t MAX_SHAPE_RECTS = 2000;

// The outline of a picture: every run of pixels in a row whose colour is not black (alpha
// ignored) becomes a rectangle one row tall, rows from the top. False, with no rectangles, when
// there are more than MAX_SHAPE_RECTS.
bool shapeRectangles(const CgBuffer& cg, std::vector<Rect>* shape);

// Cuts window 0's outline from the layer of `window`'s shape path. A path that names no layer,
// a picture with too many runs, or a window system that cannot shape the window leaves the
// window as it is.
void setWindowShape(int windowIndex);

}  // namespace qn

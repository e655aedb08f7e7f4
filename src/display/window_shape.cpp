/*
 * Turns a layer's base picture into one-row runs of non-black pixels and gives them to the window
 * system as the window's outline.
 */
#include "display/window_shape.h"

#include "base/trace.h"
#include "display/window_record.h"
#include "graphics/layer_state.h"
#include "interp/run_loop.h"

namespace qn {

namespace {

// Blue, green and red of a pixel, in memory order.
bool isBlack(const uint8_t* pixel) { return (pixel[0] | pixel[1] | pixel[2]) == 0; }

}  // namespace

// Each row is scanned by skipping black pixels and then taking the run up to the next black one;
// an empty run ends the row. Row black, red, red, black, green gives {1,y,2,1} and {4,y,1,1}.
bool shapeRectangles(const CgBuffer& cg, std::vector<Rect>* shape) {
    shape->clear();
    for (int y = 0; y < cg.height; ++y) {
        const uint8_t* row = cg.pixels + size_t(y) * size_t(cg.stride());
        int x = 0;
        while (x < cg.width) {
            while (x < cg.width && isBlack(row + size_t(x) * 4)) ++x;
            const int start = x;
            while (x < cg.width && !isBlack(row + size_t(x) * 4)) ++x;
            if (x == start) break;
            // The count is checked before each push, so exactly MAX_SHAPE_RECTS runs still
            // succeed, while one more run clears the list and fails.
            if (shape->size() == MAX_SHAPE_RECTS) {
                shape->clear();
                return false;
            }
            shape->push_back(Rect{start, y, x - start, 1});
        }
    }
    return true;
}

void setWindowShape(int windowIndex) {
    const WindowRecord& window = display.windows[windowIndex];
    // Nothing happens without a platform window, a shape path or a layer tree.
    if (!window.handle || window.shapeLayer.empty() || !interp.layerRoot) return;
    const TaskNode* node = findNode(interp.layerRoot, window.shapeLayer, kFindAny);
    const NodeState* record = node ? layerState(node) : nullptr;
    if (!record || !record->baseBuffer.pixels) return;
    std::vector<Rect> shape;
    if (!shapeRectangles(record->baseBuffer, &shape)) return;
    if (!backend().setWindowShape(window.handle, shape))
        traceLine("window %d: the window system cannot cut this window's outline", windowIndex);
}

}  // namespace qn

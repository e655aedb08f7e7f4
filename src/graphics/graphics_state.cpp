#include "graphics/graphics_state.h"

namespace qn {

GraphicsState graphics;

void GraphicsState::reset() {
    const Hooks keptHooks = hooks;
    *this = GraphicsState{};
    hooks = keptHooks;
}

}  // namespace qn

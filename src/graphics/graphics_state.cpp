/*
 * Holds the one engine-wide graphics state and restores its defaults.
 */
#include "graphics/graphics_state.h"

namespace qn {

GraphicsState graphics;

// Overwrites every field with its initializer: composition 1, off-screen target 0.
void GraphicsState::reset() { *this = GraphicsState{}; }

}  // namespace qn

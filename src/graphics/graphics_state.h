// The graphics subsystem's engine-wide state.
#pragma once

#include <cstdint>

namespace qn {

struct GraphicsState {
    // Layers are blended straight into their window's root picture instead of into each layer
    // set's own CG; a display setting switches it.
    uint8_t directWindowComposition = 1;
    // Scripts ask the graphics-card renderer to draw its frame off screen and not read it back.
    // Only that renderer consults it, and it is not built yet.
    uint8_t offscreenTarget = 0;

    // Back to the state at process start.
    void reset();
};

extern GraphicsState graphics;

}  // namespace qn

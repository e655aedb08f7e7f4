// The layer deletion command (3), which frees a layer or a layer set with everything below it,
// and the layer query command (4), which reads a field, a child or a pixel of a layer into a
// variable.
#pragma once

#include <cstdint>

namespace qn {

int layerDeleteCommand();  // 3
int layerQueryCommand();   // 4

// Where the pointer is over a window, for the queries of the pixel under the pointer.
struct WindowPointer {
    int32_t x = 0;  // the pointer, in pixels of the window's picture
    int32_t y = 0;
    int32_t width = 0;  // the window's picture
    int32_t height = 0;
};

struct LayerQueryHooks {
    // Set by the display: the pointer of window record `window` (0..3); false when that window
    // does not exist. Without it every point lies outside the windows.
    bool (*windowPointer)(int window, WindowPointer& pointer) = nullptr;
};

extern LayerQueryHooks layerQueryHooks;

}  // namespace qn

// Where and how big window 0 shows the game picture: fitting it into the available area,
// keeping the game's aspect while the player drags the window's borders, and tracking the
// monitor that holds the window.
#pragma once

#include <cstdint>

namespace qn {

struct ClientSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Sets `displayWidth` and `displayHeight` for a game picture gw × gh shown in a tw × th area,
// by the scaling mode (fit, cover, stretch, or unscaled), never beyond the monitor except when
// covering; re-allocates the presentation buffer when the size changed. 0, or -1 after an
// allocation report.
int fitDisplaySize(int32_t gw, int32_t gh, int32_t tw, int32_t th);

// The border the player drags.
enum class SizingEdge { Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// The client size that keeps the game's aspect when `edge` is dragged to `proposed`: a side
// edge moves the other dimension along, a corner adjusts whichever dimension needs the smaller
// change.
ClientSize keepGameAspect(SizingEdge edge, ClientSize proposed, int32_t gw, int32_t gh);

// The client size `target` fitted to the game's aspect by shrinking the dimension that is too
// large (rounded to the nearest pixel).
ClientSize fitClientToAspect(ClientSize target, int32_t gw, int32_t gh);

// Keeps the presentation buffer at the display size while window 0's picture is scaled, and
// releases it when the picture is shown at its own size. 0, or -1 after an allocation report.
int reallocatePresentBuffer();

// The display and target sizes kept while window 0 is full screen or maximised.
void saveDisplaySizes();
void restoreDisplaySizes();

// The top-left corner that centres a window of width × height in the work area of `monitor`;
// false when the work area cannot be read.
bool centredInWorkArea(int monitor, int32_t width, int32_t height, int32_t* x, int32_t* y);
// Moves the window there, in the work area of window 0's monitor.
void centreWindowInWorkArea(int handle, int32_t width, int32_t height);

// Reads the monitor nearest to window 0's centre into the screen state.
void trackMonitor();

// The picture offsets inside window 0's client area: centred in full screen and maximised.
void updatePictureOffset();

// Tells the window system how small and how large the player may drag window 0: at most the
// largest client of the game's aspect inside the monitor, at least a quarter of the smaller game
// dimension. Only while window 0 is windowed.
void limitWindowSizes();

}  // namespace qn

// One frame tick: input, interpreter passes, composition, pacing and presentation.
#pragma once

#include <cstdint>

namespace qn {

// Work of the layers that draw. Each returns non-zero when the window failed, which ends the
// program. Unset: nothing is composed or presented.
struct FrameHooks {
    int (*composeWindow)(int window) = nullptr;
    int (*presentWindow)(int window) = nullptr;
    void (*endFrameReset)() = nullptr;  // clears the change rectangles after presenting
};

extern FrameHooks frameHooks;

// One tick; non-zero when the program must end.
int runFrame();
// runFrame under the frame limit of the command line: 1 once the limit is reached.
int tickFrame();
// The pacing wait; returns whether the next frame skips drawing.
uint8_t paceFrame();
// With a frame thread, the message loop handles messages only while the frame thread is at a
// safe point (its pacing wait, or the inactive pause), marked by `app.frameThreadWaiting`.
// Leaving one waits until the window procedure is idle; both sides store their own mark before
// reading the other's, so they never both go on.
void leaveSafePoint();
// Clears pacing and statistics (start-up).
void resetFramePacing();
// The frame thread's body when the frame tick runs on its own thread.
void frameThreadMain();

}  // namespace qn

// Showing each window's composed picture: at natural size only the changed rectangle is copied;
// window 0 shown at another size is scaled on the CPU first.
#pragma once

namespace qn {

struct NodeState;

// Presents window `w` from its root layer set's CG and update rectangle. `onFrameThread` says
// the frame tick runs on its own thread: the scaler then keeps to that thread and its own
// tables. Returns 0, or 1 after reporting that the window's picture could not be held.
int presentWindow(int w, bool onFrameThread);
// The same with the whole picture as the update rectangle (after exposure and mode changes),
// on the main thread.
int presentWholeWindow(int w);

// The layer set window `w` shows; null when it has none.
NodeState* windowRootRecord(int w);

}  // namespace qn

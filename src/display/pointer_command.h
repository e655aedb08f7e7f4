// The mouse pointer: hiding and the auto-hide, moving it over window 0's picture, the system's
// shapes and pointers made from a layer's picture.
#pragma once

namespace qn {

// Slot 69. Each argument given has its effect, in the order hide mode, delay, auto-hide
// switches, position, shape, layer pointer.
int pointerCommand();

// Shows or hides the pointer now, whatever the hide mode (the input switches and the dialogs use
// this; the auto-hide may hide it again later).
void showPointerNow(bool shown);

// Run once a frame after the key states are updated: while the auto-hide is on, hides the
// pointer after the delay without use and shows it again on the uses window 0's switches allow.
void autoHidePointer();

void bindPointerCommand();

}  // namespace qn

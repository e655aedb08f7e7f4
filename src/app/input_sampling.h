// Keyboard, mouse and joystick input: sampled before each frame, turned into the key state
// that scripts read.
#pragma once

namespace qn {

// Reads the keyboard state of the active window and the pointer position of every window.
void sampleInput();
// The key state machine and the per-frame input work, run at the start of each frame.
void updateInputState();
// Counts the joystick slots once at start-up.
void initJoysticks();

}  // namespace qn

// Keyboard translation for the SDL backend: SDL scancodes (USB HID usage numbers, the physical
// key) to Windows virtual-key codes, and the 256-byte key state that GetKeyboardState reports.
// Nothing here needs SDL itself, so the tables can be checked without a display.
#pragma once

#include <cstdint>

namespace qn {

// The virtual-key code a key produces, 0 for keys the engine cannot see. With Num Lock off the
// keypad's digit and decimal keys act as the navigation keys printed on them, as on Windows.
int virtualKeyForScancode(int scancode, bool numLock);

// The code a key message carries: key messages name Shift, Control and Alt without their side
// (VK_SHIFT, VK_CONTROL, VK_MENU) while the key state also has the sided codes.
int messageKeyCode(int virtualKey);

// Records a key going down or up in the key state (bit 7 set while down). Windows also keeps
// the side-less Shift, Control and Alt codes down while either of their two keys is down.
void applyKeyState(uint8_t keys[256], int virtualKey, bool down);

}  // namespace qn

// The state of the 1024 key codes that scripts read: code 0 any keyboard key, 1 to 7 the mouse
// buttons, the wheel and the window's one-frame flag, 8 to 255 keyboard virtual keys, and
// 36 codes for each of 16 joysticks from 384.
#pragma once

#include <cstdint>

namespace qn {

constexpr int kKeyCodes = 1024;
constexpr int kMaxJoysticks = 16;
constexpr int kJoystickBase = 384;
constexpr int kJoystickCodes = 36;

struct InputState {
    uint8_t keyDown[kKeyCodes] = {};     // bit 7 set while down in this frame
    uint8_t keyPhase[kKeyCodes] = {};    // 0: up in the previous frame, 2: down
    int64_t keyCounter[kKeyCodes] = {};  // frames held (positive) or up (negative)
    uint64_t keyPresses[kKeyCodes] = {};

    // Switches of the input command: which sources update the key state.
    uint8_t mouseEnabled = 1;
    uint8_t keyboardEnabled = 1;
    uint8_t joystickEnabled = 0;

    int32_t wheelDelta = 0;      // wheel movement since the last frame
    uint8_t windowFlag = 0;      // code 7: a one-frame flag raised by the window procedure
    int32_t joysticksFound = 0;  // joystick slots found at start-up, at most 16
    uint8_t joystickPresent[kMaxJoysticks] = {};

    void reset() { *this = InputState{}; }
};

extern InputState input;

}  // namespace qn

/*
 * sampleInput finds the active window, copies the backend's key states into input.keyDown and
 * works out each window's pointer position in game pixels. updateInputState turns the down bits
 * (0x80) into per-key counters through transition, handling the mouse, keyboard and joystick code
 * ranges only when each is enabled. It then hides the pointer as needed, drops the active mark
 * from minimised windows and checks for the inactive pause. Code 0 stands for "any keyboard key".
 */
#include "app/input_sampling.h"

#include <cstring>

#include "app/app_state.h"
#include "display/pointer_command.h"
#include "display/window_record.h"
#include "interp/frame_state.h"
#include "interp/input_state.h"
#include "interp/run_loop.h"
#include "platform/platform.h"

namespace qn {

namespace {

// The keyboard's virtual keys that scripts see, in the order their states are updated.
struct KeyRange {
    uint8_t first;
    uint8_t last;
};
constexpr KeyRange kKeyboardRanges[] = {
    {8, 9},    {13, 13},   {16, 19},   {27, 27},   {32, 40},   {44, 57},   {65, 90},
    {96, 135}, {144, 145}, {160, 165}, {186, 192}, {219, 222}, {226, 226},
};

constexpr int kMouseCodes[] = {1, 2, 4, 5, 6, 7};
constexpr int kWheelForward = 5;
constexpr int kWheelBackward = 6;
constexpr int kWindowFlagCode = 7;

bool isDown(int code) { return (input.keyDown[code] & 0x80) != 0; }

// One step of a key's state: counts frames held (1 in the frame of the press) or up (-1 in
// the frame of the release).
void transition(int code) {
    // Phase is 0 (up) or 2 (down) and is added to the current down bit. Held for three frames, the
    // counter reads 1, 2, 3; after release it reads -1, -2 and so on.
    switch (input.keyPhase[code] + (isDown(code) ? 1 : 0)) {
        case 0: input.keyCounter[code] -= 1; break;
        case 1:
            input.keyCounter[code] = 1;
            // Storing phase 2 is what lets the next call tell a held key (2 + 1) from a release (2
            // + 0).
            input.keyPhase[code] = 2;
            input.keyPresses[code] += 1;
            break;
        case 2:
            input.keyCounter[code] = -1;
            input.keyPhase[code] = 0;
            break;
        default: input.keyCounter[code] += 1; break;
    }
}

void updateMouse() {
    if (frame.activeWindow >= 0) {
        const WindowRecord& window = display.windows[frame.activeWindow];
        if (window.mouseFarOutside) {
            // A press that starts far outside the window is ignored; a held button stays held.
            for (int code : kMouseCodes) {
                // A counter of 0 or less means the button was not already held, so the new press's
                // down bit is dropped.
                if (input.keyCounter[code] <= 0) input.keyDown[code] &= 0x7F;
            }
        } else {
            // A wheel turn shows as a press of code 5 or 6; the delta is zeroed after each update,
            // so each turn counts once.
            if (input.wheelDelta > 0) input.keyDown[kWheelForward] = 0x80;
            if (input.wheelDelta < 0) input.keyDown[kWheelBackward] = 0x80;
            input.keyDown[kWindowFlagCode] = input.windowFlag ? 0x80 : 0;
        }
    }
    // Codes 1 to 7 advance every update, even when presses were dropped above.
    for (int code = 1; code <= 7; ++code) transition(code);
}

void updateKeyboard() {
    bool anyDown = false;
    for (const KeyRange& range : kKeyboardRanges) {
        for (int code = range.first; code <= range.last; ++code) {
            transition(code);
            anyDown = anyDown || isDown(code);
        }
    }
    // Set after the whole keyboard has been read and advanced last, so "any key" reflects this
    // frame's keys. Mouse and joystick codes do not count toward it.
    input.keyDown[0] = anyDown ? 0x80 : 0;
    transition(0);
}

// Codes of joystick j from 384 + 36·j: up, down, left, right, then buttons 1 to 32. A slot
// that cannot be read reads as released, so a pad pulled out lets go of its keys.
void updateJoysticks() {
    for (int j = 0; j < input.joysticksFound; ++j) {
        JoystickReading reading;
        bool present = backend().readJoystick(j, &reading);
        input.joystickPresent[j] = present ? 1 : 0;
        if (!present) reading = JoystickReading{};
        uint8_t* down = input.keyDown + kJoystickBase + kJoystickCodes * j;
        // Any value below or above 32767 counts as that direction, however small the tilt.
        down[0] = reading.y < 32767 ? 0x80 : 0;
        down[1] = reading.y > 32767 ? 0x80 : 0;
        down[2] = reading.x < 32767 ? 0x80 : 0;
        down[3] = reading.x > 32767 ? 0x80 : 0;
        // Bit b of the button mask becomes code 4 + b, so button 1 is code 4.
        for (int button = 0; button < 32; ++button) down[4 + button] = (reading.buttons >> button) & 1 ? 0x80 : 0;
        for (int code = 0; code < kJoystickCodes; ++code) transition(kJoystickBase + kJoystickCodes * j + code);
    }
}

// Margin of window 0's picture offset, in a window's game pixels.
int scaledOffset(int offset, int gameSize, int displaySize) {
    // Widened to 64 bits before multiplying. For example, an offset of 80 with game width 640 and
    // display width 1280 gives 40.
    return displaySize == 0 ? 0 : static_cast<int>(int64_t{offset} * gameSize / displaySize);
}

}  // namespace

void sampleInput() {
    frame.activeWindow = -1;
    for (int w = 0; w < kWindowCount; ++w) {
        // The first active window in index order is taken.
        if (display.windows[w].active) {
            frame.activeWindow = w;
            break;
        }
    }
    if (frame.activeWindow < 0) {
        // With no active window every key reads as released, and the backend's own keyboard state
        // is cleared too.
        std::memset(input.keyDown, 0, sizeof input.keyDown);
        backend().clearKeyboardState();
        return;
    }
    backend().keyboardState(input.keyDown);

    int pointerX = 0;
    int pointerY = 0;
    backend().pointerPosition(&pointerX, &pointerY);
    for (int w = 0; w < kWindowCount; ++w) {
        WindowRecord& window = display.windows[w];
        if (window.handle == 0) {
            window.mouseX = window.mouseY = 0;
            window.mouseOutside = window.mouseFarOutside = 1;
            continue;
        }
        int originX = 0;
        int originY = 0;
        backend().clientOrigin(window.handle, &originX, &originY);
        int x = pointerX - originX;
        int y = pointerY - originY;
        if (w == 0) {
            x -= display.pictureOffsetX;
            y -= display.pictureOffsetY;
            if (display.displayWidth != 0 && display.displayHeight != 0) {
                // Window 0's picture may be stretched, so the pointer is scaled from display
                // pixels to game pixels. For example, with 1280 display and 640 game width, 300
                // becomes 150.
                x = static_cast<int>(int64_t{x} * window.width / display.displayWidth);
                y = static_cast<int>(int64_t{y} * window.height / display.displayHeight);
            }
        }
        window.mouseX = x;
        window.mouseY = y;
        window.mouseOutside = x < 0 || y < 0 || x >= window.width || y >= window.height;
        window.mouseFarOutside = 0;
        if (window.mouseOutside) {
            int mx = scaledOffset(display.pictureOffsetX, window.width, display.displayWidth);
            int my = scaledOffset(display.pictureOffsetY, window.height, display.displayHeight);
            // Past the picture-offset margin counts as far outside. Inside the border around the
            // picture, the pointer is outside but not far outside, so mouse presses there still
            // count.
            window.mouseFarOutside = x < -mx || y < -my || x >= window.width + mx || y >= window.height + my;
        }
    }
}

void updateInputState() {
    if (input.mouseEnabled) updateMouse();
    // Cleared even when the mouse is disabled, so a turn made then is not reported later.
    input.wheelDelta = 0;
    input.windowFlag = 0;
    if (input.keyboardEnabled) updateKeyboard();
    if (input.joystickEnabled && app.joysticksPresent) updateJoysticks();
    autoHidePointer();
    for (WindowRecord& window : display.windows) {
        // Done after this update, so a window minimised now still has its input handled in this
        // frame.
        if (window.handle != 0 && backend().windowMinimised(window.handle)) window.active = 0;
    }
    checkInactivePause();
}

void initJoysticks() {
    int slots = backend().joystickSlots();
    // The backend's slot count is clamped to the range 0 to kMaxJoysticks.
    input.joysticksFound = slots <= 0 ? 0 : (slots > kMaxJoysticks ? kMaxJoysticks : slots);
    app.joysticksPresent = input.joysticksFound > 0;
}

}  // namespace qn

/*
 * Translates SDL game controllers and plain joysticks into the engine's joystick readings. Axis
 * values pass through joystickAxisPosition, and SdlJoysticks keeps one device per slot, opened
 * lazily by read and released by closeAll. Both take the mutex, so a read on one thread and a
 * device change on another do not interleave.
 */
#include "platform/sdl/sdl_joysticks.h"

#include <SDL.h>

namespace qn {

uint32_t joystickAxisPosition(int value) {
    // The test is strict on both sides: with the dead zone of 7849, the values -7848..7848 read
    // 32767, while 7849 already reads 32767 + 7849*32768/32767 = 40616.
    if (value > -kJoystickDeadZone && value < kJoystickDeadZone) return 32767;
    // Two straight pieces meeting at the centre: -32768..0 onto 0..32767 and 0..32767 onto
    // 32767..65535, so that both ends are reached and only a value at rest reads the centre.
    if (value < 0) return static_cast<uint32_t>((value + 32768) * 32767 / 32768);
    // Example: 32767 gives 32767 + 32767*32768/32767 = 65535. The product 32767*32768 stays below
    // 2^31, so int arithmetic does not overflow.
    return static_cast<uint32_t>(32767 + value * 32768 / 32767);
}

void SdlJoysticks::closeAll() {
    std::lock_guard lock(mutex_);
    for (Device& device : devices_) {
        if (device.controller) SDL_GameControllerClose(device.controller);
        if (device.joystick) SDL_JoystickClose(device.joystick);
        // Clearing the entry makes the next read of that slot open the device again, under its new
        // device index.
        device = Device{};
    }
}

bool SdlJoysticks::read(int slot, JoystickReading* reading) {
    // The slot must also be below SDL's current device count, checked before the lock is taken. On
    // every false return *reading is left untouched.
    if (!available_ || slot < 0 || slot >= kJoystickSlots || slot >= SDL_NumJoysticks()) return false;
    std::lock_guard lock(mutex_);
    Device& device = devices_[size_t(slot)];
    // If opening fails, both pointers stay null and the read returns false; the next read of the
    // slot tries to open it again.
    if (!device.controller && !device.joystick) {
        if (SDL_IsGameController(slot))
            device.controller = SDL_GameControllerOpen(slot);
        else
            device.joystick = SDL_JoystickOpen(slot);
    }
    JoystickReading result;
    if (SDL_GameController* controller = device.controller) {
        if (!SDL_GameControllerGetAttached(controller)) return false;
        result.x = joystickAxisPosition(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX));
        result.y = joystickAxisPosition(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
        for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
            if (SDL_GameControllerGetButton(controller, SDL_GameControllerButton(button)))
                result.buttons |= 1u << button;
        }
    } else if (SDL_Joystick* joystick = device.joystick) {
        if (!SDL_JoystickGetAttached(joystick)) return false;
        if (SDL_JoystickNumAxes(joystick) > 0) result.x = joystickAxisPosition(SDL_JoystickGetAxis(joystick, 0));
        if (SDL_JoystickNumAxes(joystick) > 1) result.y = joystickAxisPosition(SDL_JoystickGetAxis(joystick, 1));
        // At most 32 buttons are read, so 1u << button never shifts past bit 31.
        int buttons = SDL_min(SDL_JoystickNumButtons(joystick), 32);
        for (int button = 0; button < buttons; ++button) {
            if (SDL_JoystickGetButton(joystick, button)) result.buttons |= 1u << button;
        }
    } else {
        return false;
    }
    *reading = result;
    return true;
}

}  // namespace qn

// Joysticks for the SDL backend: SDL game controllers and plain joysticks read the way the
// engine reads a Windows joystick (two axes 0..65535 and a 32-bit button mask).
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "platform/platform.h"

struct _SDL_Joystick;
struct _SDL_GameController;

namespace qn {

// The joystick slots offered, as many as the Windows joystick driver has.
constexpr int kJoystickSlots = 16;

// How far an axis must leave its rest before it counts: an analog stick at rest never reads
// exactly 0, and the engine treats anything but the exact centre as a push.
constexpr int kJoystickDeadZone = 7849;

// SDL's axis value (-32768..32767, 0 at rest) as a Windows joystick position (0..65535, 32767
// at rest). Values inside the dead zone read as the centre; -32768 reads 0 and 32767 reads 65535.
uint32_t joystickAxisPosition(int value);

// The devices in SDL's order of device indices; slot j is device j. Devices are opened when first
// read and all closed again when a device comes or goes, so that the slots follow the new order.
// Reads may come from the frame thread while the main thread reports device changes.
class SdlJoysticks {
public:
    ~SdlJoysticks() { closeAll(); }
    void setAvailable(bool available) { available_ = available; }
    int slots() const { return available_ ? kJoystickSlots : 0; }
    bool read(int slot, JoystickReading* reading);
    void devicesChanged() { closeAll(); }
    void closeAll();

private:
    struct Device {
        _SDL_GameController* controller = nullptr;
        _SDL_Joystick* joystick = nullptr;
    };

    std::mutex mutex_;
    std::array<Device, kJoystickSlots> devices_{};
    bool available_ = false;
};

}  // namespace qn

// System utility services: switches of the frame tick, the renderer and the window procedure,
// showing and hiding window 0, and the script pause that the script timers do not count.
#include <mutex>

#include "app/app_state.h"
#include "app/system_utility_command.h"
#include "display/window_record.h"
#include "graphics/graphics_state.h"
#include "interp/frame_state.h"
#include "interp/script_timers.h"
#include "platform/platform.h"

namespace qn {

namespace {

// Each switch is set by its number and cleared by the next one.
struct SwitchService {
    uint32_t setNumber;
    uint8_t* target;
};
constexpr SwitchService kSwitches[] = {
    {27, &frame.drawDuringMovie},
    {80, &graphics.offscreenTarget},
    {20011, &display.pauseWhileDragging},
};

int flipSwitch(const UtilityCall& call) {
    for (const SwitchService& entry : kSwitches) {
        if (call.number == entry.setNumber || call.number == entry.setNumber + 1)
            *entry.target = call.number == entry.setNumber;
    }
    return 0;
}

int showWindow0(const UtilityCall& call) {
    WindowRecord& window = display.windows[0];
    window.visible = call.number == 110;
    if (window.handle) backend().showWindow(window.handle, window.visible != 0);
    return 0;
}

int startScriptPause(const UtilityCall&) {
    std::lock_guard<std::mutex> lock(app.processLock);
    if (!systemUtility.scriptPaused) {
        systemUtility.scriptPaused = true;
        systemUtility.scriptPauseStart = backend().ticks();
    }
    return 0;
}

// The paused time is taken off the running script timers, as after a pause while inactive.
int endScriptPause(const UtilityCall&) {
    std::lock_guard<std::mutex> lock(app.processLock);
    if (systemUtility.scriptPaused) {
        systemUtility.scriptPaused = false;
        scriptTimers.skipRunning(backend().ticks() - systemUtility.scriptPauseStart);
    }
    return 0;
}

// An engine flag scripts may ask for; it is never set.
int readEngineFlag(const UtilityCall& call) { return call.storeInt(0); }

constexpr UtilityEntry kSwitchServices[] = {
    {27, flipSwitch},          {28, flipSwitch},        {80, flipSwitch},        {81, flipSwitch},
    {100, showWindow0},        {110, showWindow0},      {20011, flipSwitch},     {20012, flipSwitch},
    {20013, startScriptPause}, {20014, endScriptPause}, {20021, readEngineFlag},
};

}  // namespace

std::span<const UtilityEntry> switchUtilityServices() { return kSwitchServices; }

}  // namespace qn

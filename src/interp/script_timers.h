// The four script timers: each counts milliseconds from its base. A timer that is switched
// off stands still; time spent paused while the game window was inactive is not counted.
#pragma once

#include <cstdint>

namespace qn {

constexpr int kScriptTimers = 4;

struct ScriptTimers {
    uint32_t base[kScriptTimers] = {};
    uint8_t running[kScriptTimers] = {1, 1, 1, 1};
    uint32_t stoppedAt[kScriptTimers] = {};  // clock value when a timer was switched off

    void reset() { *this = ScriptTimers{}; }
    // All four count from `now` (end of start-up).
    void start(uint32_t now) {
        for (uint32_t& value : base) value = now;
    }
    // Milliseconds timer `i` has counted; the clock wraps at 32 bits and so does the difference.
    uint32_t value(int i, uint32_t now) const { return (running[i] ? now : stoppedAt[i]) - base[i]; }
    // Switching a timer off freezes it; switching it on again moves its base by the time it was
    // off, so that this time is not counted.
    void switchTimer(int i, bool on, uint32_t now) {
        if (on == (running[i] != 0)) return;
        if (on) {
            base[i] += now - stoppedAt[i];
        } else {
            stoppedAt[i] = now;
        }
        running[i] = on;
    }
    // Moves the bases of the running timers forward so that `ms` is not counted.
    void skipRunning(uint32_t ms) {
        for (int i = 0; i < kScriptTimers; ++i) {
            if (running[i]) base[i] += ms;
        }
    }
};

extern ScriptTimers scriptTimers;

}  // namespace qn

// The four script timers: each counts milliseconds from its base. A timer that is switched
// off stands still; time spent paused while the game window was inactive is not counted.
#pragma once

#include <cstdint>

namespace qn {

constexpr int kScriptTimers = 4;

struct ScriptTimers {
    uint32_t base[kScriptTimers] = {};
    uint8_t running[kScriptTimers] = {1, 1, 1, 1};

    void reset() { *this = ScriptTimers{}; }
    // All four count from `now` (end of start-up).
    void start(uint32_t now) {
        for (uint32_t& value : base) value = now;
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

// Deterministic pseudo-random numbers (xorshift32), so every build paints the same pictures and
// makes the same sounds.
#pragma once

#include <cstdint>

namespace qn::art {

class Random {
public:
    explicit Random(uint32_t seed) : state_(seed ? seed : 1) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    float uniform() { return float(next() >> 8) / float(1u << 24); }  // 0 ≤ value < 1
    float between(float low, float high) { return low + (high - low) * uniform(); }

private:
    uint32_t state_;
};

}  // namespace qn::art

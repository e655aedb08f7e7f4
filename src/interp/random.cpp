#include "interp/random.h"

namespace qn {

MersenneTwister randomGenerator;

namespace {

constexpr int kShiftWords = 397;                // the middle word of the recurrence
constexpr uint32_t kTwistMatrix = 0x9908B0DFu;  // the last row of the twist matrix
constexpr uint32_t kUpperBit = 0x80000000u;
constexpr uint32_t kLowerBits = 0x7FFFFFFFu;

}  // namespace

void MersenneTwister::seed(uint32_t value) {
    state[0] = value;
    for (int i = 1; i < kStateWords; ++i) {
        const uint32_t previous = state[i - 1];
        state[i] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<uint32_t>(i);
    }
    index = kStateWords;
}

uint32_t MersenneTwister::next() {
    if (index >= kStateWords) {
        // Regenerate all words in place, in order: word i combines the top bit of word i with
        // the low 31 bits of word i + 1 and mixes in word i + 397 (indices wrap around, so the
        // later words already see the new values of the first ones, as in the reference).
        for (int i = 0; i < kStateWords; ++i) {
            const uint32_t y = (state[i] & kUpperBit) | (state[(i + 1) % kStateWords] & kLowerBits);
            state[i] = state[(i + kShiftWords) % kStateWords] ^ (y >> 1) ^ ((y & 1) ? kTwistMatrix : 0);
        }
        index = 0;
    }
    // Tempering spreads the bits of the raw word over the output.
    uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

void seedRandom(uint32_t value) { randomGenerator.seed(value); }

uint32_t nextRandom() { return randomGenerator.next(); }

}  // namespace qn

// The engine's random numbers: a 32-bit Mersenne Twister (MT19937) exactly as its authors
// published it, so that a given seed gives the well-known output sequence.
#pragma once

#include <cstdint>

namespace qn {

struct MersenneTwister {
    static constexpr int kStateWords = 624;

    uint32_t state[kStateWords] = {};
    int index = kStateWords;  // next word of `state` to hand out; kStateWords: regenerate first

    // A generator that was never seeded behaves as if seeded with 5489, as the reference does.
    MersenneTwister() { seed(5489); }
    // The reference init_genrand.
    void seed(uint32_t value);
    // The reference genrand_int32.
    uint32_t next();
};

// The one generator of the engine; start-up seeds it with the clock.
extern MersenneTwister randomGenerator;

void seedRandom(uint32_t value);
uint32_t nextRandom();

}  // namespace qn

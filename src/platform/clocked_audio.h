// An audio output without hardware behind it: the mix is taken at the pace of a clock, so that
// play cursors and timing behave as on a sound card, and each piece goes to a sink (a WAV
// file, a test) or nowhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"

namespace qn {

class ClockedAudio {
public:
    using Sink = std::function<void(const int16_t* samples, size_t frames)>;

    ClockedAudio(AudioMixer* mixer, uint32_t startMs, Sink sink);
    ~ClockedAudio();

    // Mixes everything due between the start and `nowMs` that was not mixed yet.
    void mixUntil(uint32_t nowMs);
    // Mixes on a thread of its own, following `clock` (milliseconds) every few milliseconds.
    void runOnThread(uint32_t (*clock)());

private:
    AudioMixer* mixer_;
    uint32_t startMs_;
    Sink sink_;
    uint64_t framesMixed_ = 0;
    std::vector<int16_t> piece_;
    std::mutex mutex_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace qn

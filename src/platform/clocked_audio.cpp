/*
 * Drives a mixer from a millisecond clock instead of the device. mixUntil works out how many
 * frames are due since startMs, mixes the shortfall in pieces of up to 1024 frames and hands each
 * piece to the sink. runOnThread polls the clock every 5 ms on its own thread. The destructor sets
 * stopping_ and joins that thread.
 */
#include "platform/clocked_audio.h"

#include <algorithm>
#include <chrono>

namespace qn {

namespace {
constexpr size_t kPieceFrames = 1024;
constexpr auto kThreadPeriod = std::chrono::milliseconds(5);
}  // namespace

ClockedAudio::ClockedAudio(AudioMixer* mixer, uint32_t startMs, Sink sink)
    : mixer_(mixer), startMs_(startMs), sink_(std::move(sink)), piece_(2 * kPieceFrames) {}

ClockedAudio::~ClockedAudio() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void ClockedAudio::mixUntil(uint32_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The clock wraps at 2^32 ms; the difference to the start does not.
    const uint64_t due = uint64_t{nowMs - startMs_} * mixer_->deviceRate() / 1000;
    while (framesMixed_ < due) {
        // piece_ holds 2 × 1024 samples, so a piece never exceeds kPieceFrames frames.
        const size_t frames = static_cast<size_t>(std::min<uint64_t>(due - framesMixed_, kPieceFrames));
        mixer_->mix(piece_.data(), frames);
        if (sink_) sink_(piece_.data(), frames);
        framesMixed_ += frames;
    }
}

void ClockedAudio::runOnThread(uint32_t (*clock)()) {
    thread_ = std::thread([this, clock] {
        while (!stopping_) {
            std::this_thread::sleep_for(kThreadPeriod);
            mixUntil(clock());
        }
    });
}

}  // namespace qn

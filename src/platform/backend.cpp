#include "platform/platform.h"

namespace qn {

namespace {
std::unique_ptr<Backend> installed;
}

Backend::~Backend() { waitClockJobs(); }

void Backend::startClockJob(ClockJob job, uint32_t firstDelayMs) {
    clockJobThreads_.emplace_back([this, job = std::move(job), firstDelayMs] {
        int32_t delay = static_cast<int32_t>(firstDelayMs);
        while (delay >= 0) {
            sleepMs(static_cast<uint32_t>(delay));
            delay = job();
        }
    });
}

void Backend::waitClockJobs() {
    for (std::thread& thread : clockJobThreads_) thread.join();
    clockJobThreads_.clear();
}

Backend& backend() { return *installed; }

void installBackend(std::unique_ptr<Backend> next) { installed = std::move(next); }

}  // namespace qn

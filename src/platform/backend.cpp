/*
 * Holds the installed Backend and runs clock jobs. Each job gets its own thread, which waits its
 * delay, runs the job and takes the returned value as the next delay; a negative value ends the
 * thread. Job ids are 1-based indexes into clockJobThreads_. waitClockJobs, which the destructor
 * also calls, joins every thread and so blocks until each job has returned a negative delay.
 */
#include "platform/platform.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qn {

namespace {
std::unique_ptr<Backend> installed;
}

struct Backend::ClockJobThread {
    std::mutex mutex;
    std::condition_variable wake;
    // Set by hurryClockJob and cleared after each wait. A hurry that arrives while the job is
    // running makes the next wait end at once.
    bool hurried = false;
    std::thread thread;
};

Backend::~Backend() { waitClockJobs(); }

bool Backend::openAddress(const std::string& address) { return startProgram("xdg-open", {address}); }

int Backend::startClockJob(ClockJob job, uint32_t firstDelayMs) {
    auto runner = std::make_shared<ClockJobThread>();
    // The thread keeps a raw pointer; the shared_ptr in clockJobThreads_ keeps the state alive
    // until waitClockJobs clears the list after joining.
    ClockJobThread* state = runner.get();
    state->thread = std::thread([state, job = std::move(job), firstDelayMs] {
        int32_t delay = static_cast<int32_t>(firstDelayMs);
        while (delay >= 0) {
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                state->wake.wait_for(lock, std::chrono::milliseconds(delay), [state] { return state->hurried; });
                state->hurried = false;
            }
            delay = job();
        }
    });
    clockJobThreads_.push_back(std::move(runner));
    // The id is the list size after the push, so the first job is 1.
    return static_cast<int>(clockJobThreads_.size());
}

void Backend::hurryClockJob(int job) {
    if (job < 1 || job > static_cast<int>(clockJobThreads_.size())) return;
    ClockJobThread& state = *clockJobThreads_[size_t(job - 1)];
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.hurried = true;
    }
    state.wake.notify_one();
}

void Backend::waitClockJobs() {
    for (std::shared_ptr<ClockJobThread>& runner : clockJobThreads_) runner->thread.join();
    clockJobThreads_.clear();
}

// Dereferences without a check, so installBackend must have been called first.
Backend& backend() { return *installed; }

void installBackend(std::unique_ptr<Backend> next) { installed = std::move(next); }

}  // namespace qn

// Termination requests noted instead of obeyed at once, for the waits that must end what they
// started (a child process, named shared memory) before the program ends.
#include <signal.h>

#include <atomic>
#include <iterator>

#include "platform/platform.h"

namespace qn {

namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[sizeof kTerminationSignals / sizeof kTerminationSignals[0]];
std::atomic<int> caught{0};

void noteSignal(int signal) { caught.store(signal); }

}  // namespace

void catchTerminationSignals() {
    caught.store(0);
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i) {
        sigaction(kTerminationSignals[i], nullptr, &previous[i]);
        // A signal the program was started to ignore (nohup) stays ignored.
        if (previous[i].sa_handler != SIG_IGN) sigaction(kTerminationSignals[i], &action, nullptr);
    }
}

int caughtTerminationSignal() { return caught.load(); }

void restoreTerminationSignals() {
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i) sigaction(kTerminationSignals[i], &previous[i], nullptr);
}

}  // namespace qn

// Ctrl+C and `kill`: the handlers only note the signal; the engine's loops look at the note and
// end the game the ordinary way. Only what cannot look (a modal dialog of the window system
// holding the main thread) is ended from the handler itself.
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/platform.h"

namespace qn {

namespace {

constexpr int kShellSignalBase = 128;

std::atomic<int> caughtSignal{0};
std::atomic<bool> modalDialogOpen{false};

void onInterrupt(int signal) {
    int expected = 0;
    const bool first = caughtSignal.compare_exchange_strong(expected, signal);
    // A second interrupt, or one that no loop will see until a player answers the dialog, ends
    // the process at once; _exit is safe in a handler where exit is not.
    if (!first || modalDialogOpen.load()) _exit(kShellSignalBase + signal);
}

}  // namespace

void catchInterruptSignals() {
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous = {};
        sigaction(signal, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
    }
}

int interruptSignal() { return caughtSignal.load(std::memory_order_relaxed); }

void forgetInterruptSignal() { caughtSignal = 0; }

bool beginModalDialog() {
    modalDialogOpen = true;
    // An interrupt that came just before the mark is seen here, one that comes after it by the
    // handler.
    if (caughtSignal.load() == 0) return true;
    modalDialogOpen = false;
    return false;
}

void endModalDialog() { modalDialogOpen = false; }

}  // namespace qn

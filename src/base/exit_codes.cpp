/*
 * Keeps a run's first failure in one atomic; the compare-exchange from kExitNormal lets only the
 * first noteFailure change it.
 */
#include "base/exit_codes.h"

#include <atomic>

namespace qn {

namespace {
std::atomic<int> firstFailure{kExitNormal};
}

void noteFailure(ExitCode code) {
    int expected = kExitNormal;
    firstFailure.compare_exchange_strong(expected, code);
}

ExitCode recordedFailure() { return static_cast<ExitCode>(firstFailure.load()); }

void clearRecordedFailure() { firstFailure = kExitNormal; }

}  // namespace qn

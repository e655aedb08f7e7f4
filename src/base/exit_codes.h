// The exit codes of `quarne`, so that build scripts and CI can tell a normal end from each kind
// of failure. The first failure of a run decides its code; a run that ends normally (the
// script's end command, the close box, `--frames`, a second copy that brought the running one
// forward) exits 0.
#pragma once

namespace qn {

enum ExitCode : int {
    kExitNormal = 0,
    kExitScriptError = 1,       // an error report ended the run
    kExitUsage = 2,             // the command line was refused
    kExitStartFailed = 3,       // start-up refused or failed (a missing plug-in, no window, a guard not taken)
    kExitCompileFailed = 4,     // development mode: the compiler reported errors, crashed or could not run
    kExitWatchdog = 5,          // a frame's scripts ran past the watchdog's limit without waiting
    kExitScreenshotFailed = 6,  // `--screenshot` or a `--play` shot could not be written
    kExitSignalBase = 128,      // ended by signal N: 128 + N, as shells report it
};

// Records a failure; only the first one of a run is kept.
void noteFailure(ExitCode code);
// The first failure recorded, or kExitNormal.
ExitCode recordedFailure();
// Forgets the recorded failure (start-up and tests).
void clearRecordedFailure();

}  // namespace qn

// Process entry, start-up, the message loop and shutdown.
#pragma once

#include <string>

namespace qn {

// Runs the engine as a process does: guards, paths, start-up, message loop, shutdown.
// `options` are already in `app.options`; the backend is installed. Returns the exit code.
int runProcess();

// Steps of the start-up; 0 on success, non-zero when the program must end without a frame.
int initialiseEngine();
// Dispatches waiting events; false once the quit event arrived.
bool dispatchMessages();
// What the inactive pause does between its checks: dispatch, or with a frame thread let the
// message loop dispatch.
bool dispatchDuringPause();
void runMessageLoop();
void shutdownEngine();

// Sets quitRequested, records close reason 2 and asks window 0 to close.
void requestQuit();

// A single-instance guard that could not be taken (not one that another copy holds): says why
// and records the start-up failure.
void reportGuardFailure(const std::string& reason);

}  // namespace qn

// The watchdog over scripts that loop without waiting, and the interrupt check inside the
// scripts' turns.
//
// The scripts of one frame may use the processor for `--watchdog` seconds (10 by default, 0:
// no limit). Past that the run loop's check reports the script file and line where they are, on
// standard error. A headless run then ends with kExitWatchdog. A game in a window goes on: in
// development mode the report is also shown in a message box, once, and while the scripts run
// on, the window keeps answering: its close box then ends the game whatever the close mode, as
// the scripts are not there to answer it.
#pragma once

namespace qn {

// The frame's scripts start: the time they use counts from here. Called by the frame tick.
void startScriptWatch();

// The run loop's check every 1024 commands (`interp.hooks.runningCheck`): an interrupt ends the
// scripts' turn at once; then the watchdog.
void checkRunningScripts();

}  // namespace qn

// The commands that set engine-wide switches and waits: end, frame rate, system settings, input
// switches, per-command switches and wait.
#pragma once

namespace qn {

int endCommand();              // 13
int commandSwitchesCommand();  // 14
int frameRateCommand();        // 28
int inputSwitchesCommand();    // 49
int systemSettingsCommand();   // 93
int waitCommand();             // 104

}  // namespace qn

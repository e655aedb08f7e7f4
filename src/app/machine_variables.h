// The system variables that report the machine and the process: the system's version code,
// memory figures, the game folder's write test, the folders, the save folder's kind, the
// desktop and the settings switch that scripts may read.
#pragma once

namespace qn {

// Installs the readers of 2, 5..7, 9, 103..107, 112, 114..116 and 121 into the system-variable
// table. The values are read when a script asks, from the state start-up has filled.
void installMachineVariables();

}  // namespace qn

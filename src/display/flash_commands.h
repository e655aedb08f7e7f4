// The Flash movie commands. There is no Flash player on this system: the settings are checked
// and kept for the scripts to read back, and a movie asked to play does not start (which is
// noted once a run on standard error and in the trace).
#pragma once

namespace qn {

// Slot 22: the movie file (a loose file that must open), the position, size and option value;
// the play switch 1 would make the movie window and start the movie.
int playFlashCommand();
// Slot 23: the movie window goes and the settings start over.
int stopFlashCommand();
// Slot 24: one value into the variable of argument 9; the frame, option and frame-count
// selectors read 0 while no movie window exists.
int readFlashCommand();

void bindFlashCommands();

}  // namespace qn

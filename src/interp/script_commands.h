// The interpreter's own command handlers and the boot of the first task.
#pragma once

#include <string>

namespace qn {

// Binds the handlers of the interpreter's commands into the CommandTable (after the command
// definitions are loaded, which fills it with the default handlers).
void bindScriptCommands();

// Loads the compiled files in the boot order (error messages, command definitions, variable
// table size, script list, variable definitions with the globals, labels), binds the commands
// and starts the task "SYSTEM" at the label "SYSTEM_START". 0, or -1 after a report.
int bootSystemTask();

// Where the running command stands: its script's source file name and line; false when no
// command is running (the error reports' hook).
bool runningScriptPosition(std::string& file, int& line);

}  // namespace qn

// The window commands: create and change a window, hide a sub-window, read a window's state.
#pragma once

#include "interp/task_tree.h"

namespace qn {

// The whole layer set is composed and presented again with the next frame (nothing for null).
void markFullyDirty(TaskNode* node);

// Slot 105. Windows 1..3 are created by the first command that names them (a title is then
// required); every other argument changes the window in a fixed order.
int setWindowCommand();
// Slot 106. Hides window 1..3; window 0 cannot be hidden.
int hideWindowCommand();
// Slot 107. Reads the value the first selector argument names into the variable; a window that
// does not exist reads 0, or an empty text for the title.
int readWindowCommand();

// Puts the three handlers into the command table.
void bindWindowCommands();

}  // namespace qn

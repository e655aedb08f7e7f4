// The font commands: 26 sets the current font slot and its settings, 27 reads a setting, a
// font's name or flag, or the size of a character.
#pragma once

namespace qn {

int fontCommand();      // 26
int fontInfoCommand();  // 27

// Puts both into the command table.
void bindTextCommands();

}  // namespace qn

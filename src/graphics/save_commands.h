// The save data commands: `save` (86) stages a variable, a group of variables or a layer's
// picture as a numbered block and writes the staged blocks to a save file or a memory slot;
// `load` (54) restores one block into a variable, the variables it holds, a layer or the memory
// slots; `save_discard` (87) drops every staged block.
#pragma once

namespace qn {

int saveCommand();
int loadCommand();
int discardSaveCommand();
void bindSaveCommands();

}  // namespace qn

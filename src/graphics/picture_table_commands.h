// The picture table commands: attach a table file to a layer and show one of its pictures,
// release it, read its values.
#pragma once

namespace qn {

int pictureTableCommand();        // 109
int pictureTableDeleteCommand();  // 110
int pictureTableGetCommand();     // 111

// Puts the three handlers into the command table.
void bindPictureTableCommands();

}  // namespace qn

#include "resource/file_commands.h"

#include "interp/command_table.h"

namespace qn {

void bindFileCommands() {
    bindCommand(5, clipboardCommand);
    bindCommand(6, clipboardGetCommand);
    bindCommand(7, fileFieldsCommand);
    bindCommand(8, fileFieldCountCommand);
    bindCommand(10, messageBoxCommand);
    bindCommand(20, fileCommand);
    bindCommand(21, fileGetCommand);
    bindCommand(78, registryGetCommand);
    bindCommand(98, fileLinesCommand);
}

}  // namespace qn

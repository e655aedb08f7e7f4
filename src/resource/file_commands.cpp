/*
 * Registers the nine file, clipboard and system handlers in the command table under their command
 * numbers, so the interpreter dispatches each of those commands to its handler.
 */
#include "resource/file_commands.h"

#include "definitions/command_numbers.h"
#include "interp/command_table.h"

namespace qn {

void bindFileCommands() {
    bindCommand(command::kClipboard, clipboardCommand);
    bindCommand(command::kClipboardGet, clipboardGetCommand);
    bindCommand(command::kFileFields, fileFieldsCommand);
    bindCommand(command::kFileFieldCount, fileFieldCountCommand);
    bindCommand(command::kMessageBox, messageBoxCommand);
    bindCommand(command::kFile, fileCommand);
    bindCommand(command::kFileGet, fileGetCommand);
    bindCommand(command::kRegistryGet, registryGetCommand);
    bindCommand(command::kFileLines, fileLinesCommand);
}

}  // namespace qn

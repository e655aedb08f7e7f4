// Save files in the save folder: the names scripts give them, writing the staged blocks into a
// new or an existing file, and reading a file back for the load command. A file is always
// replaced whole and atomically, so a write that fails half way leaves the old file as it was.
#pragma once

#include <string>
#include <string_view>

#include "resource/save_bytes.h"

namespace qn {

struct SaveFileName {
    std::string name;  // Shift-JIS, lower case, ending in ".sd": what messages show
    std::string path;  // the machine path in the save folder
};

// A script's file name made a save file's: lower-cased, '/' read as '\\', ".sd" appended unless
// it ends so. More than 32 bytes reports SaveNameTooLong, a '\\' (a folder) SaveNameHasFolder. 0, or -1.
int resolveSaveFileName(std::string_view scriptName, SaveFileName& file);

// Writes every staged block into the file: a new file holds them in DNO order; an existing one
// has them appended, or is rebuilt with the blocks it already holds replaced. Success discards
// the staged blocks. 0, or -1 after the report (SaveFileNotCreated the file cannot be written, SaveFileMalformed and
// SaveVersionMismatch an existing file that is not a save file, the message about a bad DNO).
int writeStagedToFile(const SaveFileName& file);

enum class SaveFileRead : uint8_t { kRead, kCannotOpen, kNoMemory };
// Reads the whole file (nothing is shown).
SaveFileRead readSaveFile(const SaveFileName& file, SaveBytes& bytes);

}  // namespace qn

// The file, clipboard and system commands: the clipboard, text files read into string arrays,
// message and input boxes, file operations, file tests and registry reads.
#pragma once

#include <cstdint>
#include <string>

namespace qn {

// Slots 5 and 6: put a text on the clipboard; read the clipboard's text.
int clipboardCommand();
int clipboardGetCommand();
// Slots 7, 8 and 98: a text file's comma-separated fields, their count, its lines.
int fileFieldsCommand();
int fileFieldCountCommand();
int fileLinesCommand();
// Slot 10: a message box, or the text-input box.
int messageBoxCommand();
// Slot 20: cache, save a picture, make a folder, copy, delete, start.
int fileCommand();
// Slot 21: existence, size or associated program of a file.
int fileGetCommand();
// Slot 78: a registry value as text.
int registryGetCommand();

enum class PictureFormat : uint8_t { Bmp = 1, Png = 2, Jpeg = 3, Webp = 4 };

// What the file commands need from the layers above them.
struct FileCommandHooks {
    // Saves the picture of the layer that the text argument `pathArgument` and the number
    // argument `numberArgument` of the running command name to the machine path `file` in
    // `format` with `setting` (PNG: level 0..9; JPEG: quality 1..100; WebP: quality 0..100, 101
    // lossless). 0, or -1 after a report.
    int (*saveNodePicture)(int pathArgument, int numberArgument, const std::string& file, PictureFormat format,
                           int setting) = nullptr;
    void reset() { *this = FileCommandHooks{}; }
};
extern FileCommandHooks fileCommandHooks;

// Puts the handlers into the command table.
void bindFileCommands();

}  // namespace qn

// File names that scripts give to the file commands, made machine paths.
//
// A script names files the way the game's own machine did: any letter case, '\\' or '/'. The
// commands that create, copy, delete, read or test files act only inside the game folder and
// the save folder: a name with a ".." component, or an absolute path outside those two folders,
// is refused.
#pragma once

#include <string>
#include <string_view>

namespace qn {

// The name lower-cased with foldPathCase and with '/' turned into '\\' (both outside
// double-byte characters): the form the file commands use names in.
std::string commandFileName(std::string_view name);

// The machine path `name` stands for (see loosePathFor), for names that may reach the whole disk.
std::string diskPathOf(std::string_view name);

// Whether `name` stays inside the game and save folders; when it does not, a message box names
// the command and the file.
bool staysInside(const char* command, std::string_view name);
// The machine path of `name` when it stays inside; otherwise empty after the message box.
std::string confinedPathOf(const char* command, std::string_view name);

}  // namespace qn

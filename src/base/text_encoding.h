// Conversion between the engine's Shift-JIS texts (Windows code page 932) and the UTF-8 that
// the platform speaks: window titles, dialogs, the clipboard and file names on disk.
#pragma once

#include <string>
#include <string_view>

namespace qn {

// Both conversions always succeed: each character that is malformed or has no counterpart in
// the other encoding becomes one '?'. Safe to call from any thread.
std::string sjisToUtf8(std::string_view sjis);
std::string utf8ToSjis(std::string_view utf8);

}  // namespace qn

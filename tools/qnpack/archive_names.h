// Names inside an archive are Shift-JIS relative paths with '\\' separators and ASCII letters in
// lower case (every lookup that reaches an archive asks in lower case); on disk they are UTF-8
// paths with '/'. These turn one into the other and refuse what does not carry over.
#pragma once

#include <string>
#include <string_view>

namespace qn::qnpack {

inline constexpr size_t kMaxArchiveName = 255;  // the entry's length code holds one byte

// The archive name of a file whose path relative to the packed folder is `diskName` (UTF-8,
// '/' separators), its ASCII letters folded to lower case. Empty, with the reason in `why`,
// when the name has characters Shift-JIS cannot hold or is longer than 255 bytes.
std::string archiveNameOf(std::string_view diskName, std::string& why);

// The relative UTF-8 path an entry is extracted to. Empty, with the reason in `why`, when the
// name is absolute or climbs out of the target folder with "..".
std::string diskNameOf(std::string_view archiveName, std::string& why);

// The name as a terminal shows it: UTF-8 with the archive's own '\\' separators, and control
// characters (a damaged or hostile name may hold line breaks or terminal commands) written
// as \xNN.
std::string displayName(std::string_view archiveName);

}  // namespace qn::qnpack

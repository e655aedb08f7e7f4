// Names inside an archive are Shift-JIS relative paths with '\\' separators; on disk they are
// UTF-8 paths with '/'. These turn one into the other and refuse what does not carry over.
#pragma once

#include <string>
#include <string_view>

namespace qn::qnpack {

inline constexpr size_t kMaxArchiveName = 255;  // the entry's length code holds one byte

// The archive name of a file whose path relative to the packed folder is `diskName` (UTF-8,
// '/' separators). Empty, with the reason in `why`, when the name has characters Shift-JIS
// cannot hold or is longer than 255 bytes.
std::string archiveNameOf(std::string_view diskName, std::string& why);

// The relative UTF-8 path an entry is extracted to. Empty, with the reason in `why`, when the
// name is absolute or climbs out of the target folder with "..".
std::string diskNameOf(std::string_view archiveName, std::string& why);

}  // namespace qn::qnpack

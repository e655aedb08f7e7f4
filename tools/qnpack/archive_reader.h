// Reading an existing .qpf archive: its entry table, and each entry's bytes checked against
// the checksum, mended from the repair block the way the run time mends them, and unpacked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resource/archive_format.h"

namespace qn::qnpack {

struct ArchiveContents {
    std::string path;
    archive::Header header;
    std::vector<archive::Entry> entries;
    uint64_t fileSize = 0;
};

// False, after saying why, when the file cannot be read or is not a usable archive.
bool readArchiveContents(const std::string& path, ArchiveContents& contents);

enum class EntryCondition : uint8_t {
    Intact,
    Repaired,        // the checksum failed and the repair block mended the bytes
    NotRepairable,   // the checksum failed and the repair block cannot mend them
    CutShort,        // the stored bytes lie (partly) beyond the end of the file
    UnknownStorage,  // a storage byte other than stored or zlib
    DoesNotUnpack,   // the zlib stream does not give exactly the plain size
};
const char* describeCondition(EntryCondition condition);
inline bool isReadable(EntryCondition condition) {
    return condition == EntryCondition::Intact || condition == EntryCondition::Repaired;
}

// Reads one entry into `plain` (its unpacked contents, valid when the condition is readable).
EntryCondition loadEntry(const ArchiveContents& archive, const archive::Entry& entry, std::vector<uint8_t>& plain);

}  // namespace qn::qnpack

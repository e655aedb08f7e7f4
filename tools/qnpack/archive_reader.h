// Reading an existing .qpf archive: its entry table, and each entry's bytes checked against
// the checksum and the repair block, mended the way the run time mends them, and unpacked.
// Nothing is allocated by what an entry claims: the bytes go by in pieces, and only a damaged
// entry is held whole (its stored bytes, which lie inside the file) to be mended.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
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

// The conditions in which the contents can be had come first.
enum class EntryCondition : uint8_t {
    Intact,
    Repaired,            // the checksum failed and the repair block mended the bytes
    RepairDataCutShort,  // the bytes are intact, but their repair block runs past the end of the file
    RepairDataDamaged,   // the bytes are intact, but their repair block does not fit them
    NotRepairable,       // the checksum failed and the repair block cannot mend them
    CutShort,            // the stored bytes lie (partly) beyond the end of the file
    UnknownStorage,      // a storage byte other than stored or zlib
    DoesNotUnpack,       // the zlib stream does not give exactly the plain size
};
const char* describeCondition(EntryCondition condition);
// Whether the entry's contents can be had (perhaps mended, perhaps without a usable repair block).
inline bool isReadable(EntryCondition condition) { return condition <= EntryCondition::RepairDataDamaged; }

// Takes an entry's plain bytes piece by piece; false stops the reading.
using PlainSink = std::function<bool(std::span<const uint8_t>)>;

// Checks one entry and, with a sink, hands it its plain contents in order. The sink may have
// been given bytes also when the entry then turns out unreadable (a stream that breaks off),
// and it is told nothing more once it returns false.
EntryCondition readEntryContents(const ArchiveContents& archive, const archive::Entry& entry, const PlainSink* sink);

// The entries that the run time would refuse as the same name twice: their names compare equal
// the way the run time compares them (equal hashes, stored names equal without regard to ASCII
// case). Each pair is given as the indices of the earlier and the later entry.
std::vector<std::pair<size_t, size_t>> duplicateNames(const ArchiveContents& archive);

}  // namespace qn::qnpack

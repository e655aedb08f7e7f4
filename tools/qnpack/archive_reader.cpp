#include "archive_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "base/little_endian.h"
#include "base/shift_jis.h"
#include "console.h"
#include "entry_digest.h"
#include "file_io.h"
#include "resource/file_pipeline.h"
#include "resource/pack_archives.h"

namespace qn::qnpack {

namespace {

bool readTable(std::FILE* file, ArchiveContents& contents) {
    const char* path = contents.path.c_str();
    uint8_t headerBytes[archive::kHeaderSize];
    if (std::fread(headerBytes, 1, sizeof headerBytes, file) != sizeof headerBytes ||
        !archive::readHeader(headerBytes, contents.header)) {
        complain("'%s' is not a pack archive", path);
        return false;
    }
    if (contents.header.version < archive::kOldestVersion) {
        complain("'%s' has format version %d; versions from %d on can be read", path, contents.header.version,
                 archive::kOldestVersion);
        return false;
    }
    if (!archive::tableFits(contents.header, contents.fileSize)) {
        complain("'%s' is damaged: its entry table does not fit in the file", path);
        return false;
    }
    std::vector<uint8_t> table(contents.header.tableSize);
    if (std::fread(table.data(), 1, table.size(), file) != table.size()) {
        complain("cannot read '%s'", path);
        return false;
    }
    size_t offset = 0;
    contents.entries.reserve(contents.header.entryCount);
    for (uint32_t i = 0; i < contents.header.entryCount; ++i) {
        archive::Entry& entry = contents.entries.emplace_back();
        if (!archive::readEntry(table, offset, entry)) {
            complain("'%s' has a damaged entry table: entry %u of %u does not fit", path, i + 1,
                     contents.header.entryCount);
            return false;
        }
    }
    return true;
}

constexpr size_t kRepairHeader = 8;  // parity length, block count

// An entry's stored bytes in pieces: read from the archive, or the mended copy in memory.
class StoredPieces {
public:
    StoredPieces(ArchiveHandle& handle, uint64_t length) : handle_(&handle), remaining_(length) {}
    explicit StoredPieces(std::span<const uint8_t> bytes) : memory_(bytes), remaining_(bytes.size()) {}

    // False at the end, or when the archive cannot be read (then failed()).
    bool next(std::span<const uint8_t>& piece) {
        if (remaining_ == 0 || failed_) return false;
        if (!handle_) {
            piece = memory_;
            remaining_ = 0;
            return true;
        }
        const size_t length = static_cast<size_t>(std::min<uint64_t>(remaining_, kPieceSize));
        buffer_.resize(length);
        if (!handle_->read(buffer_.data(), length)) {
            failed_ = true;
            return false;
        }
        remaining_ -= length;
        piece = buffer_;
        return true;
    }
    bool failed() const { return failed_; }

private:
    ArchiveHandle* handle_ = nullptr;
    std::span<const uint8_t> memory_;
    uint64_t remaining_;
    std::vector<uint8_t> buffer_;
    bool failed_ = false;
};

// The repair block after intact bytes (the archive positioned at `end`, just after them) must be
// whole and be the one those bytes give: otherwise a later damage could not be mended. A parity
// length of 0 means the entry carries no repair data.
EntryCondition checkRepairBlock(ArchiveHandle& handle, uint64_t end, uint64_t fileSize, EntryDigest& digest) {
    const uint64_t room = fileSize - end;
    uint8_t counts[kRepairHeader];
    if (room < 4 || !handle.read(counts, 4)) return EntryCondition::RepairDataCutShort;
    const uint32_t parityLength = readU32(counts);
    if (parityLength == 0) return EntryCondition::Intact;
    if (room < kRepairHeader || !handle.read(counts + 4, 4)) return EntryCondition::RepairDataCutShort;
    const uint32_t blockCount = readU32(counts + 4);
    if (kRepairHeader + uint64_t{blockCount} * 2 + parityLength > room) return EntryCondition::RepairDataCutShort;

    std::vector<uint8_t> expected = digest.repairBlock();
    if (expected.size() < kRepairHeader) {  // no bytes: no checks, and a parity of zeros
        expected.assign(kRepairHeader + archive::kRepairBlockBytes, 0);
    }
    // Only the first 1024 parity bytes take part in a repair; the run time never reads the rest.
    if (parityLength < archive::kRepairBlockBytes || blockCount != readU32(expected.data() + 4))
        return EntryCondition::RepairDataDamaged;
    std::vector<uint8_t> stored(expected.size() - kRepairHeader);
    if (!handle.read(stored.data(), stored.size())) return EntryCondition::RepairDataCutShort;
    return std::equal(stored.begin(), stored.end(), expected.begin() + kRepairHeader)
               ? EntryCondition::Intact
               : EntryCondition::RepairDataDamaged;
}

// Hands the plain bytes to the sink (when there is one). False when a compressed stream does
// not give exactly the plain size; it is inflated piece by piece and never past that size, so a
// stream that claims gigabytes costs no more than the bytes it really gives.
bool unpack(const archive::Entry& entry, StoredPieces& pieces, const PlainSink* sink) {
    std::span<const uint8_t> piece;
    if (entry.storage == archive::kStored) {
        while (pieces.next(piece)) {
            if (sink && !(*sink)(piece)) return true;
        }
        return !pieces.failed();
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    std::vector<uint8_t> out(static_cast<size_t>(std::min<uint64_t>(entry.plainSize, kPieceSize)) + 1);
    uint64_t produced = 0;
    int status = Z_OK;
    bool broken = false;
    while (!broken && status != Z_STREAM_END && pieces.next(piece)) {
        stream.next_in = const_cast<Bytef*>(piece.data());
        stream.avail_in = static_cast<uInt>(piece.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            status = inflate(&stream, Z_NO_FLUSH);
            const size_t given = out.size() - stream.avail_out;
            produced += given;
            if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) || produced > entry.plainSize) {
                broken = true;
            } else if (given > 0 && sink && !(*sink)({out.data(), given})) {
                inflateEnd(&stream);
                return true;
            }
        } while (!broken && status == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
    }
    inflateEnd(&stream);
    return !broken && status == Z_STREAM_END && produced == entry.plainSize;
}

// The run time compares names in their stored (scrambled) form without regard to ASCII case.
bool sameStoredName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    std::string storedA = a, storedB = b;
    archive::scrambleName({reinterpret_cast<uint8_t*>(storedA.data()), storedA.size()});
    archive::scrambleName({reinterpret_cast<uint8_t*>(storedB.data()), storedB.size()});
    return equalIgnoringAsciiCase(storedA, storedB);
}

}  // namespace

bool readArchiveContents(const std::string& path, ArchiveContents& contents) {
    contents = ArchiveContents{};
    contents.path = path;
    std::error_code error;
    contents.fileSize = std::filesystem::file_size(path, error);
    std::FILE* file = error ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file) {
        complain("cannot open '%s': %s", path.c_str(), error ? error.message().c_str() : std::strerror(errno));
        return false;
    }
    bool ok = readTable(file, contents);
    std::fclose(file);
    return ok;
}

const char* describeCondition(EntryCondition condition) {
    switch (condition) {
        case EntryCondition::Intact: return "intact";
        case EntryCondition::Repaired: return "damaged, repairable";
        case EntryCondition::RepairDataCutShort: return "damaged, its repair data cut short by the end of the file";
        case EntryCondition::RepairDataDamaged: return "damaged, its repair data does not match its contents";
        case EntryCondition::NotRepairable: return "damaged, not repairable";
        case EntryCondition::CutShort: return "damaged, cut short by the end of the file";
        case EntryCondition::UnknownStorage: return "damaged, unknown storage";
        case EntryCondition::DoesNotUnpack: return "damaged, does not unpack to its size";
    }
    return "";
}

EntryCondition readEntryContents(const ArchiveContents& archive, const archive::Entry& entry, const PlainSink* sink) {
    if (entry.storage != archive::kStored && entry.storage != archive::kCompressed)
        return EntryCondition::UnknownStorage;
    // The run time reads a stored entry by its plain size and a compressed one by its stored
    // size; the repair block follows those bytes.
    const uint32_t size = entry.storage == archive::kStored ? entry.plainSize : entry.storedSize;
    if (entry.dataOffset > archive.fileSize || size > archive.fileSize - entry.dataOffset)
        return EntryCondition::CutShort;
    ArchiveHandle handle = openArchivePath(archive.path);
    if (!handle.isOpen() || !handle.seek(entry.dataOffset)) return EntryCondition::CutShort;

    EntryDigest digest(size);
    StoredPieces pieces(handle, size);
    for (std::span<const uint8_t> piece; pieces.next(piece);) digest.add(piece);
    if (pieces.failed()) return EntryCondition::CutShort;

    EntryCondition condition;
    std::vector<uint8_t> mended;
    if (digest.checksum() == entry.checksum) {
        condition = checkRepairBlock(handle, entry.dataOffset + size, archive.fileSize, digest);
        if (entry.storage == archive::kStored && !sink) return condition;
        if (!handle.seek(entry.dataOffset)) return EntryCondition::CutShort;
        pieces = StoredPieces(handle, size);
    } else {
        // The engine's own repair, on a private copy of the bytes; the archive stays as it is.
        mended.resize(size);
        if (!handle.seek(entry.dataOffset) || !handle.read(mended.data(), size)) return EntryCondition::CutShort;
        if (repairEntry(handle, mended.data(), size, entry.checksum, entry.name.c_str()) == EntryRepair::Unrepairable)
            return EntryCondition::NotRepairable;
        condition = EntryCondition::Repaired;
        pieces = StoredPieces(mended);
    }
    return unpack(entry, pieces, sink) ? condition : EntryCondition::DoesNotUnpack;
}

std::vector<std::pair<size_t, size_t>> duplicateNames(const ArchiveContents& archive) {
    const std::vector<archive::Entry>& entries = archive.entries;
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return entries[a].hash < entries[b].hash; });
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t first = 0; first < order.size();) {
        size_t end = first + 1;
        while (end < order.size() && entries[order[end]].hash == entries[order[first]].hash) ++end;
        for (size_t later = first + 1; later < end; ++later) {
            for (size_t earlier = first; earlier < later; ++earlier) {
                if (sameStoredName(entries[order[earlier]].name, entries[order[later]].name))
                    pairs.emplace_back(order[earlier], order[later]);
            }
        }
        first = end;
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

}  // namespace qn::qnpack

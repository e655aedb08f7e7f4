#include "archive_reader.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "console.h"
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
        case EntryCondition::NotRepairable: return "damaged, not repairable";
        case EntryCondition::CutShort: return "damaged, cut short by the end of the file";
        case EntryCondition::UnknownStorage: return "damaged, unknown storage";
        case EntryCondition::DoesNotUnpack: return "damaged, does not unpack to its size";
    }
    return "";
}

EntryCondition loadEntry(const ArchiveContents& archive, const archive::Entry& entry, std::vector<uint8_t>& plain) {
    if (entry.storage != archive::kStored && entry.storage != archive::kCompressed)
        return EntryCondition::UnknownStorage;
    // The run time reads a stored entry by its plain size and a compressed one by its stored
    // size; the repair block follows those bytes.
    uint32_t size = entry.storage == archive::kStored ? entry.plainSize : entry.storedSize;
    if (entry.dataOffset > archive.fileSize || size > archive.fileSize - entry.dataOffset)
        return EntryCondition::CutShort;
    ArchiveHandle handle = openArchivePath(archive.path);
    std::vector<uint8_t> stored(size);
    if (!handle.isOpen() || !handle.seek(entry.dataOffset) || !handle.read(stored.data(), size))
        return EntryCondition::CutShort;
    // The engine's own repair, on this private copy of the bytes; the archive stays as it is.
    int repair = repairEntry(handle, stored.data(), size, entry.checksum, entry.name.c_str());
    if (repair < 0) return EntryCondition::NotRepairable;
    EntryCondition condition = repair == 0 ? EntryCondition::Intact : EntryCondition::Repaired;
    if (entry.storage == archive::kStored) {
        plain = std::move(stored);
        return condition;
    }
    plain.resize(entry.plainSize);
    uLongf unpacked = entry.plainSize;
    // zlib wants a valid pointer even for an empty output.
    Bytef spare = 0;
    int result = uncompress(plain.empty() ? &spare : plain.data(), &unpacked, stored.data(), size);
    if (result != Z_OK || unpacked != entry.plainSize) return EntryCondition::DoesNotUnpack;
    return condition;
}

}  // namespace qn::qnpack

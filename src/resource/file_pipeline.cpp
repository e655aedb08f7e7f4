#include "resource/file_pipeline.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "base/little_endian.h"
#include "base/murmur_hash.h"
#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "interp/errors.h"
#include "interp/task_tree.h"
#include "resource/archive_format.h"
#include "resource/codec_libraries.h"
#include "resource/loose_files.h"
#include "platform/platform.h"
#include "resource/resource_state.h"

namespace qn {

PipelineState pipeline;
// Start-up fills it; the pipeline is its chief reader, so it is defined here.
ResourceSettings resourceSettings;

void PipelineState::reset() { *this = PipelineState{}; }

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
    if (this != &other) {
        std::free(data);
        data = other.data;
        size = other.size;
        other.data = nullptr;
        other.size = 0;
    }
    return *this;
}

namespace {

// zlib's one-shot results that the archive reader tells apart.
constexpr int32_t kZlibOk = 0;
constexpr int32_t kZlibDataError = -3;
constexpr int32_t kZlibBufferError = -5;

// Archive paths are machine paths (UTF-8); message texts are Shift-JIS.
std::string archiveName(int archiveNumber) {
    if (archiveNumber < 0 || static_cast<size_t>(archiveNumber) >= archives.names.size()) return {};
    return utf8ToSjis(archives.names[static_cast<size_t>(archiveNumber)]);
}

// Allocates the result block of a read (none for an empty file). False after reporting FileOutOfMemory.
bool allocateResult(FileBuffer& buffer, uint64_t size, const char* name) {
    buffer = FileBuffer{};
    if (size == 0) return true;
    if (size > INT32_MAX) return reportError(ErrorCode::FileOutOfMemory, Severity::Stop, name), false;
    buffer.data = static_cast<uint8_t*>(std::malloc(size));
    if (!buffer.data) return reportError(ErrorCode::FileOutOfMemory, Severity::Stop, name), false;
    buffer.size = static_cast<int32_t>(size);
    return true;
}

// --- locating in each source: the source's SourceFound code, 0 when absent, -2 on failure ---

int locateLoose(const char* name, ResourceLocation& location, bool wantType) {
    std::string path = findLooseFile(name);
    if (path.empty()) return kNotFound;
    location.loosePath = std::move(path);
    if (wantType) location.type = resourceTypeOf(name);
    return kFoundLoose;
}

int locateLinked(const char* name, ResourceLocation& location, bool) {
    for (size_t i = 0; i < pipeline.linkedFiles.size(); ++i) {
        if (sjisEqualIgnoringCase(pipeline.linkedFiles[i].name, name)) {
            location.linkedIndex = static_cast<int32_t>(i);
            return kFoundLinked;
        }
    }
    return kNotFound;
}

int locateCached(const char* name, ResourceLocation& location, bool) {
    for (int group = 0; group < kCacheGroups; ++group) {
        const auto& entries = pipeline.cache[group].entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (sjisEqualIgnoringCase(entries[i].name, name)) {
                location.cacheGroup = group;
                location.cacheIndex = static_cast<int32_t>(i);
                location.type = entries[i].type;
                return kFoundCache;
            }
        }
    }
    return kNotFound;
}

// The hash is taken over the name exactly as asked for, so a request in another letter case
// finds nothing here even though the names themselves are compared without regard to case.
int locateInArchives(const char* name, ResourceLocation& location, bool) {
    const std::string_view wanted(name);
    const uint32_t hash = murmurHash2(wanted.data(), wanted.size());
    // The index is sorted by hash, so the candidates lie together; their names were read into
    // memory with the index, so no archive is opened to compare them (the entry's fixed fields
    // follow its name-length byte, its name and its type code).
    if (archives.bucketStarts.empty()) return kNotFound;
    const uint32_t bucket = hash >> 16;
    const uint32_t end = archives.bucketStarts[bucket + 1];
    for (uint32_t entry = archives.bucketStarts[bucket]; entry < end; ++entry) {
        const ArchiveTable::LookupRow& row = archives.lookupRows[entry];
        if (row.hash != hash || row.nameLength != wanted.size()) continue;
        const std::string_view stored(archives.nameText.data() + row.nameOffset, row.nameLength);
        // Names nearly always match byte for byte; letter case is only folded when they do not.
        if (stored != wanted && !sjisEqualIgnoringCase(stored, wanted)) continue;
        location.archiveNumber = row.archive;
        location.entryNumber = static_cast<int32_t>(entry);
        location.entryPosition = uint64_t{row.namePosition} + 1 + stored.size() + 1;
        location.type = row.type;
        return kFoundArchive;
    }
    return kNotFound;
}

using LocateRoutine = int (*)(const char* name, ResourceLocation& location, bool wantType);
// By ResourceSource code.
constexpr LocateRoutine kLocateRoutines[] = {locateCached, locateLinked, locateInArchives, locateLoose};

using ReadRoutine = int (*)(ResourceLocation& location, const char* name);
// By SourceFound code.
constexpr ReadRoutine kReadRoutines[] = {nullptr, readLooseFile, readArchiveEntry, readLinkedFile, readCachedFile};

// Loose files go before the archives only while the game is not packaged and the flag that
// belongs to the game's state (configuration packed or not) asks for it.
bool looseBeforeArchives() {
    if (resourceSettings.packagedMode) return false;
    const uint8_t flag =
        archives.configurationPacked ? resourceSettings.looseFirstPacked : resourceSettings.looseFirstUnpacked;
    return flag != 0;
}

std::array<uint8_t, 4> searchOrder(SearchOrder order) {
    std::array<uint8_t, 4> sources{order == SearchOrder::General ? kSourceLoose : kSourceCache, kSourceLinked,
                                   kSourceArchives, kSourceLoose};
    if (looseBeforeArchives()) std::swap(sources[2], sources[3]);
    return sources;
}

// The fixed fields of an archive entry after its type code: storage byte, plain size, stored
// size, data offset and checksum.
struct EntryFields {
    uint8_t storage = 0;
    uint32_t plainSize = 0;
    uint32_t storedSize = 0;
    uint64_t dataOffset = 0;
    uint32_t checksum = 0;
};
constexpr size_t kEntryFieldsSize = 1 + 4 + 4 + 8 + 4;

bool readEntryFields(ArchiveHandle& archive, uint64_t position, EntryFields& fields) {
    uint8_t bytes[kEntryFieldsSize];
    if (!archive.seek(position) || !archive.read(bytes, sizeof bytes)) return false;
    fields.storage = bytes[0];
    fields.plainSize = readU32(bytes + 1);
    fields.storedSize = readU32(bytes + 5);
    fields.dataOffset = readU64(bytes + 9);
    fields.checksum = readU32(bytes + 17);
    return archive.seek(fields.dataOffset);
}

int reportDamaged(int archiveNumber, const char* name) {
    reportError(ErrorCode::DamagedArchiveEntry, Severity::Stop, archiveName(archiveNumber).c_str(), name);
    return -2;
}

int readStoredEntry(ArchiveHandle& archive, const EntryFields& fields, ResourceLocation& location, const char* name) {
    FileBuffer& result = location.buffer;
    if (!archive.read(result.data, fields.plainSize)) return reportDamaged(location.archiveNumber, name);
    if (repairEntry(archive, result.data, fields.plainSize, fields.checksum, name) == EntryRepair::Unrepairable) {
        return reportDamaged(location.archiveNumber, name);
    }
    return 0;
}

// Decompresses into the result. A data error gets one repair of the stored bytes and one more
// attempt; the checksum is not tested when the stream expands cleanly.
int readCompressedEntry(ArchiveHandle& archive, const EntryFields& fields, ResourceLocation& location,
                        const char* name) {
    std::unique_ptr<uint8_t, decltype(&std::free)> stored(
        static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(fields.storedSize, 1))), &std::free);
    if (!stored) return reportError(ErrorCode::FileOutOfMemory, Severity::Stop, name), -3;
    if (!archive.read(stored.get(), fields.storedSize)) return reportDamaged(location.archiveNumber, name);
    // Without the compression library nothing can be expanded: the missing plug-in is what
    // the player must be told about, not a shortage of memory.
    if (!codecs.zlib.uncompress) return reportZlibMissing(), -2;

    int32_t result = kZlibOk;
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint32_t outLength = fields.plainSize;
        result = codecs.zlib.uncompress(location.buffer.data, &outLength, stored.get(), fields.storedSize);
        if (result != kZlibDataError || attempt > 0) break;
        if (repairEntry(archive, stored.get(), fields.storedSize, fields.checksum, name) == EntryRepair::Unrepairable)
            break;
    }
    switch (result) {
        case kZlibOk: return 0;
        case kZlibDataError: return reportDamaged(location.archiveNumber, name);
        case kZlibBufferError: return reportError(ErrorCode::ExpandBufferTooSmall, Severity::Stop, name), -2;
        default: return reportError(ErrorCode::ExpandOutOfMemory, Severity::Stop, name), -2;
    }
}

}  // namespace

int locateInArchiveIndex(const char* name, ResourceLocation& location) {
    return locateInArchives(name, location, false);
}

uint8_t resourceTypeOf(std::string_view name) {
    static constexpr std::pair<std::string_view, uint8_t> kSuffixes[] = {
        {".bmp", kTypeBmp}, {".png", kTypePng}, {".jpg", kTypeJpg}, {".gif", kTypeGif}, {".wav", kTypeWav},
        {".ogg", kTypeOgg}, {".psd", kTypePsd}, {".qcg", kTypeQcg}, {".psb", kTypePsb}, {".webp", kTypeWebp},
    };
    for (const auto& [suffix, type] : kSuffixes) {
        if (name.size() >= suffix.size() && sjisEqualIgnoringCase(name.substr(name.size() - suffix.size()), suffix)) {
            return type;
        }
    }
    return kTypeNone;
}

int locateResource(const char* name, ResourceLocation& location, bool wantType, SearchOrder order) {
    location = ResourceLocation{};
    bool tried[4] = {};
    for (uint8_t source : searchOrder(order)) {
        if (tried[source]) continue;
        tried[source] = true;
        const int found = kLocateRoutines[source](name, location, wantType);
        if (found != kNotFound) {
            if (found > 0) location.sourceFound = static_cast<uint8_t>(found);
            return found;
        }
    }
    return kNotFound;
}

int readResource(const char* name, FileBuffer& out, SearchOrder order) {
    ResourceLocation location;
    const int found = locateResource(name, location, false, order);
    if (found < 0) {
        reportError(ErrorCode::ArchiveUnopened, Severity::Stop, archiveName(location.archiveNumber).c_str());
        return -2;
    }
    if (found == kNotFound) return reportError(ErrorCode::NoSuchFile, Severity::Stop, name);
    const int result = kReadRoutines[found](location, name);
    if (result < 0) return result;
    out = std::move(location.buffer);
    return 0;
}

int readLocatedResource(ResourceLocation& location, const char* name) {
    if (location.sourceFound == kNotFound || location.sourceFound > kFoundCache) return -1;
    return kReadRoutines[location.sourceFound](location, name);
}

int findMediaFile(const char* name, int kind, std::string& found, uint8_t& type, ResourceLocation* where) {
    ResourceLocation own;
    ResourceLocation& location = where ? *where : own;
    const int probed = probeMediaName(found, location, name, kind);
    if (probed < 0)
        return reportError(ErrorCode::ArchiveUnopened, Severity::Stop, archiveName(location.archiveNumber).c_str());
    if (probed == 0) type = location.type;
    return probed;
}

int readLooseFile(ResourceLocation& location, const char* name) {
    // The file was a regular one when it was found; if it has since been replaced by a FIFO or
    // a device, it is refused rather than waited on.
    std::FILE* file = openRegularFile(location.loosePath);
    if (!file) return reportError(ErrorCode::FileUnreadable, Severity::Stop, name), -3;
    // One read of the whole file: a stream buffer would only add a copy.
    std::setvbuf(file, nullptr, _IONBF, 0);
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return reportError(ErrorCode::FileUnreadable, Severity::Stop, name), -3;
    }
    if (!allocateResult(location.buffer, static_cast<uint64_t>(length), name)) {
        std::fclose(file);
        return -3;
    }
    const size_t read = length ? std::fread(location.buffer.data, 1, static_cast<size_t>(length), file) : 0;
    std::fclose(file);
    if (read != static_cast<size_t>(length)) {
        location.buffer = FileBuffer{};
        return -3;
    }
    return 0;
}

int readLinkedFile(ResourceLocation& location, const char* name) {
    const LinkedFile& linked = pipeline.linkedFiles[static_cast<size_t>(location.linkedIndex)];
    if (!allocateResult(location.buffer, linked.size, name)) return -3;
    if (linked.size) std::memcpy(location.buffer.data, linked.data, linked.size);
    return 0;
}

int readCachedFile(ResourceLocation& location, const char* name) {
    const MemoryCacheEntry& entry =
        pipeline.cache[static_cast<size_t>(location.cacheGroup)].entries[static_cast<size_t>(location.cacheIndex)];
    if (!allocateResult(location.buffer, entry.bytes.size(), name)) return -3;
    if (!entry.bytes.empty()) std::memcpy(location.buffer.data, entry.bytes.data(), entry.bytes.size());
    return 0;
}

int readArchiveEntry(ResourceLocation& location, const char* name) {
    ArchiveHandle archive = openArchiveFile(location.archiveNumber);
    if (!archive.isOpen())
        return reportError(ErrorCode::ArchiveUnopened, Severity::Stop, archiveName(location.archiveNumber).c_str()), -3;
    EntryFields fields;
    if (!readEntryFields(archive, location.entryPosition, fields)) return reportDamaged(location.archiveNumber, name);
    if (fields.storage != archive::kStored && fields.storage != archive::kCompressed) {
        return reportError(ErrorCode::ArchiveUnopened, Severity::Stop, archiveName(location.archiveNumber).c_str()), -3;
    }
    // Sizes that run past the end of the archive can only come from a damaged table; refusing
    // them here keeps a broken entry from asking for gigabytes before its read fails.
    const uint64_t storedBytes = fields.storage == archive::kStored ? fields.plainSize : fields.storedSize;
    if (fields.dataOffset > archive.length() || storedBytes > archive.length() - fields.dataOffset)
        return reportDamaged(location.archiveNumber, name);
    if (!allocateResult(location.buffer, fields.plainSize, name)) return -3;
    const int result = fields.storage == archive::kStored ? readStoredEntry(archive, fields, location, name)
                                                          : readCompressedEntry(archive, fields, location, name);
    if (result < 0) location.buffer = FileBuffer{};
    return result;
}

namespace {

struct SuffixCode {
    uint8_t code;
    const char* suffix;
};
// The configured suffix orders name suffixes by these codes; any other code skips its place.
constexpr SuffixCode kImageSuffixes[] = {{1, ".png"}, {2, ".bmp"}, {3, ".jpg"}, {4, ".gif"}, {5, ".psb"}, {6, ".webp"}};
constexpr SuffixCode kSoundSuffixes[] = {{1, ".ogg"}, {2, ".wav"}};
constexpr int kImageOrderPlaces = 7;
constexpr int kSoundOrderPlaces = 2;

constexpr int kProbeImage = 0;
constexpr int kProbeSound = 1;
constexpr int kProbeExact = 9;

bool hasSuffixOf(std::string_view name, std::span<const SuffixCode> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(), [&](const SuffixCode& s) { return name.ends_with(s.suffix); });
}

const char* suffixFor(uint8_t code, std::span<const SuffixCode> suffixes) {
    for (const SuffixCode& s : suffixes) {
        if (s.code == code) return s.suffix;
    }
    return nullptr;
}

// "." and ".." resolved, lower-cased, with '\\' separators: the form archive names are stored in.
std::string normaliseMediaName(const char* name) {
    std::string slashed(name);
    replaceChar(slashed, '\\', '/');
    std::string path = resolvePath(slashed, "", true).path;
    foldPathCaseInPlace(path);
    replaceChar(path, '/', '\\');
    return path;
}

}  // namespace

int probeMediaName(std::string& result, ResourceLocation& location, const char* name, int kind) {
    if (kind != kProbeImage && kind != kProbeSound && kind != kProbeExact) return -1;
    const std::string normalised = normaliseMediaName(name);
    const std::span<const SuffixCode> suffixes =
        kind == kProbeSound ? std::span<const SuffixCode>(kSoundSuffixes) : std::span<const SuffixCode>(kImageSuffixes);

    if (kind == kProbeExact || hasSuffixOf(normalised, suffixes)) {
        const int found = locateResource(normalised.c_str(), location, true);
        if (found < 0) return -1;
        if (found == kNotFound) return 1;
        result = normalised;
        return 0;
    }

    const int places = kind == kProbeSound ? kSoundOrderPlaces : kImageOrderPlaces;
    const uint8_t* order =
        kind == kProbeSound ? resourceSettings.soundOrder.data() : resourceSettings.imageOrder.data();
    for (int place = 0; place < places; ++place) {
        const char* suffix = suffixFor(order[place], suffixes);
        if (!suffix) continue;
        std::string candidate = normalised + suffix;
        const int found = locateResource(candidate.c_str(), location, true);
        if (found < 0) return -1;
        if (found != kNotFound) {
            result = std::move(candidate);
            return 0;
        }
    }
    return 1;
}

}  // namespace qn

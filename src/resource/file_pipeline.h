// The file read pipeline: every file the engine reads by name comes from the first of four
// sources that holds it (loose files, the compiler's linked files, pack archives, the memory
// cache), read whole into one block that belongs to the caller.
#pragma once

#include "resource/pack_archives.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

// A file's contents: one malloc'd block of exactly `size` bytes, released with the buffer.
struct FileBuffer {
    uint8_t* data = nullptr;
    int32_t size = 0;

    FileBuffer() = default;
    FileBuffer(FileBuffer&& other) noexcept : data(other.data), size(other.size) {
        other.data = nullptr, other.size = 0;
    }
    FileBuffer& operator=(FileBuffer&& other) noexcept;
    ~FileBuffer() { std::free(data); }
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;
};

// ResourceType codes, from a name's suffix.
enum ResourceType : uint8_t {
    kTypeNone = 0,
    kTypeBmp = 1,
    kTypePng = 2,
    kTypeJpg = 3,
    kTypeGif = 4,
    kTypeWav = 5,
    kTypeOgg = 6,
    kTypePsd = 7,
    kTypeQcg = 8,
    kTypePsb = 9,
    kTypeWebp = 10,
};
uint8_t resourceTypeOf(std::string_view name);

// Where a located file was found.
enum SourceFound : uint8_t { kNotFound = 0, kFoundLoose = 1, kFoundArchive = 2, kFoundLinked = 3, kFoundCache = 4 };
// Sources named in a search order.
enum ResourceSource : uint8_t { kSourceCache = 0, kSourceLinked = 1, kSourceArchives = 2, kSourceLoose = 3 };
enum class SearchOrder : uint8_t { General, CacheFirst };

struct ResourceLocation {
    FileBuffer buffer;
    uint8_t sourceFound = kNotFound;
    uint8_t type = kTypeNone;
    int32_t entryNumber = -1;
    int32_t archiveNumber = -1;
    uint64_t entryPosition = 0;  // offset of the entry's fixed fields (after its type code)
    int32_t linkedIndex = -1;
    int32_t cacheGroup = -1;
    int32_t cacheIndex = -1;
    std::string loosePath;  // the file on disk a loose name resolved to
};

// The compiled files handed over by the compiler link: records into one private block.
struct LinkedFile {
    const char* name;
    uint32_t size;
    const uint8_t* data;
};

struct MemoryCacheEntry {
    std::string name;
    std::vector<uint8_t> bytes;
    uint8_t type = kTypeNone;
};
inline constexpr int kCacheGroups = 4;
inline constexpr int kCacheEntriesPerGroup = 512;
struct MemoryCacheGroup {
    std::vector<MemoryCacheEntry> entries;
    uint64_t totalBytes = 0;
};

struct PipelineState {
    std::unique_ptr<uint8_t[]> linkedBlock;
    std::vector<LinkedFile> linkedFiles;
    std::array<MemoryCacheGroup, kCacheGroups> cache;
    void reset();
};

extern PipelineState pipeline;

// Reads `name` (a relative path such as "qnbin\\qnc.qbn") from the general search order, or
// the one given. Returns 0, or a negative value after the failure has been reported.
int readResource(const char* name, FileBuffer& out, SearchOrder order = SearchOrder::General);

// 0 not found, 1..4 the source found (SourceFound), -2 an archive could not be opened.
int locateResource(const char* name, ResourceLocation& location, bool wantType,
                   SearchOrder order = SearchOrder::General);

// The pack-archive source alone: the name among the merged index (kFoundArchive or kNotFound).
int locateInArchiveIndex(const char* name, ResourceLocation& location);

// Reads the file that locateResource or probeMediaName found into `location.buffer`, with the
// reader of the source it was found in. 0, or negative after a report.
int readLocatedResource(ResourceLocation& location, const char* name);

int readLooseFile(ResourceLocation& location, const char* name);
int readArchiveEntry(ResourceLocation& location, const char* name);
int readLinkedFile(ResourceLocation& location, const char* name);
int readCachedFile(ResourceLocation& location, const char* name);

// Looks for an image (kind 0) or sound (kind 1) named with or without its suffix, or an exact
// name (kind 9). 0 found (the full name in `result`), 1 not found, -1 failure (not reported).
int probeMediaName(std::string& result, ResourceLocation& location, const char* name, int kind);

// probeMediaName for a command: a failure (an archive that could not be opened for the
// comparison of names) is reported. 0 found (the full name in `found`, its ResourceType in
// `type`, where it lies in `where` when given), 1 not found, -1 after the report.
int findMediaFile(const char* name, int kind, std::string& found, uint8_t& type, ResourceLocation* where = nullptr);

// What repairEntry found.
enum class EntryRepair { Intact, Repaired, Unrepairable };
// Checks an archive entry's bytes against its checksum and mends them from the repair block
// that follows them in the archive (read from `archive`'s current position).
EntryRepair repairEntry(ArchiveHandle& archive, uint8_t* data, uint32_t size, uint32_t checksum, const char* name);

}  // namespace qn

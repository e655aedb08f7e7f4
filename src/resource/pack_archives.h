// The pack archives of a released game: the folder scan, registration with its limits, the
// merged index every archive lookup searches by name hash, and opening an archive file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

inline constexpr int kArchiveSlots = 100;
inline constexpr uint32_t kMaxArchiveEntries = 200000;

struct ArchiveTable {
    // Registered archives, as paths relative to the game folder. They keep the case found on
    // disk (names are compared without regard to case, but the file system is case-sensitive).
    std::vector<std::string> names;
    std::array<std::string, 10> updateSlots;  // 1..9: "updateN.qpf" found by the scan
    uint64_t announcedEntries = 0;            // sum of the registered headers' entry counts
    // The merged index, one row per entry of every registered archive, sorted by hash.
    std::vector<uint32_t> hashes;
    std::vector<uint16_t> archiveOf;
    std::vector<uint32_t> namePositions;
    // What a lookup needs of each row, in one record per row beside `hashes` once the index is
    // sorted: names are compared in memory instead of opening an archive for every hash match.
    struct LookupRow {
        uint32_t hash;          // as `hashes`
        uint32_t nameOffset;    // the plain name in `nameText`
        uint32_t namePosition;  // as `namePositions`
        uint16_t archive;       // as `archiveOf`
        uint8_t nameLength;
        uint8_t type;  // ResourceType code
    };
    std::string nameText;
    std::vector<LookupRow> lookupRows;
    // For each value b of a hash's top 16 bits, the first sorted row whose top bits are b or
    // more (65,537 entries): a lookup starts at its bucket instead of searching.
    std::vector<uint32_t> bucketStarts;  // offset of the entry's name-length byte
    bool configurationPacked = false;    // qnbin\qncfg.qbn is inside an archive, or packaged mode
    uint64_t baseOffset = 0;             // packaged mode: the appended archive's start
    void reset();
};

extern ArchiveTable archives;

// An open archive: every seek adds the base offset, every position read back subtracts it.
// Closes itself.
class ArchiveHandle {
public:
    ArchiveHandle() = default;
    ArchiveHandle(ArchiveHandle&& other) noexcept;
    ArchiveHandle& operator=(ArchiveHandle&& other) noexcept;
    ~ArchiveHandle();

    bool isOpen() const { return file_ != nullptr; }
    bool seek(uint64_t position);
    bool read(void* into, size_t length);  // false on a short read
    uint64_t position() const;
    uint64_t length() const;  // bytes from the base offset to the end of the file
    void close();

private:
    friend ArchiveHandle openArchiveFile(int archiveNumber);
    friend ArchiveHandle openArchivePath(const std::string& path);
    std::FILE* file_ = nullptr;
    uint64_t base_ = 0;
};

// 1..9 for the update archives "update1.qpf" … "update9.qpf" (a file name, in any letter case),
// else 0. An update archive replaces earlier entries of its names instead of clashing with them.
int updateNumberOf(std::string_view fileName);

// Finds and registers every archive (the scan of the game folder, or the package appended to
// the executable), the update archives last, then builds the merged index sorted by hash.
// False after a reported error.
[[nodiscard]] bool openArchives();
// Breadth-first: the start folder and "pac" folders below it down to `maximumDepth`; ordinary
// archives are registered at once, update archives only noted in their slots. False after a
// reported error.
[[nodiscard]] bool scanArchiveFolders(int maximumDepth, const std::string& startFolder);
// What became of a file offered as an archive; every refusal is reported.
enum class ArchiveRegistration {
    Accepted,  // registered, or ignored as another kind of file
    Refused,   // over a limit, of another version, or with a malformed header or table
    Unopened,  // the file cannot be opened
};
ArchiveRegistration registerArchive(const std::string& path);
// Reads every registered archive's table into the index in registration order (unsorted),
// setting the configuration-packed flag and resolving duplicate names. False after a reported
// error.
[[nodiscard]] bool buildArchiveIndex();
// Opens `path` relative to the current directory (in packaged mode the executable, whatever
// the path), positioned at the archive's start; closed when it cannot be opened.
ArchiveHandle openArchivePath(const std::string& path);
// Opens registered archive `archiveNumber` (the executable in packaged mode). The path is taken
// relative to the game folder unless the configuration is packed.
ArchiveHandle openArchiveFile(int archiveNumber);

}  // namespace qn

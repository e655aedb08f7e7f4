#include "resource/pack_archives.h"

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "interp/errors.h"
#include "platform/platform.h"
#include "resource/archive_format.h"
#include "resource/resource_state.h"

namespace qn {

ArchiveTable archives;

void ArchiveTable::reset() { *this = ArchiveTable{}; }

namespace {

// Stands for the package appended to the executable. '*' can name no file on any file system
// the engine ships for, so it never clashes with a real archive.
constexpr const char* kPackagePlaceholder = "*";
constexpr size_t kMaxQueuedFolders = 1000;
constexpr int kMaxFolderDepth = 32;
constexpr std::string_view kConfigurationName = "qnbin\\qncfg.qbn";

static_assert(sizeof(long) >= 8, "archive offsets are passed to fseek as long");

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equalIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view fileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Archive paths are machine paths (UTF-8); the engine's message texts are Shift-JIS.
std::string messagePath(const std::string& path) { return utf8ToSjis(path); }

// A header, table or entry that does not fit the file: refused like an archive that cannot
// be opened, so nothing past the file's end is ever read.
void reportMalformed(const std::string& path) {
    reportError(ErrorCode::ArchiveUnopened, Severity::Stop, messagePath(path).c_str());
}

struct FolderItem {
    std::string name;
    bool isFolder;
};

// The items of a folder sorted by name, so that archives are numbered the same on every
// machine whatever order the file system lists them in. An unreadable folder has no items.
std::vector<FolderItem> listFolder(const std::string& folder) {
    std::vector<FolderItem> items;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        items.push_back({it->path().filename().string(), it->is_directory(typeError)});
    }
    std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
    return items;
}

enum class HeaderCheck { NotArchive, TooOld, Malformed, Usable };

// NotArchive: too short for the magic, or another magic. Malformed: the header is cut short
// or the table does not fit the file.
HeaderCheck readArchiveHeader(ArchiveHandle& file, archive::Header& header) {
    uint8_t bytes[archive::kHeaderSize] = {};
    const uint64_t size = file.length();
    const bool whole = file.read(bytes, sizeof bytes);
    if (size < sizeof archive::kMagic || !archive::readHeader(bytes, header)) return HeaderCheck::NotArchive;
    if (!whole) return HeaderCheck::Malformed;
    if (header.version < archive::kOldestVersion) return HeaderCheck::TooOld;
    return archive::tableFits(header, size) ? HeaderCheck::Usable : HeaderCheck::Malformed;
}

// The stored (scrambled) name of an index row, length code included, inside its archive's table.
std::span<const uint8_t> storedName(const std::vector<std::vector<uint8_t>>& tables, uint32_t row) {
    const std::vector<uint8_t>& table = tables[archives.archiveOf[row]];
    const size_t at = archives.namePositions[row] - archive::kHeaderSize;
    return {table.data() + at, 1 + archive::plainLength(table[at])};
}

// Names are compared in their stored form with ASCII letter case folded, byte for byte as the
// packed bytes lie in the table.
bool storedNamesEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return equalIgnoringAsciiCase({reinterpret_cast<const char*>(a.data()), a.size()},
                                  {reinterpret_cast<const char*>(b.data()), b.size()});
}

// Orders the three index arrays together by hash as unsigned numbers. Stable, so rows of equal
// hash stay in registration order.
void sortArchiveIndex() {
    std::vector<uint32_t> order(archives.hashes.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [](uint32_t a, uint32_t b) { return archives.hashes[a] < archives.hashes[b]; });
    auto permute = [&order](auto& column) {
        std::remove_reference_t<decltype(column)> sorted(column.size());
        for (size_t i = 0; i < order.size(); ++i) sorted[i] = column[order[i]];
        column = std::move(sorted);
    };
    permute(archives.hashes);
    permute(archives.archiveOf);
    permute(archives.namePositions);
    permute(archives.lookupRows);
    for (size_t row = 0; row < archives.lookupRows.size(); ++row) {
        archives.lookupRows[row].hash = archives.hashes[row];
        archives.lookupRows[row].namePosition = archives.namePositions[row];
        archives.lookupRows[row].archive = archives.archiveOf[row];
    }
    archives.bucketStarts.assign(65537, 0);
    size_t row = 0;
    for (uint32_t bucket = 0; bucket <= 65536; ++bucket) {
        while (row < archives.hashes.size() && (archives.hashes[row] >> 16) < bucket) ++row;
        archives.bucketStarts[bucket] = static_cast<uint32_t>(row);
    }
}

}  // namespace

int updateNumberOf(std::string_view fileName) {
    if (fileName.size() != 11 || !equalIgnoringAsciiCase(fileName.substr(0, 6), "update") ||
        !endsWithIgnoringCase(fileName, ".qpf"))
        return 0;
    const char digit = fileName[6];
    return digit >= '1' && digit <= '9' ? digit - '0' : 0;
}

// ---------------------------------------------------------------------------------------------
// ArchiveHandle

ArchiveHandle::ArchiveHandle(ArchiveHandle&& other) noexcept : file_(other.file_), base_(other.base_) {
    other.file_ = nullptr;
}

ArchiveHandle& ArchiveHandle::operator=(ArchiveHandle&& other) noexcept {
    if (this != &other) {
        close();
        file_ = other.file_;
        base_ = other.base_;
        other.file_ = nullptr;
    }
    return *this;
}

ArchiveHandle::~ArchiveHandle() { close(); }

bool ArchiveHandle::seek(uint64_t position) {
    return file_ && std::fseek(file_, static_cast<long>(base_ + position), SEEK_SET) == 0;
}

bool ArchiveHandle::read(void* into, size_t length) { return file_ && std::fread(into, 1, length, file_) == length; }

uint64_t ArchiveHandle::position() const {
    if (!file_) return 0;
    const long at = std::ftell(file_);
    return at < 0 ? 0 : static_cast<uint64_t>(at) - base_;
}

uint64_t ArchiveHandle::length() const {
    if (!file_) return 0;
    const long at = std::ftell(file_);
    if (at < 0 || std::fseek(file_, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(file_);
    std::fseek(file_, at, SEEK_SET);
    return end < 0 || static_cast<uint64_t>(end) < base_ ? 0 : static_cast<uint64_t>(end) - base_;
}

void ArchiveHandle::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

ArchiveHandle openArchivePath(const std::string& path) {
    ArchiveHandle handle;
    const bool packaged = resourceSettings.packagedMode;
    // Only a regular file: a FIFO under an archive's name must not hold start-up up.
    handle.file_ = openRegularFile(packaged ? resourceSettings.executablePath : path);
    handle.base_ = packaged ? archives.baseOffset : 0;
    if (handle.file_ && !handle.seek(0)) handle.close();
    return handle;
}

ArchiveHandle openArchiveFile(int archiveNumber) {
    if (archiveNumber < 0 || static_cast<size_t>(archiveNumber) >= archives.names.size()) return {};
    const std::string& path = archives.names[archiveNumber];
    if (resourceSettings.packagedMode || archives.configurationPacked) return openArchivePath(path);
    return openArchivePath(resourceSettings.exeDir + path);
}

// ---------------------------------------------------------------------------------------------
// Registration

bool openArchives() {
    archives.reset();
    if (resourceSettings.packagedMode) {
        // The package is the one archive; nothing beside the executable is looked at.
        archives.configurationPacked = true;
        archives.baseOffset = resourceSettings.packageOffset;
        if (registerArchive(kPackagePlaceholder) != ArchiveRegistration::Accepted) return false;
    } else if (!scanArchiveFolders(1, ".")) {
        return false;
    }
    // Update archives come last, in number order, so that each overrides everything before it.
    // A failing one has been reported; the others still count.
    for (int number = 1; number <= 9; ++number) {
        if (!archives.updateSlots[number].empty()) registerArchive(archives.updateSlots[number]);
    }
    if (!buildArchiveIndex()) return false;
    sortArchiveIndex();
    return true;
}

bool scanArchiveFolders(int maximumDepth, const std::string& startFolder) {
    struct QueuedFolder {
        std::string path;
        int depth;
    };
    std::vector<QueuedFolder> queue{{startFolder, 1}};
    for (size_t next = 0; next < queue.size(); ++next) {
        const QueuedFolder folder = queue[next];  // a copy: the queue grows below
        for (const FolderItem& item : listFolder(folder.path)) {
            std::string path = folder.path + "/" + item.name;
            if (item.isFolder) {
                if (folder.depth > maximumDepth || !equalIgnoringAsciiCase(item.name, "pac")) continue;
                if (queue.size() >= kMaxQueuedFolders)
                    return reportError(ErrorCode::TooManyFolders, Severity::Stop), false;
                if (folder.depth >= kMaxFolderDepth)
                    return reportError(ErrorCode::FoldersTooDeep, Severity::Stop), false;
                queue.push_back({std::move(path), folder.depth + 1});
            } else if (endsWithIgnoringCase(item.name, ".qpf")) {
                if (int number = updateNumberOf(item.name)) {
                    archives.updateSlots[number] = std::move(path);  // a later find replaces an earlier one
                } else if (registerArchive(path) != ArchiveRegistration::Accepted) {
                    return false;
                }
            }
        }
    }
    return true;
}

ArchiveRegistration registerArchive(const std::string& path) {
    ArchiveHandle file = openArchivePath(path);
    if (!file.isOpen()) {
        reportError(ErrorCode::ArchiveUnopened, Severity::Stop, messagePath(path).c_str());
        return ArchiveRegistration::Unopened;
    }
    archive::Header header;
    switch (readArchiveHeader(file, header)) {
        case HeaderCheck::NotArchive: return ArchiveRegistration::Accepted;  // another kind of file: silently ignored
        case HeaderCheck::TooOld:
            reportError(ErrorCode::ArchiveFormatMismatch, Severity::Stop, messagePath(path).c_str());
            return ArchiveRegistration::Refused;
        case HeaderCheck::Malformed: reportMalformed(path); return ArchiveRegistration::Refused;
        case HeaderCheck::Usable: break;
    }

    // Both totals count the archive before the test, so the limits are 199,999 entries and
    // 99 archives; a refused archive's entries stay counted, which keeps later ones out too.
    archives.announcedEntries += header.entryCount;
    if (archives.announcedEntries >= kMaxArchiveEntries) {
        reportError(ErrorCode::TooManyArchiveEntries, Severity::Stop, static_cast<int>(kMaxArchiveEntries));
        return ArchiveRegistration::Refused;
    }
    if (archives.names.size() + 1 >= static_cast<size_t>(kArchiveSlots)) {
        reportError(ErrorCode::TooManyArchives, Severity::Stop, kArchiveSlots);
        return ArchiveRegistration::Refused;
    }
    archives.names.push_back(path);
    return ArchiveRegistration::Accepted;
}

// Every row is checked against the earlier rows of equal hash for the same name. Rather than
// comparing each row with all earlier ones (quadratic in up to 199,999 rows), a hash map keeps,
// for each hash, the newest live row, and each row links to the next older live row of the same
// hash. A row disabled by an update archive is unlinked: its hash no longer matches anything, so
// it would never be found equal again. Tables stay in memory until the index is built, so an
// earlier row's name is compared without opening its archive again.
bool buildArchiveIndex() {
    constexpr uint32_t kNoRow = UINT32_MAX;
    archives.hashes.clear();
    archives.archiveOf.clear();
    archives.namePositions.clear();
    archives.nameText.clear();
    archives.lookupRows.clear();
    archives.lookupRows.reserve(archives.announcedEntries);
    archives.hashes.reserve(archives.announcedEntries);
    archives.archiveOf.reserve(archives.announcedEntries);
    archives.namePositions.reserve(archives.announcedEntries);

    std::vector<std::vector<uint8_t>> tables(archives.names.size());
    std::unordered_map<uint32_t, uint32_t> newestRow;
    newestRow.reserve(archives.announcedEntries);
    std::vector<uint32_t> olderRow;
    olderRow.reserve(archives.announcedEntries);

    for (size_t number = 0; number < archives.names.size(); ++number) {
        const std::string& path = archives.names[number];
        ArchiveHandle file = openArchivePath(path);
        if (!file.isOpen())
            return reportError(ErrorCode::ArchiveUnopened, Severity::Stop, messagePath(path).c_str()), false;
        archive::Header header;
        if (readArchiveHeader(file, header) != HeaderCheck::Usable) return reportMalformed(path), false;
        std::vector<uint8_t>& table = tables[number];
        table.resize(header.tableSize);
        if (!file.read(table.data(), table.size())) return reportMalformed(path), false;
        file.close();

        const bool isUpdate = updateNumberOf(fileNameOf(path)) != 0;
        size_t offset = 0;
        archive::Entry entry;
        for (uint32_t i = 0; i < header.entryCount; ++i) {
            const size_t entryStart = offset;
            if (!archive::readEntry(table, offset, entry)) return reportMalformed(path), false;
            const auto row = static_cast<uint32_t>(archives.hashes.size());
            archives.hashes.push_back(entry.hash);
            archives.archiveOf.push_back(static_cast<uint16_t>(number));
            // The name-length byte follows the 4-byte hash.
            archives.namePositions.push_back(static_cast<uint32_t>(archive::kHeaderSize + entryStart + 4));
            archives.lookupRows.push_back({0, static_cast<uint32_t>(archives.nameText.size()), 0, 0,
                                           static_cast<uint8_t>(entry.name.size()), entry.type});
            archives.nameText += entry.name;
            if (equalIgnoringAsciiCase(entry.name, kConfigurationName)) archives.configurationPacked = true;

            const std::span<const uint8_t> name = storedName(tables, row);
            uint32_t& newest = newestRow.try_emplace(entry.hash, kNoRow).first->second;
            uint32_t* link = &newest;
            while (*link != kNoRow) {
                const uint32_t earlier = *link;
                if (!storedNamesEqual(storedName(tables, earlier), name)) {
                    link = &olderRow[earlier];
                    continue;
                }
                if (!isUpdate)
                    return reportError(ErrorCode::DuplicateArchiveEntry, Severity::Continue, entry.name.c_str()), false;
                // Overridden by the update: the row's hash changes to one its name does not
                // have, so a lookup of that name passes it by.
                archives.hashes[earlier] = archives.hashes[earlier] == 0 ? 1 : 0;
                *link = olderRow[earlier];
            }
            olderRow.push_back(newest);
            newest = row;
        }
    }
    return true;
}

}  // namespace qn

// qnpack list, verify and extract: the commands that read an existing archive.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "archive_names.h"
#include "archive_reader.h"
#include "base/shift_jis.h"
#include "commands.h"
#include "console.h"
#include "resource/pack_archives.h"

namespace qn::qnpack {

namespace fs = std::filesystem;

namespace {

// Summed in 64 bits, so that an archive of many large entries cannot wrap the total; it feeds
// Progress and the listing's summary line.
uint64_t totalPlainSize(const ArchiveContents& contents) {
    uint64_t total = 0;
    for (const archive::Entry& entry : contents.entries) total += entry.plainSize;
    return total;
}

// The comparison adds 1 or 0, so each entry whose name folding would change counts once.
size_t namesWithCapitals(const ArchiveContents& contents) {
    size_t count = 0;
    for (const archive::Entry& entry : contents.entries) count += foldPathCase(entry.name) != entry.name;
    return count;
}

// One extracted file, written as its contents are unpacked. A file that cannot be finished (a
// full disk, a damaged entry) is removed again, so that no truncated file is left looking whole.
class ExtractedFile {
public:
    // A failure to create the folders is not reported here: fopen then fails, and its errno is
    // kept for finish() to return. created_ is true only when the open succeeded, so remove()
    // deletes only a file this object opened.
    explicit ExtractedFile(const fs::path& path) : path_(path) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        file_ = std::fopen(path.c_str(), "wb");
        if (!file_) error_ = errno;
        created_ = file_ != nullptr;
    }
    ~ExtractedFile() {
        if (file_) std::fclose(file_);
    }
    ExtractedFile(const ExtractedFile&) = delete;
    ExtractedFile& operator=(const ExtractedFile&) = delete;

    // After the first failure nothing more is written, and every later call returns false for the
    // rest of the entry.
    bool write(std::span<const uint8_t> bytes) {
        if (error_ == 0 && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) error_ = errno;
        return error_ == 0;
    }
    bool wasCreated() const { return created_; }
    // 0, or the errno of the failure.
    int finish() {
        // Closing flushes what stdio still buffers, so a full disk may show up only here; that
        // errno is kept unless an earlier one is already recorded. Clearing file_ stops the
        // destructor or a second call from closing the file twice.
        if (file_ && std::fclose(file_) != 0 && error_ == 0) error_ = errno;
        file_ = nullptr;
        return error_;
    }
    // Removes what was written (never a file or folder that could not be opened).
    void remove() {
        // The file is closed before it is deleted; when the open failed, created_ is false and
        // nothing is removed.
        finish();
        std::error_code error;
        if (created_) fs::remove(path_, error);
    }

private:
    fs::path path_;
    std::FILE* file_ = nullptr;
    // The errno of the first failure, or 0 while every step has succeeded.
    int error_ = 0;
    bool created_ = false;
};

}  // namespace

int listArchive(const std::string& path) {
    ArchiveContents contents;
    if (!readArchiveContents(path, contents)) return kExitFailure;
    uint64_t storedTotal = 0;
    std::printf("%10s %10s  %-7s %s\n", "size", "stored", "storage", "name");
    for (const archive::Entry& entry : contents.entries) {
        // A storage code other than the two known ones is listed as "unknown" rather than stopping
        // the listing.
        const char* storage = entry.storage == archive::kStored       ? "stored"
                              : entry.storage == archive::kCompressed ? "zlib"
                                                                      : "unknown";
        std::printf("%10u %10u  %-7s %s\n", entry.plainSize, entry.storedSize, storage,
                    displayName(entry.name).c_str());
        storedTotal += entry.storedSize;
    }
    std::printf("%zu files, %llu bytes (%llu stored), format version %d\n", contents.entries.size(),
                static_cast<unsigned long long>(totalPlainSize(contents)), static_cast<unsigned long long>(storedTotal),
                contents.header.version);
    if (size_t capitals = namesWithCapitals(contents)) {
        // stdout is flushed so that the table printed so far comes out ahead of the warning. The
        // warning leaves the exit status at 0.
        std::fflush(stdout);
        complain(
            "warning: %zu of the names in '%s' have capital letters; the run time asks for pictures and "
            "sounds in lower case and will not find them: pack the files again with this qnpack",
            capitals, path.c_str());
    }
    return 0;
}

int verifyArchive(const std::string& path) {
    ArchiveContents contents;
    if (!readArchiveContents(path, contents)) return kExitFailure;
    size_t damaged = 0;
    size_t repairable = 0;
    {
        // The block ends the Progress before the duplicate reports and the summary below are
        // printed.
        Progress progress(contents.entries.size(), totalPlainSize(contents));
        for (const archive::Entry& entry : contents.entries) {
            std::string name = displayName(entry.name);
            progress.step(name);
            // A null sink checks the entry without keeping its bytes. A Repaired entry counts as
            // both damaged and repairable; any other entry that is not intact counts only as
            // damaged.
            EntryCondition condition = readEntryContents(contents, entry, nullptr);
            if (condition == EntryCondition::Intact) continue;
            ++damaged;
            if (condition == EntryCondition::Repaired) ++repairable;
            report("%s: %s\n", name.c_str(), describeCondition(condition));
        }
    }
    // The run time refuses to start with an archive that holds one name twice, unless it is an
    // update archive, whose later entry then simply wins.
    const bool update = updateNumberOf(fs::path(path).filename().string()) != 0;
    // An update archive, whose file name yields a nonzero number, is not searched for duplicates.
    // Indices are printed from 1, so the pair (0, 3) reads "entries 1 and 4".
    const auto duplicates = update ? std::vector<std::pair<size_t, size_t>>{} : duplicateNames(contents);
    for (const auto& [earlier, later] : duplicates) {
        report("%s: held twice (entries %zu and %zu); the run time refuses the archive\n",
               displayName(contents.entries[later].name).c_str(), earlier + 1, later + 1);
    }
    // Success needs no damaged entry at all, so even one repairable entry makes the command fail.
    if (damaged == 0 && duplicates.empty()) {
        std::printf("%s: %zu files, all intact\n", path.c_str(), contents.entries.size());
        return 0;
    }
    std::printf("%s: %zu files, %zu damaged (%zu repairable)%s\n", path.c_str(), contents.entries.size(), damaged,
                repairable, duplicates.empty() ? "" : ", names held twice");
    return kExitFailure;
}

int extractArchive(const std::string& path, const std::string& folder) {
    ArchiveContents contents;
    if (!readArchiveContents(path, contents)) return kExitFailure;
    bool failed = false;
    Progress progress(contents.entries.size(), totalPlainSize(contents));
    for (const archive::Entry& entry : contents.entries) {
        std::string name = displayName(entry.name);
        progress.step(name);
        std::string why;
        std::string diskName = diskNameOf(entry.name, why);
        // An empty disk name means the name was refused, and why holds the reason. The entry is
        // skipped and marked as failed, and extraction goes on.
        if (diskName.empty()) {
            complain("refused '%s': the name %s", name.c_str(), why.c_str());
            failed = true;
            continue;
        }
        fs::path target = fs::path(folder) / diskName;
        ExtractedFile out(target);
        const PlainSink sink = [&out](std::span<const uint8_t> bytes) { return out.write(bytes); };
        EntryCondition condition = readEntryContents(contents, entry, &sink);
        // Write and close errors are checked before the entry's condition, so they take precedence
        // over it. A file that never opened ends only this entry; a failure after it opened stops
        // the whole extraction.
        if (int error = out.finish()) {
            out.remove();
            if (!out.wasCreated()) {
                complain("cannot create '%s': %s", target.c_str(), std::strerror(error));
                failed = true;
                continue;
            }
            // A write that fails part-way (a full disk) would fail for every later file too.
            complain("cannot write '%s': %s; the partial file was removed and extraction stopped", target.c_str(),
                     std::strerror(error));
            return kExitFailure;
        }
        if (!isReadable(condition)) {
            // The partial output of an unreadable entry is deleted, and the later entries are
            // still extracted.
            out.remove();
            complain("cannot extract '%s': %s", name.c_str(), describeCondition(condition));
            failed = true;
            continue;
        }
        // A readable entry that is not intact is kept with a warning and does not by itself change
        // the exit status.
        if (condition != EntryCondition::Intact) {
            complain("'%s': %s; extracted %s", name.c_str(), describeCondition(condition),
                     condition == EntryCondition::Repaired ? "the mended contents" : "its contents, which are intact");
        }
    }
    return failed ? kExitFailure : 0;
}

}  // namespace qn::qnpack

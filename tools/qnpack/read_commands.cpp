// qnpack list, verify and extract: the commands that read an existing archive.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "archive_names.h"
#include "archive_reader.h"
#include "base/text_encoding.h"
#include "commands.h"
#include "console.h"

namespace qn::qnpack {

namespace fs = std::filesystem;

namespace {

// The entry's name as the terminal shows it: UTF-8, the archive's own '\\' separators.
std::string shownName(const archive::Entry& entry) { return sjisToUtf8(entry.name); }

uint64_t totalPlainSize(const ArchiveContents& contents) {
    uint64_t total = 0;
    for (const archive::Entry& entry : contents.entries) total += entry.plainSize;
    return total;
}

bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace

int listArchive(const std::string& path) {
    ArchiveContents contents;
    if (!readArchiveContents(path, contents)) return kExitFailure;
    uint64_t storedTotal = 0;
    std::printf("%10s %10s  %-7s %s\n", "size", "stored", "storage", "name");
    for (const archive::Entry& entry : contents.entries) {
        const char* storage = entry.storage == archive::kStored       ? "stored"
                              : entry.storage == archive::kCompressed ? "zlib"
                                                                      : "unknown";
        std::printf("%10u %10u  %-7s %s\n", entry.plainSize, entry.storedSize, storage, shownName(entry).c_str());
        storedTotal += entry.storedSize;
    }
    std::printf("%zu files, %llu bytes (%llu stored), format version %d\n", contents.entries.size(),
                static_cast<unsigned long long>(totalPlainSize(contents)),
                static_cast<unsigned long long>(storedTotal), contents.header.version);
    return 0;
}

int verifyArchive(const std::string& path) {
    ArchiveContents contents;
    if (!readArchiveContents(path, contents)) return kExitFailure;
    size_t damaged = 0;
    size_t repairable = 0;
    {
        Progress progress(contents.entries.size(), totalPlainSize(contents));
        std::vector<uint8_t> plain;
        for (const archive::Entry& entry : contents.entries) {
            std::string name = shownName(entry);
            progress.step(name);
            EntryCondition condition = loadEntry(contents, entry, plain);
            if (condition == EntryCondition::Intact) continue;
            ++damaged;
            if (condition == EntryCondition::Repaired) ++repairable;
            report("%s: %s\n", name.c_str(), describeCondition(condition));
        }
    }
    if (damaged == 0) {
        std::printf("%s: %zu files, all intact\n", path.c_str(), contents.entries.size());
        return 0;
    }
    std::printf("%s: %zu files, %zu damaged (%zu repairable)\n", path.c_str(), contents.entries.size(), damaged,
                repairable);
    return kExitFailure;
}

int extractArchive(const std::string& path, const std::string& folder) {
    ArchiveContents contents;
    if (!readArchiveContents(path, contents)) return kExitFailure;
    bool failed = false;
    Progress progress(contents.entries.size(), totalPlainSize(contents));
    std::vector<uint8_t> plain;
    for (const archive::Entry& entry : contents.entries) {
        std::string name = shownName(entry);
        progress.step(name);
        std::string why;
        std::string diskName = diskNameOf(entry.name, why);
        if (diskName.empty()) {
            complain("refused '%s': the name %s", name.c_str(), why.c_str());
            failed = true;
            continue;
        }
        EntryCondition condition = loadEntry(contents, entry, plain);
        if (!isReadable(condition)) {
            complain("cannot extract '%s': %s", name.c_str(), describeCondition(condition));
            failed = true;
            continue;
        }
        if (condition == EntryCondition::Repaired) complain("'%s' was damaged; extracted the repaired contents", name.c_str());
        fs::path target = fs::path(folder) / diskName;
        if (!writeFile(target, plain)) {
            complain("cannot write '%s'", target.c_str());
            failed = true;
        }
    }
    return failed ? kExitFailure : 0;
}

}  // namespace qn::qnpack

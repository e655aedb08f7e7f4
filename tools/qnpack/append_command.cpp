// qnpack append: a run time with an archive appended, which starts in packaged mode. The run
// time finds its built size O in its ".qn_res" section; at O follows the package header
// ("QNER", the archive's offset R from O, the screen-saver flag) and at O + R the archive.
// Both are copied piece by piece: a game's archive may be larger than the memory.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/executable_resources.h"
#include "archive_names.h"
#include "archive_reader.h"
#include "base/little_endian.h"
#include "base/murmur_hash.h"
#include "base/shift_jis.h"
#include "commands.h"
#include "console.h"
#include "elf_section.h"
#include "file_io.h"

namespace qn::qnpack {

namespace {

constexpr uint32_t kPackageHeaderSize = 12;
constexpr size_t kResourceSectionSize = 8;  // built size, compiled-files value
constexpr size_t kElfHeaderBytes = 64;

// The program part of a run time (without any package it already carries), its built size
// patched in. `head` holds its first bytes, up to the section table; the rest is copied later.
struct ProgramPart {
    std::vector<uint8_t> head;
    uint64_t size = 0;
};

bool readProgram(InputFile& runtime, ProgramPart& program) {
    std::vector<uint8_t> header(static_cast<size_t>(std::min<uint64_t>(runtime.size(), kElfHeaderBytes)));
    if (!runtime.readAt(0, header)) return false;
    const uint64_t headEnd = std::min(elfSectionTableEnd(header), runtime.size());
    SectionPlace section;
    if (headEnd > 0) {
        program.head.resize(static_cast<size_t>(headEnd));
        if (!runtime.readAt(0, program.head)) return false;
    }
    if (!findElfSection(program.head, kResourceSectionName, section) || section.size < kResourceSectionSize) {
        complain("'%s' is not a QUARNE run time: it has no %s section", runtime.path().c_str(), kResourceSectionName);
        return false;
    }
    // A run time that already carries a package gets the new one in place of the old.
    const uint32_t builtSize = readU32(program.head.data() + section.offset);
    program.size = runtime.size();
    if (builtSize != kUnbuiltSize && builtSize >= section.offset + kResourceSectionSize && builtSize < runtime.size())
        program.size = builtSize;
    if (program.size > UINT32_MAX) {
        complain("'%s' is 4 GiB or larger; a run time's built size is kept in 32 bits", runtime.path().c_str());
        return false;
    }
    if (program.head.size() > program.size) program.head.resize(static_cast<size_t>(program.size));
    writeU32(program.head.data() + section.offset, static_cast<uint32_t>(program.size));
    return true;
}

// The archive's entry table with every name folded to lower case (and its hash to match), as
// `create` stores them. False, after saying why, when two names become one.
bool foldedTable(InputFile& archiveFile, ArchiveContents& contents, std::vector<uint8_t>& table, size_t& folded) {
    table.resize(contents.header.tableSize);
    if (!archiveFile.readAt(archive::kHeaderSize, table)) return false;
    const std::vector<archive::Entry> original = contents.entries;
    folded = 0;
    size_t offset = 0;
    for (archive::Entry& entry : contents.entries) {
        const size_t start = offset;
        offset += archive::kEntryFixedSize + entry.name.size();
        std::string name = foldPathCase(entry.name);
        if (name == entry.name) continue;
        entry.name = name;
        entry.hash = murmurHash2(name.data(), name.size());
        writeU32(table.data() + start, entry.hash);
        std::copy(name.begin(), name.end(), table.begin() + static_cast<long>(start + 5));
        archive::scrambleName({table.data() + start + 5, name.size()});
        ++folded;
    }
    const auto duplicates = duplicateNames(contents);
    for (const auto& [earlier, later] : duplicates) {
        complain("cannot append '%s': it holds '%s' and '%s', which are one name to the run time",
                 contents.path.c_str(), displayName(original[earlier].name).c_str(),
                 displayName(original[later].name).c_str());
    }
    return duplicates.empty();
}

}  // namespace

int appendPackage(const std::string& runtime, const std::string& archivePath, const std::string& output) {
    InputFile runtimeFile, archiveFile;
    ProgramPart program;
    if (!runtimeFile.open(runtime) || !readProgram(runtimeFile, program)) return kExitFailure;
    ArchiveContents contents;
    std::vector<uint8_t> table;
    size_t folded = 0;
    if (!readArchiveContents(archivePath, contents) || !archiveFile.open(archivePath) ||
        !foldedTable(archiveFile, contents, table, folded))
        return kExitFailure;
    std::vector<uint8_t> archiveHeader(archive::kHeaderSize);
    if (!archiveFile.readAt(0, archiveHeader)) return kExitFailure;

    uint8_t packageHeader[kPackageHeaderSize] = {'Q', 'N', 'E', 'R'};
    writeU32(packageHeader + 4, kPackageHeaderSize);  // the archive follows the header directly
    writeU32(packageHeader + 8, 0);                   // not a screen saver

    PendingOutput out(output);
    if (!out.isOpen()) return kExitFailure;
    auto copy = [&out](std::span<const uint8_t> piece) {
        out.write(piece);
        return true;
    };
    out.write(program.head);
    if (!runtimeFile.forEachPiece(program.head.size(), program.size - program.head.size(), copy)) return kExitFailure;
    out.write(packageHeader);
    out.write(archiveHeader);
    out.write(table);
    const uint64_t dataStart = archive::kHeaderSize + table.size();
    if (!archiveFile.forEachPiece(dataStart, archiveFile.size() - dataStart, copy) || !out.commit())
        return kExitFailure;
    std::error_code error;
    std::filesystem::permissions(output, std::filesystem::status(runtime, error).permissions(), error);
    std::printf("%s: run time of %llu bytes, package of %zu files appended\n", output.c_str(),
                static_cast<unsigned long long>(program.size), contents.entries.size());
    if (folded > 0) std::printf("%zu names with capital letters were stored in lower case\n", folded);
    return 0;
}

}  // namespace qn::qnpack

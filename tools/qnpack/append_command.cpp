// qnpack append: a run time with an archive appended, which starts in packaged mode. The run
// time finds its built size O in its ".qn_res" section; at O follows the package header
// ("QNER", the archive's offset R from O, the screen-saver flag) and at O + R the archive.
#include <cstdio>
#include <filesystem>

#include "app/executable_resources.h"
#include "archive_reader.h"
#include "base/little_endian.h"
#include "commands.h"
#include "console.h"
#include "elf_section.h"
#include "file_io.h"

namespace qn::qnpack {

namespace {

constexpr uint32_t kPackageHeaderSize = 12;
constexpr size_t kResourceSectionSize = 8;  // built size, compiled-files value

}  // namespace

int appendPackage(const std::string& runtime, const std::string& archivePath, const std::string& output) {
    std::vector<uint8_t> program;
    if (!readWholeFile(runtime, program)) return kExitFailure;
    SectionPlace section;
    if (!findElfSection(program, kResourceSectionName, section) || section.size < kResourceSectionSize) {
        complain("'%s' is not a QUARNE run time: it has no %s section", runtime.c_str(), kResourceSectionName);
        return kExitFailure;
    }
    // A run time that already carries a package gets the new one in place of the old.
    uint32_t builtSize = readU32(program.data() + section.offset);
    if (builtSize != kUnbuiltSize && builtSize >= section.offset + kResourceSectionSize && builtSize < program.size())
        program.resize(builtSize);
    ArchiveContents contents;
    std::vector<uint8_t> archiveBytes;
    if (!readArchiveContents(archivePath, contents) || !readWholeFile(archivePath, archiveBytes))
        return kExitFailure;

    uint32_t built = static_cast<uint32_t>(program.size());
    writeU32(program.data() + section.offset, built);
    uint8_t header[kPackageHeaderSize] = {'Q', 'N', 'E', 'R'};
    writeU32(header + 4, kPackageHeaderSize);  // the archive follows the header directly
    writeU32(header + 8, 0);                   // not a screen saver

    PendingOutput out(output);
    if (!out.isOpen()) return kExitFailure;
    out.write(program);
    out.write(header);
    out.write(archiveBytes);
    if (!out.commit()) return kExitFailure;
    std::error_code error;
    std::filesystem::permissions(output, std::filesystem::status(runtime, error).permissions(), error);
    std::printf("%s: run time of %u bytes, package of %zu files appended\n", output.c_str(), built,
                contents.entries.size());
    return 0;
}

}  // namespace qn::qnpack

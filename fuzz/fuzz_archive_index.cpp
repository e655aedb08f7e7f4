// libFuzzer target: each input is the bytes of one .qpf archive, lying alone in a game folder.
// It goes through what start-up does with the archives (folder scan, registration, the merged
// index sorted by hash) and then what a read by name does: lookups through the index and reads
// of the entries found, so stored entries are checked and repaired and compressed ones expanded
// by the zlib plug-in.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "interp/errors.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "resource/codec_libraries.h"
#include "resource/file_pipeline.h"
#include "resource/pack_archives.h"
#include "resource/resource_state.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kArchiveName = "data.qpf";
// Entries read per input: enough to reach the stored, compressed and damaged entries of a small
// archive without opening the file thousands of times for a table that announces many.
constexpr size_t kEntriesRead = 4;

// The game folder: made once per process, removed when the process ends normally.
fs::path gameFolder;
fs::path startFolder;

// The folder scan starts at the current folder, as at start-up, and an archive that holds the
// configuration is opened by its path relative to it; so each input runs inside the game
// folder. The fuzzer goes back between inputs because libFuzzer names its corpus and artifact
// files relative to the folder it was started in (a crash inside an input still writes its
// artifact relative to the game folder, so give -artifact_prefix as an absolute path).
struct InsideGameFolder {
    InsideGameFolder() { fs::current_path(gameFolder); }
    ~InsideGameFolder() { fs::current_path(startFolder); }
};

bool writeArchive(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(kArchiveName, "wb");
    if (!file) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// A name the index does not hold is passed by; an entry that fails its read has been reported
// (to the silent dialog) and the next name is tried.
void lookUpAndRead(const std::string& name) {
    qn::ResourceLocation location;
    if (qn::locateInArchiveIndex(name.c_str(), location) != qn::kFoundArchive) return;
    qn::readArchiveEntry(location, name.c_str());
}

}  // namespace

// An entry's sizes come from the archive, so a malformed one asks for blocks of up to 4 GiB; the
// engine reports a failed allocation as out of memory and a short read as a damaged entry. Here
// such requests fail at once, as on a machine that cannot give them, instead of libFuzzer
// stopping at its own allocation limit.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=256"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "qn_fuzz_archive_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    gameFolder = pattern;
    startFolder = fs::current_path();
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(gameFolder, ignored);
    });
    // Only libqnzlb.so is built beside the fuzzer; the messages about the other codec libraries
    // go to a backend that keeps them to itself.
    auto headless = std::make_unique<qn::HeadlessBackend>();
    headless->setPrintMessages(false);
    qn::installBackend(std::move(headless));
    qn::bindCodecLibraries(fs::path(qn::executablePath()).parent_path().string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const InsideGameFolder inside;
    if (!writeArchive(data, size)) return 0;
    qn::archives.reset();
    qn::errors.reset();
    qn::errors.showDialog = [](const std::string&, const std::string&) {};
    qn::resourceSettings.reset();
    qn::resourceSettings.exeDir = gameFolder.string() + "/";

    // The scan registers the archive and builds the index; a refused archive was reported.
    if (!qn::openArchives()) return 0;
    const size_t rows = std::min(qn::archives.lookupRows.size(), kEntriesRead);
    for (size_t row = 0; row < rows; ++row) {
        const qn::ArchiveTable::LookupRow& entry = qn::archives.lookupRows[row];
        lookUpAndRead(qn::archives.nameText.substr(entry.nameOffset, entry.nameLength));
    }
    lookUpAndRead("qnbin\\qncfg.qbn");
    return 0;
}

// qnpack release: compiles a game, packs what a player needs into data.qpf and writes the
// folder players run it from.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>

#include "base/little_endian.h"
#include "base/text_encoding.h"
#include "child_process.h"
#include "commands.h"
#include "console.h"
#include "release_files.h"
#include "release_folder.h"

namespace qn::qnpack {

namespace fs = std::filesystem;

namespace {

// A fresh folder under the system's temporary folder, removed with everything in it (the links
// it holds, not what they point to) when the release ends.
struct StagingFolder {
    fs::path path;

    bool make() {
        std::error_code error;
        std::string pattern = (fs::temp_directory_path(error) / "qnpack-release-XXXXXX").string();
        if (!error && mkdtemp(pattern.data())) {
            path = pattern;
            return true;
        }
        complain("cannot make a staging folder in '%s'", fs::temp_directory_path(error).c_str());
        return false;
    }
    ~StagingFolder() {
        std::error_code error;
        if (!path.empty()) fs::remove_all(path, error);
    }
};

// qncom beside qnpack, else the one on PATH.
std::string compilerPath() {
    const fs::path beside = toolFolder() / "qncom";
    return access(beside.c_str(), X_OK) == 0 ? beside.string() : "qncom";
}

// The resources are linked into the stage rather than copied: packing reads them through the
// links.
bool stageFiles(const fs::path& game, const std::vector<std::string>& files, const fs::path& stage) {
    const fs::path gameFolder = fs::absolute(game);
    for (const std::string& file : files) {
        std::error_code error;
        const fs::path target = stage / file;
        fs::create_directories(target.parent_path(), error);
        if (!error) fs::create_symlink(gameFolder / file, target, error);
        if (error) {
            complain("cannot stage '%s': %s", file.c_str(), error.message().c_str());
            return false;
        }
    }
    return true;
}

// What the release takes from the configuration the compiler wrote (qncfg.qbn).
struct CompiledConfiguration {
    std::string title;                       // UTF-8
    std::vector<std::string> triedSuffixes;  // on a picture or sound named without a suffix
};

CompiledConfiguration readConfiguration(const fs::path& path) {
    // The image order is one code a byte at offset 28 (7 places), the sound order at 36 (2);
    // the title's length is at 76, its Shift-JIS bytes follow.
    constexpr size_t kImageOrder = 28, kImagePlaces = 7, kSoundOrder = 36, kSoundPlaces = 2, kTitleLength = 76;
    constexpr const char* kImageSuffixes[] = {".png", ".bmp", ".jpg", ".gif", ".psb", ".webp"};
    constexpr const char* kSoundSuffixes[] = {".ogg", ".wav"};
    std::ifstream in(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    CompiledConfiguration configuration;
    if (bytes.size() < kTitleLength + 2) return configuration;
    auto addOrder = [&](size_t offset, size_t places, std::span<const char* const> suffixes) {
        for (size_t place = 0; place < places; ++place) {
            const auto code = static_cast<uint8_t>(bytes[offset + place]);
            if (code >= 1 && code <= suffixes.size()) configuration.triedSuffixes.push_back(suffixes[code - 1]);
        }
    };
    addOrder(kImageOrder, kImagePlaces, kImageSuffixes);
    addOrder(kSoundOrder, kSoundPlaces, kSoundSuffixes);
    const size_t length = readU16(bytes.data() + kTitleLength);
    configuration.title = sjisToUtf8(std::string_view(bytes).substr(kTitleLength + 2, length));
    return configuration;
}

size_t countFiles(const fs::path& folder) {
    std::error_code error;
    size_t count = 0;
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error))
        count += walk->is_regular_file(error);
    return count;
}

// Both streams of tar end up where qnpack's go; the archive appears under its name only whole.
bool writeTar(const fs::path& output) {
    const fs::path folder = fs::weakly_canonical(output);
    const std::string archive = folder.string() + ".tar.gz";
    const std::string temporary = archive + ".tmp" + std::to_string(getpid());
    std::error_code error;
    if (runProgram("tar", {"-czf", temporary, "-C", folder.parent_path().string(), folder.filename().string()}) == 0) {
        fs::rename(temporary, archive, error);
        if (!error) return true;
    }
    complain("cannot write '%s'%s%s", archive.c_str(), error ? ": " : "", error ? error.message().c_str() : "");
    fs::remove(temporary, error);
    return false;
}

}  // namespace

int releaseGame(const ReleaseOptions& options) {
    const fs::path game = options.gameFolder;
    fs::path output = fs::path(options.outputFolder).lexically_normal();
    if (output.has_parent_path() && output.filename().empty()) output = output.parent_path();
    auto step = [&](const char* format, const std::string& subject) {
        if (!options.quiet) report(format, subject.c_str());
    };

    GameFiles files;
    RunTimeFiles runTime;
    std::vector<std::string> previous;
    if (!collectGameFiles(game, output, files) || !findRunTime(runTime) || !checkOutputFolder(output, previous))
        return kExitFailure;
    if (!checkPackedNames(files.packed)) {
        complain("nothing released");
        return kExitFailure;
    }

    StagingFolder stage;
    if (!stage.make()) return kExitFailure;
    step("compiling %s\n", game.string());
    const fs::path compiled = stage.path / "qnbin";
    if (runProgram(compilerPath(), {game.string(), "-o", compiled.string(), "--quiet"}) != 0) {
        complain("'%s' did not compile: nothing released", game.c_str());
        return kExitFailure;
    }
    const CompiledConfiguration configuration = readConfiguration(compiled / "qncfg.qbn");
    warnUnreferenced(files, configuration.triedSuffixes);
    step("staging %s files\n", std::to_string(files.packed.size() + countFiles(compiled)));
    if (!stageFiles(game, files.packed, stage.path)) return kExitFailure;

    const fs::path archive = output / kArchiveName;
    step("packing %s\n", archive.string());
    CreateOptions pack;
    pack.output = archive.string();
    pack.folder = stage.path.string();
    pack.quiet = true;
    if (createArchive(pack) != 0) return kExitFailure;

    step("writing %s\n", output.string());
    PlayerFolder folder{output, game, configuration.title, runTime, &files, previous};
    std::string launcher;
    if (!writePlayerFolder(folder, launcher)) return kExitFailure;
    if (options.tar) {
        step("archiving %s.tar.gz\n", output.string());
        if (!writeTar(output)) return kExitFailure;
    }
    step("released: %s\n", (output / launcher).string());
    return 0;
}

}  // namespace qn::qnpack

// Names in archives: stored with ASCII letters in lower case, the way every lookup that reaches
// an archive asks for them, so that the run time's own reader finds what was packed.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/murmur_hash.h"
#include "base/text_encoding.h"
#include "qnpack_runner.h"
#include "resource/file_pipeline.h"
#include "resource/loose_files.h"
#include "resource/pack_archives.h"
#include "resource/resource_state.h"

namespace qn::test {
namespace {

namespace fs = std::filesystem;

void resetResourceStates() {
    pipeline.reset();
    archives.reset();
    resourceSettings.reset();
    looseFiles.reset();
}

// The run time's view of a game folder: its current folder, where archives are looked for.
struct RunTimeInFolder {
    fs::path previous = fs::current_path();
    explicit RunTimeInFolder(const fs::path& game) {
        resetResourceStates();
        fs::current_path(game);
        resourceSettings.exeDir = game.string() + "/";
    }
    ~RunTimeInFolder() {
        fs::current_path(previous);
        resetResourceStates();
    }
};

// Pictures and sounds are asked for in lower case; a name packed as written on disk, capitals
// and all, would never be found, and the game would show a blank layer.
TEST(QnpackNamesTest, PackedNamesWithCapitalsAreFoundByTheRunTime) {
    TestFolder folder;
    const std::vector<uint8_t> park = randomBytes(300, 1), click = randomBytes(200, 2), face = randomBytes(100, 3);
    writeBytes(folder.path / "stage" / "bg" / "Park.png", park);
    writeBytes(folder.path / "stage" / "SE" / "Click.OGG", click);
    // "ア" is 0x83 0x41 in Shift-JIS: its trail byte is an 'A' and must stay one.
    writeBytes(folder.path / "stage" / "ア" / "Face.PNG", face);
    const fs::path game = folder.path / "game";
    ToolRun create = runQnpack({"create", (game / "data.qpf").string(), (folder.path / "stage").string()});
    ASSERT_EQ(create.exitCode, 0) << create.err;

    std::vector<std::string> names;
    for (const archive::Entry& entry : readEntries(game / "data.qpf")) {
        names.push_back(entry.name);
        EXPECT_EQ(entry.hash, murmurHash2(entry.name.data(), entry.name.size()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"bg\\park.png", "se\\click.ogg", "\x83\x41\\face.png"}));

    // The run time's own archive scan and lookup, in the game folder.
    RunTimeInFolder runTime(game);
    resourceSettings.imageOrder = {1};
    resourceSettings.soundOrder = {1, 2};
    ASSERT_TRUE(openArchives());
    struct Case {
        const char* request;
        int kind;
        const char* found;
        const std::vector<uint8_t>& contents;
    };
    const Case cases[] = {
        {"bg\\Park", 0, "bg\\park.png", park},
        {"SE\\Click", 1, "se\\click.ogg", click},
        {"\x83\x41\\Face", 0, "\x83\x41\\face.png", face},
    };
    for (const Case& c : cases) {
        std::string result;
        ResourceLocation location;
        ASSERT_EQ(probeMediaName(result, location, c.request, c.kind), 0) << c.found;
        EXPECT_EQ(result, c.found);
        FileBuffer buffer;
        ASSERT_EQ(readResource(result.c_str(), buffer), 0) << c.found;
        EXPECT_TRUE(std::vector<uint8_t>(buffer.data, buffer.data + buffer.size) == c.contents) << c.found;
    }
}

TEST(QnpackNamesTest, CreateRefusesFilesWhoseNamesMeetInLowerCase) {
    TestFolder folder;
    writeBytes(folder.path / "stage" / "bg" / "Park.png", {1});
    writeBytes(folder.path / "stage" / "bg" / "park.png", {2});
    writeBytes(folder.path / "stage" / "other.png", {3});
    const fs::path archivePath = folder.path / "data.qpf";
    ToolRun run = runQnpack({"create", archivePath.string(), (folder.path / "stage").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot pack 'bg/Park.png' and 'bg/park.png': both would be stored as 'bg\\park.png'"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(archivePath));
}

// An archive made by an older qnpack (or another packer) may hold capitals and control
// characters; list shows the names safely and says what the capitals mean.
TEST(QnpackNamesTest, ListEscapesControlCharactersAndWarnsOfCapitals) {
    TestFolder folder;
    const fs::path archivePath = folder.path / "old.qpf";
    writeArchive(archivePath, {{"BG\\Sky.png", {1}}, {"a\nb\x1b[0m\x7f.txt", {2}}, {utf8ToSjis("画像\\表.png"), {3}}});
    ToolRun run = runQnpack({"list", archivePath.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("  BG\\Sky.png\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  a\\x0Ab\\x1B[0m\\x7F.txt\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  画像\\表.png\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_NE(run.err.find("warning: 1 of the names in '" + archivePath.string() + "' have capital letters"),
              std::string::npos)
        << run.err;

    writeArchive(archivePath, {{"bg\\sky.png", {1}}});
    EXPECT_EQ(runQnpack({"list", archivePath.string()}).err, "");
}

// append stores the names of the archive it appends as create would; names that then meet are
// refused, since the run time would refuse the package.
TEST(QnpackNamesTest, AppendStoresNamesInLowerCase) {
    TestFolder folder;
    const fs::path archivePath = folder.path / "old.qpf";
    writeArchive(archivePath, {{"BG\\Sky.png", {1, 2, 3}}, {"ok.txt", {4}}});
    const fs::path packaged = folder.path / "game";
    ToolRun append = runQnpack({"append", PACKAGE_PROBE_PATH, archivePath.string(), packaged.string()});
    ASSERT_EQ(append.exitCode, 0) << append.err;
    EXPECT_NE(append.out.find("1 names with capital letters were stored in lower case"), std::string::npos);
    const uint64_t archiveStart = fs::file_size(PACKAGE_PROBE_PATH) + 12;
    const std::vector<archive::Entry> entries = readEntries(packaged, archiveStart);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "bg\\sky.png");
    EXPECT_EQ(entries[0].hash, murmurHash2("bg\\sky.png", 10));
    EXPECT_EQ(entries[1].name, "ok.txt");
    // The data follow the table unchanged.
    const std::vector<uint8_t> original = readBytes(archivePath), out = readBytes(packaged);
    const size_t dataStart = static_cast<size_t>(entries[0].dataOffset);
    EXPECT_TRUE(std::equal(original.begin() + static_cast<long>(dataStart), original.end(),
                           out.begin() + static_cast<long>(archiveStart + dataStart), out.end()));

    writeArchive(archivePath, {{"A.txt", {1}}, {"a.txt", {2}}});
    const fs::path refused = folder.path / "refused";
    ToolRun clash = runQnpack({"append", PACKAGE_PROBE_PATH, archivePath.string(), refused.string()});
    EXPECT_EQ(clash.exitCode, 1);
    EXPECT_NE(clash.err.find("holds 'A.txt' and 'a.txt'"), std::string::npos) << clash.err;
    EXPECT_FALSE(fs::exists(refused));
}

}  // namespace
}  // namespace qn::test

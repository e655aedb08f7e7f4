// The file command (cache, folders, copy, delete, start), file_get and registry_get, run from
// scripts.
#include <sys/stat.h>

#include "file_commands_fixture.h"
#include "resource/memory_cache.h"

namespace {

using FileOperationsTest = FileCommandsTest;

std::vector<std::string> cachedNames(int group) {
    std::vector<std::string> names;
    for (const qn::MemoryCacheEntry& entry : qn::pipeline.cache[size_t(group)].entries) names.push_back(entry.name);
    return names;
}

// Image group 1 of the script lands in cache index 0 and sound group 4 in index 3. The three
// images total 2 + 3 + 1 = 6 bytes, and caching "cg/a" again moves its entry from first to last
// rather than adding a second copy.
TEST_F(FileOperationsTest, CachingAppendsAndMovesAFileTheGroupHoldsToItsEnd) {
    qn::resourceSettings.imageOrder = {2};
    qn::resourceSettings.soundOrder = {1};
    write("cg/a.bmp", "AA");
    write("cg/b.bmp", "BBB");
    write("cg/c.bmp", "C");
    write("se/hit.ogg", "SOUND");
    // "CG\\A" and "cg/a" name the same file. Each name is resolved to a suffixed, lower-case name
    // with backslash separators before it is cached. The sound name also carries image_cache=2,
    // which stays empty because no image of that name exists.
    run("",
        "file file=\"CG\\\\A\" image_cache=1\nfile file=\"cg/b\" image_cache=1\nfile file=\"cg/c.bmp\" image_cache=1\n"
        "file file=\"cg/a\" image_cache=1\n"
        "file file=\"se/hit\" sound_cache=4 image_cache=2\n"
        "file file=\"cg/missing\" image_cache=3\n");
    ASSERT_EQ(reportText(), "");
    ASSERT_EQ(cachedNames(0), (std::vector<std::string>{"cg\\b.bmp", "cg\\c.bmp", "cg\\a.bmp"}))
        << "the first of three entries became the third";
    EXPECT_EQ(qn::pipeline.cache[0].totalBytes, 6u) << "moving changes no total";
    EXPECT_EQ(qn::pipeline.cache[0].entries[2].type, qn::kTypeBmp);
    EXPECT_EQ(cachedNames(1), std::vector<std::string>{}) << "no image of that name";
    ASSERT_EQ(cachedNames(3), std::vector<std::string>{"se\\hit.ogg"});
    EXPECT_EQ(qn::pipeline.cache[3].entries[0].type, qn::kTypeOgg);
    EXPECT_EQ(std::string(qn::pipeline.cache[3].entries[0].bytes.begin(), qn::pipeline.cache[3].entries[0].bytes.end()),
              "SOUND");
    EXPECT_EQ(cachedNames(2), std::vector<std::string>{}) << "a name found nowhere is not cached";
}

// The loop writes kCacheEntriesPerGroup + 1 files, p0 to p512, so the constant is 512. Their sizes
// cycle through 1, 2, 3 bytes (i % 3 + 1). Caching the last one must push out the first entry, p0.
TEST_F(FileOperationsTest, AFullGroupLetsItsFirstEntryGo) {
    qn::resourceSettings.imageOrder = {2};
    for (int i = 0; i <= qn::kCacheEntriesPerGroup; ++i)
        write("p" + std::to_string(i) + ".bmp", std::string(size_t(i % 3 + 1), 'x'));
    // cacheMediaFile takes the zero-based group index directly, so 1 here is the same cache that
    // cachedNames(1) reads. Every call returns 0, even the one that evicts an entry.
    for (int i = 0; i <= qn::kCacheEntriesPerGroup; ++i)
        ASSERT_EQ(qn::cacheMediaFile(1, ("p" + std::to_string(i)).c_str(), 0), 0);
    const std::vector<std::string> names = cachedNames(1);
    ASSERT_EQ(names.size(), size_t(qn::kCacheEntriesPerGroup));
    EXPECT_EQ(names.front(), "p1.bmp");
    EXPECT_EQ(names.back(), "p512.bmp");
    uint64_t total = 0;
    for (const qn::MemoryCacheEntry& entry : qn::pipeline.cache[1].entries) total += entry.bytes.size();
    // The sum is taken again from the kept entries, so the total must have dropped p0's one byte
    // when it was evicted.
    EXPECT_EQ(qn::pipeline.cache[1].totalBytes, total) << "the total follows the entries that are kept";
}

// Each existing path component is matched in any letter case: "data", "DATA" and "Data" all reach
// the folder Data. A component that does not exist yet is created lower-case, so "Made" becomes
// "made".
TEST_F(FileOperationsTest, FoldersAreMadeFilesCopiedOverwrittenAndDeleted) {
    write("Data/Original.TXT", "original");
    write("Data/old.txt", "old");
    run("",
        "file folder=\"Data\\\\Made\" make_folder=1\n"
        "file file=\"data\\\\original.txt\" to_file=\"DATA/old.txt\" copy=1\n"
        "file file=\"data/original.txt\" to_file=\"data/made/copy.txt\" copy=1\n"
        "file folder=\"data/empty/\" make_folder=1\n"
        "file file=\"data/ORIGINAL.txt\" folder=\"data/empty\" delete=1\n");
    ASSERT_EQ(reportText(), "");
    EXPECT_TRUE(clock->messages().empty());
    EXPECT_EQ(read(folder / "game/Data/old.txt"), "original") << "components are matched in any letter case";
    EXPECT_EQ(read(folder / "game/Data/made/copy.txt"), "original") << "new names are lower-cased";
    EXPECT_FALSE(std::filesystem::exists(folder / "game/Data/Original.TXT"));
    EXPECT_FALSE(std::filesystem::exists(folder / "game/Data/empty")) << "the folder goes after the file";
}

// Each refused command must show exactly one message box, while the script still reaches `after =
// 1`. Absolute names inside the game or save folder are accepted, and the new name "Copy.txt" in
// the save folder is written lower-case.
TEST_F(FileOperationsTest, NamesOutsideTheGameAndSaveFoldersAreRefused) {
    std::filesystem::create_directories(folder / "save");
    std::ofstream(folder / "outside.txt") << "outside";
    qn::configuration.saveFolder.folder = (folder / "save").string() + "/";
    write("inside.txt", "inside");
    const std::string game = (folder / "game").string();
    const std::string save = (folder / "save").string();
    struct Case {
        std::string command;
        bool refused;
    };
    const Case cases[] = {
        {"file file=\"inside.txt\" to_file=\"../stolen.txt\" copy=1", true},
        {"file file=\"../outside.txt\" to_file=\"here.txt\" copy=1", true},
        {"file file=\"" + (folder / "outside.txt").string() + "\" to_file=\"here.txt\" copy=1", true},
        {"file file=\"../outside.txt\" delete=1", true},
        {"file folder=\"..\\\\made\" make_folder=1", true},
        {"file folder=\"/tmp/qn_made\" make_folder=1", true},
        {"file file=\"inside.txt\" to_file=\"" + save + "/Copy.txt\" copy=1", false},
        {"file file=\"" + game + "/inside.txt\" to_file=\"" + game + "/again.txt\" copy=1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const size_t boxes = clock->messages().size();
        run("global int after\n", c.command + "\nafter = 1\n");
        runFrames(1);
        ASSERT_EQ(reportText(), "");
        EXPECT_EQ(clock->messages().size(), boxes + (c.refused ? 1 : 0));
        EXPECT_EQ(intVar("after"), 1) << "the game goes on";
        // Resetting the interpreter lets the next case boot main.qns again with fresh globals.
        qn::interp.reset();
    }
    EXPECT_EQ(read(folder / "outside.txt"), "outside");
    EXPECT_FALSE(std::filesystem::exists(folder / "stolen.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "made"));
    EXPECT_FALSE(std::filesystem::exists(folder / "game/here.txt"));
    EXPECT_EQ(read(folder / "save/copy.txt"), "inside");
    EXPECT_EQ(read(folder / "game/again.txt"), "inside");
}

// The script sleeps before writing, so finding marked.txt right after one frame shows that
// run_wait waited. The quoted "two three" reaches the program as one argument, and printf ends
// each argument with '|'. The output lands in the game folder because the fixture makes it the
// current folder.
TEST_F(FileOperationsTest, RunWaitStartsAProgramWithItsParametersAndWaitsForIt) {
    write("tools/Mark.sh", "#!/bin/sh\nsleep 0.2\nprintf '%s|' \"$@\" > marked.txt\n");
    // Giving the owner full permissions makes the script executable. It is then found through the
    // lower-case name "tools\\mark.sh".
    std::filesystem::permissions(folder / "game/tools/Mark.sh", std::filesystem::perms::owner_all);
    run("", "file file=\"tools\\\\mark.sh\" parameters=\"one \\\"two three\\\"\" run_wait=1\n");
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(read(folder / "game/marked.txt"), "one|two three|");
}

// Each case presets answer to -7 or "-" so that a variable file_get never writes stays visible.
// disk_path exists answers 1 for a folder, including a wildcard match, and 0 for a plain file.
// resource needs the full name with its suffix. When size and exists are both given, the answer is
// 1, the existence test. size answers 0 for a folder, a missing name or an image lookup. With no
// test flag at all, the variable keeps -7.
TEST_F(FileOperationsTest, FileTestsAnswerExistenceSizeAndProgram) {
    qn::resourceSettings.imageOrder = {2, 1};
    qn::resourceSettings.soundOrder = {2, 1};
    write("cg/face.png", "PNGDATA");
    write("se/door.ogg", "OGG");
    write("notes.txt", "12345");
    std::filesystem::create_directories(folder / "game/Folder");
    struct Case {
        const char* arguments;
        const char* resultType;
        std::string expected;
    };
    const Case cases[] = {
        {"disk_path=\"folder\" exists=1", "int", "1"},
        {"disk_path=\"notes.txt\" exists=1", "int", "0"},
        {"disk_path=\"fold*\" exists=1", "int", "1"},
        {"disk_path=\"nowhere\" exists=1", "int", "0"},
        {"resource=\"NOTES.txt\" exists=1", "int", "1"},
        {"resource=\"notes\" exists=1", "int", "0"},
        {"image=\"cg\\\\Face\" exists=1", "int", "1"},
        {"image=\"cg/face.png\" exists=1", "int", "1"},
        {"image=\"cg/door\" exists=1", "int", "0"},
        {"sound=\"se/door\" exists=1", "int", "1"},
        {"resource=\"notes.txt\" size=1 exists=1", "int", "1"},
        {"resource=\"notes.txt\" size=1", "int", "5"},
        {"resource=\"folder\" size=1", "int", "0"},
        {"resource=\"missing\" size=1", "int", "0"},
        {"image=\"cg/face\" size=1", "int", "0"},
        {"disk_path=\"folder\" resource=\"notes.txt\" size=1", "int", "5"},
        {"disk_path=\"notes.txt\" program=1", "str", ""},
        {"disk_path=\"notes.txt\" program=1", "int", "0"},
        {"resource=\"notes.txt\"", "int", "-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        run(std::string("global ") + c.resultType +
                " answer = " + (c.resultType == std::string("str") ? "\"-\"" : "-7") + "\n",
            std::string("file_get ") + c.arguments + " var=answer\n");
        ASSERT_EQ(reportText(), "");
        EXPECT_EQ(c.resultType == std::string("str") ? textVar("answer") : std::to_string(intVar("answer")),
                  c.expected);
        qn::interp.reset();
    }
}

// writeRegistryValue fills the registry that the fixture's own configuration folder backs. The
// default value, with an empty value name, holds an embedded NUL, so it reads as "default". The
// 1500-character value reads back as its first 1024 characters.
TEST_F(FileOperationsTest, RegistryValuesAreReadAsTextUnderTheirRootKeys) {
    ASSERT_TRUE(qn::writeRegistryValue("HKEY_CURRENT_USER", "Software\\Maker\\Game", "Path", "/games/ゲーム"));
    ASSERT_TRUE(qn::writeRegistryValue("HKEY_LOCAL_MACHINE", "Software\\Maker", "", std::string("default\0tail", 12)));
    ASSERT_TRUE(qn::writeRegistryValue("HKEY_CURRENT_USER", "Software\\Long", "Text", std::string(1500, 'L')));
    struct Case {
        const char* arguments;
        const char* resultType;
        std::string expected;
    };
    // Key separators may be backslashes or slashes. A missing value writes "" or 0. Text read into
    // an int variable leaves -7. A lower-case root name or a bare root key leaves "-" untouched. A
    // key that climbs above its root with ".." reads as a missing value.
    const Case cases[] = {
        {"key=\"HKEY_CURRENT_USER\\\\Software\\\\Maker\\\\Game\" value_name=\"Path\"", "str", "/games/ゲーム"},
        {"key=\"HKEY_CURRENT_USER/Software/Maker/Game\" value_name=\"Path\"", "str", "/games/ゲーム"},
        {"key=\"HKEY_LOCAL_MACHINE\\\\Software\\\\Maker\"", "str", "default"},
        {"key=\"HKEY_CURRENT_USER\\\\Software\\\\Long\" value_name=\"Text\"", "str", std::string(1024, 'L')},
        {"key=\"HKEY_CURRENT_USER\\\\Software\\\\Maker\\\\Game\" value_name=\"Missing\"", "str", ""},
        {"key=\"HKEY_CURRENT_USER\\\\Software\\\\Maker\\\\Game\" value_name=\"Missing\"", "int", "0"},
        {"key=\"HKEY_CURRENT_USER\\\\Software\\\\Maker\\\\Game\" value_name=\"Path\"", "int", "-7"},
        {"key=\"hkey_current_user\\\\Software\\\\Maker\\\\Game\" value_name=\"Path\"", "str", "-"},
        {"key=\"HKEY_CURRENT_USER\" value_name=\"Path\"", "str", "-"},
        {"key=\"HKEY_CURRENT_USER\\\\..\\\\..\" value_name=\"registry\"", "str", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        run(std::string("global ") + c.resultType +
                " answer = " + (c.resultType == std::string("str") ? "\"-\"" : "-7") + "\n",
            std::string("registry_get ") + c.arguments + " var=answer\n");
        ASSERT_EQ(reportText(), "");
        EXPECT_EQ(c.resultType == std::string("str") ? textVar("answer") : std::to_string(intVar("answer")),
                  c.expected);
        qn::interp.reset();
    }
}

}  // namespace

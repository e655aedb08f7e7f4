// qnpack release: the sample released, moved away from the build and played through its
// launcher; what a release leaves out, refuses and warns about; the folder it may write into.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "base/text_encoding.h"
#include "qnpack_runner.h"

namespace qn::test {
namespace {

namespace fs = std::filesystem;

// Names from an archive are Shift-JIS, so they are turned into UTF-8 before the suffix test; the
// match is case-sensitive, and anything ending in qnproject.ini counts as source.
bool isSource(const std::string& name) {
    const std::string lower = sjisToUtf8(name);
    return lower.ends_with(".qns") || lower.ends_with(".qnh") || lower.ends_with("qnproject.ini");
}

// A set, so the order of the archive's table does not matter and names can be compared with string
// literals written in UTF-8.
std::set<std::string> entryNames(const fs::path& archive) {
    std::set<std::string> names;
    for (const archive::Entry& entry : readEntries(archive)) names.insert(sjisToUtf8(entry.name));
    return names;
}

std::string readText(const fs::path& path) {
    const std::vector<uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A game folder under `root` with `script` as main.qns and the title `title`.
fs::path writeGame(const fs::path& root, const std::string& script, const std::string& title = "Small Game") {
    // Each call overwrites main.qns and qnproject.ini; the title also names the launcher, so
    // "Small Game" gives the files small-game, small-game.desktop and small-game.png.
    const fs::path game = root / "game";
    fs::create_directories(game);
    std::ofstream(game / "main.qns") << script;
    std::ofstream(game / "qnproject.ini") << "title = " << title << "\nwidth = 320\nheight = 240\n";
    return game;
}

// Parent folders are made first, so a single call can place a file several folders deep; the
// default body "x" makes the file non-empty.
void writeFile(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Waits one frame at a time forever, so the game only ends when a frame limit stops it, and it
// compiles with no warnings about missing files.
constexpr const char* kIdleGame = "*SYSTEM_START\nloop\n    wait frames=1\nend\n";

// The run time keeps its guards under XDG_RUNTIME_DIR: one of the test's own.
class QnpackRelease : public ::testing::Test {
protected:
    // The setting is inherited by every program the test starts, so guards left by one test's runs
    // cannot meet another's; scratch is already made when SetUp runs, because members are built
    // before it.
    void SetUp() override {
        fs::create_directories(scratch.path / "runtime");
        setenv("XDG_RUNTIME_DIR", (scratch.path / "runtime").c_str(), 1);
    }

    // A picture of the title at frame 150, taken headless on the virtual clock, with the
    // opening film skipped by a click.
    ToolRun shoot(const std::string& program, std::vector<std::string> arguments, const fs::path& shot) {
        // The caller's arguments come first, so a game folder given by the caller stays in front
        // of the options added here.
        const fs::path play = scratch.path / "skip_opening.txt";
        std::ofstream(play) << "2 click 780 20\n";
        for (const char* argument : {"--headless", "--virtual-clock", "--frames", "150", "--play"})
            arguments.push_back(argument);
        arguments.push_back(play.string());
        arguments.push_back("--screenshot");
        arguments.push_back(shot.string());
        return runProgram(program, arguments);
    }

    // A fresh folder for each test, removed when the fixture is destroyed.
    TestFolder scratch;
};

TEST_F(QnpackRelease, TheSampleReleasedAndMovedPlaysThroughItsLauncherAsThePackedBuildDoes) {
    const fs::path output = scratch.path / "sample-release";
    // The step words checked below show that release compiled the scripts, staged the files,
    // packed them and wrote the folder, all in one run.
    ToolRun release = runQnpack({"release", QN_SAMPLE_GAME_DIR, output.string()});
    ASSERT_EQ(release.exitCode, 0) << release.err;
    for (const char* step : {"compiling ", "staging ", "packing ", "writing "})
        EXPECT_NE(release.out.find(step), std::string::npos) << release.out;

    // Checks every file in the released folder, at any depth, by file name alone.
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(output))
        EXPECT_FALSE(isSource(item.path().filename().string())) << item.path();
    const std::set<std::string> packed = entryNames(output / "data.qpf");
    for (const std::string& name : packed) EXPECT_FALSE(isSource(name)) << name;
    // qnbin holds the compiled scripts, so their presence shows that compiling fed the archive.
    for (const char* name : {"qnbin\\qncfg.qbn", "qnbin\\qnt.qbn", "bg\\title.png", "se\\click.wav", "bgm\\title.ogg"})
        EXPECT_TRUE(packed.count(name)) << name;
    EXPECT_TRUE(fs::exists(output / "mv" / "opening.ogv")) << "films stay beside the archive";
    EXPECT_TRUE(fs::exists(output / "quarne-sample.desktop"));
    EXPECT_NE(readText(output / "quarne-sample.desktop").find("Name=QUARNE Sample\n"), std::string::npos);
    EXPECT_NE(readText(output / "README.txt").find("libSDL2"), std::string::npos);

    // Somewhere else, with no build tree beside it, started through a link from another folder.
    TestFolder elsewhere;
    const fs::path moved = elsewhere.path / "game";
    // Moving the whole folder shows the release does not rely on the build tree; starting it
    // through a symbolic link placed elsewhere shows the launcher still finds the files beside it.
    fs::rename(output, moved);
    fs::create_symlink(moved / "quarne-sample", elsewhere.path / "play");
    const fs::path shot = elsewhere.path / "released.png";
    ToolRun play = shoot((elsewhere.path / "play").string(), {}, shot);
    ASSERT_EQ(play.exitCode, 0) << play.err;

    // The build's packed sample, in a copy without saves, as the released game starts.
    const fs::path packedCopy = elsewhere.path / "packed";
    // Only the archive and the films are copied, so saves kept in the build's folder cannot change
    // what the game shows.
    fs::create_directories(packedCopy);
    fs::copy_file(fs::path(QN_SAMPLE_RELEASE_DIR) / "data.qpf", packedCopy / "data.qpf");
    fs::copy(fs::path(QN_SAMPLE_RELEASE_DIR) / "mv", packedCopy / "mv");
    const fs::path expected = elsewhere.path / "packed.png";
    ToolRun build = shoot(QUARNE_PATH, {packedCopy.string()}, expected);
    ASSERT_EQ(build.exitCode, 0) << build.err;
    // Headless play on the virtual clock is repeatable, so the two screenshots must match byte for
    // byte.
    EXPECT_EQ(readBytes(shot), readBytes(expected)) << "the released game does not show what the packed build shows";
}

TEST_F(QnpackRelease, PacksWhatPlayersNeedAndWarnsAboutWhatNoScriptNames) {
    // bg/Used has a capital and no suffix, BG\\Other.png is written with backslashes, and bg/photo
    // has no suffix while only a .jpg exists; the comment line names two data files, and notes.txt
    // counts as named even though it appears only in a comment.
    const fs::path game = writeGame(scratch.path,
                                    "*SYSTEM_START\n"
                                    "layer path=\"a\" file=\"bg/Used\"\n"
                                    "layer path=\"b\" file=\"BG\\\\Other.png\"\n"
                                    "layer path=\"c\" file=\"bg/photo\"\n"
                                    "// data\\\\notes.txt and data/story are read by name\n"
                                    "loop\n    wait frames=1\nend\n");
    std::ofstream(game / "common.qnh") << "// nothing\n";
    // A picture named without a suffix is looked for as .png, then .bmp: never as .jpg.
    std::ofstream(game / "qnproject.ini", std::ios::app) << "image_order = png bmp\n";
    // Besides game files, the list holds editor backups, a .bak, hidden files and folders, a save,
    // a stale qnbin file, qncfg.dat, the icon and a film; each must either be left out of the
    // archive or placed beside it.
    for (const char* file :
         {"bg/used.png", "bg/other.png", "bg/photo.jpg", "bg/used_dark.png", "se/unused.ogg", "data/notes.txt",
          "data/story.txt", "bg/used.png~", "bg/#used.png#", "bg/old.bak", ".hidden", "bg/.cache/x.png",
          "save/save01.sd", "qnbin/qnt.qbn", "qncfg.dat", "icon.png", "mv/Opening.ogv"})
        writeFile(game / file);

    // Inside the game folder, released twice: the first release is not packed into the second.
    const fs::path output = game / "out";
    ASSERT_EQ(runQnpack({"release", game.string(), output.string(), "--quiet"}).exitCode, 0);
    ToolRun release = runQnpack({"release", game.string(), output.string(), "--quiet"});
    ASSERT_EQ(release.exitCode, 0) << release.err;
    // With --quiet nothing reaches standard output; warnings still go to standard error.
    EXPECT_EQ(release.out, "");
    // Pictures and sounds may be named without a suffix the run time tries; other files only
    // with theirs.
    for (const char* unnamed : {"'bg/used_dark.png'", "'se/unused.ogg'", "'data/story.txt'", "'bg/photo.jpg'"})
        EXPECT_NE(release.err.find(unnamed), std::string::npos) << unnamed << " not warned about:\n" << release.err;
    // bg/used is found as bg/used.png because png comes first in image_order; data/notes.txt is
    // named with its suffix, so it needs none added.
    for (const char* named : {"'bg/used.png'", "'bg/other.png'", "'data/notes.txt'"})
        EXPECT_EQ(release.err.find(named), std::string::npos) << named << " warned about:\n" << release.err;

    // The compiled scripts change with the compiler, so they are removed before the names are
    // compared exactly.
    std::set<std::string> packed = entryNames(output / "data.qpf");
    std::erase_if(packed, [](const std::string& name) { return name.starts_with("qnbin\\"); });
    EXPECT_EQ(packed, (std::set<std::string>{"bg\\used.png", "bg\\other.png", "bg\\photo.jpg", "bg\\used_dark.png",
                                             "se\\unused.ogg", "data\\notes.txt", "data\\story.txt"}));
    // Read by the run time beside itself (films only play from disk), and the desktop's icon.
    EXPECT_TRUE(fs::exists(output / "qncfg.dat"));
    EXPECT_TRUE(fs::exists(output / "mv" / "Opening.ogv"));
    // icon.png is copied under the launcher's name, and the desktop file refers to it by that name
    // without a suffix.
    EXPECT_TRUE(fs::exists(output / "small-game.png"));
    EXPECT_NE(readText(output / "small-game.desktop").find("Icon=small-game\n"), std::string::npos);
    const std::string launcher = readText(output / "small-game");
    EXPECT_TRUE(launcher.starts_with("#!/bin/sh\n")) << launcher;
    // The launcher must carry the same permissions as the run time, and the run time must be
    // executable by others, so the released game can be started by any user.
    EXPECT_TRUE(fs::status(output / "small-game").permissions() == fs::status(output / "quarne").permissions());
    EXPECT_TRUE((fs::status(output / "quarne").permissions() & fs::perms::others_exec) != fs::perms::none);
}

TEST_F(QnpackRelease, RefusesNamesTheRunTimeCouldNotFindOncePacked) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> expected;  // in the message
    };
    // The last path is 3 + 200 + 1 + 60 + 4 = 268 bytes, above the 255 the message names.
    const Case cases[] = {
        {{"bg/Park.png", "bg/park.png"}, {"'bg/Park.png' and 'bg/park.png'", "both would be stored as 'bg\\park.png'"}},
        {{"bg/a\\b.png"}, {"'bg/a\\b.png'", "folder separator"}},
        {{":top.png"}, {"':top.png'", "starts with ':'"}},
        {{"bg/\xF0\x9F\x8C\xB8.png"}, {"Shift-JIS cannot hold"}},
        {{"bg/" + std::string(200, 'a') + "/" + std::string(60, 'b') + ".png"}, {"longer than 255 bytes"}},
    };
    for (const Case& test : cases) {
        TestFolder root;
        const fs::path game = writeGame(root.path, kIdleGame);
        for (const std::string& file : test.files) writeFile(game / file);
        const fs::path output = root.path / "out";
        ToolRun release = runQnpack({"release", game.string(), output.string()});
        EXPECT_EQ(release.exitCode, 1) << test.files[0];
        for (const std::string& part : test.expected)
            EXPECT_NE(release.err.find(part), std::string::npos) << release.err;
        // A refused name must leave no output folder at all, not even a partly written one.
        EXPECT_FALSE(fs::exists(output)) << test.files[0];
    }
}

TEST_F(QnpackRelease, AFailedCompileReleasesNothing) {
    const fs::path game = writeGame(scratch.path, "*SYSTEM_START\nend\n");
    const fs::path output = scratch.path / "out";
    ToolRun release = runQnpack({"release", game.string(), output.string()});
    EXPECT_EQ(release.exitCode, 1);
    EXPECT_NE(release.err.find("main.qns:2"), std::string::npos) << "the compiler's errors pass through:\n"
                                                                 << release.err;
    EXPECT_NE(release.err.find("did not compile"), std::string::npos) << release.err;
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(QnpackRelease, WritesOnlyIntoANewOrEmptyFolderOrOverAnEarlierRelease) {
    const fs::path game = writeGame(scratch.path, kIdleGame, "First Title");
    const fs::path output = scratch.path / "out";

    // A folder of the user's is not written into.
    writeFile(output / "letter.txt", "dear");
    ToolRun refused = runQnpack({"release", game.string(), output.string(), "-q"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("not empty"), std::string::npos) << refused.err;
    // letter.txt is still the first entry, so the refused release left the user's folder as it
    // found it.
    EXPECT_EQ(fs::directory_iterator(output)->path().filename(), "letter.txt");
    fs::remove(output / "letter.txt");

    // Once letter.txt is removed the folder is empty, and release accepts it.
    ASSERT_EQ(runQnpack({"release", game.string(), output.string(), "-q"}).exitCode, 0);
    ASSERT_TRUE(fs::exists(output / "first-title"));
    // Over an earlier release: what it wrote is replaced, what the user added stays.
    writeFile(output / "letter.txt", "dear");
    // The new ini holds only a title, so the launcher and desktop file are renamed after it; the
    // old pair must go.
    std::ofstream(game / "qnproject.ini") << "title = Second Title\n";
    ToolRun again = runQnpack({"release", game.string(), output.string(), "-q"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_FALSE(fs::exists(output / "first-title"));
    EXPECT_FALSE(fs::exists(output / "first-title.desktop"));
    EXPECT_TRUE(fs::exists(output / "second-title"));
    EXPECT_EQ(readText(output / "letter.txt"), "dear");
}

TEST_F(QnpackRelease, TarHoldsOneFolderWithTheProgramsStillExecutable) {
    const fs::path game = writeGame(scratch.path, kIdleGame);
    const fs::path output = scratch.path / "out";
    ASSERT_EQ(runQnpack({"release", game.string(), output.string(), "--tar", "-q"}).exitCode, 0);
    // tar -tzvf prints one line per member, with its permissions first and its name last.
    ToolRun list = runProgram("tar", {"-tzvf", output.string() + ".tar.gz"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::istringstream lines(list.out);
    std::set<std::string> executables;
    for (std::string line; std::getline(lines, line);) {
        // The name is taken after the last space, which works for these member names because none
        // of them holds a space.
        const std::string name = line.substr(line.rfind(' ') + 1);
        EXPECT_TRUE(name.starts_with("out/")) << line;
        // rwxr-xr-x means the program can be run by its owner, its group and others once it is
        // unpacked.
        if (line.starts_with("-rwxr-xr-x")) executables.insert(name);
    }
    EXPECT_TRUE(executables.count("out/quarne")) << list.out;
    EXPECT_TRUE(executables.count("out/small-game")) << list.out;
    EXPECT_NE(list.out.find("out/data.qpf"), std::string::npos) << list.out;
}

TEST_F(QnpackRelease, AnInstalledQnpackTakesTheRunTimeFromLibQuarneAndTheCompilerFromThePath) {
    // The installed layout: the programs in bin/, the plug-ins in lib/quarne/, and no qncom
    // beside qnpack, so that the one on PATH (the build's) is started.
    const fs::path build = fs::path(QNPACK_PATH).parent_path();
    // Copies of qnpack and quarne are placed in a prefix's bin/ folder, and every libqn*.so from
    // the build goes into lib/quarne/.
    const fs::path bin = scratch.path / "prefix/bin";
    const fs::path plugins = scratch.path / "prefix/lib/quarne";
    fs::create_directories(bin);
    fs::create_directories(plugins);
    fs::copy_file(QNPACK_PATH, bin / "qnpack");
    fs::copy_file(QUARNE_PATH, bin / "quarne");
    std::set<std::string> installed;
    for (const fs::directory_entry& item : fs::directory_iterator(build)) {
        const std::string name = item.path().filename().string();
        if (!name.starts_with("libqn") || !name.ends_with(".so")) continue;
        fs::copy_file(item.path(), plugins / name);
        installed.insert(name);
    }
    // An empty set would mean no plug-ins were found in the build, and the later check would pass
    // without testing anything.
    ASSERT_FALSE(installed.empty());
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    // The build folder goes first on PATH so that the qncom found is the build's own.
    setenv("PATH", (build.string() + ":" + path).c_str(), 1);
    const fs::path game = writeGame(scratch.path, kIdleGame);
    const fs::path output = scratch.path / "out";
    ToolRun release = runProgram((bin / "qnpack").string(), {"release", game.string(), output.string(), "-q"});
    // PATH is restored before any assertion, so a failing check cannot leave it changed for the
    // tests that follow.
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(release.exitCode, 0) << release.err;
    EXPECT_TRUE(fs::exists(output / "quarne"));
    // Each plug-in copied from lib/quarne must show up beside the released run time.
    for (const std::string& name : installed) EXPECT_TRUE(fs::exists(output / name)) << name;
}

}  // namespace
}  // namespace qn::test

// The run time as a process: command line, frame limit, the single-instance guard and the
// plug-in libraries it binds from its own folder.
#include <gtest/gtest.h>

#include <fstream>

#include "base/exit_codes.h"
#include "picture_files.h"
#include "process_fixture.h"

namespace {

constexpr const char* kIdleGame = "*SYSTEM_START\nloop\n    wait frames=1\nend\n";

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        gameDir = fs::path(testing::TempDir()) / ("quarne_game_" + std::to_string(getpid()));
        fs::create_directories(gameDir);
        // Guard files go to a folder of this test's own.
        runtimeDir = gameDir / "runtime";
        fs::create_directories(runtimeDir);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        // The smallest game: its one script, compiled through the link at start-up, waits
        // frame after frame.
        std::ofstream(gameDir / "main.qns") << kIdleGame;
    }
    void TearDown() override { fs::remove_all(gameDir); }

    // A copy of the run time and its plug-ins without the named libraries.
    fs::path installWithout(const std::vector<std::string>& left) {
        fs::path folder = gameDir / "install";
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* program : {"quarne", "qncom"})
            fs::copy_file(fs::current_path() / program, folder / program, fs::copy_options::overwrite_existing);
        for (const char* library : {"libqnzlb.so", "libqnsnp.so", "libqnpng.so", "libqnwbp.so"}) {
            if (std::find(left.begin(), left.end(), library) == left.end())
                fs::copy_file(fs::current_path() / library, folder / library, fs::copy_options::overwrite_existing);
        }
        return folder / "quarne";
    }

    fs::path quarne = fs::current_path() / "quarne";
    fs::path gameDir;
    fs::path runtimeDir;
};

TEST_F(ProcessTest, VersionAndHelpAnswer) {
    for (const char* option : {"--version", "--help"}) {
        Started run = start(quarne, {option}, "info");
        EXPECT_EQ(waitFor(run, std::chrono::seconds(10)), 0) << option;
    }
    Started wrong = start(quarne, {"--no-such-option"}, "wrong");
    EXPECT_EQ(waitFor(wrong, std::chrono::seconds(10)), 2);
    EXPECT_NE(readAll(wrong.errorFile).find("unknown option"), std::string::npos);
}

TEST_F(ProcessTest, SmallestGameRunsTheFramesAndEnds) {
    Started run = start(quarne, {gameDir.string(), "--headless", "--virtual-clock", "--frames", "120"}, "frames");
    EXPECT_EQ(waitFor(run, std::chrono::seconds(30)), 0) << readAll(run.errorFile);
}

TEST_F(ProcessTest, ScriptErrorIsShownWithItsFileAndLineAndEndsTheRun) {
    std::ofstream(gameDir / "main.qns") << "global int table[3]\n"
                                           "global int i\n"
                                           "\n"
                                           "*SYSTEM_START\n"
                                           "loop 3\n"
                                           "    table[i] = i\n"
                                           "    i++\n"
                                           "    wait frames=1\n"
                                           "end\n"
                                           "// the third pass left i at 3\n"
                                           "\n"
                                           "table[i] = 0\n";
    Started run = start(quarne, {gameDir.string(), "--headless", "--virtual-clock", "--frames", "120"}, "script_error");
    EXPECT_EQ(waitFor(run, std::chrono::seconds(30)), qn::kExitScriptError);
    const std::string messages = readAll(run.errorFile);
    EXPECT_NE(messages.find("[対象ファイル]\\nmain.qns\\n\\n[場所]\\n12 行目\\n\\n[内容]\\n\\n配列の添字が範囲外です。"),
              std::string::npos)
        << messages;
}

TEST_F(ProcessTest, PlayScriptPressesKeysClicksAndTakesShots) {
    Picture block(8, 8);
    std::fill(block.pixels.begin(), block.pixels.end(), 0xFFFF0000u);
    writeBmp(gameDir / "block.bmp", block, 24);
    std::ofstream(gameDir / "main.qns") << "*SYSTEM_START\n"
                                           "layer path=\"block\" file=\"block\" x=10 y=10 order=10\n"
                                           "loop\n"
                                           "    if @key[13] == 1\n"
                                           "        layer path=\"block\" x+=100\n"
                                           "    end\n"
                                           "    if @key[1] == 1\n"
                                           "        layer path=\"block\" y=@mouse_y\n"
                                           "    end\n"
                                           "    wait frames=1\n"
                                           "end\n";
    const fs::path shots[] = {gameDir / "start.png", gameDir / "key.png", gameDir / "click.png"};
    std::ofstream(gameDir / "play.txt") << "# tap Enter, then click\n"
                                        << "5 shot " << shots[0].string() << "\n"
                                        << "10 key Enter\n12 shot " << shots[1].string() << "\n"
                                        << "20 click 300 200\n22 shot " << shots[2].string() << "\n";
    Started run = start(quarne, {gameDir.string(), "--headless", "--virtual-clock", "--frames", "30", "--play",
                                 (gameDir / "play.txt").string()}, "play");
    ASSERT_EQ(waitFor(run, std::chrono::seconds(30)), 0) << readAll(run.errorFile);
    // Where the block's top-left corner is in each shot.
    const int corners[][2] = {{10, 10}, {110, 10}, {110, 200}};
    for (int i = 0; i < 3; ++i) {
        const Picture shot = readPng(shots[i]);
        ASSERT_EQ(shot.width, 640) << shots[i];
        EXPECT_EQ(shot.at(corners[i][0], corners[i][1]), 0xFFFF0000u) << shots[i];
        EXPECT_EQ(shot.at(corners[i][0] - 1, corners[i][1]), 0xFF000000u) << shots[i];
    }

    std::ofstream(gameDir / "bad.txt") << "5 shot a.png\n7 press Enter\n";
    Started bad = start(quarne, {gameDir.string(), "--headless", "--play", (gameDir / "bad.txt").string()}, "bad_play");
    EXPECT_EQ(waitFor(bad, std::chrono::seconds(10)), 2);
    EXPECT_NE(readAll(bad.errorFile).find("bad.txt:2: unknown action 'press'"), std::string::npos) << readAll(bad.errorFile);
}

TEST_F(ProcessTest, SecondCopyOnTheSameGameEndsAtOnce) {
    Started first = start(quarne, {gameDir.string(), "--headless"}, "first");
    // The first copy holds its guard once it listens for the second.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fs::is_empty(runtimeDir) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Started second = start(quarne, {gameDir.string(), "--headless"}, "second");
    EXPECT_EQ(waitFor(second, std::chrono::seconds(10)), 0);
    EXPECT_EQ(waitFor(first, std::chrono::milliseconds(200)), -1) << "the first copy keeps running";

    fs::path otherGame = gameDir / "other";
    fs::create_directories(otherGame);
    std::ofstream(otherGame / "main.qns") << kIdleGame;
    Started other = start(quarne, {otherGame.string(), "--headless"}, "other");
    EXPECT_EQ(waitFor(other, std::chrono::milliseconds(500)), -1) << "another game is not blocked";
    stop(other);
    stop(first);
}

TEST_F(ProcessTest, MissingPluginLibraries) {
    struct Case {
        std::string left;
        const char* message;
        bool startsGame;
    };
    const Case cases[] = {
        {"libqnzlb.so", "[message] : QNZLB.DLL エラーです。\\n\\nエラー番号 = ", true},
        {"libqnpng.so", "[message] : QNPNG.DLL エラーです。\\n\\nエラー番号 = ", true},
        {"libqnwbp.so", nullptr, true},  // optional and silent
        {"libqnsnp.so", "[message] : QNSNP.DLL エラーです。\\n\\nエラー番号 = ", false},
    };
    for (const Case& c : cases) {
        fs::path copy = installWithout({c.left});
        // Without a frame limit only a failed start-up ends the process by itself.
        Started run = start(copy, {gameDir.string(), "--headless", "--virtual-clock"}, "plugins");
        int exitCode = waitFor(run, std::chrono::seconds(2));
        if (c.startsGame) {
            EXPECT_EQ(exitCode, -1) << c.left << " missing: the game runs";
            stop(run);
        } else {
            EXPECT_EQ(exitCode, qn::kExitStartFailed) << c.left << " missing: start-up ends";
        }
        std::string messages = readAll(run.errorFile);
        if (c.message) EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        else EXPECT_EQ(messages.find("[message]"), std::string::npos) << messages;
    }
}

}  // namespace

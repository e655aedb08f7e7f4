// The run time as a process: command line, frame limit, the single-instance guard, the plug-in
// libraries it binds from its own folder, and how runs end that go wrong.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "base/exit_codes.h"
#include "picture_files.h"
#include "process_fixture.h"

namespace {

// Waits one frame per pass forever, so a run of it ends only through a frame limit, a signal or
// being stopped.
constexpr const char* kIdleGame = "*SYSTEM_START\nloop\n    wait frames=1\nend\n";

// Gives every test a fresh game folder holding the idle script, and sends the guard files of every
// run it starts into that folder, which TearDown removes with everything in it.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at once apart.
        gameDir = fs::path(testing::TempDir()) / ("quarne_game_" + std::to_string(getpid()));
        fs::create_directories(gameDir);
        // Guard files go to a folder of this test's own.
        runtimeDir = gameDir / "runtime";
        fs::create_directories(runtimeDir);
        // Overwritten in this process's environment; `start` hands `environ` to each child, so
        // every run started afterwards uses this folder.
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        // The smallest game: its one script, compiled through the link at start-up, waits
        // frame after frame.
        std::ofstream(gameDir / "main.qns") << kIdleGame;
    }
    void TearDown() override { fs::remove_all(gameDir); }

    // A copy of the run time and its plug-ins without the named libraries.
    fs::path installWithout(const std::vector<std::string>& left) {
        fs::path folder = gameDir / "install";
        // Emptied first, so a library copied for an earlier case does not stay when this case
        // leaves it out.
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

    // Absolute, since it is built from the current folder when the fixture is made; the screenshot
    // test changes the current folder and still starts this path.
    fs::path quarne = fs::current_path() / "quarne";
    fs::path gameDir;
    fs::path runtimeDir;
};

// Both informational options end with 0; an unknown option ends with 2 and names the problem on
// standard error.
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

// The same two-frame run with and without `--trace`: a quiet run writes no trace line, a traced
// one lists system information line by line.
TEST_F(ProcessTest, TracePrintsTheSystemInformationOnStandardError) {
    Started quiet = start(quarne, {gameDir.string(), "--headless", "--virtual-clock", "--frames", "2"}, "quiet");
    EXPECT_EQ(waitFor(quiet, std::chrono::seconds(30)), 0) << readAll(quiet.errorFile);
    EXPECT_EQ(readAll(quiet.errorFile).find("trace: "), std::string::npos);

    Started traced =
        start(quarne, {gameDir.string(), "--headless", "--virtual-clock", "--frames", "2", "--trace"}, "traced");
    EXPECT_EQ(waitFor(traced, std::chrono::seconds(30)), 0) << readAll(traced.errorFile);
    const std::string errors = readAll(traced.errorFile);
    EXPECT_TRUE(std::regex_search(errors, std::regex("(^|\n)trace: OS_VER = 255\n"))) << errors;
    // The monitor line's marker arrives as UTF-8.
    EXPECT_TRUE(std::regex_search(errors, std::regex("\ntrace: VIDEO\ntrace: ▼ Name: HEADLESS-1 "))) << errors;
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
    EXPECT_NE(messages.find(":\n    [対象ファイル]\n    main.qns\n\n    [場所]\n    12 行目\n\n    [内容]\n\n    "
                            "配列の添字が範囲外です。"),
              std::string::npos)
        << messages;
}

// One 8 by 8 red block, moved by Enter and by a left click, photographed at three points of a
// scripted play.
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
    // Each line is a frame number and an action: a shot at frame 5, Enter at 10 and a shot at 12,
    // a click at (300, 200) at 20 and a shot at 22.
    std::ofstream(gameDir / "play.txt") << "# tap Enter, then click\n"
                                        << "5 shot " << shots[0].string() << "\n"
                                        << "10 key Enter\n12 shot " << shots[1].string() << "\n"
                                        << "20 click 300 200\n22 shot " << shots[2].string() << "\n";
    Started run = start(quarne,
                        {gameDir.string(), "--headless", "--virtual-clock", "--frames", "30", "--play",
                         (gameDir / "play.txt").string()},
                        "play");
    ASSERT_EQ(waitFor(run, std::chrono::seconds(30)), 0) << readAll(run.errorFile);
    // Where the block's top-left corner is in each shot.
    const int corners[][2] = {{10, 10}, {110, 10}, {110, 200}};
    for (int i = 0; i < 3; ++i) {
        const Picture shot = readPng(shots[i]);
        ASSERT_EQ(shot.width, 640) << shots[i];
        EXPECT_EQ(shot.at(corners[i][0], corners[i][1]), 0xFFFF0000u) << shots[i];
        // The pixel left of the corner is black, so the red seen is the block's own left edge.
        EXPECT_EQ(shot.at(corners[i][0] - 1, corners[i][1]), 0xFF000000u) << shots[i];
    }

    // A play script with an unknown action on its second line ends the run with 2 and a message
    // giving file and line.
    std::ofstream(gameDir / "bad.txt") << "5 shot a.png\n7 press Enter\n";
    Started bad = start(quarne, {gameDir.string(), "--headless", "--play", (gameDir / "bad.txt").string()}, "bad_play");
    EXPECT_EQ(waitFor(bad, std::chrono::seconds(10)), 2);
    EXPECT_NE(readAll(bad.errorFile).find("bad.txt:2: unknown action 'press'"), std::string::npos)
        << readAll(bad.errorFile);
}

// One game per folder: a second start of the same folder ends with 0 while the first keeps
// running, and a different folder is not held back.
TEST_F(ProcessTest, SecondCopyOnTheSameGameEndsAtOnce) {
    Started first = start(quarne, {gameDir.string(), "--headless"}, "first");
    // The first copy holds its guard once it listens for the second.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The runtime folder starts empty for each test, so the first file in it comes from this run;
    // the further 300 ms leaves room before the second copy starts.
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
    // Still running after 500 ms means the other game was not turned away by the first game's
    // guard.
    EXPECT_EQ(waitFor(other, std::chrono::milliseconds(500)), -1) << "another game is not blocked";
    stop(other);
    stop(first);
}

// Each case runs a copy lacking one plug-in library for two seconds; a run still going then (-1)
// has started its game, one ended with kExitStartFailed has not.
TEST_F(ProcessTest, MissingPluginLibraries) {
    struct Case {
        std::string left;
        const char* message;
        bool startsGame;
    };
    const Case cases[] = {
        {"libqnzlb.so", "[message] :\n    QNZLB.DLL エラーです。\n\n    エラー番号 = ", true},
        {"libqnpng.so", "[message] :\n    QNPNG.DLL エラーです。\n\n    エラー番号 = ", true},
        {"libqnwbp.so", nullptr, true},  // optional and silent
        {"libqnsnp.so", "[message] :\n    QNSNP.DLL エラーです。\n\n    エラー番号 = ", false},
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
        // Each expected message stops before the error number, so only that prefix is matched;
        // where no message is expected, no "[message]" block may appear at all.
        if (c.message)
            EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        else
            EXPECT_EQ(messages.find("[message]"), std::string::npos) << messages;
    }
}

// Polls for `done` until the deadline; false when it never came.
template <typename Condition>
bool waitUntil(Condition done, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The condition is checked before the clock on each pass, so one already true returns true at
    // once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Loops without ever waiting, so its first frame never ends.
constexpr const char* kLoopWithoutWait = "global int n\n*SYSTEM_START\nloop\n    n += 1\nend\n";

// A frame whose scripts never wait never ends, so the frame limit alone would never end the run.
TEST_F(ProcessTest, WatchdogEndsAHeadlessRunWhoseScriptsNeverWait) {
    std::ofstream(gameDir / "main.qns") << kLoopWithoutWait;
    // Ten frames can never be reached here; only the 0.5-second watchdog can end the run.
    Started run = start(
        quarne, {gameDir.string(), "--headless", "--virtual-clock", "--frames", "10", "--watchdog", "0.5"}, "watchdog");
    const int exitCode = waitFor(run, std::chrono::seconds(60));
    if (exitCode == -1) stop(run);
    EXPECT_EQ(exitCode, qn::kExitWatchdog);
    const std::string messages = readAll(run.errorFile);
    // The script's lines are global (1), label (2), loop (3), n += 1 (4) and end (5); the report
    // may name 4 or 5, either place the looping script can be when the watchdog fires.
    EXPECT_TRUE(std::regex_search(
        messages, std::regex("main\\.qns:[45]: the scripts of one frame have run for 0\\.5 s without waiting")))
        << messages;
}

// Ctrl+C and kill end a headless game at once, between frames or while its scripts loop.
TEST_F(ProcessTest, InterruptsEndAHeadlessGameAtOnce) {
    // One case is an idle game ended by SIGINT, the other a script that loops without waiting
    // after two frames, ended by SIGTERM; both runs use the real clock.
    struct Case {
        const char* script;
        int signal;
    };
    const Case cases[] = {
        {kIdleGame, SIGINT},
        {"global int n\n*SYSTEM_START\nwait frames=2\nloop\n    n += 1\nend\n", SIGTERM},
    };
    // The shot after the first frame tells that the game runs.
    const fs::path ready = gameDir / "ready.png";
    // The play script's only action is a shot at frame 1, whose file shows the game is running
    // before the signal is sent.
    std::ofstream(gameDir / "play.txt") << "1 shot " << ready.string() << "\n";
    for (const Case& c : cases) {
        fs::remove(ready);
        std::ofstream(gameDir / "main.qns") << c.script;
        Started run = start(
            quarne, {gameDir.string(), "--headless", "--watchdog", "0", "--play", (gameDir / "play.txt").string()},
            "interrupt");
        ASSERT_TRUE(waitUntil([&] { return fs::exists(ready); }, std::chrono::seconds(30))) << readAll(run.errorFile);
        // A short extra wait so the signal comes after the run has gone on past the shot.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(run.pid, c.signal);
        const auto sent = std::chrono::steady_clock::now();
        const int exitCode = waitFor(run, std::chrono::seconds(10));
        const auto took = std::chrono::steady_clock::now() - sent;
        if (exitCode == -1) stop(run);
        EXPECT_EQ(exitCode, qn::kExitSignalBase + c.signal) << c.script << readAll(run.errorFile);
        // Timed from the signal, so the limit measures how fast the run reacts, not how long it
        // took to start.
        EXPECT_LT(took, std::chrono::seconds(1)) << c.script;
    }
}

// Names on the command line and in a play script are taken from the folder quarne was started
// in, whatever folder the game is in; a screenshot that is not written fails the run and says why.
TEST_F(ProcessTest, ScreenshotsAreTakenFromTheStartFolderAndFailuresSayWhy) {
    // The runs start in this folder, away from the game folder, to show where relative names
    // resolve.
    const fs::path startFolder = gameDir / "caller";
    fs::create_directories(startFolder);
    std::ofstream(gameDir / "play.txt") << "2 shot missing/play.png\n";
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        const char* written;  // in the start folder
        std::string message;
    };
    const std::string missing = " was not written: No such file or directory";
    // Cases: a plain shot written; a shot into a missing folder; the same failure from the play
    // script; and zero frames, where no picture was shown to write.
    const Case cases[] = {
        {{"--frames", "5", "--screenshot", "shot.png"}, 0, "shot.png", ""},
        {{"--frames", "5", "--screenshot", "missing/shot.png"},
         qn::kExitScreenshotFailed,
         nullptr,
         "the screenshot " + (startFolder / "missing/shot.png").string() + missing},
        {{"--frames", "5", "--play", "../play.txt"},
         qn::kExitScreenshotFailed,
         nullptr,
         "the screenshot " + (startFolder / "missing/play.png").string() + missing},
        {{"--frames", "0", "--screenshot", "none.png"},
         qn::kExitScreenshotFailed,
         nullptr,
         "the screenshot " + (startFolder / "none.png").string() +
             " was not written: no picture was shown in the window"},
    };
    const fs::path testFolder = fs::current_path();
    // Children inherit the current folder, so each run starts in the start folder; it is set back
    // after the loop.
    fs::current_path(startFolder);
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {gameDir.string(), "--headless", "--virtual-clock"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        Started run = start(quarne, arguments, "screenshot");
        EXPECT_EQ(waitFor(run, std::chrono::seconds(30)), c.exitCode) << c.options.back() << readAll(run.errorFile);
        if (c.written) {
            EXPECT_EQ(readPng(startFolder / c.written).width, 640) << c.written;
            EXPECT_FALSE(fs::exists(gameDir / c.written)) << "not in the game folder";
        }
        if (!c.message.empty()) {
            EXPECT_NE(readAll(run.errorFile).find(c.message), std::string::npos) << readAll(run.errorFile);
        }
    }
    fs::current_path(testFolder);
}

// A window larger than any screen: the run goes on without taking the memory such a picture
// would need, where it used to abort.
TEST_F(ProcessTest, WindowsLargerThanAnyScreenDoNotAbortTheRun) {
    // 100000 by 100000 pixels, larger than any screen; the run must still end normally after its 5
    // frames.
    std::ofstream(gameDir / "main.qns") << "*SYSTEM_START\nwindow window=0 width=100000 height=100000\n"
                                           "loop\n    wait frames=1\nend\n";
    Started run = start(quarne, {gameDir.string(), "--headless", "--virtual-clock", "--frames", "5"}, "huge_window");
    EXPECT_EQ(waitFor(run, std::chrono::seconds(60)), 0) << readAll(run.errorFile);
}

// A picture that no file holds leaves its layer blank for players; in development mode the
// author hears of it once, with the line that asked for it.
TEST_F(ProcessTest, MissingPicturesAreReportedOnceInDevelopmentMode) {
    std::ofstream(gameDir / "main.qns") << "*SYSTEM_START\nlayer path=\"a\" file=\"nothere\" order=1\n"
                                           "layer path=\"b\" file=\"NoThere\" order=2\n"
                                           "loop\n    wait frames=1\nend\n";
    for (const bool development : {true, false}) {
        // The bool is streamed as 1 or 0, since no boolalpha is set.
        std::ofstream(gameDir / "qnproject.ini") << "development = " << development << "\n";
        Started run = start(quarne, {gameDir.string(), "--headless", "--virtual-clock", "--frames", "3"}, "missing");
        EXPECT_EQ(waitFor(run, std::chrono::seconds(30)), 0);
        const std::string messages = readAll(run.errorFile);
        const std::string warning = "quarne: main.qns:2: warning: the picture file \"nothere\" was not found\n";
        const size_t first = messages.find("was not found");
        EXPECT_EQ(first != std::string::npos, development) << messages;
        if (development) {
            EXPECT_NE(messages.find(warning), std::string::npos) << messages;
            EXPECT_EQ(messages.find("was not found", first + 1), std::string::npos) << "once: " << messages;
        }
    }
}

}  // namespace

// Start-up, the message loop and shutdown on the headless backend.
#include <filesystem>
#include <fstream>

#include "app/corner_escape.h"
#include "app/process_entry.h"
#include "base/compiler_link_block.h"
#include "resource/codec_libraries.h"
#include "interp/system_variables.h"
#include "interp/variables.h"
#include "resource/file_pipeline.h"
#include "startup_fixture.h"
#include "support/scoped_variable.h"

namespace {

namespace fs = std::filesystem;

TEST_F(StartupTest, OpensWindowZeroAndTheFourTrees) {
    ASSERT_EQ(qn::initialiseEngine(), 0);
    const qn::WindowRecord& window0 = qn::display.windows[0];
    ASSERT_NE(window0.handle, 0);
    EXPECT_TRUE(headless->window(window0.handle).visible);
    EXPECT_EQ(headless->window(window0.handle).width, 640);
    // The present buffer stays unallocated because the 640-wide game fits the desktop and nothing
    // is scaled.
    EXPECT_EQ(qn::display.presentBuffer.pixels, nullptr) << "shown at its own size: nothing to scale";
    for (qn::TaskNode* root : {qn::interp.layerRoot, qn::interp.taskRoot, qn::interp.soundRoot, qn::interp.menuRoot})
        EXPECT_NE(root, nullptr);
    EXPECT_NE(qn::findNode(qn::interp.layerRoot, "W0", qn::kFindGroup), nullptr);
    qn::TaskNode* system = qn::findNode(qn::interp.taskRoot, "SYSTEM", qn::kFindLeaf);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->order, 100);
    EXPECT_TRUE(qn::codecs.snappy.loaded);
    EXPECT_TRUE(headless->messages().empty());
}

// The 600 x 400 desktop cannot hold the 640-wide game, so the display becomes half the desktop,
// 300 x 200. Window 0 keeps the game's width. The present buffer takes the display's 300, because
// the picture is now scaled down into it.
TEST_F(StartupTest, GameLargerThanTheDesktopIsShownAtHalfTheDesktop) {
    headless->setDesktopMode(qn::DisplayMode{600, 400, 32, 60});
    ASSERT_EQ(qn::initialiseEngine(), 0);
    EXPECT_EQ(qn::display.displayWidth, 300);
    EXPECT_EQ(qn::display.displayHeight, 200);
    EXPECT_EQ(qn::display.windows[0].width, 640) << "the game keeps its own size";
    EXPECT_EQ(qn::display.presentBuffer.width, 300);
}

// failNextWindow makes only the creation of window 0 fail. Start-up shows exactly one error box
// and records kExitStartFailed instead of carrying on without a window.
TEST_F(StartupTest, WindowThatCannotBeCreatedEndsStartUp) {
    headless->failNextWindow();
    EXPECT_NE(qn::initialiseEngine(), 0);
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_EQ(headless->messages()[0].request.caption, "Error No.0001");
    EXPECT_EQ(headless->messages()[0].request.text, "ウィンドウが生成できませんでした。");
    EXPECT_EQ(qn::recordedFailure(), qn::kExitStartFailed);
}

// The backend's message list keeps growing across both start-ups. So the licence box from /info is
// the second entry, at index 1, and the count to check is 2.
TEST_F(StartupTest, SettingsAndLicenceSwitchesEndStartUp) {
    qn::app.options.gameArguments = {"/QNCFG"};
    EXPECT_NE(qn::initialiseEngine(), 0);
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_EQ(headless->messages()[0].request.text, "エンジン設定.exe が見つかりません。");
    EXPECT_EQ(qn::recordedFailure(), qn::kExitStartFailed) << "the settings program is missing";
    // Cleared so that the value checked after /info comes from that start-up alone.
    qn::clearRecordedFailure();

    qn::app.options.gameArguments = {"/info"};
    EXPECT_NE(qn::initialiseEngine(), 0);
    ASSERT_EQ(headless->messages().size(), 2u);
    const qn::MessageBoxRequest& licences = headless->messages()[1].request;
    EXPECT_EQ(licences.caption, "License Information");
    EXPECT_NE(licences.text.find("zlib"), std::string::npos);
    EXPECT_NE(licences.text.find("SDL2"), std::string::npos) << "the whole text, not cut short";
    EXPECT_EQ(qn::display.windows[0].handle, 0) << "no window is opened";
    EXPECT_EQ(qn::recordedFailure(), qn::kExitNormal) << "the licences are what was asked for";
}

// 30 frames at 60 per second come to 500 ms of headless ticks. The 17 ms margin is about one
// frame, 1000 / 60 ≈ 16.7 ms. Equal frame and pass counters of 30 show one interpreter pass per
// frame.
TEST_F(StartupTest, FrameLimitEndsTheLoopWithExitCodeZero) {
    qn::app.options.frameLimit = 30;
    ASSERT_EQ(qn::initialiseEngine(), 0);
    // Read after start-up, so that only the loop's frames are measured.
    uint32_t start = headless->ticks();
    qn::runMessageLoop();
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(qn::frame.frameCounter, 30u);
    EXPECT_EQ(qn::interp.passCounter, 30u);
    EXPECT_NEAR(headless->ticks() - start, 500u, 17u) << "30 frames at 60 per second";
}

// The project setting frame_thread = 1 moves the ticks onto their own thread. shutdownEngine runs
// before the checks, so frameThreadFinished is read once the thread has been stopped.
TEST_F(StartupTest, FrameThreadRunsTheTicksWhileTheLoopDispatches) {
    writeSource("qnproject.ini", "frame_thread = 1\n");
    qn::app.options.frameLimit = 30;
    ASSERT_EQ(qn::initialiseEngine(), 0);
    qn::runMessageLoop();
    qn::shutdownEngine();
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(qn::frame.frameCounter, 30u);
    EXPECT_TRUE(qn::app.frameThreadFinished);
}

// The system command's screen-saver switch reaches the desktop, except in a screen-saver build,
// which never holds the desktop's own screen saver back.
TEST_F(StartupTest, ScreenSaverSwitchReachesTheDesktop) {
    // Two frames are enough for the script's first command, the screen-saver switch, to run before
    // the loop ends.
    writeSource("main.qns", "*SYSTEM_START\nsystem screensaver=1\nloop\n    wait frames=1\nend\n");
    qn::app.options.frameLimit = 2;
    ASSERT_EQ(qn::initialiseEngine(), 0);
    qn::runMessageLoop();
    EXPECT_FALSE(headless->screenSaverAllowed()) << "suppressed by the script";
    // The hook is called directly here, outside any script, to show that it switches both ways.
    qn::interp.hooks.suppressScreenSaver(false);
    EXPECT_TRUE(headless->screenSaverAllowed()) << "allowed again";
    // With screenSaverMode set, even a request to suppress leaves the desktop's screen saver
    // allowed.
    qn::app.screenSaverMode = 1;
    qn::interp.hooks.suppressScreenSaver(true);
    EXPECT_TRUE(headless->screenSaverAllowed()) << "a screen-saver build";
}

// The close request is posted before the loop starts. The loop dispatches it and stops, with no
// frame limit needed.
TEST_F(StartupTest, ClosingTheMainWindowEndsTheLoop) {
    ASSERT_EQ(qn::initialiseEngine(), 0);
    headless->postEvent(qn::Event{qn::EventType::CloseRequest, qn::display.windows[0].handle, 0, 0, 0, {}});
    qn::runMessageLoop();
    EXPECT_FALSE(qn::app.loopRunning);
}

TEST_F(StartupTest, CornerEscapeAsksOnceAllFourCornersWereVisited) {
    ASSERT_EQ(qn::initialiseEngine(), 0);
    const int right = qn::app.desktopWidth - 1;
    const int bottom = qn::app.desktopHeight - 1;
    // The fourth entry repeats {right, 0}. Only three distinct corners are visited, the flags
    // reach 7, and the missing bottom-right corner keeps the question from being asked.
    const int corners[][2] = {{0, 0}, {0, bottom}, {right, 0}, {right, 0}};
    for (const auto& corner : corners) {
        headless->setPointer(corner[0], corner[1]);
        qn::checkCornerEscape();
    }
    EXPECT_EQ(qn::frame.cornerFlags, 7) << "the same corner twice counts once";
    EXPECT_TRUE(headless->messages().empty());

    // The queued answer is taken by the next message box, the corner question.
    headless->scriptAnswer(qn::kAnswerNo);
    headless->setPointer(right, bottom);
    qn::checkCornerEscape();
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_EQ(headless->messages()[0].request.caption, "[デバッグ機能]");
    // The flags are cleared once the question has been asked, whatever the answer. The loop below
    // must therefore visit all four corners again.
    EXPECT_EQ(qn::frame.cornerFlags, 0);
    EXPECT_EQ(qn::interp.quitRequested, 0) << "No keeps the game running";

    // No answer is queued this time, so the box takes its default answer.
    for (const auto& corner : {std::pair{0, 0}, std::pair{0, bottom}, std::pair{right, 0}, std::pair{right, bottom}}) {
        headless->setPointer(corner.first, corner.second);
        qn::checkCornerEscape();
    }
    EXPECT_EQ(qn::interp.quitRequested, 1) << "Yes, the default, ends it";
}

// The figures of the machine and the process that scripts read, each with its value where
// start-up found it: the settings files, the desktop, the folders and the system's own.
TEST_F(StartupTest, SystemVariablesReportTheMachineAndTheProcess) {
    ScopedVariable documents("XDG_DOCUMENTS_DIR", "/documents/here");
    headless->setDesktopMode(qn::DisplayMode{1000, 700, 24, 60});
    // Both settings files are 128-byte blocks; each offset is a slot number times 4.
    uint8_t engineSettings[128] = {};
    engineSettings[10 * 4] = 1;  // the switch scripts read
    uint8_t saveSettings[128] = {};
    saveSettings[21 * 4] = 2;  // saves under the documents folder
    std::ofstream(gameDir / "qncfg.dat", std::ios::binary).write(reinterpret_cast<char*>(engineSettings), 128);
    std::ofstream(gameDir / "qnsfs.dat", std::ios::binary).write(reinterpret_cast<char*>(saveSettings), 128);
    qn::app.appDataDir = "/data/here";
    qn::app.documentsDir = "/documents/here";
    ASSERT_EQ(qn::initialiseEngine(), 0);
    // Set after start-up, so the read-only check made while starting is overridden for the
    // variable read below.
    qn::app.projectReadOnly = 1;  // as root every folder is writable: stand in for the test's answer

    const struct {
        int32_t number;
        int64_t expected;
    } integers[] = {{2, 255}, {9, 1}, {112, 2}, {114, 24}, {115, 1000}, {116, 700}, {121, 1}};
    for (const auto& c : integers) EXPECT_EQ(qn::systemInt(c.number, 0), c.expected) << c.number;

    const std::string gameFolder = gameDir.string() + "/";
    const struct {
        int32_t number;
        std::string expected;
    } texts[] = {
        {103, gameFolder},
        {104, gameFolder},
        {105, "/documents/here/QUARNE_SaveData/" + gameDir.filename().string() + "/save/"},
        {106, "/data/here"},
        {107, "/documents/here"},
    };
    // systemText writes into the caller's buffer and returns the length. The string is built from
    // that length, with no terminator assumed.
    for (const auto& c : texts) {
        char text[qn::kTextBufferSize];
        const uint32_t length = qn::systemText(c.number, 0, text);
        EXPECT_EQ(std::string(text, length), c.expected) << c.number;
    }

    // Memory: the total, the share in use in percent, and what is available of the total.
    const int64_t total = qn::systemInt(5, 0);
    // The script's total must agree exactly with memoryFigures; 6 is a percentage, and 7 can be no
    // more than the total.
    EXPECT_EQ(total, static_cast<int64_t>(qn::memoryFigures().totalBytes));
    EXPECT_GT(total, 0);
    EXPECT_GE(qn::systemInt(6, 0), 0);
    EXPECT_LE(qn::systemInt(6, 0), 100);
    EXPECT_GT(qn::systemInt(7, 0), 0);
    EXPECT_LE(qn::systemInt(7, 0), total);
}

// Argument 0 is the program: the count scripts read is that of the game's own arguments kept,
// at most 8.
TEST_F(StartupTest, ArgumentCountLeavesOutTheProgram) {
    // Ten arguments go over the limit of 8: the count is 8 and argument 8 is "8". With two
    // arguments, argument 8 reads empty. Argument 1 is the first game argument, since argument 0
    // is the program.
    const std::vector<std::string> ten = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    const struct {
        std::vector<std::string> arguments;
        int64_t count;
        std::string last;  // argument 8
    } cases[] = {{{}, 0, ""}, {{"first", "second"}, 2, ""}, {ten, 8, "8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // TearDown then SetUp gives each case a new game folder and engine before its own
        // start-up.
        TearDown();
        SetUp();
        qn::app.options.gameArguments = c.arguments;
        ASSERT_EQ(qn::initialiseEngine(), 0);
        EXPECT_EQ(qn::systemInt(13, 0), c.count);
        char text[qn::kTextBufferSize];
        EXPECT_EQ(std::string(text, qn::systemText(12, 8, text)), c.last);
        if (!c.arguments.empty()) {
            EXPECT_EQ(std::string(text, qn::systemText(12, 1, text)), c.arguments[0]);
        }
    }
}

// The frame thread starts once the boot task is ready: its first tick runs the script's first
// command, and a run on the virtual clock gives the same results as one without the thread.
TEST_F(StartupTest, FrameThreadRunsTheScriptAsTheMainThreadDoes) {
    // The first four are compared; the clock reading at the start depends on how long the
    // compiler took.
    const std::string script =
        "global int first_frame\nglobal int first_pass\nglobal int frames_seen\n"
        "global int elapsed\nglobal int started\n"
        "*SYSTEM_START\n"
        "first_frame = @frame_counter\nfirst_pass = @pass_counter\nstarted = @ticks[0]\n"
        "loop\n    frames_seen++\n    elapsed = @ticks[0] - started\n    wait frames=1\nend\n";
    // results[0] comes from the run without the thread, results[1] from the run with it.
    std::vector<int64_t> results[2];
    for (int threaded = 0; threaded < 2; ++threaded) {
        SCOPED_TRACE(threaded ? "frame thread" : "main thread");
        TearDown();
        SetUp();
        writeSource("main.qns", script);
        writeSource("qnproject.ini", threaded ? "frame_thread = 1\n" : "frame_thread = 0\n");
        qn::app.options.frameLimit = 30;
        ASSERT_EQ(qn::initialiseEngine(), 0);
        EXPECT_EQ(qn::app.frameThreadMode, threaded);
        qn::runMessageLoop();
        qn::shutdownEngine();
        EXPECT_EQ(qn::app.exitCode, 0);
        // User variables are numbered in the order declared, so these four are first_frame,
        // first_pass, frames_seen and elapsed. started is left out, since it depends on the
        // compiler's time.
        for (int32_t variable = qn::kFirstUserVariable; variable < qn::kFirstUserVariable + 4; ++variable)
            results[threaded].push_back(qn::getIntElement(variable, 0));
    }
    // Both counters start at 1, so the first command runs with frame 1 and pass 1.
    const std::vector<int64_t> expectedStart = {1, 1};
    EXPECT_EQ(std::vector<int64_t>(results[0].begin(), results[0].begin() + 2), expectedStart)
        << "the first command runs in the first frame's first pass";
    // With a limit of 30 frames the loop body runs once in each frame, the first included.
    EXPECT_EQ(results[0][2], 30);
    // elapsed is compared too, so both runs must see the same tick readings from frame to frame.
    EXPECT_EQ(results[1], results[0]);
}

}  // namespace

// An unpacked game has its sources compiled through the link on the way in; the project's
// configuration then sets window 0.
TEST_F(StartupTest, SourcesAreCompiledThroughTheCompilerLink) {
    // The configuration's 320 x 200 replaces the 640 width of the other tests. projectDir equals
    // exeDir because the sources lie beside the executable.
    writeSource("qnproject.ini", "title = Linked game\nwidth = 320\nheight = 200\n");
    ASSERT_EQ(qn::initialiseEngine(), 0);
    EXPECT_EQ(qn::app.projectDir, qn::app.exeDir);
    EXPECT_FALSE(qn::pipeline.linkedFiles.empty());
    EXPECT_EQ(headless->window(qn::display.windows[0].handle).width, 320);
    EXPECT_EQ(qn::display.windows[0].title, "Linked game");
    EXPECT_FALSE(fs::exists(gameDir / "qnbin")) << "linked files are not written to disk";
    // The link's two shared blocks are looked for under /dev/shm with the process id appended.
    // Neither may outlast start-up.
    for (const char* block : {qn::kLinkBlockName, qn::kLinkDataName})
        EXPECT_FALSE(fs::exists("/dev/shm" + std::string(block) + "." + std::to_string(getpid())))
            << "removed after use";
}

// The assignment to an undeclared name makes the compile fail. Start-up ends before any window and
// shows no box of its own.
TEST_F(StartupTest, CompileErrorEndsStartUpQuietly) {
    writeSource("main.qns", "*SYSTEM_START\nundeclared = 1\n");
    EXPECT_NE(qn::initialiseEngine(), 0);
    EXPECT_EQ(qn::display.windows[0].handle, 0) << "no window is opened";
    EXPECT_TRUE(headless->messages().empty()) << "the compiler has shown the errors itself";
    EXPECT_EQ(qn::recordedFailure(), qn::kExitCompileFailed);
}

// The runtime folder gets links to the four plug-in libraries but not to the compiler. Start-up
// then shows the licences and records a compile failure, not a start failure.
TEST_F(StartupTest, MissingCompilerShowsTheLicencesAndEnds) {
    // The plug-ins without the compiler.
    fs::path noCompiler = gameDir / "runtime";
    fs::create_directories(noCompiler);
    for (const char* library : {"libqnzlb.so", "libqnsnp.so", "libqnpng.so", "libqnwbp.so"})
        fs::create_symlink(fs::current_path() / library, noCompiler / library);
    qn::app.runtimeDir = noCompiler.string() + "/";
    qn::app.pluginDir = qn::app.runtimeDir;
    EXPECT_NE(qn::initialiseEngine(), 0);
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_EQ(headless->messages()[0].request.caption, "License Information");
    EXPECT_EQ(qn::recordedFailure(), qn::kExitCompileFailed);
}

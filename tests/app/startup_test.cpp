// Start-up, the message loop and shutdown on the headless backend.
#include <filesystem>
#include <fstream>

#include "app/corner_escape.h"
#include "app/process_entry.h"
#include "resource/codec_libraries.h"
#include "resource/file_pipeline.h"
#include "startup_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST_F(StartupTest, OpensWindowZeroAndTheFourTrees) {
    ASSERT_EQ(qn::initialiseEngine(), 0);
    const qn::WindowRecord& window0 = qn::display.windows[0];
    ASSERT_NE(window0.handle, 0);
    EXPECT_TRUE(headless->window(window0.handle).visible);
    EXPECT_EQ(headless->window(window0.handle).width, 640);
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

TEST_F(StartupTest, GameLargerThanTheDesktopIsShownAtHalfTheDesktop) {
    headless->setDesktopMode(qn::DisplayMode{600, 400, 32, 60});
    ASSERT_EQ(qn::initialiseEngine(), 0);
    EXPECT_EQ(qn::display.displayWidth, 300);
    EXPECT_EQ(qn::display.displayHeight, 200);
    EXPECT_EQ(qn::display.windows[0].width, 640) << "the game keeps its own size";
    EXPECT_EQ(qn::display.presentBuffer.width, 300);
}

TEST_F(StartupTest, WindowThatCannotBeCreatedEndsStartUp) {
    headless->failNextWindow();
    EXPECT_NE(qn::initialiseEngine(), 0);
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_EQ(headless->messages()[0].request.caption, "Error No.0001");
    EXPECT_EQ(headless->messages()[0].request.text, "ウィンドウが生成できませんでした。");
}

TEST_F(StartupTest, SettingsAndLicenceSwitchesEndStartUp) {
    qn::app.options.gameArguments = {"/QNCFG"};
    EXPECT_NE(qn::initialiseEngine(), 0);
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_EQ(headless->messages()[0].request.text, "エンジン設定.exe が見つかりません。");

    qn::app.options.gameArguments = {"/info"};
    EXPECT_NE(qn::initialiseEngine(), 0);
    ASSERT_EQ(headless->messages().size(), 2u);
    const qn::MessageBoxRequest& licences = headless->messages()[1].request;
    EXPECT_EQ(licences.caption, "License Information");
    EXPECT_NE(licences.text.find("zlib"), std::string::npos);
    EXPECT_NE(licences.text.find("SDL2"), std::string::npos) << "the whole text, not cut short";
    EXPECT_EQ(qn::display.windows[0].handle, 0) << "no window is opened";
}

TEST_F(StartupTest, FrameLimitEndsTheLoopWithExitCodeZero) {
    qn::app.options.frameLimit = 30;
    ASSERT_EQ(qn::initialiseEngine(), 0);
    uint32_t start = headless->ticks();
    qn::runMessageLoop();
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(qn::frame.frameCounter, 30u);
    EXPECT_EQ(qn::interp.passCounter, 30u);
    EXPECT_NEAR(headless->ticks() - start, 500u, 17u) << "30 frames at 60 per second";
}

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
    const int corners[][2] = {{0, 0}, {0, bottom}, {right, 0}, {right, 0}};
    for (const auto& corner : corners) {
        headless->setPointer(corner[0], corner[1]);
        qn::checkCornerEscape();
    }
    EXPECT_EQ(qn::frame.cornerFlags, 7) << "the same corner twice counts once";
    EXPECT_TRUE(headless->messages().empty());

    headless->scriptAnswer(qn::kAnswerNo);
    headless->setPointer(right, bottom);
    qn::checkCornerEscape();
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_EQ(headless->messages()[0].request.caption, "[デバッグ機能]");
    EXPECT_EQ(qn::frame.cornerFlags, 0);
    EXPECT_EQ(qn::interp.quitRequested, 0) << "No keeps the game running";

    for (const auto& corner : {std::pair{0, 0}, std::pair{0, bottom}, std::pair{right, 0}, std::pair{right, bottom}}) {
        headless->setPointer(corner.first, corner.second);
        qn::checkCornerEscape();
    }
    EXPECT_EQ(qn::interp.quitRequested, 1) << "Yes, the default, ends it";
}

}  // namespace

// An unpacked game has its sources compiled through the link on the way in; the project's
// configuration then sets window 0.
TEST_F(StartupTest, SourcesAreCompiledThroughTheCompilerLink) {
    writeSource("qnproject.ini", "title = Linked game\nwidth = 320\nheight = 200\n");
    ASSERT_EQ(qn::initialiseEngine(), 0);
    EXPECT_EQ(qn::app.projectDir, qn::app.exeDir);
    EXPECT_FALSE(qn::pipeline.linkedFiles.empty());
    EXPECT_EQ(headless->window(qn::display.windows[0].handle).width, 320);
    EXPECT_EQ(qn::display.windows[0].title, "Linked game");
    EXPECT_FALSE(fs::exists(gameDir / "qnbin")) << "linked files are not written to disk";
}

TEST_F(StartupTest, CompileErrorEndsStartUpQuietly) {
    writeSource("main.qns", "*SYSTEM_START\nundeclared = 1\n");
    EXPECT_NE(qn::initialiseEngine(), 0);
    EXPECT_EQ(qn::display.windows[0].handle, 0) << "no window is opened";
    EXPECT_TRUE(headless->messages().empty()) << "the compiler has shown the errors itself";
}

TEST_F(StartupTest, MissingCompilerShowsTheLicencesAndEnds) {
    // The plug-ins without the compiler.
    fs::path noCompiler = gameDir / "runtime";
    fs::create_directories(noCompiler);
    for (const char* library : {"libqnzlb.so", "libqnsnp.so", "libqnpng.so", "libqnwbp.so"})
        fs::create_symlink(fs::current_path() / library, noCompiler / library);
    qn::app.runtimeDir = noCompiler.string() + "/";
    EXPECT_NE(qn::initialiseEngine(), 0);
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_EQ(headless->messages()[0].request.caption, "License Information");
}

// The window commands run from compiled scripts on the headless backend: sub-windows created,
// changed, hidden and read back, window 0's screen modes, and the values window 0 refuses.
#include "window_script_fixture.h"

#include "display/game_window.h"
#include "display/window_procedure.h"
#include "display/window_record.h"

namespace qn {
namespace {

// start boots the script and adds the 320 × 240 layer set W0/win1 before any frame runs, so the
// script's first window command can find it.
class WindowCommandsTest : public WindowScriptTest {
protected:
    // Boots `source` with the layer set "W0/win1" (320 × 240) beside the main picture.
    void start(const std::string& source) {
        WindowScriptTest::start(source);
        ASSERT_NE(createLayerSet("W0/win1", 320, 240, 10), nullptr);
    }

    // The path must name an existing group: the looked-up record is dereferenced unchecked.
    NodeState& layerSet(const char* path) { return *layerState(findNode(interp.layerRoot, path, kFindGroup)); }

    // Hands the events the commands posted to the window procedure, as the message loop does.
    void dispatchEvents() {
        // Loops until the clock's queue is empty; a request such as maximise only takes effect
        // once its event reaches handleWindowEvent.
        Event event;
        while (clock->nextEvent(&event)) handleWindowEvent(event);
    }
};

TEST_F(WindowCommandsTest, SubWindowsAreCreatedChangedHiddenAndReadBack) {
    // With no wait in it, the whole script runs in the first frame, and kIdle keeps it running
    // after the last command.
    start(std::string("global int before\nglobal str title_before\n"
                      "global int x1\nglobal int y1\nglobal int width1\nglobal int client1\nglobal int alpha1\n"
                      "global str title1\nglobal int shown1\nglobal int hidden1\n"
                      "global str title2\nglobal int client_w2\nglobal int client_h2\n"
                      "global int width3\nglobal str title3\n"
                      "*SYSTEM_START\n"
                      "window_get window=1 var=before exists=1\n"
                      "window_get window=1 var=title_before title=1\n"
                      "window window=1 title=\"サブ\" x=100 y=50 alpha=128 layer_set=\"win1/\"\n"
                      "window window=2 title=\"\" width=200 height=100 zorder=3 close_mode=3 visible=0\n"
                      "window window=1 x=300\n"
                      "window_get window=1 var=x1 x=1\n"
                      "window_get window=1 var=y1 y=1\n"
                      "window_get window=1 var=width1 width=1\n"
                      "window_get window=1 var=client1 client_width=1\n"
                      "window_get window=1 var=alpha1 alpha=1\n"
                      "window_get window=1 var=title1 title=1\n"
                      "window_get window=1 var=shown1 visible=1\n"
                      "window_get window=2 var=title2 title=1\n"
                      "window_get window=2 var=client_w2 client_width=1\n"
                      "window_get window=2 var=client_h2 client_height=1\n"
                      "window_hide window=1\n"
                      "window_get window=1 var=hidden1 visible=1\n"
                      "window_get window=3 var=width3 width=1\n"
                      "window_get window=3 var=title3 title=1\n") +
          kIdle);
    runFrames(1);
    ASSERT_EQ(reportText(), "");

    // Reading a window that does not exist yet gives 0 and an empty title rather than a report, as
    // the empty reportText shows.
    EXPECT_EQ(intVar("before"), 0);
    EXPECT_EQ(textVar("title_before"), "");
    EXPECT_EQ(intVar("x1"), 300);
    EXPECT_EQ(intVar("y1"), 50) << "a move along x keeps y";
    // width= reads the game size (320 from the layer set), whereas client_width= reads the
    // platform client area.
    EXPECT_EQ(intVar("width1"), 320) << "the game size is the layer set's";
    EXPECT_EQ(intVar("client1"), 128) << "made without a width";
    EXPECT_EQ(intVar("alpha1"), 128);
    EXPECT_EQ(textVar("title1"), "サブ");
    EXPECT_EQ(intVar("shown1"), 1);
    EXPECT_EQ(intVar("hidden1"), 0);
    EXPECT_EQ(textVar("title2"), " ") << "an empty title is kept as a space";
    EXPECT_EQ(intVar("client_w2"), 200);
    EXPECT_EQ(intVar("client_h2"), 100);
    EXPECT_EQ(intVar("width3"), 0) << "window 3 was never made";
    EXPECT_EQ(textVar("title3"), "");

    const HeadlessBackend::Window& sub1 = platformWindow(1);
    EXPECT_EQ(sub1.title, "サブ");
    EXPECT_EQ(sub1.opacity, 128);
    EXPECT_EQ(sub1.x, 300);
    EXPECT_EQ(sub1.y, 50);
    // shown1 read 1 before window_hide, so the hide alone turns visibility off.
    EXPECT_FALSE(sub1.visible);
    EXPECT_EQ(display.windows[1].rootLayer, "W0/win1");
    // The mark is kept per layer set, so W0/win1 gains it for window 1 while W0 keeps it for
    // window 0, and fullRedraw gives the new window its whole picture.
    EXPECT_EQ(layerSet("W0/win1").windowRootMark, 1);
    EXPECT_EQ(layerSet("W0/win1").fullRedraw, 1);
    EXPECT_EQ(layerSet("W0").windowRootMark, 1) << "window 0 still shows W0";

    const HeadlessBackend::Window& sub2 = platformWindow(2);
    // zorder=3 and close_mode=3 are accepted for a sub-window, whereas window 0 refuses both.
    EXPECT_EQ(sub2.stacking, Stacking::AboveMainWindow);
    EXPECT_FALSE(sub2.visible) << "made visible, then hidden by visible=0";
    EXPECT_EQ(display.windows[2].closeMode, kCloseWindowOnly);
    EXPECT_EQ(display.windows[2].rootLayer, "") << "a sub-window shows nothing until given a layer set";
}

TEST_F(WindowCommandsTest, Window0GoesFullScreenAndBack) {
    start(std::string("global int full\nglobal int client\nglobal int back\nglobal int back_client\n"
                      "*SYSTEM_START\n"
                      "window window=0 fullscreen=1\n"
                      "window_get window=0 var=full fullscreen=1\n"
                      "window_get window=0 var=client client_width=1\n"
                      "wait frames=2\n"
                      "window window=0 fullscreen=0\n"
                      "window_get window=0 var=back fullscreen=1\n"
                      "window_get window=0 var=back_client client_width=1\n") +
          kIdle);
    // Cleared first, so the 1s read after the frame come from entering full screen, not from
    // booting.
    NodeState& main = layerSet("W0");
    main.fullRedraw = 0;
    main.dirtyValid = 0;

    // The first frame stops at wait frames=2; the three frames at 540 let the wait end and full
    // screen be left.
    runFrames(1);
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(intVar("full"), 1);
    EXPECT_EQ(intVar("client"), 1920) << "the window covers the 1920 × 1080 monitor";
    EXPECT_EQ(display.displayWidth, 1440) << "640 × 480 fitted into 1920 × 1080";
    EXPECT_EQ(display.displayHeight, 1080);
    EXPECT_EQ(main.fullRedraw, 1) << "entering full screen redraws the whole picture";
    EXPECT_EQ(main.dirtyValid, 1);

    runFrames(3);
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(intVar("back"), 0);
    EXPECT_EQ(intVar("back_client"), kGameWidth);
    EXPECT_EQ(display.displayWidth, kGameWidth);
    EXPECT_FALSE(platformWindow(0).fullScreen);
    EXPECT_EQ(clock->currentMode().width, 1920);
}

// The resizable border applies at once, but the maximise is only queued until dispatchEvents hands
// it to the window procedure; show_state=0 after the wait restores the normal state.
TEST_F(WindowCommandsTest, MaximiseToggleGoesThroughTheWindowProcedureAndShowStateRestores) {
    start(std::string("*SYSTEM_START\n"
                      "window window=0 maximise=1 resizable=1\n"
                      "wait frames=2\n"
                      "window window=0 show_state=0\n") +
          kIdle);
    runFrames(1);
    EXPECT_TRUE(platformWindow(0).resizable);
    EXPECT_EQ(display.resizableWindow, 1);
    EXPECT_EQ(display.resizeRecentre, 1) << "the new border re-centres the window on its next size";
    EXPECT_EQ(display.maximised, 0) << "only a request so far";
    dispatchEvents();
    EXPECT_EQ(display.maximised, 1);
    EXPECT_EQ(platformWindow(0).showState, ShowState::Maximised);

    runFrames(3);
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(display.maximised, 0);
    EXPECT_EQ(platformWindow(0).showState, ShowState::Normal);
}

TEST_F(WindowCommandsTest, RefusedRequestsReportAndEndTheGame) {
    const struct {
        const char* command;
        const char* message;
    } cases[] = {
        {"window window=2 x=5", "[window]コマンドで新しいウィンドウを作成するには\nタイトルの指定が必要です。"},
        {"window window=0 zorder=3",
         "[window]コマンドの[zorder]引数に\nこのウィンドウでは使えない値 3 が指定されました。"},
        {"window window=0 close_mode=3",
         "[window]コマンドの[close_mode]引数に\nこのウィンドウでは使えない値 3 が指定されました。"},
        {"window_hide window=0", "[window_hide]コマンドでは\nウィンドウ 0 を隠すことはできません。"},
        {"window window=0 layer_set=\"missing/\"", "[window]コマンドで指定された\n[missing/]が存在しません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // A fresh fixture per case keeps quitRequested and window state from one case out of the
        // next.
        TearDown();
        SetUp();
        start(std::string("global int before\n*SYSTEM_START\nbefore = 1\n") + c.command + "\n" + kIdle);
        runFrames(1);
        EXPECT_EQ(reportText(), positioned("main.qns", 4, c.message));
        EXPECT_EQ(interp.quitRequested, 1);
        // A refused command changes nothing: window 2 is not made, and window 0 keeps kCloseAsked
        // and its root W0.
        EXPECT_EQ(display.windows[2].exists, 0);
        EXPECT_EQ(display.windows[0].closeMode, kCloseAsked);
        EXPECT_EQ(display.windows[0].rootLayer, "W0");
    }
}

TEST_F(WindowCommandsTest, EmptyLayerSetIsRefusedWithAMessage) {
    start(std::string("*SYSTEM_START\nwindow window=1 title=\"sub\" layer_set=\"empty/\"\n") + kIdle);
    // Made after start but before the first frame, so the window command finds a 0 × 0 layer set.
    TaskNode* empty = createNode(interp.layerRoot, "W0/empty", true, 20);
    NodeState* record = newLayerState(empty);
    record->width = 0;
    record->height = 0;
    runFrames(1);
    // This refusal comes as a message box with an empty caption, not as a report, yet still ends
    // the game and leaves the record unmarked.
    EXPECT_EQ(reportText(), "");
    ASSERT_EQ(clock->messages().size(), 1u);
    EXPECT_EQ(clock->messages()[0].request.caption, "");
    EXPECT_EQ(clock->messages()[0].request.text, "サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。");
    EXPECT_EQ(interp.quitRequested, 1);
    EXPECT_EQ(display.windows[1].rootLayer, "");
    EXPECT_EQ(record->windowRootMark, 0);
}

}  // namespace
}  // namespace qn

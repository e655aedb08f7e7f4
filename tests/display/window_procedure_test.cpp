// What the window procedure does with the close box, maximising and restoring, and the
// player dragging window 0's border.
#include <gtest/gtest.h>

#include "display/window_procedure.h"
#include "display_fixture.h"
#include "interp/frame_state.h"
#include "interp/system_variables.h"

namespace qn {
namespace {

class WindowProcedureTest : public DisplayTest<800, 600> {
protected:
    // Runs again before each close case, so the system variables must be cleared here because the
    // request variables are read back after every case; window 1 is made at 320 × 240 and must
    // come back as number 1.
    void SetUp() override {
        DisplayTest::SetUp();
        systemVariables.reset();
        quits = 0;
        WindowRecord& window1 = display.windows[1];
        window1.width = 320;
        window1.height = 240;
        ASSERT_EQ(createGameWindow(window1, "sub"), 1);
    }

    // Sends the command to window w's handle, then drains the queue so that what the command
    // posts, such as a quit or a resize, is handled before the test looks.
    void systemCommand(int w, int command) {
        handleWindowEvent(Event{EventType::SystemCommand, display.windows[w].handle, command, 0, 0, {}});
        pumpEvents();
    }

    // Hands the events the engine and the window system posted to the window procedure, as the
    // message loop does; counts the quit events.
    void pumpEvents() {
        Event event;
        // Events posted while an event is being handled join the same queue, so the loop keeps
        // going until nothing is left.
        while (clock->nextEvent(&event)) {
            if (event.type == EventType::Quit)
                quits += 1;
            else
                handleWindowEvent(event);
        }
    }

    int64_t variable(int number) const { return systemVariables.storedIntegers[number]; }

    int quits = 0;
};

// Each row gives a window, its close mode and, when a confirmation is expected, the button
// pressed. A reported close only sets the close-request variable to 1. An asked close shows a
// yes/no box: no keeps everything, yes ends the game. On window 1, ending the game sets the quit
// request but posts no quit event.
TEST_F(WindowProcedureTest, CloseBoxFollowsTheCloseMode) {
    struct Case {
        int window;
        uint8_t closeMode;
        int answer;  // 0: no confirmation expected
        bool endsGame;
        bool quits;
        bool windowGone;
        int64_t closeRequest;
    } cases[] = {
        {0, kCloseReported, 0, false, false, false, 1},    {0, kCloseAsked, kAnswerNo, false, false, false, 0},
        {0, kCloseAsked, kAnswerYes, true, true, true, 0}, {0, kCloseEndsGame, 0, true, true, true, 0},
        {1, kCloseWindowOnly, 0, false, false, true, 0},   {1, kCloseEndsGame, 0, true, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.window << " mode " << int(c.closeMode));
        // Every case starts from a fresh display, a fresh window 1 and cleared variables.
        TearDown();
        SetUp();
        display.windows[c.window].closeMode = c.closeMode;
        // The answer is scripted only for rows that expect the box, and the box count below is 1
        // for exactly those rows.
        if (c.answer) clock->scriptAnswer(c.answer);
        systemCommand(c.window, kSystemClose);

        ASSERT_EQ(clock->messages().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            const MessageBoxRequest& asked = clock->messages()[0].request;
            EXPECT_EQ(asked.text, "終了します。よろしいですか？");
            EXPECT_EQ(asked.caption, "game");
            EXPECT_EQ(asked.buttons, MessageButtons::YesNo);
        }
        EXPECT_EQ(frame.paused, 0);
        EXPECT_EQ(interp.quitRequested, c.endsGame ? 1 : 0);
        EXPECT_EQ(quits, c.quits ? 1 : 0);
        // A closed window reads -1 and a live one 1.
        EXPECT_EQ(display.windows[c.window].exists, c.windowGone ? -1 : 1);
        EXPECT_EQ(variable(kCloseRequestVariable), c.closeRequest);
    }
}

TEST_F(WindowProcedureTest, MaximisingFitsThePictureAndRestoringPutsTheSizesBack) {
    systemCommand(0, kSystemMaximise);
    EXPECT_EQ(variable(kMaximiseRequestVariable), 1);
    ASSERT_EQ(display.maximised, 1);
    // The headless work area leaves 1904 × 1001 to the client.
    EXPECT_EQ(display.targetWidth, 1904);
    EXPECT_EQ(display.targetHeight, 1001);
    // The picture keeps 800 : 600 at the full height: 1001 × 800 / 600 = 1334.67, kept as 1334.
    EXPECT_EQ(display.displayWidth, 1334);
    EXPECT_EQ(display.displayHeight, 1001);
    EXPECT_NE(display.presentBuffer.pixels, nullptr);

    systemCommand(0, kSystemRestore);
    EXPECT_EQ(display.maximised, 0);
    // The pump has run the restore through, so nothing is left pending and the present buffer is
    // released again at 800 × 600.
    EXPECT_EQ(display.restorePending, 0);
    EXPECT_EQ(display.displayWidth, 800);
    EXPECT_EQ(display.displayHeight, 600);
    EXPECT_EQ(display.presentBuffer.pixels, nullptr);
}

// Refused requests still reach the request variables, which hold the window number plus one
// (window 0 gives 1, window 1 gives 2), while the window itself stays as it was.
TEST_F(WindowProcedureTest, RequestsTheWindowRefusesAreRecordedAndUndone) {
    display.windows[0].minimiseAllowed = 0;
    systemCommand(0, kSystemMinimise);
    EXPECT_EQ(variable(kMinimiseRequestVariable), 1);
    EXPECT_FALSE(platformWindow(0).minimised);

    systemCommand(1, kSystemMaximise);  // windows 1..3 may not be maximised by default
    EXPECT_EQ(variable(kMaximiseRequestVariable), 2);
    EXPECT_EQ(platformWindow(1).showState, ShowState::Normal);
    EXPECT_EQ(display.maximised, 0);

    // The restore-to-default-size command is reported through the last-menu-command variable
    // rather than a request variable.
    systemCommand(0, kSystemRestoreDefaultSize);
    EXPECT_EQ(variable(kLastMenuCommandVariable), kSystemRestoreDefaultSize);
}

TEST_F(WindowProcedureTest, DraggingTheRightEdgeKeepsTheGamesAspect) {
    // Only the width counts for a right-edge drag: 1000 × 600 / 800 = 750, so the client becomes
    // 1000 × 750 whatever height the event carried.
    handleWindowEvent(Event{EventType::Size, display.windows[0].handle, 0, 1000, 600, {}});
    EXPECT_EQ(platformWindow(0).width, 1000);
    EXPECT_EQ(platformWindow(0).height, 750);
    EXPECT_EQ(display.displayWidth, 1000);
    EXPECT_EQ(display.displayHeight, 750);
    EXPECT_NE(display.presentBuffer.pixels, nullptr);

    // Beyond the monitor the window is held to the largest size of the game's aspect.
    handleWindowEvent(Event{EventType::Size, display.windows[0].handle, 0, 1000, 1400, {}});
    // 1440 × 1080 is 4 : 3 at a height of 1080.
    EXPECT_EQ(display.displayWidth, 1440);
    EXPECT_EQ(display.displayHeight, 1080);
}

}  // namespace
}  // namespace qn

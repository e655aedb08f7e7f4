// Taps of two fingers on window 0, read by the touch plug-in, are left clicks where they end;
// everything else the fingers do is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "display/display_fixture.h"
#include "display/window_procedure.h"
#include "media/touch_plugin.h"

namespace qn {
namespace {

struct Touch {
    int kind;  // 1 down, 2 up, 3 moved, 4 several fingers moved together
    int fingers;
    int x;
    int y;
    uint32_t afterMs;  // since the event before
};

class TouchTapTest : public DisplayTest<640, 480> {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        bindTouchLibrary(std::filesystem::current_path().string());
    }
    void TearDown() override {
        releaseTouchLibrary();
        DisplayTest::TearDown();
    }

    // Hands the touches to the window procedure; whether a left click was recorded.
    bool clicked(const std::vector<Touch>& touches) {
        display.buttonMarks[0] = 0;
        for (const Touch& t : touches) {
            clock->advanceClock(t.afterMs);
            Event event{EventType::Touch, display.windows[0].handle, t.kind, t.x, t.y, {}};
            event.fingers = t.fingers;
            handleWindowEvent(event);
        }
        return display.buttonMarks[0] == 128;
    }
};

TEST_F(TouchTapTest, OnlyAQuickStillTapOfTwoFingersClicks) {
    struct Case {
        const char* what;
        std::vector<Touch> touches;
        bool click;
    } cases[] = {
        {"two fingers tap",
         {{1, 1, 100, 100, 0}, {1, 2, 160, 100, 30}, {2, 1, 100, 100, 90}, {2, 0, 160, 100, 20}},
         true},
        {"one finger tap is the window system's own click", {{1, 1, 100, 100, 0}, {2, 0, 100, 100, 80}}, false},
        {"two fingers held too long",
         {{1, 1, 100, 100, 0}, {1, 2, 160, 100, 30}, {2, 1, 100, 100, 500}, {2, 0, 160, 100, 20}},
         false},
        {"two fingers pinch",
         {{1, 1, 100, 100, 0}, {1, 2, 160, 100, 30}, {4, 2, 130, 100, 20}, {2, 1, 100, 100, 20}, {2, 0, 160, 100, 20}},
         false},
        {"three fingers",
         {{1, 1, 100, 100, 0},
          {1, 2, 160, 100, 10},
          {1, 3, 220, 100, 10},
          {2, 2, 100, 100, 30},
          {2, 1, 160, 100, 10},
          {2, 0, 220, 100, 10}},
         false},
        {"first finger slides away",
         {{1, 1, 100, 100, 0}, {3, 1, 160, 100, 20}, {1, 2, 200, 100, 20}, {2, 1, 160, 100, 20}, {2, 0, 200, 100, 20}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clicked(c.touches), c.click);
    }
}

TEST_F(TouchTapTest, WithoutThePlugInTouchesDoNothing) {
    releaseTouchLibrary();
    EXPECT_FALSE(clicked({{1, 1, 100, 100, 0}, {1, 2, 160, 100, 30}, {2, 1, 100, 100, 90}, {2, 0, 160, 100, 20}}));
}

}  // namespace
}  // namespace qn

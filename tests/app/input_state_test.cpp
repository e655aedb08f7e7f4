/*
 * Drives the engine's per-frame input path through the headless platform: posted events are
 * drained, sampleInput reads the platform's state and updateInputState turns it into the per-code
 * counters the game reads. As the readings below show, a counter counts frames held upwards from 1
 * and frames released downwards from -1. The fixture gives window 0 an active 640×480 client at
 * the origin and a display of the same size, so pointer coordinates reach the game unscaled unless
 * a test changes the display size.
 */
#include <vector>

#include "app/input_sampling.h"
#include "engine_fixture.h"

namespace {

// Letter keys use their upper-case character code, so A is code 65.
constexpr int kVkA = 'A';

class InputStateTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        qn::WindowRecord& window0 = qn::display.windows[0];
        window0.width = 640;
        window0.height = 480;
        window0.handle =
            headless->createWindow(qn::WindowDesc{"test", 640, 480, true, 0, 0, false});  // client at (0, 0)
        window0.active = 1;
        // Matching the window size keeps the pointer scale at 1; PointerIsScaledToGamePixels
        // halves these to get a scale of 2.
        qn::display.displayWidth = 640;
        qn::display.displayHeight = 480;
    }

    void post(qn::EventType type, int value) {
        headless->postEvent(qn::Event{type, qn::display.windows[0].handle, value, 0, 0, {}});
    }
    // What the message loop does around one frame: take the events, sample, update.
    int64_t frameReading(int code) {
        qn::Event event;
        // Draining first lets the platform apply every posted event before sampling, and sampling
        // has to come before the update that reads it.
        while (headless->nextEvent(&event)) {}
        qn::sampleInput();
        qn::updateInputState();
        return qn::input.keyCounter[code];
    }
};

TEST_F(InputStateTest, HeldKeyCountsUpThenDown) {
    std::vector<int64_t> readings;
    post(qn::EventType::KeyDown, kVkA);
    for (int i = 0; i < 3; ++i) readings.push_back(frameReading(kVkA));
    post(qn::EventType::KeyUp, kVkA);
    for (int i = 0; i < 2; ++i) readings.push_back(frameReading(kVkA));
    // Three held frames count 1, 2, 3; after the key-up the counter restarts at -1 and falls to
    // -2.
    EXPECT_EQ(readings, (std::vector<int64_t>{1, 2, 3, -1, -2}));
    EXPECT_EQ(qn::input.keyPresses[kVkA], 1u);
    EXPECT_EQ(qn::input.keyCounter[0], -2) << "code 0 follows any keyboard key";
}

TEST_F(InputStateTest, PressAndReleaseWithinOneFrameIsNeverSeen) {
    post(qn::EventType::KeyDown, kVkA);
    post(qn::EventType::KeyUp, kVkA);
    // Both events are drained before sampling, so the sample sees the key already up: the counter
    // goes straight to -1 and no press is counted.
    EXPECT_EQ(frameReading(kVkA), -1);
    EXPECT_EQ(qn::input.keyPresses[kVkA], 0u);
}

TEST_F(InputStateTest, NoActiveWindowReleasesEverything) {
    post(qn::EventType::KeyDown, kVkA);
    EXPECT_EQ(frameReading(kVkA), 1);
    // With no active window the next frame reads every key as released, even though no key-up was
    // posted.
    qn::display.windows[0].active = 0;
    EXPECT_EQ(frameReading(kVkA), -1);
    EXPECT_EQ(qn::frame.activeWindow, -1);
    uint8_t keys[256];
    headless->keyboardState(keys);
    EXPECT_EQ(keys[kVkA], 0) << "the system's keyboard state is cleared as well";
}

TEST_F(InputStateTest, MouseButtonsFollowWherePressesStart) {
    // The game area is 640×480 at the client origin; far outside means outside that area.
    headless->setPointer(900, 100);
    // x = 900 lies beyond the 640-pixel game area, so this press starts outside.
    post(qn::EventType::MouseDown, qn::kVkLeftButton);
    EXPECT_EQ(frameReading(qn::kVkLeftButton), -1) << "a press far outside is ignored";
    post(qn::EventType::MouseUp, qn::kVkLeftButton);
    // The release clears the ignored press so the next press starts from a released button.
    frameReading(qn::kVkLeftButton);

    headless->setPointer(100, 100);
    post(qn::EventType::MouseDown, qn::kVkLeftButton);
    EXPECT_EQ(frameReading(qn::kVkLeftButton), 1);
    headless->setPointer(900, 100);
    // The press began inside, so moving the pointer out keeps counting: 1 then 2.
    EXPECT_EQ(frameReading(qn::kVkLeftButton), 2) << "a held button stays held outside";
    EXPECT_TRUE(qn::display.windows[0].mouseFarOutside);
}

TEST_F(InputStateTest, WheelIsAOneFrameKey) {
    headless->setPointer(10, 10);
    // A positive delta reads as code 5 and a negative one as code 6, each pressed for a single
    // frame.
    qn::input.wheelDelta = 120;
    EXPECT_EQ(frameReading(5), 1);
    EXPECT_EQ(frameReading(5), -1);
    qn::input.wheelDelta = -240;
    EXPECT_EQ(frameReading(6), 1);
}

TEST_F(InputStateTest, PointerIsScaledToGamePixels) {
    // With the window at 640×480 and the display at 320×240, each pointer pixel is two game
    // pixels: (101, 51) becomes (202, 102).
    qn::display.displayWidth = 320;  // the picture is shown at half size
    qn::display.displayHeight = 240;
    headless->setPointer(101, 51);
    frameReading(0);
    EXPECT_EQ(qn::display.windows[0].mouseX, 202);
    EXPECT_EQ(qn::display.windows[0].mouseY, 102);
    EXPECT_FALSE(qn::display.windows[0].mouseOutside);
    // Only window 0 was set up, so window 1 reads as outside.
    EXPECT_TRUE(qn::display.windows[1].mouseOutside) << "a window that does not exist";
}

TEST_F(InputStateTest, JoystickAxesAndButtonsBecomeCodes) {
    qn::input.joystickEnabled = 1;
    qn::JoystickReading reading;
    reading.x = 0;      // left
    reading.y = 32767;  // the exact centre is neutral
    reading.buttons = 1u << 31;
    headless->setJoysticks({qn::JoystickReading{}, reading});
    qn::initJoysticks();
    // The first pad gets an empty reading, so these codes belong to the second pad, whose block
    // starts one pad's worth of codes after kJoystickBase.
    const int base = qn::kJoystickBase + qn::kJoystickCodes;
    frameReading(0);
    // Within a pad's block, offsets 0, 1 and 2 are up, down and left, and buttons start at offset
    // 4; bit 31 is therefore offset 35, button 32.
    EXPECT_EQ(qn::input.keyCounter[base + 2], 1) << "left";
    EXPECT_EQ(qn::input.keyCounter[base + 0], -1) << "up";
    EXPECT_EQ(qn::input.keyCounter[base + 1], -1) << "down";
    EXPECT_EQ(qn::input.keyCounter[base + 4 + 31], 1) << "button 32";
    headless->setJoysticks({});
    frameReading(0);
    EXPECT_EQ(qn::input.keyCounter[base + 2], -1) << "a pad that is gone lets go of its keys";
}

// The frame's input update runs the pointer's auto-hide: a pointer left alone hides after the
// delay, and a click inside the window (with its switch on) brings it back.
TEST_F(InputStateTest, AutoHideRunsWithTheInputUpdate) {
    qn::display.pointer.hideMode = qn::kPointerAutoHide;
    qn::display.pointer.autoHideDelay = 100;
    headless->setPointer(10, 10);
    qn::frame.frameTime = 1000;
    frameReading(qn::kVkLeftButton);
    // 101 ms after the reading at 1000 is past the 100 ms delay, so the pointer is hidden by this
    // frame.
    qn::frame.frameTime = 1101;
    frameReading(qn::kVkLeftButton);
    EXPECT_FALSE(headless->pointer().shown);
    post(qn::EventType::MouseDown, qn::kVkLeftButton);
    qn::frame.frameTime = 1120;
    frameReading(qn::kVkLeftButton);
    EXPECT_TRUE(headless->pointer().shown);
}

}  // namespace

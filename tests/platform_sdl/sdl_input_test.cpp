#include <gtest/gtest.h>

#include <set>

#include "platform/sdl/sdl_joysticks.h"
#include "platform/sdl/sdl_keymap.h"

namespace qn {
namespace {

// Scancodes are USB HID usage numbers, which SDL keeps as its scancode values.
struct KeyCase {
    int scancode;
    bool numLock;
    int virtualKey;
    int messageCode;
};

TEST(SdlKeymap, TranslatesScancodesAsWindowsDoes) {
    const KeyCase cases[] = {
        {4, true, 'A', 'A'},    // A
        {29, true, 'Z', 'Z'},   // Z
        {30, true, '1', '1'},   // 1
        {39, true, '0', '0'},   // 0
        {40, true, 13, 13},     // Return
        {41, true, 27, 27},     // Escape
        {42, true, 8, 8},       // Backspace
        {43, true, 9, 9},       // Tab
        {44, true, 32, 32},     // Space
        {45, true, 189, 189},   // -
        {47, true, 219, 219},   // [
        {51, true, 186, 186},   // ;
        {52, true, 222, 222},   // '
        {53, true, 192, 192},   // `
        {57, true, 20, 20},     // Caps Lock
        {58, true, 112, 112},   // F1
        {69, true, 123, 123},   // F12
        {104, true, 124, 124},  // F13
        {115, true, 135, 135},  // F24
        {70, true, 44, 44},     // Print Screen
        {71, true, 145, 145},   // Scroll Lock
        {72, true, 19, 19},     // Pause
        {73, true, 45, 45},     // Insert
        {74, true, 36, 36},     // Home
        {75, true, 33, 33},     // Page Up
        {76, true, 46, 46},     // Delete
        {77, true, 35, 35},     // End
        {78, true, 34, 34},     // Page Down
        {79, true, 39, 39},     // Right
        {80, true, 37, 37},     // Left
        {81, true, 40, 40},     // Down
        {82, true, 38, 38},     // Up
        {83, true, 144, 144},   // Num Lock
        {84, true, 111, 111},   // keypad /
        {85, false, 106, 106},  // keypad * ignores Num Lock
        {88, true, 13, 13},     // keypad Enter
        {89, true, 97, 97},     // keypad 1
        {89, false, 35, 35},    // keypad 1 without Num Lock: End
        {93, false, 12, 12},    // keypad 5 without Num Lock: Clear
        {98, true, 96, 96},     // keypad 0
        {98, false, 45, 45},    // keypad 0 without Num Lock: Insert
        {99, true, 110, 110},   // keypad .
        {99, false, 46, 46},    // keypad . without Num Lock: Delete
        {100, true, 226, 226},  // the ISO key beside left Shift
        {135, true, 226, 226},  // ろ
        {137, true, 220, 220},  // ¥
        {138, true, 28, 28},    // 変換
        {139, true, 29, 29},    // 無変換
        {224, true, 162, 17},   // left Control
        {225, true, 160, 16},   // left Shift
        {226, true, 164, 18},   // left Alt
        {228, true, 163, 17},   // right Control
        {229, true, 161, 16},   // right Shift
        {230, true, 165, 18},   // right Alt
        {0, true, 0, 0},        // unknown
        {300, true, 0, 0},      // no such key
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scancode " << c.scancode << " num lock " << c.numLock);
        int key = virtualKeyForScancode(c.scancode, c.numLock);
        EXPECT_EQ(key, c.virtualKey);
        EXPECT_EQ(messageKeyCode(key), c.messageCode);
    }
}

// Every keyboard code the engine watches can be produced by some key.
TEST(SdlKeymap, ReachesEveryWatchedKeyboardCode) {
    std::set<int> reached;
    for (int scancode = 0; scancode < 512; ++scancode) {
        for (bool numLock : {false, true}) {
            int key = virtualKeyForScancode(scancode, numLock);
            reached.insert(key);
            reached.insert(messageKeyCode(key));
        }
    }
    const int ranges[][2] = {{8, 9},    {13, 13},   {16, 19},   {27, 27},   {32, 40},   {44, 57},  {65, 90},
                             {96, 135}, {144, 145}, {160, 165}, {186, 192}, {219, 222}, {226, 226}};
    for (const auto& range : ranges) {
        for (int code = range[0]; code <= range[1]; ++code) EXPECT_TRUE(reached.count(code)) << "code " << code;
    }
}

struct KeyStep {
    int virtualKey;
    bool down;
    int sideless;      // the side-less code to look at
    uint8_t expected;  // its state after the step
};

TEST(SdlKeymap, SidelessModifierIsDownWhileEitherSideIs) {
    const KeyStep steps[] = {
        {160, true, 16, 0x80},                          // left Shift down
        {161, true, 16, 0x80},                          // right Shift down too
        {160, false, 16, 0x80},                         // left up, right still down
        {161, false, 16, 0},                            // both up
        {163, true, 17, 0x80},                          // right Control alone
        {163, false, 17, 0},    {165, true, 18, 0x80},  // right Alt
        {'A', true, 18, 0x80},                          // another key leaves it alone
        {164, false, 18, 0x80},                         // releasing the other side that was never down
        {165, false, 18, 0},
    };
    uint8_t keys[256] = {};
    for (const KeyStep& step : steps) {
        applyKeyState(keys, step.virtualKey, step.down);
        EXPECT_EQ(keys[step.virtualKey], step.down ? 0x80 : 0);
        EXPECT_EQ(keys[step.sideless], step.expected) << "after key " << step.virtualKey << " down " << step.down;
    }
    EXPECT_EQ(keys['A'], 0x80);
}

TEST(SdlJoystickAxis, RestIsTheExactCentreAndTheEndsAreReached) {
    EXPECT_EQ(joystickAxisPosition(-32768), 0u);
    EXPECT_EQ(joystickAxisPosition(0), 32767u);
    EXPECT_EQ(joystickAxisPosition(32767), 65535u);
    EXPECT_EQ(joystickAxisPosition(kJoystickDeadZone - 1), 32767u);
    EXPECT_EQ(joystickAxisPosition(1 - kJoystickDeadZone), 32767u);
    uint32_t previous = 0;
    for (int value = -32768; value <= 32767; ++value) {
        uint32_t position = joystickAxisPosition(value);
        ASSERT_GE(position, previous) << value;
        ASSERT_LE(position, 65535u);
        bool pushed = value <= -kJoystickDeadZone || value >= kJoystickDeadZone;
        ASSERT_EQ(position != 32767u, pushed) << value;
        previous = position;
    }
}

}  // namespace
}  // namespace qn

// Presentation: the changed rectangle at natural size, window 0 scaled to its display size,
// full screen at the picture offset, and windows 1..3 never scaled.
#include <gtest/gtest.h>

#include <cstring>

#include "display/present_window.h"
#include "display/window_procedure.h"
#include "display_fixture.h"

namespace qn {
namespace {

// The fixture is built for an 8 × 6 picture, the sizes every loop below walks; SetUp fills window
// 0's root record with picture 0's pattern and marks all of it changed, so a test that does not
// narrow the rectangle presents the whole picture.
class PresentWindowTest : public DisplayTest<8, 6> {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        NodeState& root = *windowRootRecord(0);
        fillPattern(root, 0);
        markChanged(root, 0, 0, 7, 5);
    }

    // Every pixel tells where it is and which picture it belongs to.
    static uint32_t patternPixel(int picture, int x, int y) {
        // Alpha 0xFF, picture in bits 16-23, y in bits 8-15, x in bits 0-7, so picture 0 at (3, 2)
        // is 0xFF000203; x and y stay below 256 here and never spill into the next field.
        return 0xFF000000u | uint32_t(picture) << 16 | uint32_t(y) << 8 | uint32_t(x);
    }

    static void fillPattern(NodeState& record, int picture) {
        for (int y = 0; y < record.height; ++y) {
            for (int x = 0; x < record.width; ++x) {
                uint32_t pixel = patternPixel(picture, x, y);
                // Rows are packed with no padding, 4 bytes per pixel: pixel (x, y) starts at (y ×
                // width + x) × 4.
                std::memcpy(record.pixels + (size_t(y) * record.width + x) * 4, &pixel, 4);
            }
        }
    }

    // Both ends are inclusive, so (2, 1)-(4, 2) covers 3 × 2 pixels, as the first test checks with
    // x <= 4 and y <= 2.
    static void markChanged(NodeState& record, int left, int top, int right, int bottom) {
        record.presentLeft = left;
        record.presentTop = top;
        record.presentRight = right;
        record.presentBottom = bottom;
    }

    // Reads back the headless platform window's picture, which uses the same packed layout as the
    // record.
    uint32_t shown(int w, int x, int y) {
        const ClientPicture& picture = platformWindow(w).picture;
        uint32_t pixel = 0;
        std::memcpy(&pixel, picture.pixels.data() + (size_t(y) * picture.width + x) * 4, 4);
        return pixel;
    }
};

TEST_F(PresentWindowTest, NaturalSizeCopiesOnlyTheChangedRectangle) {
    // Only the 3 × 2 rectangle is copied; every other pixel of the platform picture is expected to
    // stay 0.
    markChanged(*windowRootRecord(0), 2, 1, 4, 2);
    presentWindow(0, false);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x <= 4 && y >= 1 && y <= 2;
            EXPECT_EQ(shown(0, x, y), inside ? patternPixel(0, x, y) : 0u) << x << "," << y;
        }
    }
}

TEST_F(PresentWindowTest, AnEmptyRectanglePresentsNothing) {
    NodeState& root = *windowRootRecord(0);
    // Left and top lie far beyond right and bottom, so the rectangle holds no pixel and
    // presentWindow must not present at all.
    root.presentLeft = root.presentTop = 999999999;
    root.presentRight = root.presentBottom = -999999999;
    presentWindow(0, false);
    EXPECT_FALSE(platformWindow(0).presented);
}

TEST_F(PresentWindowTest, WindowZeroAtTwiceItsSizeIsScaledWhole) {
    clock->setClientSize(display.windows[0].handle, 16, 12);
    handleWindowEvent(Event{EventType::Size, display.windows[0].handle, 0, 16, 12, {}});
    display.bilinearPresent = 0;  // nearest: pixel (x, y) comes from (x / 2, y / 2)
    // A single changed pixel still yields the whole 16 × 12 picture, because window 0 shown at
    // another size is scaled whole.
    markChanged(*windowRootRecord(0), 3, 3, 3, 3);
    presentWindow(0, false);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) EXPECT_EQ(shown(0, x, y), patternPixel(0, x / 2, y / 2)) << x << "," << y;
    }
}

TEST_F(PresentWindowTest, FullScreenUnscaledModeStretchesAtThePictureOffset) {
    display.scalingMode = 0;
    display.fullScreen = 1;
    display.targetWidth = 20;
    display.targetHeight = 10;
    clock->setClientSize(display.windows[0].handle, 20, 10);
    presentWindow(0, false);
    // The 8 × 6 picture is centred unscaled in 20 × 10: (20 - 8) / 2 = 6 and (10 - 6) / 2 = 2, so
    // column 5 stays 0, (6, 2) shows source (0, 0) and (13, 7) shows source (7, 5).
    EXPECT_EQ(display.pictureOffsetX, 6);
    EXPECT_EQ(display.pictureOffsetY, 2);
    EXPECT_EQ(shown(0, 5, 2), 0u);
    EXPECT_EQ(shown(0, 6, 2), patternPixel(0, 0, 0));
    EXPECT_EQ(shown(0, 13, 7), patternPixel(0, 7, 5));
}

TEST_F(PresentWindowTest, SubWindowsAreNeverScaled) {
    ASSERT_NE(createLayerSet("W1", 4, 3, 2), nullptr);
    WindowRecord& window1 = display.windows[1];
    window1.width = 4;
    window1.height = 3;
    window1.rootLayer = "W1";
    ASSERT_EQ(createGameWindow(window1, "sub"), 1);
    NodeState& root = *windowRootRecord(1);
    fillPattern(root, 1);
    markChanged(root, 1, 0, 2, 2);
    // Window 0 is shown larger; window 1 keeps its own size all the same.
    display.displayWidth = 16;
    display.displayHeight = 12;
    presentWindow(1, false);
    EXPECT_EQ(shown(1, 0, 0), 0u);
    EXPECT_EQ(shown(1, 1, 0), patternPixel(1, 1, 0));
    EXPECT_EQ(shown(1, 2, 2), patternPixel(1, 2, 2));
    EXPECT_EQ(shown(1, 3, 2), 0u);
}

}  // namespace
}  // namespace qn

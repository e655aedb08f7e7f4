// Fitting the game picture into window 0, full screen with display-mode changes, and keeping
// the game's aspect while the window is dragged.
#include <gtest/gtest.h>

#include "display/screen_geometry.h"
#include "display/screen_modes.h"
#include "display_fixture.h"

namespace qn {
namespace {

struct FitCase {
    uint8_t scalingMode;
    bool maximised;
    int32_t gameWidth, gameHeight;
    int32_t targetWidth, targetHeight;
    int32_t displayWidth, displayHeight;
};

class FitDisplaySizeTest : public ::testing::TestWithParam<FitCase> {
protected:
    void TearDown() override { display.reset(); }
};

TEST_P(FitDisplaySizeTest, FitsTheGameIntoTheTargetByTheScalingMode) {
    const FitCase& c = GetParam();
    display.reset();
    display.windows[0].width = c.gameWidth;
    display.windows[0].height = c.gameHeight;
    display.screenWidth = 1920;
    display.screenHeight = 1080;
    display.scalingMode = c.scalingMode;
    display.maximised = c.maximised;
    display.fullScreen = !c.maximised;
    ASSERT_EQ(fitDisplaySize(c.gameWidth, c.gameHeight, c.targetWidth, c.targetHeight), 0);
    EXPECT_EQ(display.displayWidth, c.displayWidth);
    EXPECT_EQ(display.displayHeight, c.displayHeight);
    // A picture shown at another size than its own is scaled through the presentation buffer.
    const bool scaled = c.displayWidth != c.gameWidth || c.displayHeight != c.gameHeight;
    EXPECT_EQ(display.presentBuffer.pixels != nullptr, scaled);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FitDisplaySizeTest,
    ::testing::Values(FitCase{1, false, 800, 600, 1920, 1080, 1440, 1080},  // fit: bars left and right
                      FitCase{2, false, 800, 600, 1920, 1080, 1920, 1440},  // cover: cut, never halved
                      FitCase{3, false, 800, 600, 1920, 1080, 1920, 1080},  // stretch
                      FitCase{0, false, 800, 600, 1920, 1080, 800, 600},    // unscaled
                      FitCase{0, false, 2560, 1440, 1920, 1080, 960, 540},  // larger than the monitor: half
                      FitCase{1, false, 600, 800, 1920, 1080, 810, 1080},   // portrait game
                      FitCase{1, false, 1920, 600, 1920, 1080, 1920, 600},  // wide game: fit the width
                      FitCase{3, true, 800, 600, 1600, 900, 1200, 900},     // maximised always fits
                      FitCase{1, false, 0, 0, 1920, 1080, 1080, 1080}));    // a zero size counts as 1

TEST(ChooseFullScreenModeTest, PicksTheSmallestModeOfTheMonitorsAspectThatHoldsTheGame) {
    const std::vector<DisplayMode> modes = {
        {1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1024, 576, 32, 60}, {800, 600, 32, 60},
        {960, 540, 32, 60},   {1066, 600, 16, 60}, {1366, 768, 32, 60},
    };
    auto choose = [&](bool sameAspect, int32_t bits) {
        DisplayMode mode = chooseFullScreenMode(modes, 800, 600, 1920, 1080, bits, sameAspect);
        return std::pair{mode.width, mode.height};
    };
    EXPECT_EQ(choose(true, 32), std::pair(1280, 720));  // 1024 × 576 would cut the game's height
    EXPECT_EQ(choose(false, 32), std::pair(1920, 1080));
    EXPECT_EQ(choose(true, 24), std::pair(1920, 1080));  // nothing at the desktop's depth
}

TEST(KeepGameAspectTest, TheDraggedEdgeDecidesWhichSideFollows) {
    using E = SizingEdge;
    struct Case {
        E edge;
        ClientSize game;
        ClientSize proposed;
        ClientSize expected;
    } cases[] = {
        {E::Right, {800, 600}, {1000, 600}, {1000, 750}},        // the bottom follows the width
        {E::Left, {800, 600}, {401, 600}, {401, 301}},           // rounded to the nearest pixel
        {E::Bottom, {800, 600}, {800, 900}, {1200, 900}},        // the right follows the height
        {E::BottomRight, {800, 600}, {1000, 700}, {1000, 750}},  // the height needs the smaller change
        {E::TopLeft, {600, 800}, {700, 1000}, {750, 1000}},      // the width needs the smaller change
        {E::Right, {800, 0}, {500, 300}, {500, 500}},            // no height: aspect 1
    };
    for (const Case& c : cases) {
        ClientSize size = keepGameAspect(c.edge, c.proposed, c.game.width, c.game.height);
        EXPECT_EQ(size.width, c.expected.width) << int(c.edge);
        EXPECT_EQ(size.height, c.expected.height) << int(c.edge);
    }
}

using FullScreenTest = DisplayTest<800, 600>;

TEST_F(FullScreenTest, SameAspectModeIsSetAndLeavingPutsTheWindowBack) {
    display.sameAspectModes = 1;
    setScreenMode(1);
    ASSERT_EQ(display.fullScreen, 1);
    EXPECT_EQ(clock->currentMode().width, 1280);
    EXPECT_EQ(clock->currentMode().height, 720);
    EXPECT_EQ(display.displayWidth, 960);
    EXPECT_EQ(display.displayHeight, 720);
    EXPECT_EQ(platformWindow(0).width, 1280);
    EXPECT_TRUE(platformWindow(0).fullScreen);

    setScreenMode(0);
    EXPECT_EQ(display.fullScreen, 0);
    EXPECT_EQ(clock->currentMode().width, 1920);
    EXPECT_EQ(display.displayWidth, 800);
    EXPECT_EQ(display.displayHeight, 600);
    EXPECT_EQ(platformWindow(0).width, 800);
    EXPECT_EQ(platformWindow(0).height, 600);
    EXPECT_FALSE(platformWindow(0).fullScreen);
    EXPECT_EQ(display.presentBuffer.pixels, nullptr);
}

TEST_F(FullScreenTest, AModeTheMonitorDoesNotOfferIsReportedAndTheWindowStays) {
    clock->setDisplayModes({{1280, 720, 32, 60}});
    setScreenMode(1);
    EXPECT_EQ(display.fullScreen, 0);
    ASSERT_EQ(clock->messages().size(), 1u);
    EXPECT_EQ(clock->messages()[0].request.text, "PC環境が 1920 x 1080 解像度でのフルスクリーンに対応していません。");
    EXPECT_EQ(display.displayWidth, 800);
    EXPECT_EQ(platformWindow(0).width, 800);
    EXPECT_FALSE(platformWindow(0).fullScreen);
}

TEST_F(FullScreenTest, ARefusedModeChangeReportsAndTheWindowStays) {
    clock->refuseNextModeChange();
    setScreenMode(1);
    EXPECT_EQ(display.fullScreen, 0);
    EXPECT_EQ(reports().size(), 1u) << "105210, whose text comes from the game's error table";
    EXPECT_EQ(display.displayWidth, 800);
}

}  // namespace
}  // namespace qn

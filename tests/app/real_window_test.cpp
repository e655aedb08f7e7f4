// The run time in a real window: what the X screen shows must be the picture the run time
// presented (its screenshot), pixel for pixel, where the window stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "xvfb_fixture.h"

namespace {

using RealWindowTest = XvfbFixture;

// A colour ramp: red falls to the right, green rises downwards.
Picture rampPicture(int width, int height) {
    Picture ramp(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            ramp.at(x, y) = 0xFF000000u | uint32_t(255 - x * 3) << 16 | uint32_t(y * 5) << 8 | uint32_t(x * 4);
    }
    return ramp;
}

TEST_F(RealWindowTest, TheXScreenShowsThePresentedPicture) {
    // The script puts a colour ramp on the black screen of the game, off its corner.
    writeBmp(workDir / "ramp.bmp", rampPicture(48, 40), 24);
    std::ofstream(workDir / "main.qns") << "*SYSTEM_START\n"
                                           "layer path=\"ramp\" file=\"ramp\" x=100 y=60 order=10\n"
                                           "loop\n    wait frames=1\nend\n";
    const std::string shot = (workDir / "shot.png").string();
    // Twice the game size: the picture goes through the scaler on its way to the screen.
    Started game = start(fs::current_path() / "quarne",
                         {workDir.string(), "--frames", "300", "--scale", "2", "--screenshot", shot}, "window_game");
    // The game stands still once the ramp is up: read the screen while the window is up, after
    // the ramp's middle has reached it (start-up takes longer on a busy machine).
    Picture screen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        screen = readScreen(true);
        if (screen.width == kScreenWidth && std::any_of(screen.pixels.begin(), screen.pixels.end(),
                                                        [](uint32_t pixel) { return (pixel & 0xFFFFFF) != 0; }))
            break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screen = readScreen();
    const int ended = waitFor(game, std::chrono::seconds(60));
    if (ended == -1) stop(game);  // an error dialog would wait for a player
    ASSERT_EQ(ended, 0) << readAll(game.errorFile);

    const Picture presented = readPng(shot);
    ASSERT_GT(presented.width, 0) << readAll(game.errorFile);
    ASSERT_EQ(screen.width, kScreenWidth);
    EXPECT_EQ(differingOnScreen(presented, screen), 0) << "of " << presented.width * presented.height << " pixels";
    // The ramp is there, scaled twice and smoothed: around its pixel (24, 20) it shows about
    // (183, 100, 96); the screen around it stays black.
    const uint32_t inside = presented.at(2 * (100 + 24), 2 * (60 + 20));
    const int channels[3] = {int(inside >> 16 & 0xFF), int(inside >> 8 & 0xFF), int(inside & 0xFF)};
    const int expected[3] = {183, 100, 96};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(channels[c], expected[c], 6) << "channel " << c;
    EXPECT_EQ(presented.at(150, 100), 0xFF000000u);
}

// A game in a window whose scripts loop without waiting: the watchdog reports it and the game goes
// on; Ctrl+C or kill then ends it at once, also while the development-mode message box that shows
// the report holds the main thread. (SDL's box needs the X server's core fonts; without them it
// falls back to standard error and the scripts loop on, which ends the same way.)
TEST_F(RealWindowTest, InterruptsEndAGameThatLoopsOrShowsADialog) {
    struct Case {
        int development;
        int signal;
    };
    const Case cases[] = {{0, SIGINT}, {1, SIGTERM}};
    for (const Case& c : cases) {
        std::ofstream(workDir / "qnproject.ini") << "development = " << c.development << "\n";
        std::ofstream(workDir / "main.qns") << "global int n\n*SYSTEM_START\nloop\n    n += 1\nend\n";
        Started game = start(fs::current_path() / "quarne", {workDir.string(), "--watchdog", "0.3"}, "looping_game");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (readAll(game.errorFile).find("without waiting") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(waitFor(game, std::chrono::milliseconds(300)), -1) << "the game goes on after the report";
        kill(game.pid, c.signal);
        const auto sent = std::chrono::steady_clock::now();
        const int ended = waitFor(game, std::chrono::seconds(10));
        const auto took = std::chrono::steady_clock::now() - sent;
        if (ended == -1) stop(game);
        EXPECT_EQ(ended, 128 + c.signal) << "development " << c.development << ": " << readAll(game.errorFile);
        EXPECT_LT(took, std::chrono::seconds(1)) << "development " << c.development;
    }
}

}  // namespace

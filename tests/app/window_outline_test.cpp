// Window 0's outline on a real X screen: a borderless game window cut to the pixels of a layer
// that are not black shows the desktop through the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "xvfb_fixture.h"

namespace {

using WindowOutlineTest = XvfbFixture;

Picture filled(int width, int height, uint32_t (*colour)(int x, int y)) {
    Picture picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) picture.at(x, y) = colour(x, y);
    }
    return picture;
}

TEST_F(WindowOutlineTest, BlackPixelsOfTheShapeLayerBecomeHoles) {
    // A white square over the game's black picture; the outline keeps its left half only.
    writeBmp(workDir / "white.bmp", filled(64, 64, [](int, int) { return 0xFFFFFFFFu; }), 24);
    writeBmp(workDir / "shape.bmp", filled(64, 64, [](int x, int) { return x < 32 ? 0xFFFFFFFFu : 0xFF000000u; }), 24);
    std::ofstream(workDir / "qnproject.ini") << "frame = 0\n";
    std::ofstream(workDir / "main.qns") << "*SYSTEM_START\n"
                                           "layer path=\"shape\" file=\"shape\" order=5\n"
                                           "layer path=\"white\" file=\"white\" order=10\n"
                                           "window window=0 shape_layer=\"shape\"\n"
                                           "loop\n    wait frames=1\nend\n";
    const std::string shot = (workDir / "shot.png").string();
    Started game = start(fs::current_path() / "quarne", {workDir.string(), "--frames", "240", "--screenshot", shot},
                         "outline_game");
    const int ended = waitFor(game, std::chrono::seconds(60));
    if (ended == -1) stop(game);
    ASSERT_EQ(ended, 0) << readAll(game.errorFile);
    const Picture presented = readPng(shot);
    ASSERT_GT(presented.width, 64) << readAll(game.errorFile);
    ASSERT_EQ(presented.at(48, 8), 0xFFFFFFFFu) << "the game's own picture is white there";

    // The game has ended: run it again and read the screen while it stands.
    Started again = start(fs::current_path() / "quarne", {workDir.string(), "--frames", "600"}, "outline_game2");
    const int left = kScreenWidth / 2 - presented.width / 2;
    const int top = kScreenHeight / 2 - presented.height / 2;
    Picture screen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        screen = readScreen(true);
        if (screen.width == kScreenWidth && screen.at(left + 8, top + 8) == 0xFFFFFFFFu) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screen = readScreen();
    stop(again);
    ASSERT_EQ(screen.width, kScreenWidth);
    EXPECT_EQ(screen.at(left + 8, top + 8), 0xFFFFFFFFu) << "inside the outline the game shows";
    int white = 0;
    for (int y = 8; y < 24; ++y) {
        for (int x = 40; x < 56; ++x) white += screen.at(left + x, top + y) == 0xFFFFFFFFu;
    }
    EXPECT_LT(white, 16 * 16) << "the right half of the square is cut away";
}

}  // namespace

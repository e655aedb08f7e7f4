// Menus on a real X screen: the game's menu bar drawn in a strip above its picture, a drop-down
// under the title clicked, a pop-up at the pointer, and the items clicked reaching the script.
#include <gtest/gtest.h>

#include <fstream>

#include "xvfb_fixture.h"

namespace {

// With the frame on the main thread (0), and on a thread of its own (1), whose menus the main
// thread shows for it.
class MenuWindowTest : public XvfbFixture, public testing::WithParamInterface<int> {};

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kMenuFace = 0xFFF0F0F0u;
constexpr int kGameWidth = 320;
constexpr int kGameHeight = 240;

// The top-left corner of the game's red picture on the screen; (-1, -1) while it is not shown.
std::pair<int, int> redPictureCorner(const Picture& screen) {
    for (int y = 0; y + kGameHeight <= screen.height; ++y) {
        for (int x = 0; x + kGameWidth <= screen.width; ++x) {
            if (screen.at(x, y) == kRed && screen.at(x + kGameWidth - 1, y + kGameHeight - 1) == kRed &&
                (y == 0 || screen.at(x, y - 1) != kRed))
                return {x, y};
        }
    }
    return {-1, -1};
}

TEST_P(MenuWindowTest, TheBarAndThePopupAreDrawnAndTheirChoicesReachTheScript) {
    const std::string xdotool = findProgram("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is needed (./test installs it)";
    Picture red(kGameWidth, kGameHeight);
    for (int y = 0; y < kGameHeight; ++y) {
        for (int x = 0; x < kGameWidth; ++x) red.at(x, y) = kRed;
    }
    writeBmp(workDir / "red.bmp", red, 24);
    const fs::path picked = workDir / "picked";
    std::ofstream(workDir / "qnproject.ini") << "width = 320\nheight = 240\nframe_thread = " << GetParam() << "\n";
    std::ofstream(workDir / "main.qns") << "global int stage\n"
                                           "*SYSTEM_START\n"
                                           "layer path=\"red\" file=\"red\" order=5\n"
                                           "menu path=\"MAIN/\" caption=\"main\" order=1\n"
                                           "menu path=\"MAIN/file/\" caption=\"&File\" order=1\n"
                                           "menu path=\"MAIN/file/open\" caption=\"Open\" order=1 id=105\n"
                                           "menu path=\"MAIN/file/line\" caption=\"\" order=2\n"
                                           "menu path=\"MAIN/file/exit\" caption=\"Exit\" order=3 id=106\n"
                                           "menu path=\"MAIN/help/\" caption=\"&Help\" order=2\n"
                                           "menu path=\"MAIN/help/about\" caption=\"About\" order=1 id=107\n"
                                           "menu path=\"POP/\" caption=\"pop\" order=1\n"
                                           "menu path=\"POP/one\" caption=\"One\" order=1 id=201\n"
                                           "menu path=\"POP/two\" caption=\"Two\" order=2 id=202\n"
                                           "window window=0 menu_set=\"MAIN/\"\n"
                                           "loop\n"
                                           "    if @menu_choice == 105\n"
                                           "        stage = 1\n"
                                           "        @menu_choice = 0\n"
                                           "        menu_popup path=\"POP/\" show=1\n"
                                           "    end\n"
                                           "    if @menu_choice == 202\n"
                                           "        if stage == 1\n"
                                           "            file folder=\""
                                        << picked.string()
                                        << "\" make_folder=1\n"
                                           "            quit\n"
                                           "        end\n"
                                           "    end\n"
                                           "    wait frames=1\n"
                                           "end\n";
    Started game = start(fs::current_path() / "quarne", {workDir.string(), "--frames", "6000"}, "menu_game");
    auto run = [&](const std::vector<std::string>& arguments) {
        Started tool = start(xdotool, arguments, "xdotool");
        EXPECT_EQ(waitFor(tool, std::chrono::seconds(20)), 0) << readAll(tool.errorFile);
    };
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(700)); };

    Picture screen;
    std::pair<int, int> corner{-1, -1};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (corner.first < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        screen = readScreen(true);
        if (screen.width == kScreenWidth) corner = redPictureCorner(screen);
    }
    ASSERT_GE(corner.first, 0) << "the game's picture never showed: " << readAll(game.errorFile);
    settle();
    screen = readScreen();
    const auto [left, top] = redPictureCorner(screen);

    // The bar: a strip right above the picture (the screen around the window is black), of the
    // menu's colour with its captions in it.
    int barHeight = 0;
    const int barX = left + kGameWidth - 2;
    while (top - barHeight - 1 >= 0 && screen.at(barX, top - barHeight - 1) != 0xFF000000u) ++barHeight;
    ASSERT_GE(barHeight, 10) << "the bar stands above the picture";
    EXPECT_EQ(screen.at(left + kGameWidth - 2, top - barHeight / 2), kMenuFace);
    int ink = 0;
    for (int y = top - barHeight; y < top; ++y) {
        for (int x = left; x < left + 60; ++x) ink += screen.at(x, y) == 0xFF000000u;
    }
    EXPECT_GT(ink, 10) << "the first title's caption is drawn in the bar";

    // A click on "File" opens its drop-down under the title, over the picture.
    run({"mousemove", "--sync", std::to_string(left + 12), std::to_string(top - barHeight / 2), "click", "1"});
    settle();
    screen = readScreen();
    EXPECT_NE(screen.at(left + 12, top + 3), kRed) << "the drop-down covers the picture under the title";
    EXPECT_EQ(screen.at(left + kGameWidth - 4, top + 3), kRed) << "the drop-down is as narrow as its items";

    // Its first item, "Open", is clicked; the script answers with the pop-up menu at the pointer.
    const int popupX = left + 12;
    const int popupY = top + 4;
    run({"mousemove", "--sync", std::to_string(popupX), std::to_string(popupY), "click", "1"});
    settle();
    screen = readScreen();
    EXPECT_EQ(screen.at(left + 5, top + 20), kRed) << "the drop-down is gone";
    EXPECT_NE(screen.at(popupX + 10, popupY + 5), kRed) << "the pop-up opens at the pointer";
    EXPECT_EQ(screen.at(popupX + 10, popupY - 3), kRed);

    // Its second item, "Two", is clicked: items are as tall as the bar, inside a 1-pixel border.
    const int itemHeight = barHeight;
    run({"mousemove", "--sync", std::to_string(popupX + 20), std::to_string(popupY + 1 + itemHeight + itemHeight / 2),
         "click", "1"});

    const int ended = waitFor(game, std::chrono::seconds(60));
    if (ended == -1) stop(game);
    EXPECT_EQ(ended, 0) << readAll(game.errorFile);
    EXPECT_TRUE(fs::exists(picked)) << "the script saw both choices";
}

INSTANTIATE_TEST_SUITE_P(FrameThread, MenuWindowTest, testing::Values(0, 1));

}  // namespace

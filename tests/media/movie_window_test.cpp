// A system movie in a real window: the SDL backend draws the movie's frames over the game
// picture on the X screen, scaled into the movie's rectangle with the picture.
#include <gtest/gtest.h>

#include <fstream>

#include "app/xvfb_fixture.h"
#include "movie_files.h"

namespace {

using MovieWindowTest = XvfbFixture;

TEST_F(MovieWindowTest, TheXScreenShowsTheMovieInItsRectangle) {
    makeMovie(workDir / "red.ogv", 30, "red", 64, 48, true);
    std::ofstream(workDir / "qnproject.ini") << "width=320\nheight=240\n";
    // The movie stays on its last picture until it is closed, and the game goes on meanwhile.
    std::ofstream(workDir / "main.qns") << "*SYSTEM_START\n"
                                           "movie file=\"red.ogv\" play=1 x=40 y=30 width=80 height=60\n"
                                           "loop\n    wait frames=1\nend\n";
    Started game =
        start(fs::current_path() / "quarne", {workDir.string(), "--frames", "600", "--scale", "2"}, "movie_game");
    // Twice the game size: the first method scales the movie's size but not its place, so the
    // rectangle is (40, 30) to (200, 150) of the client area, which stands centred on the
    // screen without a window manager.
    const int left = kScreenWidth / 2 - 320;
    const int top = kScreenHeight / 2 - 240;
    auto red = [](uint32_t pixel) {
        return (pixel >> 16 & 0xFF) > 200 && (pixel >> 8 & 0xFF) < 40 && (pixel & 0xFF) < 40;
    };
    Picture screen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        screen = readScreen(true);
        if (screen.width == kScreenWidth && red(screen.at(left + 120, top + 90))) break;
    }
    ASSERT_EQ(screen.width, kScreenWidth) << readAll(game.errorFile);
    for (auto [x, y] : {std::pair{41, 31}, std::pair{120, 90}, std::pair{198, 148}}) {
        const uint32_t shown = screen.at(left + x, top + y);
        EXPECT_TRUE(red(shown)) << std::hex << shown << std::dec << " at " << x << "," << y;
    }
    for (auto [x, y] :
         {std::pair{37, 90}, std::pair{203, 90}, std::pair{120, 27}, std::pair{120, 153}, std::pair{400, 300}})
        EXPECT_EQ(screen.at(left + x, top + y) & 0xFFFFFF, 0u) << "the game's black picture at " << x << "," << y;
    stop(game);
}

}  // namespace

// The script's edit control in a real window: what a player types on the X server's keyboard
// reaches the control, and the script reads it back.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/platform.h"
#include "xvfb_fixture.h"

namespace {

using EditControlWindowTest = XvfbFixture;

// The X window whose title is `title`; empty when there is none.
std::string windowNamed(const std::string& title) {
    std::string found;
    if (!qn::programOutput({"xdotool", "search", "--name", "^" + title + "$"}, &found)) return "";
    return found.substr(0, found.find('\n'));
}

TEST_F(EditControlWindowTest, TypedTextReachesTheScript) {
    if (findProgram("xdotool").empty()) GTEST_SKIP() << "xdotool is needed (./test installs it)";
    // The game says it is ready in its title once the control has the focus, and ends as soon as
    // the control holds "Taro", unless the typing reached the game's keys too.
    std::ofstream(workDir / "main.qns")
        << "global str typed\n"
           "global int box_height = 24\n"
           "*SYSTEM_START\n"
           "system_utility function=10102 value1=20 value2=20 value3=200 value4=box_height\n"
           "system_utility function=20005\n"
           "window window=0 title=\"ready\"\n"
           "loop\n"
           "    system_utility function=10105 var=typed\n"
           "    if typed == \"Taro\"\n"
           "        if @key_presses[0] == 0\n"
           "            quit\n"
           "        end\n"
           "        window window=0 title=\"the game saw the keys\"\n"
           "    end\n"
           "    wait frames=1\n"
           "end\n";
    Started game = start(fs::current_path() / "quarne", {workDir.string(), "--frames", "6000"}, "edit_game");
    std::string window;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (window.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        window = windowNamed("ready");
    }
    ASSERT_FALSE(window.empty()) << readAll(game.errorFile);
    // Without a window manager the keyboard goes where the pointer is.
    std::string ignored;
    EXPECT_TRUE(qn::programOutput({"xdotool", "mousemove", "--window", window, "60", "60"}, &ignored));
    EXPECT_TRUE(qn::programOutput({"xdotool", "windowfocus", "--sync", window}, &ignored));
    EXPECT_TRUE(qn::programOutput({"xdotool", "type", "--delay", "50", "Taro"}, &ignored));
    const int ended = waitFor(game, std::chrono::seconds(30));
    const bool keysSeen = ended == -1 && !windowNamed("the game saw the keys").empty();
    if (ended == -1) stop(game);
    EXPECT_FALSE(keysSeen) << "the keys typed into the control reached the game as well";
    EXPECT_EQ(ended, 0) << "the script did not read \"Taro\" from the control: " << readAll(game.errorFile);
}

}  // namespace

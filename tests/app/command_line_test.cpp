/*
 * Tests parseCommandLine through a helper that puts a program name in front of the given
 * arguments, as a real argv has. The cases cover options mixed with game arguments, the trace
 * switch, refused input, the watchdog in seconds, how paths are made absolute from the start
 * folder, and help or version taking precedence. A failing parse is checked through its action and
 * a non-empty error text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/command_line.h"

namespace {

qn::CommandLine parse(std::vector<const char*> arguments) {
    // Index 0 holds the program name, so the listed arguments start at index 1 as in a real argv.
    arguments.insert(arguments.begin(), "quarne");
    return qn::parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLineTest, OptionsAndGameArguments) {
    // Everything after "--" is passed to the game as it stands, so the trailing "--frames" becomes
    // a game argument and is not read as an option.
    qn::CommandLine line = parse({"game", "--headless", "--virtual-clock", "--frames", "120", "--screenshot", "out.png",
                                  "--", "/info", "--frames"});
    ASSERT_EQ(line.action, qn::CommandLineAction::Run) << line.error;
    EXPECT_EQ(line.options.gameDir, "game");
    EXPECT_TRUE(line.options.headless);
    EXPECT_TRUE(line.options.virtualClock);
    EXPECT_EQ(line.options.frameLimit, 120);
    // Taken from the folder quarne was started in: the run time later works in the game folder.
    EXPECT_EQ(line.options.screenshotPath, (std::filesystem::current_path() / "out.png").string());
    EXPECT_EQ(line.options.gameArguments, (std::vector<std::string>{"/info", "--frames"}));
}

TEST(CommandLineTest, TraceIsOffUnlessAsked) {
    EXPECT_FALSE(parse({"game"}).options.trace);
    qn::CommandLine line = parse({"game", "--trace"});
    ASSERT_EQ(line.action, qn::CommandLineAction::Run) << line.error;
    EXPECT_TRUE(line.options.trace);
    EXPECT_NE(qn::usageText().find("--trace"), std::string::npos);
}

TEST(CommandLineTest, Refusals) {
    // Each list is refused: an option missing its value, a value that is not a non-negative
    // number, a second folder, "--fast", and "--virtual-clock" without "--headless".
    const std::vector<std::vector<const char*>> refused = {
        {"--frames"},   {"--frames", "ten"},  {"--frames", "-1"},     {"--screenshot"},
        {"--fast"},     {"one", "two"},       {"--virtual-clock"},  // only meaningful without a window system
        {"--watchdog"}, {"--watchdog", "-1"}, {"--watchdog", "soon"}, {"--watchdog", "nan"},
    };
    for (const auto& arguments : refused) {
        qn::CommandLine line = parse(arguments);
        // arguments[0] tells which case failed.
        EXPECT_EQ(line.action, qn::CommandLineAction::Fail) << arguments[0];
        EXPECT_FALSE(line.error.empty());
    }
}

TEST(CommandLineTest, WatchdogSecondsAndPathsFromTheStartFolder) {
    struct Case {
        std::vector<const char*> arguments;
        int64_t watchdogMs;
    };
    // With no options the watchdog is 10000 ms, and "0" gives 0. Seconds may have a fraction, so
    // "2.5" gives 2500 ms.
    const Case cases[] = {
        {{}, 10000},
        {{"--watchdog", "0"}, 0},
        {{"--watchdog", "2.5"}, 2500},
        {{"--watchdog", "30"}, 30000},
    };
    for (const Case& c : cases) {
        qn::CommandLine line = parse(c.arguments);
        ASSERT_EQ(line.action, qn::CommandLineAction::Run) << line.error;
        EXPECT_EQ(line.options.watchdogMs, c.watchdogMs);
    }
    const std::filesystem::path here = std::filesystem::current_path();
    // A relative path is joined to the start folder, and ".." is resolved, so "/tmp/../tmp/a.png"
    // becomes "/tmp/a.png".
    qn::CommandLine line = parse({"--headless", "--play", "steps/play.txt", "--screenshot", "/tmp/../tmp/a.png"});
    ASSERT_EQ(line.action, qn::CommandLineAction::Run) << line.error;
    EXPECT_EQ(line.options.playScript, (here / "steps/play.txt").string());
    EXPECT_EQ(line.options.screenshotPath, "/tmp/a.png");
}

TEST(CommandLineTest, HelpAndVersionWin) {
    // Help is chosen even though another option comes before it.
    EXPECT_EQ(parse({"--headless", "--help"}).action, qn::CommandLineAction::ShowHelp);
    EXPECT_EQ(parse({"--version"}).action, qn::CommandLineAction::ShowVersion);
}

}  // namespace

#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.h"

namespace {

qn::CommandLine parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "quarne");
    return qn::parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLineTest, OptionsAndGameArguments) {
    qn::CommandLine line = parse({"game", "--headless", "--virtual-clock", "--frames", "120",
                                  "--screenshot", "out.png", "--", "/info", "--frames"});
    ASSERT_EQ(line.action, qn::CommandLineAction::Run) << line.error;
    EXPECT_EQ(line.options.gameDir, "game");
    EXPECT_TRUE(line.options.headless);
    EXPECT_TRUE(line.options.virtualClock);
    EXPECT_EQ(line.options.frameLimit, 120);
    EXPECT_EQ(line.options.screenshotPath, "out.png");
    EXPECT_EQ(line.options.gameArguments, (std::vector<std::string>{"/info", "--frames"}));
}

TEST(CommandLineTest, Refusals) {
    const std::vector<std::vector<const char*>> refused = {
        {"--frames"},
        {"--frames", "ten"},
        {"--frames", "-1"},
        {"--screenshot"},
        {"--fast"},
        {"one", "two"},
        {"--virtual-clock"},  // only meaningful without a window system
    };
    for (const auto& arguments : refused) {
        qn::CommandLine line = parse(arguments);
        EXPECT_EQ(line.action, qn::CommandLineAction::Fail) << arguments[0];
        EXPECT_FALSE(line.error.empty());
    }
}

TEST(CommandLineTest, HelpAndVersionWin) {
    EXPECT_EQ(parse({"--headless", "--help"}).action, qn::CommandLineAction::ShowHelp);
    EXPECT_EQ(parse({"--version"}).action, qn::CommandLineAction::ShowVersion);
}

}  // namespace

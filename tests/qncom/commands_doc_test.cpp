// docs/commands.md is generated from the command definitions; it must not fall behind them.

#include "definitions/commands_markdown.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

TEST(CommandsDoc, MatchesTheDefinitions) {
    std::ifstream in(std::string(QN_SOURCE_DIR) + "/docs/commands.md", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(text.str() == qn::definitions::commandsMarkdown())
        << "docs/commands.md is stale: run build/bin/qn_commands_doc > docs/commands.md";
}

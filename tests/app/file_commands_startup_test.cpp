// The file, clipboard and picture table commands in a game started as a player starts it: the
// run time binds them and the picture writers find the plug-ins start-up loaded.
#include <gtest/gtest.h>

#include "interp/variables.h"
#include "startup_fixture.h"

namespace {

namespace fs = std::filesystem;

using FileCommandsStartupTest = StartupTest;

TEST_F(FileCommandsStartupTest, AGameUsesTheClipboardFilesAndPictureSaving) {
    headless->setClipboard("from the desktop");
    writeSource("notes.csv", "a,b\r\n");
    writeSource("main.qns",
                "global int count\nglobal int table\n*SYSTEM_START\n"
                "clipboard set=1 text=\"to the desktop\"\n"
                "file_field_count file=\"Notes.csv\" var=count\n"
                "file file=\"notes.csv\" to_file=\"copy.csv\" copy=1\n"
                "file file=\"screen\" path=\"/\" format=2\n"
                "picture_table_get path=\"/\" var=table count=1\n"
                "loop\n    wait frames=1\nend\n");
    qn::app.options.frameLimit = 3;
    ASSERT_EQ(qn::initialiseEngine(), 0);
    qn::runMessageLoop();
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_TRUE(headless->messages().empty());
    EXPECT_EQ(headless->clipboard(), "to the desktop");
    EXPECT_EQ(qn::getIntElement(qn::kFirstUserVariable, 0), 2);
    EXPECT_EQ(qn::getIntElement(qn::kFirstUserVariable + 1, 0), 0);
    EXPECT_TRUE(fs::exists(gameDir / "copy.csv"));
    ASSERT_TRUE(fs::exists(gameDir / "screen.png"));
    std::ifstream png(gameDir / "screen.png", std::ios::binary);
    std::string signature(8, '\0');
    png.read(signature.data(), 8);
    EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
}

}  // namespace

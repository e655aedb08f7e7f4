// `qncom --new`: the project it writes from the starter kit, and the command lines and folders
// it refuses.

#include "qncom/compiler/project_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qn::qncom::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file byte for byte; a missing file gives an empty string, since the stream then
// yields no characters.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every command line here must be refused before anything is written, so the folder holds only its
// two files afterwards.
TEST(NewProjectTest, RefusedCommandLinesAndFoldersLeaveEverythingAsItWas) {
    TempProject project;
    project.write("taken/notes.txt", "mine");
    project.write("file", "mine");
    const std::string dir = project.dir().string();
    struct Case {
        std::string arguments;
        int exitCode;
        std::string output;
    };
    // As the cases show, a malformed command line exits with 2, while a folder or title that
    // cannot be used exits with 1.
    const Case cases[] = {
        {"--new " + dir + "/taken", 1,
         "qncom: '" + dir + "/taken' is not empty; a new project needs a new or empty folder\n"},
        {"--new " + dir + "/file", 1, "qncom: '" + dir + "/file' exists and is not a folder\n"},
        {"--new " + dir + "/fresh --size 1280", 2, "qncom: --size takes WIDTHxHEIGHT, such as 1280x720, not '1280'\n"},
        {"--new " + dir + "/fresh --size 1280x", 2,
         "qncom: --size takes WIDTHxHEIGHT, such as 1280x720, not '1280x'\n"},
        {"--new " + dir + "/fresh --size 320x200", 2,
         "qncom: --size 320x200 is outside what the starter kit lays out (640x360 to 8192x8192)\n"},
        {"--new " + dir + "/fresh --title ''", 1, "qncom: the title is empty\n"},
        {"--new " + dir + "/fresh --title \"$(printf 'a\\tb')\"", 1,
         "qncom: the title cannot hold control characters or line feeds\n"},
        {"--new " + dir + "/fresh " + dir, 2, "qncom: --new takes only --size and --title (see qncom --help)\n"},
        {"--new " + dir + "/file/game", 1,
         "qncom: cannot write '" + dir + "/file/game/kit/backlog.qns': Not a directory\n"},
        {dir + " --title Mine", 2, "qncom: --size and --title go with --new (see qncom --help)\n"},
    };
    // runQncom goes through the shell, so the $(printf ...) case reaches qncom as a real tab
    // inside the title.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string output;
        EXPECT_EQ(project.runQncom(c.arguments, &output), c.exitCode);
        EXPECT_EQ(output, c.output);
    }
    EXPECT_EQ(readText(project.dir() / "taken" / "notes.txt"), "mine");
    EXPECT_EQ(readText(project.dir() / "file"), "mine");
    EXPECT_FALSE(fs::exists(project.dir() / "fresh"));
    EXPECT_FALSE(fs::exists(project.dir() / "qnbin"));
    // Nothing staged beside the folders is left behind.
    size_t entries = 0;
    // Only "taken" and "file" may remain; a staging folder left by any refused or failed --new,
    // such as the one under "file/game", would raise the count above 2.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(project.dir())) ++entries;
    EXPECT_EQ(entries, 2u);
}

TEST(NewProjectTest, EverySizeAndTitleGivesTheKitThatCompilesWithoutWarnings) {
    struct Case {
        std::string options;
        std::string folder;  // below the temporary folder; "empty" exists beforehand
        std::string title;   // as the theme header quotes it
        int width, height;
    };
    // Without options the kit takes 1280x720 and "My Game"; the trailing slash in "square/" and
    // the missing parent of "new/game" must both be accepted. The title in the theme is quoted,
    // with each quote and backslash escaped.
    const Case cases[] = {
        {"", "new/game", "\"My Game\"", 1280, 720},
        {"--size 640x360 --title 'Tiny'", "empty", "\"Tiny\"", 640, 360},
        {"--size 1920x1080 --title 'He said \"hi\" \\o/'", "wide", "\"He said \\\"hi\\\" \\\\o/\"", 1920, 1080},
        {"--size 800x600 --title '流れ星'", "square/", "\"流れ星\"", 800, 600},
    };
    // The kit is compared against the copy kept in the source tree, not against a built one.
    const fs::path starter = fs::path(QN_SOURCE_DIR) / "tools" / "qncom" / "starter";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TempProject project;
        // Creating "empty" beforehand checks that an existing empty folder is accepted as well as
        // a new one.
        fs::create_directories(project.dir() / "empty");
        const fs::path game = project.dir() / c.folder;
        std::string output;
        ASSERT_EQ(project.runQncom("--new " + game.string() + " " + c.options, &output), 0) << output;
        EXPECT_EQ(output,
                  "qncom: a new project in " + game.string() + "; play it with: quarne " + game.string() + "\n");

        // Every file of the kit, as it is kept in the repository but for the title and size.
        for (const auto& entry : fs::recursive_directory_iterator(starter)) {
            if (entry.is_directory()) continue;
            const fs::path relative = fs::relative(entry.path(), starter);
            // These two files are filled in with the title and size, so they are checked line by
            // line below instead.
            if (relative == "theme.qnh" || relative == "qnproject.ini") continue;
            EXPECT_EQ(readText(game / relative), readText(entry.path())) << relative;
        }
        const std::string theme = readText(game / "theme.qnh");
        // The newlines on both sides make the value the whole line, so a longer title or size
        // would not match.
        EXPECT_NE(theme.find("\nconst GAME_TITLE = " + c.title + "\n"), std::string::npos) << theme;
        EXPECT_NE(theme.find("\nconst SCREEN_W = " + std::to_string(c.width) + "\n"), std::string::npos) << theme;
        EXPECT_NE(theme.find("\nconst SCREEN_H = " + std::to_string(c.height) + "\n"), std::string::npos) << theme;
        const std::string config = readText(game / "qnproject.ini");
        EXPECT_NE(config.find("\nwidth = " + std::to_string(c.width) + "\nheight = " + std::to_string(c.height) + "\n"),
                  std::string::npos)
            << config;

        // The new project must also compile cleanly: the summary line has to report 0 warnings.
        ASSERT_EQ(project.runQncom(game.string() + " -o " + (project.dir() / "out").string(), &output), 0) << output;
        EXPECT_NE(output.find(" lines, 0 warnings -> "), std::string::npos) << output;
    }
}

TEST(NewProjectTest, TheCurrentFolderWhenEmpty) {
    TempProject project;
    std::string output;
    // With -q a successful --new prints nothing, and "." names the current folder.
    ASSERT_EQ(runShell("cd " + project.dir().string() + " && " + QNCOM_PATH + " --new . -q", &output), 0) << output;
    EXPECT_EQ(output, "");
    EXPECT_TRUE(fs::exists(project.dir() / "main.qns"));
    EXPECT_TRUE(fs::exists(project.dir() / "kit" / "kit.qnh"));
    // After the first run the folder is no longer empty, so it is refused, and the message quotes
    // the path exactly as it was given.
    EXPECT_EQ(runShell("cd " + project.dir().string() + " && " + QNCOM_PATH + " --new .", &output), 1);
    EXPECT_EQ(output, "qncom: '.' is not empty; a new project needs a new or empty folder\n");
}

}  // namespace
}  // namespace qn::qncom::testing

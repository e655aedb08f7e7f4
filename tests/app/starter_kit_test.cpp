// A project made by `qncom --new` played as a new author first plays it: headless on the
// virtual clock from its title through the first line, a choice, the save screen, a save and
// its load, to the settings screen, with pictures taken on the way and compared pixel for pixel
// with golden pictures (QN_UPDATE_GOLDEN=1 writes them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "picture_files.h"
#include "process_fixture.h"

namespace {

// The play: a step a line, as `--play` reads it. Shots are added from kKitShots.
constexpr const char* kKitPlay =
    "100 key Enter\n"          // Start on the title
    "260 click 400 200\n"      // the first line, and the next ones up to the question
    "300 click 400 200\n"
    "340 click 400 200\n"
    "450 key Down\n"           // the second choice: the harbour
    "470 key Enter\n"
    "610 key S\n"              // the save screen, and a save in slot 1 (top left)
    "660 click 100 70\n"
    "720 click 400 200\n"      // on to the next line, then the load screen loads slot 1
    "780 key L\n"
    "800 click 100 70\n"
    "930 key Escape\n"         // the settings: auto speed one step up
    "960 key Down\n"
    "970 key Right\n"
    "1000 key Escape\n";
constexpr int64_t kKitFrames = 1020;

struct KitShot {
    int64_t frame;
    const char* name;
};

constexpr KitShot kKitShots[] = {
    {90, "kit_title"},           // Start, Continue and Load greyed out (no save yet), Settings, Quit
    {250, "kit_first_line"},     // the text window with its first line, the cursor and the button bar
    {440, "kit_choice"},         // the two buttons over the darkened stage, the question kept below
    {650, "kit_save_screen"},    // six empty slots
    {920, "kit_loaded"},         // slot 1 loaded: the harbour line again, the stand-in on the stage
    {990, "kit_settings"},       // the settings, auto speed raised to 60 % and highlighted
};

class StarterKit : public ::testing::Test {
protected:
    void SetUp() override {
        workDir = fs::path(testing::TempDir()) / ("quarne_kit_" + std::to_string(getpid()));
        fs::remove_all(workDir);
        fs::create_directories(workDir / "runtime");
        setenv("XDG_RUNTIME_DIR", (workDir / "runtime").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(workDir); }

    fs::path workDir;
};

TEST_F(StarterKit, NewProjectPlaysFromTitleThroughChoiceSaveLoadAndSettings) {
    const fs::path game = workDir / "game";
    Started made = start(fs::current_path() / "qncom",
                         {"--new", game.string(), "--size", "800x450", "--title", "Kit Test"}, "kit_new");
    ASSERT_EQ(waitFor(made, std::chrono::seconds(30)), 0) << readAll(made.errorFile);

    const fs::path play = workDir / "play.txt";
    {
        std::ofstream out(play);
        out << kKitPlay;
        for (const KitShot& shot : kKitShots) out << shot.frame << " shot " << (workDir / shot.name).string() << ".png\n";
    }
    Started run = start(fs::current_path() / "quarne",
                        {game.string(), "--headless", "--virtual-clock", "--frames", std::to_string(kKitFrames),
                         "--play", play.string()},
                        "kit_play");
    int ended = waitFor(run, std::chrono::seconds(120));
    if (ended == -1) stop(run);
    const std::string messages = readAll(run.errorFile);
    ASSERT_EQ(ended, 0) << messages;
    EXPECT_EQ(messages.find("[message]"), std::string::npos) << messages;

    // The save, the index Continue reads, the lines read and the settings, kept for the next run.
    for (const char* file : {"save01.sd", "index.sd", "read.sd", "config.sd"})
        EXPECT_TRUE(fs::exists(game / "save" / file)) << file;

    const char* update = std::getenv("QN_UPDATE_GOLDEN");
    const bool updating = update && std::string(update) == "1";
    for (const KitShot& shot : kKitShots) {
        const fs::path taken = workDir / (std::string(shot.name) + ".png");
        const Picture actual = readPng(taken);
        ASSERT_EQ(actual.width, 800) << "no picture at frame " << shot.frame << "\n" << messages;
        if (updating) {
            fs::copy_file(taken, goldenPath(shot.name), fs::copy_options::overwrite_existing);
            std::cout << "wrote the golden picture " << goldenPath(shot.name) << "\n";
            continue;
        }
        const std::string different = pictureDifferences(actual, readPng(goldenPath(shot.name)));
        if (different.empty()) continue;
        const fs::path kept = fs::path(testing::TempDir()) / (std::string(shot.name) + "_actual.png");
        fs::copy_file(taken, kept, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << shot.name << " at frame " << shot.frame << ": " << different << "; the picture is kept as " << kept;
    }
}

}  // namespace

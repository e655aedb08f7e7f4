// Projects made by `qncom --new` played as a new author first plays one: headless on the
// virtual clock, with pictures taken on the way and compared pixel for pixel with golden
// pictures (QN_UPDATE_GOLDEN=1 writes them).
#include <gtest/gtest.h>

#include <span>

#include "golden_play.h"
#include "process_fixture.h"

namespace {

// Title -> the first line -> a choice -> save -> load -> settings. Steps a line, as `--play`
// reads them; the shots are added from kFirstPlayShots.
constexpr const char* kFirstPlay =
    "100 key Enter\n"      // Start on the title
    "260 click 400 200\n"  // the first line, and the next ones up to the question
    "300 click 400 200\n"
    "340 click 400 200\n"
    "450 key Down\n"  // the second choice: the harbour
    "470 key Enter\n"
    "610 key S\n"  // the save screen, and a save in slot 1 (top left)
    "660 click 100 70\n"
    "720 click 400 200\n"  // on to the next line, then the load screen loads slot 1
    "780 key L\n"
    "800 click 100 70\n"
    "930 key Escape\n"  // the settings: auto speed one step up
    "960 key Down\n"
    "970 key Right\n"
    "1000 key Escape\n";

constexpr PlayShot kFirstPlayShots[] = {
    {90, "kit_title"},         // Start, Continue and Load greyed out (no save yet), Settings, Quit
    {250, "kit_first_line"},   // the text window with its first line, the cursor and the button bar
    {440, "kit_choice"},       // the two buttons over the darkened stage, the question kept below
    {650, "kit_save_screen"},  // six empty slots
    {920, "kit_loaded"},       // slot 1 loaded: the harbour line again, the stand-in moved left
    {990, "kit_settings"},     // the settings, auto speed raised to 60 % and highlighted
};

// Through the hill to the title, then the story again with skip on: it runs through the lines
// read and stops at the first line of the harbour, never read. The backlog, a quick save, the
// bar's Title, and Continue, which loads the quick save.
constexpr const char* kSecondPlay =
    "100 key Enter\n"
    "260 click 400 200\n"
    "300 click 400 200\n"
    "340 click 400 200\n"
    "450 key Enter\n"  // the hill
    "600 click 400 200\n"
    "640 click 400 200\n"
    "680 click 400 200\n"
    "720 click 400 200\n"
    "760 click 400 200\n"  // the end, and the title again
    "850 key Enter\n"
    "1020 key Tab\n"   // skip on at the first line
    "1080 key Down\n"  // the harbour
    "1100 key Enter\n"
    "1300 key Up\n"  // the backlog
    "1360 key Escape\n"
    "1400 key F5\n"  // a quick save, and the bar's Title
    "1500 click 740 426\n"
    "1510 move 10 10\n"
    "1650 key Down\n"  // Continue
    "1670 key Enter\n";

constexpr PlayShot kSecondPlayShots[] = {
    {1220, "kit_skip_stopped"},  // skip stopped (dim) at the harbour's first line
    {1340, "kit_backlog"},       // the lines of both plays, newest at the bottom
};
// The quick save continued from the title: the same picture as when it was saved (taken where
// the wait cursor bobs at the same height).
constexpr PlayShot kContinued = {1815, "continued"};

class StarterKit : public ::testing::Test {
protected:
    void SetUp() override {
        workDir = fs::path(testing::TempDir()) / ("quarne_kit_" + std::to_string(getpid()));
        fs::remove_all(workDir);
        fs::create_directories(workDir / "runtime");
        setenv("XDG_RUNTIME_DIR", (workDir / "runtime").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(workDir); }

    // Makes a new 800 x 450 project and plays it for `frames` frames with `steps`, taking the
    // shots; returns what the run time printed, after checking that it ended well.
    std::string playNewProject(const std::string& steps, std::span<const PlayShot> shots, int64_t frames) {
        Started made = start(fs::current_path() / "qncom",
                             {"--new", game.string(), "--size", "800x450", "--title", "Kit Test"}, "kit_new");
        EXPECT_EQ(waitFor(made, std::chrono::seconds(30)), 0) << readAll(made.errorFile);
        const fs::path play = writePlay(workDir, "play.txt", steps, shots);
        Started run = start(fs::current_path() / "quarne",
                            {game.string(), "--headless", "--virtual-clock", "--frames", std::to_string(frames),
                             "--play", play.string()},
                            "kit_play");
        int ended = waitFor(run, std::chrono::seconds(120));
        if (ended == -1) stop(run);
        const std::string messages = readAll(run.errorFile);
        EXPECT_EQ(ended, 0) << messages;
        EXPECT_EQ(messages.find("[message]"), std::string::npos) << messages;
        return messages;
    }

    fs::path workDir;
    fs::path game = fs::path(testing::TempDir()) / ("quarne_kit_" + std::to_string(getpid())) / "game";
};

TEST_F(StarterKit, NewProjectPlaysFromTitleThroughChoiceSaveLoadAndSettings) {
    const std::string messages = playNewProject(kFirstPlay, kFirstPlayShots, 1020);
    // The save, the index Continue reads, the lines read and the settings, kept for the next run.
    for (const char* file : {"save01.sd", "index.sd", "read.sd", "config.sd"})
        EXPECT_TRUE(fs::exists(game / "save" / file)) << file;
    checkGoldenPictures(workDir, kFirstPlayShots, messages);
}

TEST_F(StarterKit, SkipRunsThroughLinesReadAndBacklogQuickSaveAndTitleWork) {
    const PlayShot shots[] = {kSecondPlayShots[0], kSecondPlayShots[1], kContinued};
    const std::string messages = playNewProject(kSecondPlay, shots, 1840);
    EXPECT_TRUE(fs::exists(game / "save" / "quick.sd"));
    checkGoldenPictures(workDir, kSecondPlayShots, messages);
    const Picture continued = readPng(workDir / "continued.png");
    ASSERT_EQ(continued.width, 800) << messages;
    EXPECT_EQ(pictureDifferences(continued, readPng(workDir / "kit_skip_stopped.png")), "");
}

}  // namespace

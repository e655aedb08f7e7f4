// The packed sample game played from its title through both branches back to Quit, as a player
// would: headless on the virtual clock with pictures taken on the way and compared pixel for
// pixel with golden pictures (QN_UPDATE_GOLDEN=1 writes them), and its title in a real window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "xvfb_fixture.h"

namespace {

// Pictures taken on the way through games/sample/playthrough.txt, at frames where the game
// waits for the player.
struct SampleShot {
    int64_t frame;
    const char* name;
};

constexpr SampleShot kShots[] = {
    {120, "sample_title"},         // the title, Start highlighted
    {600, "sample_street"},        // Mina in the street: the text window, name plate, a whole line, the cursor
    {1500, "sample_choice"},       // the choice over the darkened cafe, the hill highlighted
    {1950, "sample_hill"},         // the first branch: both on the hill under falling stars
    {4610, "sample_rooftop"},      // the second branch: the rooftop, Mina moved to the middle
    {5320, "sample_title_quit"},   // the title after both plays, Quit highlighted
};

// The play asks for this many frames, as its users do; the game must quit by itself before.
constexpr int64_t kFrameLimit = 30000;

class SampleGame : public ::testing::Test {
protected:
    void SetUp() override {
        workDir = fs::path(testing::TempDir()) / ("quarne_sample_" + std::to_string(getpid()));
        fs::remove_all(workDir);
        fs::create_directories(workDir / "runtime");
        setenv("XDG_RUNTIME_DIR", (workDir / "runtime").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(workDir); }

    fs::path workDir;
};

TEST_F(SampleGame, PlaysBothBranchesAndQuits) {
    const std::string playthrough = readAll(QN_SAMPLE_PLAY_SCRIPT);
    ASSERT_FALSE(playthrough.empty()) << "cannot read " << QN_SAMPLE_PLAY_SCRIPT;
    std::ofstream play(workDir / "play.txt");
    play << playthrough << "\n";
    for (const SampleShot& shot : kShots) play << shot.frame << " shot " << (workDir / shot.name).string() << ".png\n";
    // Taken only if the game is still running at the last frame of the limit.
    const fs::path stillRunning = workDir / "still_running.png";
    play << kFrameLimit - 1 << " shot " << stillRunning.string() << "\n";
    play.close();

    Started run = start(fs::current_path() / "quarne",
                        {QN_SAMPLE_RELEASE_DIR, "--headless", "--virtual-clock", "--frames", std::to_string(kFrameLimit),
                         "--play", (workDir / "play.txt").string()},
                        "sample_game");
    const int ended = waitFor(run, std::chrono::seconds(300));
    if (ended == -1) stop(run);
    const std::string messages = readAll(run.errorFile);
    ASSERT_EQ(ended, 0) << messages;
    // An error report would leave its mark there (and stop the game where it stood).
    EXPECT_EQ(messages.find("[message]"), std::string::npos) << messages;
    EXPECT_FALSE(fs::exists(stillRunning)) << "the game did not quit by itself";

    const char* update = std::getenv("QN_UPDATE_GOLDEN");
    const bool updating = update && std::string(update) == "1";
    for (const SampleShot& shot : kShots) {
        const fs::path taken = workDir / (std::string(shot.name) + ".png");
        const Picture actual = readPng(taken);
        ASSERT_EQ(actual.width, 800) << "no picture at frame " << shot.frame << "\n" << messages;
        if (updating) {
            fs::create_directories(goldenPath(shot.name).parent_path());
            fs::copy_file(taken, goldenPath(shot.name), fs::copy_options::overwrite_existing);
            std::cout << "wrote the golden picture " << goldenPath(shot.name) << "\n";
            continue;
        }
        const std::string different = pictureDifferences(actual, readPng(goldenPath(shot.name)));
        if (different.empty()) continue;
        // Keep the picture for a look: the work folder goes with the test.
        const fs::path kept = fs::path(testing::TempDir()) / (std::string(shot.name) + "_actual.png");
        fs::copy_file(taken, kept, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << shot.name << " at frame " << shot.frame << ": " << different << "; the picture is kept as " << kept;
    }
}

using SampleGameWindow = XvfbFixture;

TEST_F(SampleGameWindow, TheXScreenShowsTheTitle) {
    const Picture title = readPng(goldenPath(kShots[0].name));
    ASSERT_FALSE(title.pixels.empty()) << "no golden picture " << goldenPath(kShots[0].name);
    const std::string shot = (workDir / "shot.png").string();
    Started game = start(fs::current_path() / "quarne", {QN_SAMPLE_RELEASE_DIR, "--frames", "300", "--screenshot", shot},
                         "sample_window");
    // The title stands still from about frame 80 to the end of the run: read the screen until
    // it shows the title there, or the game has ended.
    Picture screen;
    int ended = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ended == -1 && std::chrono::steady_clock::now() < deadline) {
        screen = readScreen();
        if (screen.width == kScreenWidth && differingOnScreen(title, screen) == 0) break;
        ended = waitFor(game, std::chrono::milliseconds(100));
    }
    if (ended == -1) ended = waitFor(game, std::chrono::seconds(60));
    if (ended == -1) stop(game);  // an error dialog would wait for a player
    ASSERT_EQ(ended, 0) << readAll(game.errorFile);

    const Picture presented = readPng(shot);
    ASSERT_GT(presented.width, 0) << readAll(game.errorFile);
    ASSERT_EQ(screen.width, kScreenWidth);
    EXPECT_EQ(differingOnScreen(presented, screen), 0) << "of " << presented.width * presented.height << " pixels";
    EXPECT_EQ(pictureDifferences(presented, title), "");
}

}  // namespace

// The packed sample game played from its title through both branches, a save and back to Quit,
// as a player would, then started again to continue from the save: headless on the virtual
// clock with pictures taken on the way and compared pixel for pixel with golden pictures
// (QN_UPDATE_GOLDEN=1 writes them), and its title in a real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <span>
#include <sstream>
#include <thread>

#include "golden_play.h"
#include "platform/platform.h"
#include "xvfb_fixture.h"

namespace {

// Pictures taken on the way through games/sample/playthrough.txt, at frames where the game
// waits for the player.
constexpr PlayShot kShots[] = {
    {120, "sample_title"},        // the title, Start highlighted, Continue and Load greyed out
    {440, "sample_street"},       // Mina in the street: the text window, name plate, a whole line, the cursor
    {880, "sample_choice"},       // the choice over the darkened cafe, the hill highlighted
    {1205, "sample_hill"},        // the first branch: both on the hill under falling stars
    {2660, "sample_rooftop"},     // the second branch: the rooftop, Mina moved to the middle
    {3920, "sample_title_quit"},  // the title after the save: Continue open, Quit highlighted
};

// Pictures taken on the way through games/sample/playthrough_continue.txt.
constexpr PlayShot kContinueShots[] = {
    {400, "sample_continued"},  // Continue on the title: Mina's line in the street again, as saved
};

// The play asks for this many frames, as its users do; the game must quit by itself before.
constexpr int64_t kFrameLimit = 30000;
// The continued play does not quit: it ends at this frame.
constexpr int64_t kContinueFrames = 600;

// The sound of the play, as --audio-out wrote it: 48 kHz stereo, 800 frames of sound to a
// frame of the game at 60 frames a second, from the start of the game.
constexpr size_t kMixFramesPerGameFrame = 800;

std::vector<int16_t> readMix(const fs::path& path) {
    const std::string bytes = readAll(path.string());
    std::vector<int16_t> samples;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return samples;
    samples.resize((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// The click: the sample's own sound effect, at the mix's rate (straight lines between its
// 44.1 kHz samples, as the mixer plays it).
std::vector<double> clickAtMixRate() {
    const std::string bytes = readAll(std::string(QN_SAMPLE_GAME_DIR) + "/se/click.wav");
    std::vector<double> click;
    if (bytes.size() < 44) return click;
    const size_t count = (bytes.size() - 44) / 2;
    std::vector<int16_t> source(count);
    std::memcpy(source.data(), bytes.data() + 44, count * 2);
    for (double t = 0; t + 1 < double(count); t += 44100.0 / 48000.0) {
        const size_t i = size_t(t);
        click.push_back(source[i] + (source[i + 1] - source[i]) * (t - double(i)));
    }
    // Compared by its rises, as the mix is: the music below it is mostly low and slow.
    for (size_t i = click.size() - 1; i > 0; --i) click[i] -= click[i - 1];
    return click;
}

// How well the rises of the mix (left and right summed) match `shape` at `at`: 1 when they
// are the shape alone, whatever its level.
double likeness(const std::vector<int16_t>& mix, const std::vector<double>& shape, size_t at) {
    double cross = 0, mixEnergy = 0, shapeEnergy = 0;
    auto summed = [&](size_t frame) { return double(mix[2 * frame]) + mix[2 * frame + 1]; };
    for (size_t i = 0; i < shape.size(); ++i) {
        const double sample = summed(at + i + 1) - summed(at + i);
        cross += sample * shape[i];
        mixEnergy += sample * sample;
        shapeEnergy += shape[i] * shape[i];
    }
    return mixEnergy > 0 ? cross / std::sqrt(mixEnergy * shapeEnergy) : 0;
}

// The music plays from the title on, and every click heard starts on a frame where the play
// clicked or pressed a key: the sharp rises of the mix's high frequencies that have the
// click's shape all fall on those frames.
void checkSampleSound(const std::vector<int16_t>& mix, const std::string& playthrough) {
    ASSERT_GT(mix.size(), 2 * 60 * 48000u) << "the mix is shorter than the play";
    double titleEnergy = 0;
    for (size_t i = 2 * 100 * kMixFramesPerGameFrame; i < 2 * 150 * kMixFramesPerGameFrame; ++i)
        titleEnergy += double(mix[i]) * mix[i];
    EXPECT_GT(std::sqrt(titleEnergy / (2 * 50 * kMixFramesPerGameFrame)), 300) << "the title music is heard";

    std::set<size_t> inputFrames;
    std::istringstream lines(playthrough);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        size_t frame = 0;
        std::string what;
        if (words >> frame >> what && (what == "click" || what == "key")) inputFrames.insert(frame);
    }
    const std::vector<double> click = clickAtMixRate();
    ASSERT_FALSE(click.empty());
    const size_t gameFrames = mix.size() / 2 / kMixFramesPerGameFrame - 2;
    std::vector<double> sharpness(gameFrames);
    for (size_t f = 0; f < gameFrames; ++f) {
        for (size_t i = f * kMixFramesPerGameFrame + 1; i < (f + 1) * kMixFramesPerGameFrame; ++i) {
            const double rise = double(mix[2 * i]) - mix[2 * (i - 1)];
            sharpness[f] += rise * rise;
        }
    }
    std::vector<double> sorted = sharpness;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    int clicksHeard = 0;
    for (size_t f = 1; f < gameFrames; ++f) {
        if (sharpness[f] < 10 * median || sharpness[f - 1] >= 10 * median) continue;
        double best = 0;
        for (size_t at = (f - 1) * kMixFramesPerGameFrame; at < (f + 1) * kMixFramesPerGameFrame; ++at)
            best = std::max(best, likeness(mix, click, at));
        if (best < 0.5) continue;  // another sound: the voice's hiss matches the click nowhere
        ++clicksHeard;
        EXPECT_TRUE(inputFrames.count(f)) << "a click heard at frame " << f << " without input there";
    }
    EXPECT_GE(clicksHeard, 20);
}

// A copy of the packed game in `folder`, without the save folder that playing the build's own
// copy leaves beside it: the game starts with no save (Continue greyed out), and its saves stay
// in the copy.
fs::path freshGameCopy(const fs::path& folder) {
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(QN_SAMPLE_RELEASE_DIR)) {
        if (entry.path().filename() == "save") continue;
        fs::copy(entry.path(), folder / entry.path().filename(), fs::copy_options::recursive);
    }
    return folder;
}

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

TEST_F(SampleGame, PlaysBothBranchesSavesAndContinues) {
    const fs::path game = freshGameCopy(workDir / "game");
    const std::string playthrough = readAll(QN_SAMPLE_PLAY_SCRIPT);
    ASSERT_FALSE(playthrough.empty()) << "cannot read " << QN_SAMPLE_PLAY_SCRIPT;
    const fs::path play = writePlay(workDir, "play.txt", playthrough, kShots);
    // Taken only if the game is still running at the last frame of the limit.
    const fs::path stillRunning = workDir / "still_running.png";
    std::ofstream(play, std::ios::app) << kFrameLimit - 1 << " shot " << stillRunning.string() << "\n";

    const fs::path mixFile = workDir / "mix.wav";
    Started run = start(fs::current_path() / "quarne",
                        {game.string(), "--headless", "--virtual-clock", "--frames", std::to_string(kFrameLimit),
                         "--play", play.string(), "--audio-out", mixFile.string()},
                        "sample_game");
    int ended = waitFor(run, std::chrono::seconds(300));
    if (ended == -1) stop(run);
    std::string messages = readAll(run.errorFile);
    ASSERT_EQ(ended, 0) << messages;
    // An error report would leave its mark there (and stop the game where it stood).
    EXPECT_EQ(messages.find("[message]"), std::string::npos) << messages;
    EXPECT_FALSE(fs::exists(stillRunning)) << "the game did not quit by itself";

    checkSampleSound(readMix(mixFile), playthrough);
    checkGoldenPictures(workDir, kShots, messages);
    // The save of slot 1 and the index that names it, in the save folder beside the game.
    EXPECT_TRUE(fs::exists(game / "save" / "save01.sd"));
    EXPECT_TRUE(fs::exists(game / "save" / "index.sd"));

    // Started again, the game continues from the save.
    const std::string continuing = readAll(QN_SAMPLE_CONTINUE_SCRIPT);
    ASSERT_FALSE(continuing.empty()) << "cannot read " << QN_SAMPLE_CONTINUE_SCRIPT;
    const fs::path continuePlay = writePlay(workDir, "continue.txt", continuing, kContinueShots);
    run = start(fs::current_path() / "quarne",
                {game.string(), "--headless", "--virtual-clock", "--frames", std::to_string(kContinueFrames), "--play",
                 continuePlay.string()},
                "sample_game_continued");
    ended = waitFor(run, std::chrono::seconds(120));
    if (ended == -1) stop(run);
    messages = readAll(run.errorFile);
    ASSERT_EQ(ended, 0) << messages;
    EXPECT_EQ(messages.find("[message]"), std::string::npos) << messages;
    checkGoldenPictures(workDir, kContinueShots, messages);
}

using SampleGameWindow = XvfbFixture;

TEST_F(SampleGameWindow, TheXScreenShowsTheTitle) {
    const Picture title = readPng(goldenPath(kShots[0].name));
    ASSERT_FALSE(title.pixels.empty()) << "no golden picture " << goldenPath(kShots[0].name);
    const std::string shot = (workDir / "shot.png").string();
    // A copy without saves: the title's Continue is greyed out, as in the golden picture.
    const fs::path gameCopy = freshGameCopy(workDir / "game");
    Started game = start(fs::current_path() / "quarne", {gameCopy.string(), "--frames", "600", "--screenshot", shot},
                         "sample_window");
    // The title stands still from about frame 100 to the end of the run (ten seconds, room for
    // a slow screen read on a busy machine): read the screen until it shows the title there, or
    // the game has ended.
    Picture screen;
    int ended = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ended == -1 && std::chrono::steady_clock::now() < deadline) {
        screen = readScreen(true);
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

// The mean channel difference, over the rows `top` to `bottom` − 1 and the columns `left` to
// `right` − 1 of the game picture, between the screen (the window centred on it) and `picture`.
double meanDifference(const Picture& screen, const Picture& picture, int left, int top, int right, int bottom) {
    const int originX = kScreenWidth / 2 - picture.width / 2;
    const int originY = kScreenHeight / 2 - picture.height / 2;
    double sum = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint32_t a = screen.at(originX + x, originY + y), b = picture.at(x, y);
            for (int shift = 0; shift < 24; shift += 8)
                sum += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
        }
    }
    return sum / (3.0 * (right - left) * (bottom - top));
}

TEST_F(SampleGameWindow, TheOpeningFilmPlaysAndAKeySkipsIt) {
    if (findProgram("xdotool").empty()) GTEST_SKIP() << "xdotool is needed (./test installs it)";
    const Picture title = readPng(goldenPath(kShots[0].name));
    // The film is the title's night sky: where the title's lower buttons stand, it shows the bare
    // sky of the title's background (no meteor passes there).
    const Picture sky = readPng(std::string(QN_SAMPLE_GAME_DIR) + "/bg/title.png");
    ASSERT_FALSE(title.pixels.empty());
    ASSERT_FALSE(sky.pixels.empty());
    const auto showsFilm = [&](const Picture& screen) {
        if (screen.width != kScreenWidth) return false;
        const double fromSky = meanDifference(screen, sky, 255, 400, 545, 575);
        return fromSky < 8 && fromSky * 3 < meanDifference(screen, title, 255, 400, 545, 575);
    };
    const fs::path gameCopy = freshGameCopy(workDir / "game");
    Started game = start(fs::current_path() / "quarne", {gameCopy.string(), "--frames", "3000"}, "sample_opening");

    bool filmSeen = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!filmSeen && waitFor(game, std::chrono::milliseconds(0)) == -1 &&
           std::chrono::steady_clock::now() < deadline)
        filmSeen = showsFilm(readScreen(true));
    if (!filmSeen) stop(game);
    ASSERT_TRUE(filmSeen) << "the opening film never showed; " << readAll(game.errorFile);

    std::string window;
    ASSERT_TRUE(qn::programOutput({"xdotool", "search", "--name", "^QUARNE Sample$"}, &window));
    window = window.substr(0, window.find('\n'));
    std::string ignored;
    EXPECT_TRUE(qn::programOutput({"xdotool", "windowfocus", "--sync", window}, &ignored));
    // Without a window manager a click does not make the window active, so the player's key
    // skips the film here (a click does it in the headless play).
    EXPECT_TRUE(qn::programOutput({"xdotool", "mousemove", "--window", window, "780", "20"}, &ignored));
    // Held as a player holds it: the game samples its keys once a frame.
    EXPECT_TRUE(qn::programOutput({"xdotool", "keydown", "Return"}, &ignored));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(qn::programOutput({"xdotool", "keyup", "Return"}, &ignored));
    // The film has seconds still to run: it goes at once, and the title comes.
    const auto pressed = std::chrono::steady_clock::now();
    bool titleShown = false;
    bool filmGone = false;
    deadline = pressed + std::chrono::seconds(30);
    while (!titleShown && waitFor(game, std::chrono::milliseconds(0)) == -1 &&
           std::chrono::steady_clock::now() < deadline) {
        const Picture screen = readScreen(true);
        if (!filmGone && !showsFilm(screen)) {
            filmGone = true;
            EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(2))
                << "the key did not skip the film";
        }
        titleShown = screen.width == kScreenWidth && differingOnScreen(title, screen) == 0;
    }
    stop(game);
    EXPECT_TRUE(titleShown) << readAll(game.errorFile);
}

}  // namespace

// System movies in a game started as a player starts it, on the headless backend: movies made by
// the test with GStreamer play over window 0, end, stop, close and play again under both
// playback methods; the rectangle, the volume, the MPEG probe, damaged and missing files, and
// the frame tick that draws nothing while a movie occupies the window.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "app/frame_tick.h"
#include "app/startup_fixture.h"
#include "interp/variables.h"
#include "media/system_movie_commands.h"
#include "media/system_movie_state.h"
#include "movie_files.h"
#include "resource/configuration.h"

namespace {

namespace fs = std::filesystem;
using qn::systemMovie;

// Each test starts from an empty movie state and a project file that makes window 0 the 320 × 240
// game size. The tests check this size against the movie's default rectangle and the recorded
// window picture.
class SystemMovieTest : public StartupTest {
protected:
    static constexpr int kGameWidth = 320;
    static constexpr int kGameHeight = 240;

    void SetUp() override {
        StartupTest::SetUp();
        // systemMovie is a global shared by every test, so it is cleared here and again in
        // TearDown. A test that fails halfway then leaves nothing behind for the next one.
        qn::systemMovie = qn::SystemMovieState{};
        std::ofstream(gameDir / "qnproject.ini") << "width=" << kGameWidth << "\nheight=" << kGameHeight << "\n";
    }
    void TearDown() override {
        StartupTest::TearDown();
        qn::systemMovie = qn::SystemMovieState{};
    }

    // Starts the game with `script` after SYSTEM_START (the globals a, b, c, d, e first) and the
    // playback method `player`.
    void start(const std::string& script, uint8_t player) {
        // The five globals are declared first and in order, so global(0) to global(4) read a to e.
        // The closing loop keeps the task alive one frame at a time, so the game never runs out of
        // script while a test still ticks frames.
        writeSource("main.qns",
                    "global int a\nglobal int b\nglobal int c\nglobal int d\nglobal int e\n*SYSTEM_START\n" + script +
                        "loop\n    wait frames=1\nend\n");
        // An ASSERT inside a void helper only returns from start. The method is set after
        // initialisation and before any frame tick, and it is a frame tick that first runs the
        // script.
        ASSERT_EQ(qn::initialiseEngine(), 0) << messages();
        qn::configuration.engine.moviePlayer = player;
    }

    // Runs frame ticks and the window messages between them until `done` holds; false when it
    // does not within `seconds` of real time (GStreamer decodes on its own threads meanwhile).
    bool runUntil(const std::function<bool()>& done, double seconds = 20) {
        // The deadline is measured in wall time, not frames, because decoding progresses on
        // GStreamer threads whatever the frame count.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // If the message pump reports the window gone or a tick fails, no later tick can
            // change anything. So the result is decided by done() at once instead of waiting out
            // the deadline.
            if (!qn::dispatchMessages() || qn::tickFrame() != 0) return done();
            // The short sleep gives the decoder threads time between ticks, so polling does not
            // spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void runFrames(int count) {
        for (int f = 0; f < count; ++f) {
            // Unlike runUntil, a failed dispatch or tick here fails the test on the spot and
            // prints the shown messages.
            ASSERT_TRUE(qn::dispatchMessages());
            ASSERT_EQ(qn::tickFrame(), 0) << messages();
        }
    }

    // Reads element 0 of the user variable at kFirstUserVariable + index. With start's
    // declarations, index 0 is a and index 4 is e.
    static int64_t global(int index) { return qn::getIntElement(qn::kFirstUserVariable + index, 0); }

    std::string messages() const {
        std::string texts;
        // Joins the text of every message the headless backend recorded, one per line. An empty
        // result means nothing was shown, which most tests require at their end.
        for (const auto& shown : headless->messages()) texts += shown.request.text + "\n";
        return texts;
    }

    qn::MoviePlayer& player() { return headless->moviePlayer(); }

    // On the virtual clock a movie plays as fast as it decodes; on the real clock at its pace.
    void useRealClock() {
        // The new backend replaces the installed one, so the tests call this before start so that
        // the engine is initialised on it. headless must take the raw pointer before ownership
        // moves into installBackend.
        auto realClock = std::make_unique<qn::HeadlessBackend>(false);
        headless = realClock.get();
        // Messages are still recorded for messages() but not printed.
        headless->setPrintMessages(false);
        qn::installBackend(std::move(realClock));
    }

    // The pixel (x, y) of window 0's recorded picture, as 0xRRGGBB.
    uint32_t pixel(int x, int y) {
        const qn::ClientPicture& picture = headless->window(qn::display.windows[0].handle).picture;
        // Pixels are four bytes each, row after row of picture.width. For example, (80, 60) in a
        // 320-wide picture starts at byte (60 × 320 + 80) × 4 = 77120.
        const uint8_t* p = picture.pixels.data() + (size_t(y) * picture.width + x) * 4;
        // Byte 0 is blue, byte 1 green and byte 2 red, so they are reassembled in reverse into
        // 0xRRGGBB. The fourth byte is ignored.
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
};

// Encoded and decoded video does not reproduce a colour exactly, so each of the three channels may
// differ by up to 24. For example, 0xF00A05 against 0xFF0000 differs by 15, 10 and 5, and passes.
bool nearColour(uint32_t actual, uint32_t expected) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 24) return false;
    }
    return true;
}

// --- playing to the end ---

TEST_F(SystemMovieTest, ReleasingMethodPlaysToItsEndAndReleasesItself) {
    makeMovie(gameDir / "opening.ogv", 15, "red", 64, 48, true);
    // The script names "Opening.OGV" but the file is "opening.ogv", and movieFile records the
    // lower-case name. The movie_get in the same turn already sees the movie playing.
    start("movie file=\"Opening.OGV\" play=1\nmovie_get playing var=a\n", qn::kMoviePlayerReleasesSelf);
    runFrames(1);
    EXPECT_EQ(global(0), 1) << "playing as soon as it started";
    EXPECT_TRUE(player().isOpen());
    EXPECT_TRUE(qn::movieOccupiesWindow());
    EXPECT_EQ(systemMovie.movieFile, "opening.ogv");
    // On the default virtual clock the movie decodes as fast as it can, so its end usually arrives
    // within a few ticks.
    ASSERT_TRUE(runUntil([] { return systemMovie.moviePlaying == 0; })) << messages();
    EXPECT_FALSE(player().isOpen()) << "released at its end";
    EXPECT_FALSE(qn::movieOccupiesWindow());
    EXPECT_EQ(systemMovie.movieOpen, 0);
    EXPECT_EQ(messages(), "");
}

TEST_F(SystemMovieTest, KeptOpenMethodHoldsTheWindowOnItsLastPictureUntilClosed) {
    makeMovie(gameDir / "opening.ogv", 15, "red", 64, 48, false);
    start(
        "movie file=\"opening.ogv\" play=1\n"
        "loop\n    movie_get playing var=a\n    if a == 0\n        break\n    end\n    wait frames=1\nend\n"
        "b = 1\nwait frames=5\nmovie_delete\nc = 1\n",
        qn::kMoviePlayerKeepsOpen);
    // b is set once the script's own poll sees playing drop to 0. The two extra frames then show
    // whether the window is still held.
    ASSERT_TRUE(runUntil([] { return global(1) == 1; })) << messages();
    runFrames(2);
    EXPECT_EQ(systemMovie.moviePlaying, 0);
    EXPECT_EQ(systemMovie.movieOpen, 1) << "open on its last picture";
    EXPECT_TRUE(player().isOpen());
    EXPECT_TRUE(qn::movieOccupiesWindow());
    // Both per-second counters are summed, so a second boundary between frames cannot hide a draw.
    EXPECT_EQ(qn::frame.drawnThisSecond + qn::frame.drawnLastSecond, 0) << "nothing drawn while the movie is open";
    // c becomes 1 only after the five-frame wait and movie_delete, so the checks that follow see
    // the closed state.
    ASSERT_TRUE(runUntil([] { return global(2) == 1; }));
    runFrames(1);
    EXPECT_FALSE(player().isOpen());
    EXPECT_EQ(systemMovie.movieOpen, 0);
    EXPECT_FALSE(qn::movieOccupiesWindow());
    EXPECT_GT(qn::frame.drawnThisSecond + qn::frame.drawnLastSecond, 0) << "drawing goes on once it is closed";
    EXPECT_EQ(messages(), "");
}

TEST_F(SystemMovieTest, StopCloseAndPlayAgain) {
    makeMovie(gameDir / "scene.ogv", 30, "green", 64, 48, true);
    // The real clock keeps the second playback running at its own pace, so isPlaying is still true
    // when it is checked after the replay starts.
    useRealClock();
    start(
        "movie file=\"scene.ogv\" play=1 volume=128\n"
        "movie play=0\nmovie_get playing var=a\n"
        "wait frames=1\n"
        "movie_delete\nmovie_get playing var=b\nmovie_get volume var=c\n"
        "movie file=\"scene.ogv\" play=1\n"
        "loop\n    movie_get playing var=d\n    if d == 0\n        break\n    end\n    wait frames=1\nend\n"
        "e = 1\n",
        qn::kMoviePlayerKeepsOpen);
    // The first frame runs the script up to the first wait: open, play, stop and query.
    runFrames(1);
    EXPECT_EQ(global(0), 0) << "stopped";
    EXPECT_TRUE(player().isOpen()) << "a stopped movie stays open";
    EXPECT_FALSE(player().isPlaying());
    // The second frame runs movie_delete, the two queries and the replay.
    runFrames(1);
    EXPECT_EQ(global(1), 0);
    // Volume was set to 128 before the close, yet it reads back as full, so closing resets it.
    EXPECT_EQ(global(2), qn::kFullMovieVolume) << "closing starts the settings over";
    EXPECT_TRUE(player().isPlaying()) << "played again";
    ASSERT_TRUE(runUntil([] { return global(4) == 1; })) << messages();
    EXPECT_TRUE(player().isOpen());
    EXPECT_EQ(messages(), "");
}

TEST_F(SystemMovieTest, FrameThreadPlaysTheMovieWhileTheMainThreadDrawsIt) {
    makeMovie(gameDir / "opening.ogv", 15, "red", 64, 48, true);
    useRealClock();
    // This overwrites the project file from SetUp to add frame_thread=1. The script is written
    // here directly because it ends with quit rather than start's endless loop.
    std::ofstream(gameDir / "qnproject.ini") << "width=320\nheight=240\nframe_thread=1\n";
    writeSource("main.qns",
                "global int a\n*SYSTEM_START\nmovie file=\"opening.ogv\" play=1 x=40 y=30 width=80 height=60\n"
                "wait frames=1\n"
                "loop\n    movie_get playing var=a\n    if a == 0\n        break\n    end\n    wait frames=1\nend\n"
                "a = 2\nquit\n");
    // runMessageLoop returns on quit. The frame limit bounds it when the movie never reports its
    // end.
    qn::app.options.frameLimit = 1200;  // 20 s: a movie that never ends fails the test, not the run
    ASSERT_EQ(qn::initialiseEngine(), 0);
    // a becomes 2 only after the loop sees playing drop to 0 and leave the loop.
    qn::runMessageLoop();
    EXPECT_EQ(global(0), 2) << messages();
    // (80, 60) is the centre of the rectangle from x 40 to 119 and y 30 to 89.
    EXPECT_TRUE(nearColour(pixel(80, 60), 0xFF0000)) << std::hex << pixel(80, 60);
    EXPECT_EQ(messages(), "");
}

// --- the volume ---

TEST_F(SystemMovieTest, VolumeReachesThePlayerByEachMethodsArithmetic) {
    makeMovie(gameDir / "tune.ogv", 60, "blue", 32, 24, true);
    struct Case {
        uint8_t method;
        int volume;
        // The kept-open method expresses volume in thousandths: 128 of 256 gives 500, which is
        // factor 0.5. The releasing method uses hundredths of a decibel, with 256 at 0 and 0 at
        // −10000.
        int32_t expressed;  // thousandths, or hundredths of a decibel
        double factor;
    };
    const Case cases[] = {
        {qn::kMoviePlayerKeepsOpen, 0, 0, 0.0},
        {qn::kMoviePlayerKeepsOpen, 128, 500, 0.5},
        {qn::kMoviePlayerKeepsOpen, 256, 1000, 1.0},
        {qn::kMoviePlayerReleasesSelf, 0, -10000, 1e-5},
        {qn::kMoviePlayerReleasesSelf, 128, -1204, std::pow(10.0, -1204 / 2000.0)},
        {qn::kMoviePlayerReleasesSelf, 256, 0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.method == qn::kMoviePlayerKeepsOpen ? qn::keptOpenVolume(c.volume) : qn::releasingVolume(c.volume),
                  c.expressed)
            << "method " << int(c.method) << ", volume " << c.volume;
        EXPECT_DOUBLE_EQ(qn::movieVolumeFactor(c.method, c.volume), c.factor);
    }
    // In a game: set at the start, and changed at once while the movie plays.
    useRealClock();
    // The first frame opens the movie at 128. The second frame runs "movie volume=0", which must
    // reach the player while the movie plays.
    start("movie file=\"tune.ogv\" play=1 volume=128\nwait frames=1\nmovie volume=0\n", qn::kMoviePlayerReleasesSelf);
    runFrames(1);
    EXPECT_DOUBLE_EQ(player().volume(), std::pow(10.0, -1204 / 2000.0));
    runFrames(1);
    EXPECT_DOUBLE_EQ(player().volume(), 1e-5);
}

// --- the rectangle ---

TEST(MovieRectTest, PlacesTheMovieByEachMethodsFormulas) {
    struct Case {
        const char* what;
        uint8_t method;
        bool resizing;
        int gameWidth, gameHeight;
        int displayWidth, displayHeight;
        int offsetX, offsetY;
        uint8_t scalingMode;
        int x, y, width, height;
        qn::Rect expected;
    };
    // For kept open, the size scales by display over game per axis and the place only moves by the
    // picture offset. So 10 + 100 = 110 and 20 + 60 = 80, while 100 × 640/320 = 200. A zero game
    // width or height leaves that axis unscaled.
    const Case cases[] = {
        {"natural size", 0, false, 320, 240, 320, 240, 0, 0, 1, 10, 20, 100, 50, {10, 20, 100, 50}},
        {"kept open: the size scales, the place does not",
         0,
         false,
         320,
         240,
         640,
         480,
         0,
         0,
         1,
         10,
         20,
         100,
         50,
         {10, 20, 200, 100}},
        {"kept open: the picture offset",
         0,
         false,
         320,
         240,
         640,
         480,
         100,
         60,
         1,
         10,
         20,
         100,
         50,
         {110, 80, 200, 100}},
        // Fitted into 1920 × 1080: 1440 × 1080 centred, 240 to the side.
        {"kept open: scaling mode 2", 0, false, 320, 240, 640, 480, 0, 0, 2, 10, 20, 100, 50, {250, 20, 450, 225}},
        {"kept open: no game width", 0, false, 0, 240, 640, 480, 0, 0, 1, 10, 20, 100, 50, {10, 20, 100, 100}},
        {"kept open: no game height", 0, false, 320, 0, 640, 480, 0, 0, 1, 10, 20, 100, 50, {10, 20, 200, 50}},
        {"releasing: place and size scale",
         1,
         false,
         320,
         240,
         640,
         480,
         100,
         60,
         1,
         10,
         20,
         100,
         50,
         {120, 100, 200, 100}},
        {"releasing: uneven scale truncates", 1, false, 300, 200, 500, 300, 0, 0, 1, 7, 7, 7, 7, {11, 10, 11, 10}},
        {"releasing: no game height", 1, false, 320, 0, 640, 480, 0, 0, 1, 10, 20, 100, 50, {10, 20, 100, 50}},
        {"releasing after a resize: centred on the screen",
         1,
         true,
         320,
         240,
         640,
         480,
         0,
         0,
         1,
         10,
         20,
         100,
         50,
         {660, 340, 200, 100}},
    };
    for (const Case& c : cases) {
        // The display and systemMovie are globals, so every case starts from a reset. The screen
        // size is the same for all cases.
        qn::display.reset();
        qn::display.windows[0].width = c.gameWidth;
        qn::display.windows[0].height = c.gameHeight;
        qn::display.displayWidth = c.displayWidth;
        qn::display.displayHeight = c.displayHeight;
        qn::display.pictureOffsetX = c.offsetX;
        qn::display.pictureOffsetY = c.offsetY;
        qn::display.screenWidth = 1920;
        qn::display.screenHeight = 1080;
        qn::display.scalingMode = c.scalingMode;
        systemMovie = qn::SystemMovieState{};
        systemMovie.movieX = c.x;
        systemMovie.movieY = c.y;
        systemMovie.movieWidth = c.width;
        systemMovie.movieHeight = c.height;
        const qn::Rect rect = qn::movieRect(c.method, c.resizing);
        EXPECT_EQ(rect.x, c.expected.x) << c.what;
        EXPECT_EQ(rect.y, c.expected.y) << c.what;
        EXPECT_EQ(rect.width, c.expected.width) << c.what;
        EXPECT_EQ(rect.height, c.expected.height) << c.what;
    }
    // The globals are reset once more so that later tests do not inherit the last case.
    qn::display.reset();
    systemMovie = qn::SystemMovieState{};
}

TEST_F(SystemMovieTest, FileWithoutRectangleCoversTheGameAndArgumentsChangeIt) {
    makeMovie(gameDir / "m.ogv", 5, "red", 32, 24, false);
    // A command that names a file resets every rectangle argument it leaves out. So x drops back
    // from 5 to 0, and width and height default to the game size. The += and −= forms then adjust
    // the current values: 320 + 10 and 240 − 40.
    start(
        "movie x=5\nmovie file=\"m.ogv\" y=7\nmovie_get x var=a\nmovie_get width var=b\nmovie_get height var=c\n"
        "movie width+=10 height-=40\nmovie_get width var=d\nmovie_get height var=e\n",
        qn::kMoviePlayerKeepsOpen);
    runFrames(1);
    EXPECT_EQ(global(0), 0) << "a file given resets what is not given";
    EXPECT_EQ(systemMovie.movieY, 7);
    EXPECT_EQ(global(1), kGameWidth);
    EXPECT_EQ(global(2), kGameHeight);
    EXPECT_EQ(global(3), kGameWidth + 10);
    EXPECT_EQ(global(4), kGameHeight - 40);
}

TEST_F(SystemMovieTest, RectangleFollowsAResizeOfWindowZero) {
    // A movie that plays long enough for the window to change size meanwhile.
    useRealClock();
    // One hundred fifty frames at real pace keep the movie playing past the resize under both
    // methods.
    makeMovie(gameDir / "long.ogv", 150, "red", 32, 24, false);
    // Each method runs a whole engine start. The end of the loop body shuts the engine down and
    // clears the globals so the second start begins fresh.
    for (uint8_t method : {qn::kMoviePlayerKeepsOpen, qn::kMoviePlayerReleasesSelf}) {
        SCOPED_TRACE(int(method));
        start("movie file=\"long.ogv\" play=1 x=10 y=20 width=100 height=50\n", method);
        runFrames(1);
        ASSERT_TRUE(player().isPlaying()) << messages();
        EXPECT_EQ(player().area().width, 100);
        // The player drags window 0 to twice the game size.
        headless->postEvent(
            qn::Event{qn::EventType::Size, qn::display.windows[0].handle, 0, 2 * kGameWidth, 2 * kGameHeight, {}});
        runFrames(1);
        ASSERT_EQ(qn::display.displayWidth, 2 * kGameWidth);
        ASSERT_TRUE(player().isPlaying());
        // The player's area must match the resizing formula for the same method, and its size must
        // double to 200 × 100.
        const qn::Rect expected = qn::movieRect(method, true);
        EXPECT_EQ(player().area().x, expected.x);
        EXPECT_EQ(player().area().y, expected.y);
        EXPECT_EQ(player().area().width, 200);
        EXPECT_EQ(player().area().height, 100);
        qn::shutdownEngine();
        qn::display.reset();
        qn::interp.reset();
        systemMovie = qn::SystemMovieState{};
    }
}

// --- what the window shows ---

TEST_F(SystemMovieTest, MoviePictureShowsInsideItsRectangleOfTheWindow) {
    makeMovie(gameDir / "red.ogv", 10, "red", 64, 48, false);
    start(
        "movie file=\"red.ogv\" play=1 x=40 y=30 width=80 height=60\n"
        "loop\n    movie_get playing var=a\n    if a == 0\n        break\n    end\n    wait frames=1\nend\n"
        "b = 1\nwait frames=2\nmovie_delete\nc = 1\n",
        qn::kMoviePlayerKeepsOpen);
    ASSERT_TRUE(runUntil([] { return global(1) == 1; })) << messages();
    runFrames(1);
    const qn::ClientPicture& picture = headless->window(qn::display.windows[0].handle).picture;
    ASSERT_EQ(picture.width, kGameWidth);
    // The three sample points are the corner, the centre and the far corner of the rectangle from
    // 40, 30 to 119, 89.
    for (auto [x, y] : {std::pair{40, 30}, std::pair{80, 60}, std::pair{119, 89}})
        EXPECT_TRUE(nearColour(pixel(x, y), 0xFF0000))
            << std::hex << pixel(x, y) << " at " << std::dec << x << "," << y;
    // These points lie one pixel outside the left, right and bottom edges, plus one far away. All
    // must keep the game's black picture.
    for (auto [x, y] : {std::pair{39, 30}, std::pair{120, 60}, std::pair{80, 90}, std::pair{300, 200}})
        EXPECT_EQ(pixel(x, y), 0u) << "the game picture around it, at " << x << "," << y;
    // Closed, the movie leaves the window, which shows the game picture there again.
    ASSERT_TRUE(runUntil([] { return global(2) == 1; }));
    // Two frames after movie_delete let the game picture be drawn back over the area the movie
    // covered.
    runFrames(2);
    EXPECT_EQ(pixel(80, 60), 0u);
}

// --- bad input ---

TEST_F(SystemMovieTest, MissingFileChangesNothing) {
    // a reaches 5 in the same turn, so the command did not stop the script. The file name and the
    // width keep their empty values, and no message is shown.
    start("movie file=\"missing.ogv\" play=1\nmovie_get playing var=a\na = 5\n", qn::kMoviePlayerReleasesSelf);
    runFrames(1);
    EXPECT_EQ(global(0), 5) << "the command ended with 0 and the script went on";
    EXPECT_EQ(systemMovie.movieFile, "");
    EXPECT_EQ(systemMovie.movieWidth, 0);
    EXPECT_FALSE(player().isOpen());
    EXPECT_EQ(messages(), "");
}

TEST_F(SystemMovieTest, DamagedFileIsRefusedByEachMethodsRule) {
    constexpr char kBroken[] = "OggS\0\0garbage that is no movie";
    // The length is given explicitly so the string keeps its embedded zero bytes and leaves out
    // the closing terminator.
    std::ofstream(gameDir / "broken.ogv", std::ios::binary) << std::string(kBroken, sizeof kBroken - 1);
    {
        SCOPED_TRACE("releasing: error 101520 and the task's turn ends");
        start("movie file=\"broken.ogv\" play=1\na = 1\n", qn::kMoviePlayerReleasesSelf);
        runFrames(1);
        // a stays 0 because the task's turn ends at the refused movie. The error's text is found
        // among the shown messages.
        EXPECT_EQ(global(0), 0);
        EXPECT_NE(messages().find("ムービーを再生できませんでした。"), std::string::npos) << messages();
        EXPECT_EQ(systemMovie.moviePlaying, 0);
        EXPECT_FALSE(player().isOpen());
    }
}

TEST_F(SystemMovieTest, DamagedFileDoesNotPlayWhenKeptOpen) {
    std::ofstream(gameDir / "broken.ogv", std::ios::binary) << "this is not a movie";
    start("movie file=\"broken.ogv\" play=1\na = 1\n", qn::kMoviePlayerKeepsOpen);
    runFrames(2);
    // Under the kept-open method the same kind of damage shows no message, and the script goes on
    // to set a.
    EXPECT_EQ(global(0), 1);
    EXPECT_EQ(systemMovie.moviePlaying, 0);
    EXPECT_EQ(systemMovie.movieOpen, 0);
    EXPECT_FALSE(qn::movieOccupiesWindow());
    EXPECT_EQ(messages(), "");
}

TEST_F(SystemMovieTest, TruncatedMovieEndsWhereItBreaksOff) {
    makeMovie(gameDir / "cut.ogv", 90, "ball", 64, 48, false);
    // Two thirds of the file are kept. The movie must still report its end under each method, so
    // the poll loop exits and sets b with no message shown.
    fs::resize_file(gameDir / "cut.ogv", fs::file_size(gameDir / "cut.ogv") * 2 / 3);
    for (uint8_t method : {qn::kMoviePlayerKeepsOpen, qn::kMoviePlayerReleasesSelf}) {
        SCOPED_TRACE(int(method));
        start(
            "movie file=\"cut.ogv\" play=1\n"
            "loop\n    movie_get playing var=a\n    if a == 0\n        break\n    end\n    wait frames=1\nend\n"
            "b = 1\n",
            method);
        runFrames(1);
        ASSERT_TRUE(runUntil([] { return global(1) == 1; })) << messages();
        EXPECT_EQ(messages(), "");
        // This shuts down and clears the same globals as in RectangleFollowsAResizeOfWindowZero,
        // so the second method starts fresh.
        qn::shutdownEngine();
        qn::display.reset();
        qn::interp.reset();
        systemMovie = qn::SystemMovieState{};
    }
}

TEST_F(SystemMovieTest, ReleasingMethodWithoutAnyFileReports101510) {
    // Without any file ever named, play under the releasing method shows an error and ends the
    // turn before a = 1.
    start("movie play=1\na = 1\n", qn::kMoviePlayerReleasesSelf);
    runFrames(1);
    EXPECT_EQ(global(0), 0);
    EXPECT_NE(messages().find("再生するムービーファイルが"), std::string::npos) << messages();
}

// --- the query ---

TEST_F(SystemMovieTest, MpegProbeAndTheLowestSelectorWins) {
    // The three probe files differ only in their final two bytes. The queries expect 2, 1 and 255
    // for them, and 0 for the missing none.mpg. MPEG1.mpg is found despite its letter case.
    std::ofstream(gameDir / "mpeg2.mpg", std::ios::binary) << std::string("\x00\x00\x01\xBA\x44", 5);
    std::ofstream(gameDir / "mpeg1.mpg", std::ios::binary) << std::string("\x00\x00\x01\xBA\x21", 5);
    std::ofstream(gameDir / "other.mpg", std::ios::binary) << std::string("\x00\x00\x01\xB3\x21", 5);
    start(
        "movie x=3 width=9\n"
        "movie_get mpeg_file=\"mpeg2.mpg\" var=a\nmovie_get mpeg_file=\"MPEG1.mpg\" var=b\n"
        "movie_get mpeg_file=\"none.mpg\" var=c\nmovie_get mpeg_file=\"other.mpg\" var=d\n"
        "movie_get width x var=e\n",
        qn::kMoviePlayerKeepsOpen);
    runFrames(1);
    EXPECT_EQ(global(0), 2);
    EXPECT_EQ(global(1), 1);
    EXPECT_EQ(global(2), 0);
    EXPECT_EQ(global(3), 255);
    // The query names both width and x, and x, the lower selector, answers with 3 rather than the
    // width 9.
    EXPECT_EQ(global(4), 3) << "x is asked for before width";
}

}  // namespace

// A Theora movie played into a layer by a running game: the frame the clock has reached lands in
// the layer's picture, the movie ends after its last frame, and what cannot play says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/frame_tick.h"
#include "base/text_encoding.h"
#include "graphics/layer_state.h"
#include "interp/variables.h"
#include "media/layer_movie.h"
#include "picture_files.h"
#include "platform/platform.h"
#include "startup_fixture.h"
#include "theora_writer.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// The plug-in's documented tolerance for a flat picture written at quality 63: each channel
// within 8 of the colour drawn.
constexpr int kChannelTolerance = 8;

// Frame f is one colour, far from its neighbours' and never clamped on the way back.
uint8_t channel(int frame, int c) { return uint8_t(32 + (frame * (37 + 34 * c) + 11 * c) % 190); }

class LayerMovieTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        // A blank picture of the movie's size gives the layer "movie" a base picture for frames to
        // land in; the cases below also use it as a file that is not a movie.
        writeBmp(gameDir / "blank.bmp", Picture(kWidth, kHeight), 24);
    }

    void writeMovie(const std::string& name, int frames) {
        qn::MovieSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.frames = frames;
        spec.quality = 63;
        std::filesystem::create_directories((gameDir / name).parent_path());
        // Every frame is flat: each of the four bytes of every pixel is channel(frame, c), alpha
        // byte included.
        ASSERT_TRUE(qn::writeTheoraMovie(gameDir / name, spec, [](int frame, uint8_t* bgra, int stride) {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    for (int c = 0; c < 4; ++c) bgra[y * stride + x * 4 + c] = channel(frame, c);
        }));
    }

    // Starts a game whose first frame runs `body` after making the layer "movie".
    void startGame(const std::string& body, const std::string& declarations = "") {
        // Declarations must come before *SYSTEM_START, and the endless wait loop keeps the game
        // running for later ticks.
        writeSource("main.qns", declarations + "*SYSTEM_START\nlayer path=\"movie\" file=\"blank\" order=1\n" + body +
                                    "loop\n    wait frames=1\nend\n");
        ASSERT_EQ(qn::initialiseEngine(), 0);
        // One tick runs the start label's first frame, so `body` has run before the test checks
        // anything.
        ASSERT_EQ(qn::tickFrame(), 0);
    }

    // Runs one frame when the movie has run `ms` since it started.
    void tickAt(uint32_t ms) {
        // Time is measured from the movie's own start; the assertion keeps the clock moving only
        // forwards, by the difference to `ms`.
        const uint32_t now = qn::backend().ticks() - qn::layerMovie.theoraStart;
        ASSERT_LE(now, ms);
        headless->advanceClock(ms - now);
        ASSERT_EQ(qn::tickFrame(), 0);
    }

    // The largest channel difference between the layer's picture and movie frame `frame`.
    static int differenceFromFrame(int frame) {
        qn::TaskNode* node = qn::findNode(qn::interp.layerRoot, "W0/movie", qn::kFindLeaf);
        const qn::NodeState* record = node ? qn::layerState(node) : nullptr;
        // 256 is above any possible byte difference, so a missing layer or picture fails every
        // tolerance check.
        if (!record || !record->baseBuffer.pixels) return 256;
        int largest = 0;
        for (int i = 0; i < kWidth * kHeight * 4; ++i) {
            // The alpha byte is expected at 255 whatever was written into it; the other three are
            // compared with the frame's colour.
            const int expected = i % 4 == 3 ? 255 : channel(frame, i % 4);
            largest = std::max(largest, std::abs(record->baseBuffer.pixels[i] - expected));
        }
        return largest;
    }

    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const auto& shown : headless->messages()) texts.push_back(shown.request.text);
        return texts;
    }
};

TEST_F(LayerMovieTest, TheFrameTheClockReachedIsInTheLayerUntilTheMovieEnds) {
    writeMovie("mv/clip.ogv", 90);
    startGame("layer_movie path=\"movie\" file=\"mv/clip.ogv\"\n");
    ASSERT_EQ(qn::layerMovie.theoraPlaying, 1) << testing::PrintToString(messageTexts());
    EXPECT_EQ(qn::layerMovie.theoraTotal, 90);
    EXPECT_LE(differenceFromFrame(0), kChannelTolerance) << "frame 0 is shown at once";

    // These numbers imply 30 frames a second: 500 ms reaches frame 15, 2999 ms frame 89, and 3000
    // ms, one period past the last frame, ends the movie.
    tickAt(500);
    EXPECT_EQ(qn::layerMovie.theoraFrame, 15);
    EXPECT_LE(differenceFromFrame(15), kChannelTolerance);
    // Channel 0 alone tells the neighbours apart: frame 15 gives 32 + 555 % 190 = 207 and frame 14
    // gives 32 + 518 % 190 = 170, a gap of 37, above 4 × 8.
    EXPECT_GT(differenceFromFrame(14), 4 * kChannelTolerance);

    tickAt(2999);
    EXPECT_EQ(qn::layerMovie.theoraFrame, 89);
    EXPECT_EQ(qn::layerMovie.theoraPlaying, 1);
    EXPECT_LE(differenceFromFrame(89), kChannelTolerance);

    tickAt(3000);
    EXPECT_EQ(qn::layerMovie.theoraPlaying, 0);
    EXPECT_EQ(qn::layerMovie.theora.library, nullptr) << "the plug-in is unloaded with the movie";
    EXPECT_LE(differenceFromFrame(89), kChannelTolerance) << "the last frame stays";
    EXPECT_TRUE(messageTexts().empty()) << testing::PrintToString(messageTexts());
}

TEST_F(LayerMovieTest, StopEndsTheMovieAndTheQueryAnswersTheKeptSize) {
    writeMovie("clip.ogv", 30);
    startGame(
        "layer_movie path=\"movie\" file=\"clip.ogv\" height=100\n"
        "layer_movie_get height=1 var=kept\n"
        "layer_movie_get sample=1 var=sample\n"
        "layer_movie_get playing=1 height=1 var=playing\n"
        "layer_movie_delete\n",
        "global int kept\nglobal int sample = 7\nglobal int playing = 7\n");
    // The closing layer_movie_delete has already stopped the movie within the first frame.
    EXPECT_EQ(qn::layerMovie.theoraPlaying, 0);
    EXPECT_EQ(qn::layerMovie.theora.library, nullptr);
    // The three globals sit at kFirstUserVariable + 0, 1 and 2 in declaration order; starting two
    // of them at 7 shows that a 0 was written by the query.
    EXPECT_EQ(qn::getIntElement(qn::kFirstUserVariable, 0), 100);
    EXPECT_EQ(qn::getIntElement(qn::kFirstUserVariable + 1, 0), 0) << "a movie without sound is at sample 0";
    EXPECT_EQ(qn::getIntElement(qn::kFirstUserVariable + 2, 0), 0) << "the lowest selector answers";
}

TEST_F(LayerMovieTest, WhatCannotPlayEndsQuietlyOrSaysWhy) {
    struct Case {
        const char* what;
        const char* body;
        bool pluginThere;
        const char* message;  // empty: none
    } cases[] = {
        {"a missing file", "layer_movie path=\"movie\" file=\"absent.ogv\"\n", true, ""},
        {"a file that is no movie", "layer_movie path=\"movie\" file=\"blank.bmp\"\n", true, ""},
        {"no plug-in", "layer_movie path=\"movie\" file=\"clip.ogv\"\n", false, "DLLの読み込みに失敗しました。"},
        {"no such layer", "layer_movie path=\"nowhere\" file=\"clip.ogv\"\n", true, "nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh game folder and engine, so the fixture is torn down and set up
        // again by hand.
        TearDown();
        SetUp();
        writeMovie("clip.ogv", 30);
        writeSource("main.qns", std::string("*SYSTEM_START\nlayer path=\"movie\" file=\"blank\" order=1\n") + c.body +
                                    "loop\n    wait frames=1\nend\n");
        ASSERT_EQ(qn::initialiseEngine(), 0);
        // Set after initialiseEngine and before the tick that runs layer_movie, so the plug-in is
        // looked for in the game folder, where none was written.
        if (!c.pluginThere) qn::layerMovie.libraryFolder = gameDir.string();
        qn::tickFrame();
        EXPECT_EQ(qn::layerMovie.theoraPlaying, 0);
        const std::vector<std::string> texts = messageTexts();
        // An empty expected message means the run must show no message at all.
        if (*c.message == 0) {
            EXPECT_TRUE(texts.empty()) << testing::PrintToString(texts);
        } else {
            ASSERT_FALSE(texts.empty());
            EXPECT_NE(texts[0].find(c.message), std::string::npos) << texts[0];
        }
    }
}

}  // namespace

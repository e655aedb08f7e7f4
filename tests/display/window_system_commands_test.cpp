// The pointer command, window 0's outline and the Flash commands run from compiled scripts on
// the headless backend: what the window system is asked for, what is kept, and the messages.
#include "display/flash_commands.h"
#include "display/pointer_command.h"
#include "display/window_shape.h"
#include "window_script_fixture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "base/trace.h"
#include "interp/frame_state.h"
#include "interp/input_state.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class WindowSystemCommandsTest : public WindowScriptTest {
protected:
    void SetUp() override {
        WindowScriptTest::SetUp();
        // Replaces the base fixture's hook, which binds only the window commands, so the pointer
        // and Flash commands exist too; it must be set before start boots the scripts.
        interp.hooks.bindCommands = [] {
            bindWindowCommands();
            bindPointerCommand();
            bindFlashCommands();
        };
        // Messages are not printed; the tests read them back through clock->messages().
        clock->setPrintMessages(false);
    }

    // A layer set below "W0" whose pixels are `pixels` (BGRA words, row by row).
    NodeState& pictureLayer(const char* path, int width, int height, const std::vector<uint32_t>& pixels) {
        // Must run after start, once the layer root exists, and before the frame whose command
        // names the layer. The copy takes pixels.size() words, so the vector may not be longer
        // than width × height.
        NodeState* record = createLayerSet(path, width, height, 10);
        EXPECT_NE(record, nullptr);
        std::memcpy(record->baseBuffer.pixels, pixels.data(), pixels.size() * 4);
        return *record;
    }

    // The pointer in window 0's client coordinates.
    std::pair<int, int> clientPointer() {
        // The backend reports the pointer in screen coordinates; taking away the client origin
        // gives client coordinates.
        int x = 0, y = 0, originX = 0, originY = 0;
        clock->pointerPosition(&x, &y);
        clock->clientOrigin(display.windows[0].handle, &originX, &originY);
        return {x - originX, y - originY};
    }

    std::vector<std::string> messageTexts() {
        std::vector<std::string> texts;
        for (const auto& shown : clock->messages()) texts.push_back(shown.request.text);
        return texts;
    }
};

// --- the pointer ---

TEST_F(WindowSystemCommandsTest, HideModesShowAndHideThePointer) {
    // Each command is followed by a one-frame wait, so every runFrames(1) below carries out
    // exactly one of them: hide=2 hides, hide=0 shows, and hide=1 (auto-hide) leaves the hidden
    // pointer hidden.
    start(std::string("*SYSTEM_START\n"
                      "pointer hide=2\nwait frames=1\n"
                      "pointer hide=0\nwait frames=1\n"
                      "pointer hide=2\nwait frames=1\n"
                      "pointer hide=1\nwait frames=1\n") +
          kIdle);
    const bool expected[] = {false, true, false, false};
    for (size_t step = 0; step < std::size(expected); ++step) {
        runFrames(1);
        ASSERT_EQ(reportText(), "");
        EXPECT_EQ(clock->pointer().shown, expected[step]) << "step " << step;
    }
    EXPECT_EQ(display.pointer.hideMode, kPointerAutoHide) << "auto-hide leaves a hidden pointer hidden until used";
}

TEST_F(WindowSystemCommandsTest, ShapeNumbersGiveTheSystemShapes) {
    // 1 to 13 give distinct system shapes, while 14, 0 and -1 all give the arrow.
    const std::pair<int, PointerShape> cases[] = {
        {1, PointerShape::IBeam},   {2, PointerShape::Wait},     {3, PointerShape::Cross},
        {4, PointerShape::UpArrow}, {5, PointerShape::SizeNwse}, {6, PointerShape::SizeNesw},
        {7, PointerShape::SizeWe},  {8, PointerShape::SizeNs},   {9, PointerShape::SizeAll},
        {10, PointerShape::No},     {11, PointerShape::Hand},    {12, PointerShape::AppStarting},
        {13, PointerShape::Help},   {14, PointerShape::Arrow},   {0, PointerShape::Arrow},
        {-1, PointerShape::Arrow},
    };
    std::string source = "*SYSTEM_START\n";
    for (const auto& [number, shape] : cases) source += "pointer shape=" + std::to_string(number) + "\nwait frames=1\n";
    start(source + kIdle);
    for (const auto& [number, shape] : cases) {
        runFrames(1);
        ASSERT_EQ(reportText(), "");
        EXPECT_EQ(clock->pointer().shape, shape) << "shape " << number;
        EXPECT_FALSE(clock->pointer().fromPicture);
    }
}

// Game pixels go through the display scale, then the picture offset, so that input sampling
// reads the same game position back.
TEST_F(WindowSystemCommandsTest, MovingThePointerMapsGamePixelsToTheClientArea) {
    // Expected client positions for the game position 400, 300. For the last row: 400 × 1440 / 640
    // = 900, plus the offset 240, gives 1140; 300 × 1080 / 480 = 675.
    struct Case {
        const char* what;
        int displayWidth, displayHeight, offsetX, offsetY;
        int clientX, clientY;
    };
    const Case cases[] = {
        {"shown at the game size", 640, 480, 0, 0, 400, 300},
        {"shown at twice the game size", 1280, 960, 0, 0, 800, 600},
        {"fitted into 1920 × 1080 with bars", 1440, 1080, 240, 0, 900 + 240, 675},
    };
    std::string source = "*SYSTEM_START\n";
    // The same command runs once per case; only the display fields set before each frame change.
    for (size_t i = 0; i < std::size(cases); ++i) source += "pointer x=400 y=300\nwait frames=1\n";
    source += "pointer x=10\nwait frames=1\n";
    start(source + kIdle);
    for (const Case& c : cases) {
        // Written directly before the frame, so the command reads them when it runs.
        display.displayWidth = c.displayWidth;
        display.displayHeight = c.displayHeight;
        display.pictureOffsetX = c.offsetX;
        display.pictureOffsetY = c.offsetY;
        runFrames(1);
        ASSERT_EQ(reportText(), "");
        EXPECT_EQ(clientPointer(), std::make_pair(c.clientX, c.clientY)) << c.what;
        // What input sampling computes from that client position.
        EXPECT_EQ((c.clientX - c.offsetX) * kGameWidth / c.displayWidth, 400) << c.what;
    }
    runFrames(1);
    // 10 × 1440 / 640 = 22.5, kept as 22, plus 240 gives 262; y stays at the 675 of the previous
    // move.
    EXPECT_EQ(clientPointer(), std::make_pair(10 * 1440 / 640 + 240, 675)) << "a move along x keeps y";
}

TEST_F(WindowSystemCommandsTest, LayerPointersTakeTheLayersPixelsAndReuseTheirBuffer) {
    start(std::string("*SYSTEM_START\n"
                      "pointer layer=\"cur1/\" hot_x=1 hot_y=0\nwait frames=1\n"
                      "pointer layer=\"cur2/\"\nwait frames=1\n"
                      "pointer layer=\"big/\"\nwait frames=1\n"
                      "pointer layer=\"nothing/\"\nwait frames=1\n"
                      "pointer layer=\"cur1/\"\nwait frames=1\n"
                      "pointer shape=3\nwait frames=1\n") +
          kIdle);
    // Four BGRA words with different alpha values; the pointer must receive them unchanged.
    const std::vector<uint32_t> first = {0xFF0000FFu, 0x00000000u, 0x80FFFFFFu, 0xFF00FF00u};
    const std::vector<uint32_t> second = {1, 2, 3, 4};
    pictureLayer("W0/cur1", 2, 2, first);
    pictureLayer("W0/cur2", 2, 2, second);
    pictureLayer("W0/big", 3, 1, {5, 6, 7});
    // Reads the backend's pointer bytes back as 32-bit words to compare them with the layer's
    // pixels.
    auto pixels = [this] {
        const auto& bytes = clock->pointer().pixels;
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        return words;
    };

    runFrames(1);
    ASSERT_EQ(reportText(), "");
    EXPECT_TRUE(clock->pointer().fromPicture);
    EXPECT_EQ(pixels(), first);
    EXPECT_EQ(clock->pointer().hotX, 1);
    EXPECT_EQ(clock->pointer().hotY, 0);
    // The buffer holds width × height × 4 pixel bytes plus 1024 more: 2 × 2 × 4 + 1024 = 1040.
    EXPECT_EQ(display.pointer.pictureBuffer.size(), 2u * 2 * 4 + 1024);
    const uint8_t* buffer = display.pointer.pictureBuffer.data();

    runFrames(1);
    EXPECT_EQ(pixels(), second);
    EXPECT_EQ(clock->pointer().hotX, 0) << "a hot spot left out is 0";
    EXPECT_EQ(display.pointer.pictureBuffer.data(), buffer) << "the same size reuses the buffer";

    runFrames(1);
    EXPECT_EQ(pixels(), (std::vector<uint32_t>{5, 6, 7}));
    // A different size gets a new buffer: 3 × 1 × 4 + 1024 = 1036.
    EXPECT_EQ(display.pointer.pictureBuffer.size(), 3u * 1 * 4 + 1024);

    runFrames(1);
    // Three pictures so far (cur1, cur2, big); the path naming no layer adds none.
    EXPECT_EQ(clock->pointer().pictures, 3) << "a path that names nothing does nothing";

    // The next command names cur1 again; the backend refuses it, the pointer stays the 3 × 1
    // picture, and one message box is shown.
    clock->refuseNextPointerPicture();
    runFrames(1);
    EXPECT_EQ(pixels(), (std::vector<uint32_t>{5, 6, 7})) << "a refused pointer leaves the last one";
    EXPECT_THAT(messageTexts(), testing::ElementsAre("CURSOR CreateIconIndirect エラー"));

    runFrames(1);
    EXPECT_EQ(clock->pointer().shape, PointerShape::Cross);
    EXPECT_FALSE(clock->pointer().fromPicture) << "a system shape replaces the layer pointer";
    EXPECT_EQ(reportText(), "");
}

TEST_F(WindowSystemCommandsTest, SettingsAreKeptForAutoHide) {
    // show_on_move, show_on_button and show_on_wheel go into window 0's autoHide[0], [1] and [2].
    start(std::string("*SYSTEM_START\n"
                      "pointer hide=1 hide_delay=1500 show_on_move=0 show_on_button=1 show_on_wheel=0\n") +
          kIdle);
    runFrames(1);
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(display.pointer.hideMode, kPointerAutoHide);
    EXPECT_EQ(display.pointer.autoHideDelay, 1500);
    EXPECT_EQ(display.windows[0].autoHide[0], 0);
    EXPECT_EQ(display.windows[0].autoHide[1], 1);
    EXPECT_EQ(display.windows[0].autoHide[2], 0);
}

// The auto-hide as the frame runs it: hidden once the delay has passed without use, shown again
// by a use whose switch is on, or when the pointer is far outside window 0.
TEST_F(WindowSystemCommandsTest, AutoHideFollowsTheDelayAndTheSwitches) {
    // Input codes by the case names: 7 is a move, 1 the left button, 4 the middle button, 6 and 5
    // the wheel. Switch index 0 is move, 1 button, 2 wheel.
    struct Case {
        const char* what;
        int code;       // input code held after the pointer has hidden; 0: none
        int switchOff;  // auto-hide switch turned off; -1: none
        bool farOutside;
        bool shownAgain;
    };
    const Case cases[] = {
        {"no use", 0, -1, false, false},
        {"moved", 7, -1, false, true},
        {"moved, switch off", 7, 0, false, false},
        {"left button", 1, -1, false, true},
        {"middle button, switch off", 4, 1, false, false},
        {"wheel back", 6, -1, false, true},
        {"wheel, switch off", 5, 2, false, false},
        {"far outside", 0, -1, true, true},
    };
    for (const Case& c : cases) {
        // Every case remakes window 0, clears held keys and shows the pointer, so one case cannot
        // carry its hidden pointer or held key into the next.
        display.reset();
        ASSERT_TRUE(makeMainWindow(kGameWidth, kGameHeight));
        std::memset(input.keyDown, 0, sizeof input.keyDown);
        clock->showPointer(true);
        WindowRecord& window0 = display.windows[0];
        window0.mouseFarOutside = 0;
        if (c.switchOff >= 0) window0.autoHide[c.switchOff] = 0;
        display.pointer.hideMode = kPointerAutoHide;
        display.pointer.autoHideDelay = 1000;

        // With a delay of 1000, the call at 6000 is exactly 1000 after the first call and still
        // shows the pointer; only at 6001, past the delay, does it hide.
        frame.frameTime = 5000;
        autoHidePointer();
        frame.frameTime = 6000;
        autoHidePointer();
        EXPECT_TRUE(clock->pointer().shown) << c.what << ": not before the delay has passed";
        frame.frameTime = 6001;
        autoHidePointer();
        EXPECT_FALSE(clock->pointer().shown) << c.what << ": hidden after the delay";

        // 0x80 in keyDown marks the code as held.
        if (c.code) input.keyDown[c.code] = 0x80;
        window0.mouseFarOutside = c.farOutside;
        frame.frameTime = 6100;
        autoHidePointer();
        EXPECT_EQ(clock->pointer().shown, c.shownAgain) << c.what;
        // The use came at 6100, so at 7100 only 1000 has passed and the pointer must still be
        // shown, which proves the timing restarted at the use.
        if (c.shownAgain) {
            input.keyDown[c.code] = 0;
            window0.mouseFarOutside = 0;
            frame.frameTime = 7100;
            autoHidePointer();
            EXPECT_TRUE(clock->pointer().shown) << c.what << ": the time without use starts again with the use";
        }
    }
    // The input state outlives this test, so the held codes are cleared for the tests after it.
    std::memset(input.keyDown, 0, sizeof input.keyDown);
}

// --- window 0's outline ---

TEST_F(WindowSystemCommandsTest, RunsOfPixelsThatAreNotBlackBecomeTheOutline) {
    // Row 0: black, white, white, black; row 1: red (alpha 0), black, green, black-with-alpha.
    const std::vector<uint32_t> pixels = {0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x00000000u,
                                          0x00FF0000u, 0xFF000000u, 0xFF00FF00u, 0x80000000u};
    // The shape layer is named by a path below W0, like the pointer layers.
    start(std::string("*SYSTEM_START\nwindow window=0 shape_layer=\"shape/\"\n") + kIdle);
    pictureLayer("W0/shape", 4, 2, pixels);
    runFrames(1);
    ASSERT_EQ(reportText(), "");
    const std::vector<Rect>& shape = platformWindow(0).shape;
    // Alpha is ignored and only the colour counts. Row 0 gives one run at x 1, width 2. Row 1
    // gives a run at x 0 for the red with alpha 0 and one at x 2 for the green. 0x80000000 counts
    // as black.
    ASSERT_EQ(shape.size(), 3u);
    EXPECT_EQ(shape[0].x, 1);
    EXPECT_EQ(shape[0].y, 0);
    EXPECT_EQ(shape[0].width, 2);
    EXPECT_EQ(shape[0].height, 1);
    EXPECT_EQ(shape[1].x, 0);
    EXPECT_EQ(shape[1].y, 1);
    EXPECT_EQ(shape[1].width, 1);
    EXPECT_EQ(shape[2].x, 2);
    EXPECT_EQ(shape[2].width, 1);
}

TEST_F(WindowSystemCommandsTest, TooManyRunsOrARefusalLeaveTheWindowUnshaped) {
    // 4001 pixels alternating white and black: 2001 runs.
    std::vector<uint32_t> striped(4001);
    // White sits at the even indices 0 to 4000, so there are 2001 single-pixel runs; dropping the
    // last two pixels leaves 2000.
    for (size_t i = 0; i < striped.size(); i += 2) striped[i] = 0xFFFFFFFFu;
    std::vector<uint32_t> fewer(striped.begin(), striped.end() - 2);  // 2000 runs
    start(std::string("*SYSTEM_START\n"
                      "window window=0 shape_layer=\"striped/\"\nwait frames=1\n"
                      "window window=0 shape_layer=\"fewer/\"\nwait frames=1\n"
                      "window window=0 shape_layer=\"nothing/\"\nwait frames=1\n"
                      "window window=0 shape_layer=\"striped/\"\nwait frames=1\n") +
          kIdle);
    pictureLayer("W0/striped", 4001, 1, striped);
    pictureLayer("W0/fewer", 3999, 1, fewer);
    runFrames(1);
    EXPECT_TRUE(platformWindow(0).shape.empty()) << "2001 runs are too many";
    runFrames(1);
    EXPECT_EQ(platformWindow(0).shape.size(), 2000u);
    runFrames(1);
    EXPECT_EQ(platformWindow(0).shape.size(), 2000u) << "a path that names nothing changes nothing";
    // The refused shape keeps the 2000-run outline from before and reports no error.
    clock->refuseWindowShapes();
    runFrames(1);
    EXPECT_EQ(platformWindow(0).shape.size(), 2000u);
    EXPECT_EQ(reportText(), "");
}

// --- Flash ---

class FlashCommandsTest : public WindowSystemCommandsTest {
protected:
    void SetUp() override {
        WindowSystemCommandsTest::SetUp();
        // The folder name carries the process id, and Movie.swf starts with the bytes FWS so that
        // the file exists and can be opened.
        folder = fs::path(testing::TempDir()) / ("flash_" + std::to_string(getpid()));
        fs::create_directories(folder);
        std::ofstream(folder / "Movie.swf") << "FWS";
        // The sink lambda captures nothing, so it writes into the static vector; the vector is
        // cleared here for each test.
        trace.sink = [](const std::string& line) { traced.push_back(line); };
        traced.clear();
    }
    void TearDown() override {
        // The trace sink is reset before the folder and fixture go, so nothing is traced into a
        // vector the next test reuses.
        trace.reset();
        fs::remove_all(folder);
        WindowSystemCommandsTest::TearDown();
    }
    fs::path folder;
    static inline std::vector<std::string> traced;
};

TEST_F(FlashCommandsTest, SettingsAreKeptAndReadBackWhileNoMovieWindowExists) {
    const std::string movie = (folder / "Movie.swf").string();
    start(
        "global int r[9]\nglobal int defaults[2]\nglobal int after[3]\n*SYSTEM_START\n"
        "flash_get var=defaults[0] width=1\nflash_get var=defaults[1] height=1\n"
        "flash file=\"" +
        movie +
        "\" play=1 x=10 y=20 width=300 height=200 option=7\n"
        "flash play=1\n"
        "flash_get var=r[0] playing=1\nflash_get var=r[1] movie_value=1\n"
        "flash_get var=r[2] x=1\nflash_get var=r[3] y=1\nflash_get var=r[4] width=1\n"
        "flash_get var=r[5] height=1\nflash_get var=r[6] frame=1\nflash_get var=r[7] option=1\n"
        "flash_get var=r[8] total_frames=1\n"
        "flash_delete\n"
        "flash_get var=after[0] x=1\nflash_get var=after[1] width=1\nflash_get var=after[2] option=1\n" +
        kIdle);
    runFrames(1);
    ASSERT_EQ(reportText(), "");
    // Read before any movie is set up.
    EXPECT_EQ(intVar("defaults", 0), kGameWidth) << "the movie covers window 0 unless told otherwise";
    EXPECT_EQ(intVar("defaults", 1), kGameHeight);
    // Selectors in order: playing, movie value, x, y, width, height, frame, option, total frames.
    // Only the position and size given keep their values; option reads 0 though 7 was given.
    const int64_t expected[] = {0, 0, 10, 20, 300, 200, 0, 0, 0};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(intVar("r", k), expected[k]) << "selector " << k;
    EXPECT_EQ(intVar("after", 0), 0) << "stopping clears the settings";
    EXPECT_EQ(intVar("after", 1), kGameWidth);
    EXPECT_EQ(display.flash.option, 0);
    EXPECT_TRUE(clock->messages().empty()) << "no box stops the game for a missing player";
    ASSERT_EQ(traced.size(), 1u) << "the missing player is noted once a run";
    // The one trace line contains the name in lower case, movie.swf.
    EXPECT_THAT(traced[0], HasSubstr("movie.swf"));
}

TEST_F(FlashCommandsTest, AMovieThatCannotBeOpenedIsAnError) {
    const std::string missing = (folder / "none.swf").string();
    start("*SYSTEM_START\nflash file=\"" + missing + "\" play=1\n" + kIdle);
    runFrames(1);
    EXPECT_EQ(reportText(), positioned("main.qns", 2, "[" + missing + "]ファイルが\n存在しません。"));
    EXPECT_TRUE(traced.empty());
}

}  // namespace
}  // namespace qn

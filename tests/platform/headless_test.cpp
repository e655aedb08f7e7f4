/*
 * Checks the headless backend, which stands in for a desktop so the engine can run without one.
 * Message boxes are printed to standard error and answered from the default button or a scripted
 * answer, and each one is recorded. Window pictures are clipped to the monitor's size, and client
 * pictures are clamped to the engine's largest side. The clock is either virtual, moving only
 * through sleepMs and advanceClock, or the machine's uptime in milliseconds. Keyboard state
 * changes only when nextEvent takes a posted event, and each window keeps its last presented
 * picture, which can be saved to a file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/message_box_text.h"

namespace {

TEST(HeadlessBackendTest, MessageBoxesArePrintedAndAnswered) {
    qn::HeadlessBackend backend;
    qn::MessageBoxRequest request;
    request.caption = "情報";
    request.text = "一行目\r\n二行目";
    request.buttons = qn::MessageButtons::YesNo;
    // Button 1 is the second of YesNo, so the unscripted answer is No.
    request.defaultButton = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(backend.messageBox(request), qn::kAnswerNo) << "the default button answers";
    // A scripted answer replaces the default for the next box; both boxes are still printed and
    // recorded.
    backend.scriptAnswer(qn::kAnswerYes);
    EXPECT_EQ(backend.messageBox(request), qn::kAnswerYes) << "unless a test scripted another";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[message] 情報:\n    一行目\n    二行目\n[message] 情報:\n    一行目\n    二行目\n");
    EXPECT_EQ(backend.messages().size(), 2u);
}

TEST(HeadlessBackendTest, MessageTextsOfSeveralLinesAreIndentedUnderTheCaption) {
    struct Case {
        const char* caption;
        const char* text;
        const char* printed;
    };
    // A single line stays on the caption line. An empty caption still prints its colon. A blank
    // line is kept without indentation, and a trailing line end adds no indented empty line.
    const Case cases[] = {
        {"情報", "一行", "[message] 情報: 一行"},
        {"", "QNZLB.DLL エラーです。\n\nエラー番号 = 2",
         "[message] :\n    QNZLB.DLL エラーです。\n\n    エラー番号 = 2"},
        {"QUARNE Debug Info.", "[場所]\r\n3 行目\n", "[message] QUARNE Debug Info.:\n    [場所]\n    3 行目\n"},
    };
    for (const Case& c : cases) {
        qn::MessageBoxRequest request;
        request.caption = c.caption;
        request.text = c.text;
        EXPECT_EQ(qn::messageReport(request), c.printed);
    }
}

TEST(HeadlessBackendTest, WindowPicturesAreBoundedWhateverTheWindowSize) {
    qn::HeadlessBackend backend;
    backend.setMonitor(800, 600);
    // A script may ask for a window of any size; what is kept of it is what the monitor shows.
    const int window = backend.createWindow(qn::WindowDesc{"huge", 100000, 100000, true});
    const std::vector<uint8_t> pixels(4 * 4, 0xFF);
    // The source is 2×2 pixels with 8-byte rows: two pixels of 4 bytes, matching the 16 bytes
    // given. The destination lies far beyond the 800×600 picture, yet present still succeeds.
    EXPECT_TRUE(backend.present(window, qn::PictureView{pixels.data(), 2, 2, 8}, qn::Rect{0, 0, 2, 2},
                                qn::Rect{99990, 0, 2, 2}));
    const qn::ClientPicture& picture = backend.window(window).picture;
    EXPECT_EQ(picture.width, 800);
    EXPECT_EQ(picture.height, 600);
    EXPECT_EQ(backend.window(window).width, 100000) << "the window keeps the size it was given";
    // Whatever a backend asks for, a client picture is never larger than the largest picture
    // the engine has, nor negative.
    qn::ClientPicture direct;
    // resize reports success even when it clamps: an oversized side becomes kMaxClientPictureSide,
    // and a negative one becomes 0 with no pixels.
    EXPECT_TRUE(direct.resize(100000, 2));
    EXPECT_EQ(direct.width, qn::kMaxClientPictureSide);
    EXPECT_TRUE(direct.resize(-5, 7));
    EXPECT_EQ(direct.width, 0);
    EXPECT_TRUE(direct.pixels.empty());
}

TEST(HeadlessBackendTest, VirtualClockMovesOnlyWhenAskedTo) {
    qn::HeadlessBackend backend(true);
    const uint32_t start = backend.ticks();
    // A start at 2^31 or above lets a deadline already past, subtracted as unsigned 32-bit, still
    // read as passed.
    EXPECT_GE(start, 0x80000000u) << "far enough from 0 that a negative wait has passed";
    backend.sleepMs(16);
    backend.advanceClock(4);
    // Both sleeping and advancing move the virtual clock: 16 + 4 = 20.
    EXPECT_EQ(backend.ticks(), start + 20u);
}

// The system's millisecond counter counts from the machine's start, as /proc/uptime does.
TEST(HeadlessBackendTest, RealClockIsTheMachineUptime) {
    std::ifstream uptimeFile("/proc/uptime");
    double seconds = 0;
    ASSERT_TRUE(uptimeFile >> seconds);
    // The uptime is cut to 32 bits, like the millisecond counter it is compared with.
    const auto uptime = static_cast<uint32_t>(static_cast<uint64_t>(seconds * 1000));
    qn::HeadlessBackend backend(false);
    for (uint32_t ticks : {backend.ticks(), qn::uptimeMilliseconds()}) {
        // Within two seconds either way, counted modulo 2^32 like the clock itself.
        EXPECT_LT(static_cast<uint32_t>(ticks - uptime + 2000u), 4000u) << ticks << " against " << uptime;
    }
}

TEST(HeadlessBackendTest, KeyboardStateFollowsTakenEvents) {
    qn::HeadlessBackend backend;
    int window = backend.createWindow(qn::WindowDesc{"t", 8, 8, true});
    backend.postEvent(qn::Event{qn::EventType::KeyDown, window, 'Z', 0, 0, {}});
    uint8_t keys[256];
    // The array is indexed by key code. A pressed key reads 0x80 there.
    backend.keyboardState(keys);
    EXPECT_EQ(keys['Z'], 0) << "not before the event is taken";
    qn::Event event;
    ASSERT_TRUE(backend.nextEvent(&event));
    backend.keyboardState(keys);
    EXPECT_EQ(keys['Z'], 0x80);
}

TEST(HeadlessBackendTest, PresentedPictureIsKeptPerWindow) {
    qn::HeadlessBackend backend;
    int window = backend.createWindow(qn::WindowDesc{"t", 4, 2, true});
    // Nothing has been presented yet, so there is no picture to save.
    EXPECT_FALSE(backend.saveLastPresented(window, testing::TempDir() + "none.png"));
    // A 2×1 picture stretched over the 4×2 client area.
    const std::vector<uint8_t> pixels = {1, 2, 3, 255, 9, 8, 7, 255};
    backend.present(window, qn::PictureView{pixels.data(), 2, 1, 8}, qn::Rect{0, 0, 2, 1}, qn::Rect{0, 0, 4, 2});
    const qn::ClientPicture& picture = backend.window(window).picture;
    // 4 × 2 pixels at 4 bytes each make 32 bytes.
    ASSERT_EQ(picture.pixels.size(), 32u);
    EXPECT_EQ(picture.pixels[0], 1);
    // The horizontal stretch is 2×, so client pixel 3 on row 0 (byte 12) comes from source pixel
    // 1, whose first byte is 9.
    EXPECT_EQ(picture.pixels[4 * 3], 9);
    // Row 1 starts at byte 16 and also comes from the single source row. Its pixel 1 maps back to
    // source pixel 0.
    EXPECT_EQ(picture.pixels[16 + 4 * 1], 1);
    EXPECT_TRUE(backend.saveLastPresented(window, testing::TempDir() + "presented.png"));
}

}  // namespace

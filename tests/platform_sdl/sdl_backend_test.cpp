// The SDL backend on SDL's window system without a screen ("dummy"), which still makes windows,
// renderers and events; skipped where SDL cannot start even that.
#include <gtest/gtest.h>
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/platform.h"

namespace qn {
namespace {

// Sets an environment variable for the life of the object and puts the old value back after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::vector<uint8_t> readPngRgba(const std::string& path, uint32_t* width, uint32_t* height) {
    std::vector<uint8_t> pixels;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return pixels;
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_file(context, file);
    spng_ihdr header{};
    size_t size = 0;
    if (spng_get_ihdr(context, &header) == 0 && spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size) == 0) {
        pixels.resize(size);
        if (spng_decode_image(context, pixels.data(), size, SPNG_FMT_RGBA8, 0) != 0) pixels.clear();
        *width = header.width;
        *height = header.height;
    }
    spng_ctx_free(context);
    std::fclose(file);
    return pixels;
}

class SdlBackendTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        backend_ = makeSdlBackend(&error);
        if (!backend_) GTEST_SKIP() << "SDL cannot start: " << error;
    }

    ScopedEnvironment driver_{"SDL_VIDEODRIVER", "dummy"};
    std::unique_ptr<Backend> backend_;
};

// Scripts read the clock as the machine's millisecond counter since its start, not SDL's.
TEST_F(SdlBackendTest, ClockIsTheMachineUptime) {
    const uint32_t uptime = uptimeMilliseconds();
    EXPECT_LT(static_cast<uint32_t>(backend_->ticks() - uptime), 1000u);
}

TEST_F(SdlBackendTest, KeepsWhatWasPresentedForScreenshots) {
    int window = backend_->createWindow(WindowDesc{"テスト", 6, 4, false});
    ASSERT_GT(window, 0);
    std::string path = (std::filesystem::temp_directory_path() / "qn_sdl_present_test.png").string();
    EXPECT_FALSE(backend_->saveLastPresented(window, path));

    // 3 × 2 pixels numbered 1 to 6 in blue, red = 10 × number, rows padded to 16 bytes.
    uint8_t pixels[2 * 16] = {};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            uint8_t number = uint8_t(1 + y * 3 + x);
            uint8_t* pixel = pixels + y * 16 + x * 4;
            pixel[0] = number;
            pixel[2] = uint8_t(10 * number);
            pixel[3] = 255;
        }
    }
    PictureView picture{pixels, 3, 2, 16};
    backend_->present(window, picture, Rect{0, 0, 3, 2}, Rect{0, 0, 3, 2});
    backend_->present(window, picture, Rect{1, 0, 2, 2}, Rect{2, 2, 4, 2});  // twice as wide

    ASSERT_TRUE(backend_->saveLastPresented(window, path));
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> saved = readPngRgba(path, &width, &height);
    std::filesystem::remove(path);
    ASSERT_EQ(width, 6u);
    ASSERT_EQ(height, 4u);
    ASSERT_EQ(saved.size(), 6u * 4 * 4);
    const int expected[4][6] = {
        {1, 2, 3, 0, 0, 0},
        {4, 5, 6, 0, 0, 0},
        {0, 0, 2, 2, 3, 3},
        {0, 0, 5, 5, 6, 6},
    };
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const uint8_t* pixel = saved.data() + (y * 6 + x) * 4;
            int number = expected[y][x];
            EXPECT_EQ(pixel[0], 10 * number) << x << "," << y;  // red
            EXPECT_EQ(pixel[2], number) << x << "," << y;       // blue
        }
    }
    backend_->destroyWindow(window);
    EXPECT_FALSE(backend_->saveLastPresented(window, path));
}

TEST_F(SdlBackendTest, EngineEventsComeOutOnceInTheOrderPosted) {
    Event close;
    close.type = EventType::CloseRequest;
    close.window = 1;
    Event quit;
    quit.type = EventType::Quit;
    quit.value = 3;
    backend_->postEvent(close);
    backend_->postEvent(quit);
    EXPECT_TRUE(backend_->hasEvent());

    std::vector<Event> taken;
    Event event;
    while (backend_->nextEvent(&event)) {
        if (event.type == EventType::CloseRequest || event.type == EventType::Quit) taken.push_back(event);
    }
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].type, EventType::CloseRequest);
    EXPECT_EQ(taken[0].window, 1);
    EXPECT_EQ(taken[1].type, EventType::Quit);
    EXPECT_EQ(taken[1].value, 3);
    EXPECT_FALSE(backend_->hasEvent());
}

// Without a display SDL would run on a window system that shows nothing; a player must be told.
TEST(SdlBackend, RefusesToRunWithoutADisplay) {
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "a display is available";
    ScopedEnvironment driver{"SDL_VIDEODRIVER", nullptr};
    std::string error;
    EXPECT_EQ(makeSdlBackend(&error), nullptr);
    EXPECT_FALSE(error.empty());
}

// SDL's screenless system has no pointer and no shaped windows: the calls say so, and a
// refused pointer picture or outline changes nothing.
TEST_F(SdlBackendTest, PointerAndOutlineRequestsAreAnsweredWithoutAScreen) {
    int window = backend_->createWindow(WindowDesc{"outline", 4, 2, false, 0, 0, false});
    ASSERT_GT(window, 0);
    backend_->showPointer(false);
    backend_->showPointer(true);
    backend_->warpPointerInWindow(window, 2, 1);
    backend_->setPointerShape(PointerShape::Hand);
    const uint8_t pixels[4 * 4] = {0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0};
    EXPECT_FALSE(backend_->setPointerPicture(PictureView{pixels, 2, 2, 8}, 1, 1));
    EXPECT_FALSE(backend_->setWindowShape(window, {Rect{0, 0, 2, 1}}));
    backend_->destroyWindow(window);
    EXPECT_FALSE(backend_->setWindowShape(window, {}));
}

}  // namespace
}  // namespace qn

// One whole scene through the real run time: a small game whose pictures the test paints, a
// script that layers them, fades between two backgrounds with a rule picture, draws a text box
// and transforms sprites, and the headless screenshot compared pixel for pixel with a golden
// picture. QN_UPDATE_GOLDEN=1 writes the golden instead.
#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "platform/png_writer.h"
#include "picture_files.h"
#include "process_fixture.h"

namespace qn {
namespace {

constexpr int kGameWidth = 320;
constexpr int kGameHeight = 240;
constexpr int kSpriteSide = 64;

uint32_t argb(int a, int r, int g, int b) {
    auto byte = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

void writePicturePng(const fs::path& path, const Picture& picture) {
    ASSERT_TRUE(writePng(path.string(), PictureView{reinterpret_cast<const uint8_t*>(picture.pixels.data()),
                                                    picture.width, picture.height, picture.width * 4}));
}

// Evening sky: deep blue at the top warming to rose at the bottom.
Picture skyBackground() {
    Picture picture(kGameWidth, kGameHeight);
    for (int y = 0; y < kGameHeight; ++y)
        for (int x = 0; x < kGameWidth; ++x)
            picture.at(x, y) = argb(255, 20 + 200 * y / (kGameHeight - 1), 30 + 70 * y / (kGameHeight - 1) + x / 8,
                                    120 - 40 * y / (kGameHeight - 1));
    return picture;
}

// Diagonal stripes, 12 pixels wide, in teal and pale green.
Picture stripedBackground() {
    Picture picture(kGameWidth, kGameHeight);
    for (int y = 0; y < kGameHeight; ++y)
        for (int x = 0; x < kGameWidth; ++x)
            picture.at(x, y) = (x + y) / 12 % 2 ? argb(255, 40, 150, 140) : argb(255, 220, 235, 200);
    return picture;
}

// The rule of the transition: grey rising from the top-left corner to the bottom-right one, so
// the wipe runs along the diagonal (the engine reads the blue byte).
Picture diagonalRule() {
    Picture picture(kGameWidth, kGameHeight);
    for (int y = 0; y < kGameHeight; ++y) {
        for (int x = 0; x < kGameWidth; ++x) {
            const int grey = 255 * (x + y) / (kGameWidth - 1 + kGameHeight - 1);
            picture.at(x, y) = argb(255, grey, grey, grey);
        }
    }
    return picture;
}

// A disc of radius 26 in a 64-pixel square whose alpha falls from opaque to clear over its
// outer 4 pixels; `colour` gives the colour at each point.
template <typename Colour>
Picture softDisc(Colour colour) {
    Picture picture(kSpriteSide, kSpriteSide);
    const double centre = (kSpriteSide - 1) / 2.0;
    for (int y = 0; y < kSpriteSide; ++y) {
        for (int x = 0; x < kSpriteSide; ++x) {
            const double distance = std::hypot(x - centre, y - centre);
            const int alpha = int(std::lround((26.0 - distance) / 4.0 * 255.0));
            picture.at(x, y) =
                alpha <= 0 ? 0 : (colour(x, y, distance) & 0xFFFFFF) | uint32_t(std::min(alpha, 255)) << 24;
        }
    }
    return picture;
}

// Red ball with an orange-white glow towards its upper left.
Picture glowingBall() {
    return softDisc([](int x, int y, double) {
        const double glow = std::max(0.0, 1.0 - std::hypot(x - 22.0, y - 22.0) / 30.0);
        return argb(255, 230 + int(25 * glow), 40 + int(200 * glow), 50 + int(150 * glow));
    });
}

// A disc shading from yellow on the left to cyan on the right with a white bar across its
// middle, so that a rotated copy shows the turn.
Picture barredDisc() {
    return softDisc([](int x, int y, double) {
        if (y >= 28 && y <= 35) return argb(255, 255, 255, 255);
        return argb(255, 250 - 4 * x, 230, 40 + 3 * x);
    });
}

// The scene. Order keys: the rule (hidden) 1, backgrounds 10 and 20, sprites 30 to 33, the
// text box 40. The rule transition stands at half its progress with a soft edge.
constexpr const char* kSceneScript =
    "*SYSTEM_START\n"
    "layer path=\"rule\" file=\"rule\" order=1 visible=0\n"
    "layer path=\"sky\" file=\"sky\" order=10\n"
    "layer path=\"stripes\" file=\"stripes\" order=20 rule=\"rule\" rule_progress=128 rule_vague=16\n"
    "layer path=\"ball\" file=\"ball.bmp\" order=30 x=16 y=40\n"
    "layer path=\"disc\" file=\"disc.png\" order=31 x=92 y=40 alpha=144\n"
    "image source=\"ball\" dest=\"blurred\" blur value=6\n"
    "layer path=\"blurred\" order=32 x=168 y=40\n"
    "image source=\"disc\" dest=\"turned\" rotate_smooth value=30\n"
    "layer path=\"turned\" order=33 x=244 y=40\n"
    // A blank picture cropped to the box size, then filled with translucent dark blue.
    "layer path=\"box\" file=\"\" width=300 height=64 order=40 x=10 y=164\n"
    "image source=\"box\" fill_alpha value=0xB0182038\n"
    // Slot 1 draws the dark outline, slot 2 the yellow-to-rose line over it.
    "font slot=1 face=\"ＭＳ ゴシック\" size=20 height=20 color1=0x100810 gradient=0 ink_only=1\n"
    "font slot=2 face=\"ＭＳ ゴシック\" size=20 height=20 color1=0xFFF0A0 color2=0xFF5080 gradient=1 ink_only=1\n"
    "image source=\"box\" font_slot=1 draw_text value=2 left=10 top=22 text=\"夜の公園で、約束の星を待つ。\"\n"
    "image source=\"box\" font_slot=2 draw_text value=0 left=10 top=22 text=\"夜の公園で、約束の星を待つ。\"\n"
    "loop\n"
    "    wait frames=1\n"
    "end\n";

class GoldenScene : public ::testing::Test {
protected:
    void SetUp() override {
        gameDir = fs::path(testing::TempDir()) / ("quarne_scene_" + std::to_string(getpid()));
        fs::remove_all(gameDir);
        fs::create_directories(gameDir / "runtime");
        setenv("XDG_RUNTIME_DIR", (gameDir / "runtime").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(gameDir); }

    fs::path gameDir;
};

TEST_F(GoldenScene, HeadlessScreenshotMatchesTheGoldenPicture) {
    std::ofstream(gameDir / "qnproject.ini")
        << "title = golden scene\nwidth = " << kGameWidth << "\nheight = " << kGameHeight << "\n";
    writeBmp(gameDir / "sky.bmp", skyBackground(), 24);
    writeBmp(gameDir / "stripes.bmp", stripedBackground(), 24);
    writeBmp(gameDir / "rule.bmp", diagonalRule(), 24);
    writeBmp(gameDir / "ball.bmp", glowingBall(), 32);
    writePicturePng(gameDir / "disc.png", barredDisc());
    std::ofstream(gameDir / "main.qns") << kSceneScript;

    const fs::path shot = gameDir / "shot.png";
    Started run =
        start(fs::current_path() / "quarne",
              {gameDir.string(), "--headless", "--virtual-clock", "--frames", "10", "--screenshot", shot.string()},
              "golden_scene");
    const int ended = waitFor(run, std::chrono::seconds(60));
    if (ended == -1) stop(run);
    const std::string messages = readAll(run.errorFile);
    ASSERT_EQ(ended, 0) << messages;
    // Any error report would leave its mark there, and the picture would not be the scene.
    EXPECT_EQ(messages.find("[message]"), std::string::npos) << messages;

    const Picture actual = readPng(shot);
    ASSERT_EQ(actual.width, kGameWidth) << "no screenshot\n" << messages;
    ASSERT_EQ(actual.height, kGameHeight);

    const char* update = std::getenv("QN_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        fs::create_directories(goldenPath("scene").parent_path());
        fs::copy_file(shot, goldenPath("scene"), fs::copy_options::overwrite_existing);
        std::cout << "wrote the golden picture " << goldenPath("scene") << "\n";
        return;
    }
    const std::string different = pictureDifferences(actual, readPng(goldenPath("scene")));
    if (different.empty()) return;
    // Keep the picture for a look: the game folder goes with the test.
    const fs::path kept = fs::path(testing::TempDir()) / "golden_scene_actual.png";
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << different << "; the picture is kept as " << kept;
}

}  // namespace
}  // namespace qn

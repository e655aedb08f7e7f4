#include "movies.h"

#include <algorithm>
#include <cmath>

#include "pictures.h"
#include "synth.h"
#include "theora_writer.h"

namespace qn::art {
namespace {

constexpr int kRate = 30;
constexpr int kOpeningFrames = 5 * kRate;
constexpr int kStarsFrames = 2 * kRate;

// The canvas as a movie frame, every channel scaled by `brightness`.
void copyFrame(const Canvas& canvas, float brightness, uint8_t* bgra, int stride) {
    auto byte = [brightness](float value) { return uint8_t(std::lround(clamp01(value * brightness) * 255.0f)); };
    for (int y = 0; y < canvas.height(); ++y) {
        uint8_t* row = bgra + size_t(y) * size_t(stride);
        for (int x = 0; x < canvas.width(); ++x) {
            const Colour& c = canvas.at(x, y);
            row[4 * x + 0] = byte(c.b);
            row[4 * x + 1] = byte(c.g);
            row[4 * x + 2] = byte(c.r);
            row[4 * x + 3] = 255;
        }
    }
}

// A meteor whose head is at (x, y), moving along the unit direction (dx, dy): a bright head and a
// tail that thins and fades over `length` pixels behind it.
void streak(Canvas& canvas, float x, float y, float dx, float dy, float length, float width, Colour colour) {
    const float tailX = x - dx * length;
    const float tailY = y - dy * length;
    const Box box{int(std::min(x, tailX) - width - 2), int(std::min(y, tailY) - width - 2),
                  int(std::max(x, tailX) + width + 2), int(std::max(y, tailY) + width + 2)};
    canvas.draw(
        box,
        [&](float px, float py) {
            // How far back along the tail the point lies (0 at the head, 1 at the tail's end).
            const float along = std::clamp(((x - px) * dx + (y - py) * dy) / length, 0.0f, 1.0f);
            const float cx = x - dx * along * length;
            const float cy = y - dy * along * length;
            return std::hypot(px - cx, py - cy) - width * (1.0f - 0.85f * along);
        },
        [&](float px, float py) {
            const float along = std::clamp(((x - px) * dx + (y - py) * dy) / length, 0.0f, 1.0f);
            return withAlpha(colour, colour.a * (1.0f - along) * (1.0f - along));
        });
    glow(canvas, x, y, width * 5, withAlpha(colour, 0.35f));
}

struct Meteor {
    float startX;
    float startY;
    int firstFrame;
    int frames;  // how long it crosses
    float travel;
};

void drawMeteor(Canvas& canvas, const Meteor& m, float frame) {
    const float t = (frame - float(m.firstFrame)) / float(m.frames);
    if (t < 0 || t > 1) return;
    constexpr float kDx = 0.87f;
    constexpr float kDy = 0.49f;
    const float fade = std::sin(t * 3.14159265f);
    streak(canvas, m.startX + kDx * m.travel * t, m.startY + kDy * m.travel * t, kDx, kDy, 140.0f * fade + 10.0f, 2.2f,
           hex(0xFFF4DC, fade));
}

// A slow chord under three bell notes, one for each meteor of the opening.
std::vector<int16_t> openingMusic() {
    Take take(5.0, 2, false);
    for (const int pitch : {48, 55, 64, 71}) warmPad(take, {0.2, 3.6, pitch, 0.32f, 0.5f});
    celesta(take, {0.9, 0.5, 84, 0.55f, 0.3f});
    celesta(take, {2.1, 0.5, 88, 0.55f, 0.7f});
    celesta(take, {3.3, 0.8, 91, 0.6f, 0.5f});
    addRoom(take, 0.3f);
    return toPcm(take, 0.5f);
}

}  // namespace

std::vector<uint8_t> openingMovie() {
    const Canvas sky = titleBackground();
    const Meteor meteors[] = {{120, 60, 20, 26, 300}, {380, 40, 56, 24, 260}, {60, 150, 92, 30, 380}};
    MovieSpec spec;
    spec.width = kScreenWidth;
    spec.height = kScreenHeight;
    spec.frames = kOpeningFrames;
    spec.quality = 40;
    spec.comments = {"TITLE=QUARNE Sample opening"};
    const std::vector<int16_t> music = openingMusic();
    return encodeTheoraMovie(
        spec,
        [&](int frame, uint8_t* bgra, int stride) {
            Canvas canvas = sky;
            for (const Meteor& meteor : meteors) drawMeteor(canvas, meteor, float(frame));
            const float fadeIn = float(frame) / 30.0f;
            const float fadeOut = float(kOpeningFrames - frame) / 25.0f;
            copyFrame(canvas, std::clamp(std::min(fadeIn, fadeOut), 0.0f, 1.0f), bgra, stride);
        },
        music);
}

std::vector<uint8_t> fallingStarsMovie() {
    // Each meteor crosses in 24 frames and comes round again every 60: drawn at its time and one
    // loop earlier, the end of the film meets its start.
    const Meteor meteors[] = {{40, 10, 0, 24, 240},
                              {420, 30, 14, 24, 200},
                              {230, 0, 29, 24, 260},
                              {600, 20, 41, 24, 180},
                              {120, 90, 50, 24, 220}};
    MovieSpec spec;
    spec.width = kStarsWidth;
    spec.height = kStarsHeight;
    spec.frames = kStarsFrames;
    spec.quality = 36;
    return encodeTheoraMovie(spec, [&](int frame, uint8_t* bgra, int stride) {
        Canvas canvas(kStarsWidth, kStarsHeight, hex(0x000000));
        for (const Meteor& meteor : meteors) {
            drawMeteor(canvas, meteor, float(frame));
            drawMeteor(canvas, meteor, float(frame + kStarsFrames));
        }
        copyFrame(canvas, 1.0f, bgra, stride);
    });
}

}  // namespace qn::art

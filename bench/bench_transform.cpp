// The image transforms against pixman: a 1920 × 1080 layer resized to 1280 × 720 with the
// bilinear method (21, sharper fractions on, as the engine runs it), into a destination of that
// size so that its buffer is reused, against pixman's bilinear filter scaling the same pixels
// (a8r8g8b8, a scale transform, SRC). Prints the milliseconds, then a one-worker ratio, then
// the ratio with the worker count the engine would start on this machine:
//   resize_bilinear_1080p_1worker ratio_vs_pixman=R
//   resize_bilinear_1080p ratio_vs_pixman=R workers=N
// Times are the best of several runs; R is our time over pixman's.
//
// Then text drawing on one core: lines of Japanese text in the default (Gothic) font at 24
// pixels, smoothed, laid ink-only over an opaque 1280 × 720 layer as a message window draws
// them with a two-colour gradient; each glyph is drawn by the font service at four times the
// size and painted. Prints last:
//   text_glyphs_per_second=N

#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "best_time.h"
#include "graphics/layer_state.h"
#include "graphics/resize_layer.h"
#include "graphics/text_drawing.h"
#include "graphics/worker_pool.h"
#include "interp/run_loop.h"

namespace {

constexpr int kSourceWidth = 1920;
constexpr int kSourceHeight = 1080;
constexpr int kTargetWidth = 1280;
constexpr int kTargetHeight = 720;
constexpr int kRuns = 30;
constexpr int kRunsPerRound = 5;
constexpr int kMaxWorkers = 4;  // the engine's bound on its compositing workers

qn::TaskNode* plainLayer(const char* path, int width, int height) {
    qn::TaskNode* node = qn::createNode(qn::interp.layerRoot, path, false, 1);
    qn::NodeState* record = node ? qn::newLayerState(node) : nullptr;
    if (!record || qn::allocateCg(&record->baseBuffer, width, height) != 0) return nullptr;
    record->pixels = record->baseBuffer.pixels;
    record->width = record->loadedWidth = width;
    record->height = record->loadedHeight = height;
    return node;
}

constexpr int kTextWidth = 1280;
constexpr int kTextHeight = 720;
constexpr int kGlyphSize = 24;
constexpr int kLineLength = 40;  // characters
// A few lines at a time, many times: short runs are the ones another process leaves alone.
constexpr int kTextLines = 4;
constexpr int kTextRuns = 100;
// A passage in the public domain (Natsume Sōseki), all double-byte characters.
constexpr const char* kPassage =
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした"
    "所でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。";

// Seconds for a few lines of text, and the glyphs on them; no glyphs when no font is installed.
struct TextLines {
    double seconds = 0;
    int glyphs = 0;
};

TextLines timeTextLines() {
    qn::setUpTextDrawing();
    if (qn::textDrawing.fonts.empty()) return {};
    qn::FontSlot& slot = qn::textDrawing.current();
    slot.smooth = 1;
    slot.size = kGlyphSize;
    slot.height = kGlyphSize;
    slot.inkOnly = 1;
    slot.gradientPattern = 1;
    slot.colour1 = 0xFFFFFF;
    slot.colour2 = 0xA0C0FF;
    qn::NodeState layer;
    if (qn::allocateCg(&layer.baseBuffer, kTextWidth, kTextHeight) != 0) return {};
    layer.width = kTextWidth;
    layer.height = kTextHeight;
    const uint32_t window = 0xFF102040;
    for (int i = 0; i < kTextWidth * kTextHeight; ++i) std::memcpy(layer.baseBuffer.pixels + 4 * i, &window, 4);

    // The passage over and over, cut into lines that fit the layer.
    const std::string passage = qn::utf8ToSjis(kPassage);
    std::vector<std::string> lines(kTextLines);
    size_t pos = 0;
    for (std::string& line : lines) {
        for (int column = 0; column < kLineLength; ++column) {
            const size_t length = qn::charLength(passage, pos);
            line.append(passage, pos, length);
            pos = (pos + length) % passage.size();
        }
    }
    TextLines timed;
    timed.glyphs = kTextLines * kLineLength;
    timed.seconds = bestSeconds(kTextRuns, [&] {
        for (int line = 0; line < kTextLines; ++line) qn::drawText(lines[line], layer, 8, 8 + line * kGlyphSize, 0);
    });
    qn::textDrawing.reset();
    return timed;
}

}  // namespace

int main() {
    using namespace qn;
    if (createStartupTrees() != 0 || !setUpLayerRoot(kSourceWidth, kSourceHeight)) return 1;
    TaskNode* source = plainLayer("W0/source", kSourceWidth, kSourceHeight);
    TaskNode* destination = plainLayer("W0/destination", kTargetWidth, kTargetHeight);
    if (!source || !destination) return 1;
    CgBuffer& pixels = layerState(source)->baseBuffer;
    std::mt19937 random(7);
    const size_t bytes = size_t(kSourceWidth) * kSourceHeight * 4;
    // Smooth gradients with noise, alpha varied: every byte of the mix matters.
    for (int y = 0; y < kSourceHeight; ++y) {
        for (int x = 0; x < kSourceWidth; ++x) {
            uint8_t* pixel = pixels.pixels + (size_t(y) * kSourceWidth + size_t(x)) * 4;
            pixel[0] = static_cast<uint8_t>(x + random() % 16);
            pixel[1] = static_cast<uint8_t>(y + random() % 16);
            pixel[2] = static_cast<uint8_t>(x + y);
            pixel[3] = static_cast<uint8_t>(random());
        }
    }
    const LayerRect area{0, 0, (kSourceWidth - 1) * 100, (kSourceHeight - 1) * 100};
    auto resize = [&] {
        resizeLayer(kResizeBilinear, source, destination, area, kTargetWidth * 100, kTargetHeight * 100, true);
    };

    // pixman reads premultiplied pixels; the bytes differ, the work does not.
    std::vector<uint8_t> pixmanSource(pixels.pixels, pixels.pixels + bytes);
    std::vector<uint8_t> pixmanTarget(size_t(kTargetWidth) * kTargetHeight * 4);
    pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSourceWidth, kSourceHeight,
                                                    reinterpret_cast<uint32_t*>(pixmanSource.data()), kSourceWidth * 4);
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTargetWidth, kTargetHeight,
                                                  reinterpret_cast<uint32_t*>(pixmanTarget.data()), kTargetWidth * 4);
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(double(kSourceWidth) / kTargetWidth),
                                pixman_double_to_fixed(double(kSourceHeight) / kTargetHeight));
    pixman_image_set_transform(from, &scale);
    pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    auto scaleWithPixman = [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kTargetWidth, kTargetHeight);
    };

    // The three take turns in short rounds (the first runs of a round bring its data back into
    // the caches), so that whatever else the machine does weighs on all of them alike.
    const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxWorkers);
    double oneWorker = 1e9, ours = 1e9, pixman = 1e9;
    for (int round = 0; round < kRuns / kRunsPerRound; ++round) {
        startWorkers(1);
        oneWorker = std::min(oneWorker, bestSeconds(kRunsPerRound, resize));
        startWorkers(workers);
        ours = std::min(ours, bestSeconds(kRunsPerRound, resize));
        pixman = std::min(pixman, bestSeconds(kRunsPerRound, scaleWithPixman));
    }
    stopWorkers();
    pixman_image_unref(to);
    pixman_image_unref(from);

    std::printf("resize_bilinear_1080p ours_ms=%.3f ours_1worker_ms=%.3f pixman_ms=%.3f\n", ours * 1e3, oneWorker * 1e3,
                pixman * 1e3);
    std::printf("resize_bilinear_1080p_1worker ratio_vs_pixman=%.2f\n", oneWorker / pixman);
    std::printf("resize_bilinear_1080p ratio_vs_pixman=%.2f workers=%d\n", ours / pixman, workers);
    interp.reset();

    const TextLines text = timeTextLines();
    if (text.glyphs == 0) {
        std::fprintf(stderr, "no fonts are installed\n");
        return 1;
    }
    std::printf("text_glyphs_24px_smooth glyphs=%d ms=%.3f us_per_glyph=%.2f\n", text.glyphs, text.seconds * 1e3,
                text.seconds * 1e6 / text.glyphs);
    std::printf("text_glyphs_per_second=%.0f\n", text.glyphs / text.seconds);
    return 0;
}

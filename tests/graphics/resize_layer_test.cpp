/*
 * Checks resizeLayer against independent per-pixel references, one for each resize method; each
 * builds its expected picture through build from a rule that returns one channel byte of one
 * target pixel. Areas and target sizes are in hundredths of a pixel, and right and bottom name the
 * last source pixel included. The main test resizes every case in place, first with one worker and
 * then with two. It compares the result pixel by pixel and expects hasAlpha to become 1; the
 * fixture stops the workers before its base teardown. Two further tests cover the alpha limit of
 * the windowed sinc and when a destination keeps its buffer.
 */
#include "graphics/resize_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "graphics/worker_pool.h"
#include "layer_picture_fixture.h"

namespace qn {
namespace {

// Sizes are asserted first so the loops never index past either picture. A failed ASSERT here
// leaves only this helper, and the message names the first differing pixel.
void expectSame(const Picture& actual, const Picture& expected) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            ASSERT_EQ(actual.at(x, y), expected.at(x, y)) << "at " << x << "," << y;
        }
    }
}

// Edges are in hundredths of a pixel, and right and bottom are inclusive, so the whole of a 40 ×
// 30 picture is {0, 0, 3900, 2900}.
struct Area {
    int64_t left, top, right, bottom;  // hundredths
};

// Builds a reference picture from a rule giving each target byte.
template <typename Rule>
Picture build(int width, int height, Rule rule) {
    // Pixels are stored row by row, and the count is computed in size_t so a large width times
    // height does not overflow int.
    Picture picture{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            // Channel c fills byte c of the pixel, lowest byte first. The rule's value is masked
            // to 8 bits, so a rule returning 256 would store 0.
            for (int c = 0; c < 4; ++c) pixel |= static_cast<uint32_t>(rule(x, y, c) & 255) << (8 * c);
            picture.pixels[size_t(y) * size_t(width) + size_t(x)] = pixel;
        }
    }
    return picture;
}

// Bounds test on int64_t coordinates, so shifted and negative positions compare without narrowing.
bool inside(const Picture& p, int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < p.width && y < p.height; }
// Floor division by 256, where plain division would round negatives toward zero: -1 gives -1 and
// -257 gives -2, so positions left of or above the picture stay outside it.
int64_t floorShift8(int64_t v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

// ---- Independent references ------------------------------------------------------------------

Picture nearest(const Picture& s, Area a, int w, int h) {
    // The area in whole pixels, with the hundredths dropped by truncating division.
    const int64_t left = a.left / 100, top = a.top / 100;
    // The 16.16 step from one target pixel to the next is the covered source width over the target
    // width. For example, 13 pixels into 5 gives 851968 / 5 = 170393, so target x 4 reads source x
    // 10.
    const int64_t stepX = ((a.right / 100 - left + 1) << 16) / w, stepY = ((a.bottom / 100 - top + 1) << 16) / h;
    return build(w, h, [&](int x, int y, int c) {
        const int64_t sx = left + ((x * stepX) >> 16), sy = top + ((y * stepY) >> 16);
        // Target pixels that map outside the source get 0 in every channel.
        return inside(s, sx, sy) ? s.byte(sx, sy, c) : 0;
    });
}

// Pushes an 8-bit fraction away from the middle by a factor of 1.25, then truncates and clamps:
// 200 becomes 218, while 0 and 255 clamp to 0 and 255.
int sharpen(int f) { return std::clamp(static_cast<int>(std::trunc((f - 128) * 1.25 + 128)), 0, 255); }

// A position of method 21 in 1/256 pixel.
int64_t bilinearPosition(int64_t first, int64_t last, int64_t target, int k) {
    // The result is first's whole pixels times 256 plus an offset scaled by span / t. Here t is
    // the target size less one pixel, kept at 100 for a one-pixel target so it is never zero, and
    // r is first's hundredths turned into 1/256.
    const int64_t span = last - first;
    const int64_t t = target == 100 ? 100 : target - 100;
    const int64_t r = ((first % 100) * 256) / 100;
    // Shrinking adds r before scaling and growing adds it after. For 0..3900 into 2700, t is 2600
    // and target 1 lands at 256 × 3900 / 2600 = 384, one and a half pixels.
    const int64_t offset = target < span ? ((k * 256 + r) * span) / t : (int64_t(k) * 256 * span) / t + r;
    return (first / 100) * 256 + offset;
}

// ((((256 − fx)·p00 + fx·p10) >> 8)·(256 − fy) + (((256 − fx)·p01 + fx·p11) >> 8)·fy) >> 8, the
// neighbours taken at the picture's edge.
int sampleAt(const Picture& s, int64_t px, int64_t py, int c) {
    // x0 and y0 are floored but not clamped, so callers must check them. The second neighbour is
    // clamped to the last column and row, which repeats the edge pixel.
    const int64_t x0 = floorShift8(px), y0 = floorShift8(py);
    const int64_t x1 = std::min<int64_t>(x0 + 1, s.width - 1), y1 = std::min<int64_t>(y0 + 1, s.height - 1);
    // px & 255 stays in 0..255 for negative positions too, matching the floored whole part.
    const int64_t fx = px & 255, fy = py & 255;
    // Each row blend is shifted down before the vertical blend, so rounding down happens twice. At
    // px 384, fx is 128, and neighbours 10 and 20 give 15.
    const int64_t upper = ((256 - fx) * s.byte(x0, y0, c) + fx * s.byte(x1, y0, c)) >> 8;
    const int64_t lower = ((256 - fx) * s.byte(x0, y1, c) + fx * s.byte(x1, y1, c)) >> 8;
    return static_cast<int>((upper * (256 - fy) + lower * fy) >> 8);
}

Picture bilinear(const Picture& s, Area a, int64_t tw, int64_t th, bool sharpened) {
    // The target size is the whole-pixel part of the hundredths, so 199 gives 1 column while
    // positions still scale by the full 199.
    return build(int(tw / 100), int(th / 100), [&](int x, int y, int c) {
        int64_t px = bilinearPosition(a.left, a.right, tw, x), py = bilinearPosition(a.top, a.bottom, th, y);
        // A position whose floor falls outside the source gives 0 before any sharpening, so
        // sharpening never moves a pixel in or out of the picture.
        if (!inside(s, floorShift8(px), floorShift8(py))) return 0;
        if (sharpened) {
            // Sharpening replaces only the 1/256 fraction and keeps the whole pixel.
            px = floorShift8(px) * 256 + sharpen(int(px & 255));
            py = floorShift8(py) * 256 + sharpen(int(py & 255));
        }
        return sampleAt(s, px, py, c);
    });
}

Picture supersampled(const Picture& s, Area a, int64_t tw, int64_t th) {
    // Works like bilinearPosition but drops first's hundredths, and takes the index already in
    // 1/256 so that half steps can be asked for.
    auto position = [](int64_t first, int64_t last, int64_t target, int64_t k256) {
        const int64_t t = target == 100 ? 100 : target - 100;
        return (first / 100) * 256 + (k256 * (last - first)) / t;
    };
    return build(int(tw / 100), int(th / 100), [&](int x, int y, int c) {
        const int64_t px = position(a.left, a.right, tw, x * 256), py = position(a.top, a.bottom, th, y * 256);
        if (!inside(s, floorShift8(px), floorShift8(py))) return 0;
        // The second sample point lies half a target step further on. On each axis, a half point
        // that leaves the source falls back to the pixel's own position.
        int64_t hx = position(a.left, a.right, tw, x * 256 + 128), hy = position(a.top, a.bottom, th, y * 256 + 128);
        if (!inside(s, floorShift8(hx), 0)) hx = px;
        if (!inside(s, 0, floorShift8(hy))) hy = py;
        // Averages round halves up, so 3 and 4 give 4; the four samples are averaged in pairs.
        auto avg = [](int p, int q) { return (p + q + 1) >> 1; };
        return avg(avg(sampleAt(s, px, py, c), sampleAt(s, px, hy, c)),
                   avg(sampleAt(s, hx, py, c), sampleAt(s, hx, hy, c)));
    });
}

Picture bicubic(const Picture& s, Area a, int w, int h) {
    // A cubic kernel on a distance in 1/256 pixel, scaled by 256 and truncated: 0 gives 256, 128
    // gives 160, 256 gives 0 and 384 gives -32, the negative lobe.
    auto weight = [](int l) {
        const double t = l / 256.0;
        return static_cast<int64_t>(256 * (t <= 1 ? 1 - 2 * t * t + t * t * t : 4 - 8 * t + 5 * t * t - t * t * t));
    };
    const int64_t left = a.left / 100, top = a.top / 100;
    // sw and sh count the area's pixels inclusively.
    const int64_t sw = a.right / 100 - left + 1, sh = a.bottom / 100 - top + 1;
    return build(w, h, [&](int x, int y, int c) {
        // The target fraction x / w is taken in 16.16, multiplied by the area width and shifted to
        // 1/256. Target 1 of 5 over 13 pixels from 0 gives 13107 × 13 >> 8 = 665, which is pixel 2
        // with fx 153.
        const int64_t px = left * 256 + ((((int64_t(x) * 65536) / w) * sw) >> 8);
        const int64_t py = top * 256 + ((((int64_t(y) * 65536) / h) * sh) >> 8);
        const int64_t ix = floorShift8(px), iy = floorShift8(py);
        if (!inside(s, ix, iy)) return 0;
        const int fx = int(px & 255), fy = int(py & 255);
        // Distances to the four taps at ix − 1 … ix + 2, each fed to weight.
        const int distancesX[4] = {256 + fx, fx, 256 - fx, 512 - fx},
                  distancesY[4] = {256 + fy, fy, 256 - fy, 512 - fy};
        int64_t sum = 0;
        for (int ky = 0; ky < 4; ++ky) {
            int64_t row = 0;
            for (int kx = 0; kx < 4; ++kx) {
                // Taps beyond the picture's edge repeat the edge pixel.
                row += weight(distancesX[kx]) * s.byte(std::clamp<int64_t>(ix - 1 + kx, 0, s.width - 1),
                                                       std::clamp<int64_t>(iy - 1 + ky, 0, s.height - 1), c);
            }
            sum += weight(distancesY[ky]) * row;
        }
        // The sum carries a factor of 256 from each weight, removed by two floor divisions. The
        // clamp catches overshoot from the negative lobes.
        return static_cast<int>(std::clamp<int64_t>(floorShift8(floorShift8(sum)), 0, 255));
    });
}

// One direction of the windowed sinc over `n` values into `m`.
std::vector<int> sincLine(const std::vector<int>& line, int m, bool alpha) {
    // Resamples one line of n values into m, weighting by sinc(t)·sinc(t/2) for |t| < 2 and 0
    // beyond. For the alpha line, results above 252 become 255.
    const int n = static_cast<int>(line.size());
    std::vector<int> out(static_cast<size_t>(m));
    // One output from several inputs is the truncated mean rather than a kernel sample.
    if (m == 1 && n > 1) {
        int64_t sum = 0;
        for (int v : line) sum += v;
        out[0] = static_cast<int>(sum / n);
        if (alpha && out[0] > 252) out[0] = 255;
        return out;
    }
    const double pi = 3.1415927410125732;
    auto sinc = [pi](double t) { return t == 0 ? 1.0 : std::sin(pi * t) / (pi * t); };
    // k is (m − 1) / (n − 1), or m for a single input so nothing is divided by zero. Output i sits
    // at source position i / k: 5 into 11 gives k 2.5, and output 3 sits at 1.2.
    const double k = n == 1 ? m : double(m - 1) / (n - 1);
    for (int i = 0; i < m; ++i) {
        const double c = i / k;
        int64_t sum = 0, total = 0;
        // Covers every input within 2 / k of the centre, which is the kernel's reach in source
        // units.
        for (int64_t j = int64_t(std::floor(c - 2 / k)); j <= int64_t(std::ceil(c + 2 / k)); ++j) {
            const double t = (c - j) * k;
            // Weights are scaled by 65536 · k and truncated toward zero.
            const auto w = static_cast<int64_t>(65536 * k * (std::abs(t) < 2 ? sinc(t) * sinc(t / 2) : 0.0));
            // Indices past either end are reflected until they fall inside: with n 5, -1 reads 1,
            // 5 reads 4 and 6 reads 3.
            int64_t at = j;
            while (at < 0 || at >= n) at = at < 0 ? -at : 2 * n - at - 1;
            sum += w * line[size_t(at)];
            total += w;
        }
        // Divides by the weight total plus one, rounding toward zero, then clamps to 0..255.
        out[size_t(i)] = static_cast<int>(std::clamp<int64_t>(sum / (1 + total), 0, 255));
        if (alpha && out[size_t(i)] > 252) out[size_t(i)] = 255;
    }
    return out;
}

// The resampling is separable. Each row's four channels are first resampled across to w values,
// stored at row × 4 + c. Then, for each target pixel, the column of those values is resampled down
// to h. The area is not used, and channel 3 gets the alpha rule.
Picture windowedSinc(const Picture& s, int w, int h) {
    std::vector<std::vector<int>> across(4 * size_t(s.height));  // [row × 4 + c]
    for (int y = 0; y < s.height; ++y) {
        for (int c = 0; c < 4; ++c) {
            std::vector<int> line;
            for (int x = 0; x < s.width; ++x) line.push_back(s.byte(x, y, c));
            across[size_t(y) * 4 + size_t(c)] = sincLine(line, w, c == 3);
        }
    }
    return build(w, h, [&](int x, int y, int c) {
        std::vector<int> column;
        for (int row = 0; row < s.height; ++row) column.push_back(across[size_t(row) * 4 + size_t(c)][size_t(x)]);
        return sincLine(column, h, c == 3)[size_t(y)];
    });
}

Picture reference(int method, const Picture& s, Area a, int64_t tw, int64_t th, bool sharpened) {
    // Nearest, bicubic and windowed sinc take whole-pixel target sizes, while bilinear and
    // supersampled take the hundredths. Any other method number falls to the windowed sinc.
    switch (method) {
        case kResizeNearest: return nearest(s, a, int(tw / 100), int(th / 100));
        case kResizeBilinear: return bilinear(s, a, tw, th, sharpened);
        case kResizeBicubic: return bicubic(s, a, int(tw / 100), int(th / 100));
        case kResizeSupersampled: return supersampled(s, a, tw, th);
        default: return windowedSinc(s, int(tw / 100), int(th / 100));
    }
}

class ResizeLayerTest : public LayerPictureTest {
protected:
    // Stops the workers the test started before the base fixture tears down.
    void TearDown() override {
        stopWorkers();
        LayerPictureTest::TearDown();
    }
};

TEST_F(ResizeLayerTest, EveryMethodMatchesItsDefinition) {
    struct Case {
        int method;
        int sourceWidth, sourceHeight;
        Area area;                          // hundredths; the whole picture when right is 0
        int64_t targetWidth, targetHeight;  // hundredths
        bool sharpened;
    };
    const Case cases[] = {
        {kResizeBilinear, 40, 30, {}, 2700, 1900, true},
        {kResizeBilinear, 40, 30, {}, 2700, 1900, false},
        {kResizeBilinear, 7, 5, {}, 1900, 1300, true},
        {kResizeBilinear, 1, 1, {}, 500, 300, true},
        {kResizeBilinear, 9, 6, {}, 100, 100, false},
        {kResizeBilinear, 9, 6, {}, 199, 150, true},
        {kResizeBilinear, 40, 30, {150, 50, 3275, 2210}, 1150, 870, true},
        {kResizeBilinear, 40, 30, {-300, -200, 4500, 3500}, 2300, 1700, false},
        {kResizeBilinear, 5, 4, {0, 0, 450, 350}, 200, 200, false},  // the last pixel reached between pixels
        {kResizeBilinear, 5, 4, {0, 0, 450, 350}, 500, 200, false},
        {kResizeBilinear, 301, 7, {}, 20300, 500, true},
        {kResizeBilinear, 33, 9, {}, 6700, 1100, true},
        {kResizeNearest, 13, 9, {}, 500, 400, false},
        {kResizeNearest, 5, 4, {}, 1700, 900, false},
        {kResizeNearest, 1, 1, {}, 300, 200, false},
        {kResizeNearest, 13, 9, {}, 100, 100, false},
        {kResizeNearest, 13, 9, {-400, 200, 1500, 1000}, 1100, 700, false},
        {kResizeBicubic, 13, 9, {}, 700, 500, false},
        {kResizeBicubic, 6, 5, {}, 1300, 1100, false},
        {kResizeBicubic, 1, 1, {}, 300, 200, false},
        {kResizeBicubic, 13, 9, {200, 100, 1800, 900}, 900, 800, false},
        {kResizeSupersampled, 20, 15, {}, 1100, 900, false},
        {kResizeSupersampled, 6, 5, {}, 1500, 1200, false},
        {kResizeSupersampled, 1, 1, {}, 300, 200, false},
        {kResizeSupersampled, 9, 7, {}, 100, 100, false},
        {kResizeSupersampled, 20, 15, {250, 130, 1777, 1290}, 850, 640, false},
        {kResizeWindowedSinc, 20, 14, {}, 900, 600, false},
        {kResizeWindowedSinc, 5, 4, {}, 1100, 900, false},
        {kResizeWindowedSinc, 1, 1, {}, 300, 200, false},
        {kResizeWindowedSinc, 12, 8, {}, 100, 100, false},
        {kResizeWindowedSinc, 1, 6, {}, 400, 100, false},
        {kResizeWindowedSinc, 30, 3, {}, 200, 900, false},
    };
    // Every case runs with one worker and then with two, so splitting the work must give the same
    // pixels.
    for (const int workers : {1, 2}) {
        startWorkers(workers);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "method " << c.method << " " << c.sourceWidth << "x" << c.sourceHeight << " to "
                         << c.targetWidth << "x" << c.targetHeight << " workers " << workers);
            // The seed depends on source and target width, so each case reads the same random
            // picture on every run.
            const Picture source =
                randomPicture(c.sourceWidth, c.sourceHeight, uint32_t(c.sourceWidth * 31 + c.targetWidth));
            // A right edge of 0 stands for the whole picture, with the last pixels inclusive.
            const Area area =
                c.area.right != 0 ? c.area : Area{0, 0, (c.sourceWidth - 1) * 100, (c.sourceHeight - 1) * 100};
            TaskNode* node = layer("W0/resized", source, 1);
            // With no destination the node is resized in place, which is why its own picture is
            // compared.
            ASSERT_EQ(resizeLayer(c.method, node, nullptr, {area.left, area.top, area.right, area.bottom},
                                  c.targetWidth, c.targetHeight, c.sharpened),
                      0);
            expectSame(pictureOf(node), reference(c.method, source, area, c.targetWidth, c.targetHeight, c.sharpened));
            EXPECT_EQ(layerState(node)->hasAlpha, 1);
            // Released so that each case starts from a new layer.
            releaseLayerState(node);
        }
    }
}

TEST_F(ResizeLayerTest, WindowedSincAlphaAboveTheLimitBecomesOpaque) {
    Picture opaque = randomPicture(9, 7, 3);
    // Every source alpha is forced to 255, so every resampled alpha must come out at 255 through
    // the rule for values above 252.
    for (uint32_t& pixel : opaque.pixels) pixel |= 0xFF000000u;
    TaskNode* node = layer("W0/opaque", opaque);
    // The target is 13 × 1: rows of 9 are widened to 13, then each column of 7 goes through the
    // mean path.
    ASSERT_EQ(resizeLayer(kResizeWindowedSinc, node, nullptr, {}, 1300, 100, false), 0);
    for (const uint32_t pixel : pictureOf(node).pixels) EXPECT_EQ(pixel >> 24, 255u);
}

// The destination already holds a picture of the given size, and the target is 8 × 6. The buffer
// is kept when the size is equal, or when the destination is larger both ways and reuseBuffer is
// set. Greater width alone, a smaller size, or a larger one without the flag gets a new buffer.
TEST_F(ResizeLayerTest, DestinationBufferIsReusedOnlyWhereAllowed) {
    const Picture source = randomPicture(20, 10, 8);
    const Area whole{0, 0, 1900, 900};
    struct Case {
        const char* name;
        int width, height;  // of the destination before
        uint8_t reuseBuffer;
        bool sameBuffer;
    };
    const Case cases[] = {
        {"same size", 8, 6, 0, true},
        {"larger, reuse asked", 12, 9, 1, true},
        {"larger, reuse not asked", 12, 9, 0, false},
        {"wider only, reuse asked", 12, 6, 1, false},
        {"smaller", 4, 3, 1, false},
    };
    // Computed once, since every case produces the same 8 × 6 picture from the same source.
    const Picture expected = reference(kResizeNearest, source, whole, 800, 600, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskNode* from = layer("W0/from", source, 1);
        TaskNode* to = layer("W0/to", randomPicture(c.width, c.height, 1));
        layerState(to)->reuseBuffer = c.reuseBuffer;
        // The address of the destination's pixels before the resize, compared afterwards to tell
        // reuse from reallocation.
        const uint8_t* before = layerState(to)->baseBuffer.pixels;
        ASSERT_EQ(
            resizeLayer(kResizeNearest, from, to, {whole.left, whole.top, whole.right, whole.bottom}, 800, 600, false),
            0);
        EXPECT_EQ(layerState(to)->baseBuffer.pixels == before, c.sameBuffer);
        EXPECT_EQ(pictureOf(to), expected);
        EXPECT_EQ(layerState(to)->hasAlpha, 1);
        // A separate destination leaves the source's pixels untouched.
        EXPECT_EQ(pictureOf(from), source);
        releaseLayerState(from);
        releaseLayerState(to);
    }

    // A destination sharing the source's record is still being read: a new buffer.
    TaskNode* from = layer("W0/self", source, 1);
    TaskNode* twin = createNode(interp.layerRoot, "W0/twin", false, 1);
    // twin now shares from's layer record, so whatever is written to twin is seen through from.
    ASSERT_NE(shareLayerState(twin, from), nullptr);
    ASSERT_EQ(
        resizeLayer(kResizeBilinear, from, twin, {whole.left, whole.top, whole.right, whole.bottom}, 2000, 1000, true),
        0);
    // The result is read through from, showing that the record is shared. 2000 × 1000 hundredths
    // is the source's own 20 × 10 size.
    EXPECT_EQ(pictureOf(from), reference(kResizeBilinear, source, whole, 2000, 1000, true));
}

}  // namespace
}  // namespace qn

/*
 * Tests runPixelOperation against references written independently in this file. Each test builds
 * a layer from a seeded random picture with the fixture's layer() and runs one operation code over
 * an inclusive rectangle. It then compares the CG read back with pictureOf against a picture
 * computed with plain loops. The helpers crop, mapPixels, softWeight, referencePass,
 * referenceFilter and clearColours reproduce crops, per-pixel rules and blurs; mosaic, waves,
 * swirl and shuffle are worked out inline. Looping tests call releaseLayerState after each case
 * before building the next layer on the same path.
 */
#include "graphics/pixel_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "layer_picture_fixture.h"

namespace qn {
namespace {

// Bounds are inclusive, so the part is (right − left + 1) × (bottom − top + 1) pixels, filled row
// by row from the top.
Picture crop(const Picture& picture, int left, int top, int right, int bottom) {
    Picture part{right - left + 1, bottom - top + 1, {}};
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) part.pixels.push_back(picture.at(x, y));
    }
    return part;
}

// Applies a per-pixel rule to a copy and leaves the input picture untouched.
Picture mapPixels(const Picture& picture, const std::function<uint32_t(uint32_t)>& rule) {
    Picture result = picture;
    for (uint32_t& pixel : result.pixels) pixel = rule(pixel);
    return result;
}

class PixelOperationsTest : public LayerPictureTest {
protected:
    // A layer created as the image operation command creates a missing destination.
    TaskNode* emptyLayer(const char* path) {
        // Gives the node a record but no CG, so the operation itself must allocate the
        // destination's buffer.
        TaskNode* node = createNode(interp.layerRoot, path, false, 1);
        return node && newLayerState(node) ? node : nullptr;
    }
};

// ---- Independent references of the filters ----------------------------------------------------

// The soft blur's weight at tap j of 2r + 1: 512 on the core r − r/4 .. r + r/4, halved per step
// outwards.
int softWeight(int r, int j) {
    // Worked example for r = 4: the core is taps 3..5 with weight 512. Tap 0 lies 3 steps out and
    // gets 512 / 8 = 64. For r = 1 the core is just tap 1, and taps 0 and 2 get 256.
    const int coreFirst = r - r / 4, coreLast = r + r / 4;
    int steps = j < coreFirst ? coreFirst - j : (j > coreLast ? j - coreLast : 0);
    int weight = 512;
    while (steps-- > 0) weight /= 2;
    return weight;
}

// One pass along rows (or columns) of the bytes in `channels`: the soft blur with edges taking
// the nearest pixel, or the box mean of the window cut to the line.
Picture referencePass(const Picture& in, bool soft, int r, unsigned channels, bool alongRows) {
    // Reads only from `in` and writes into a copy, so each output uses unfiltered neighbours.
    // `channels` is a bit mask where bit c selects byte c; unselected bytes are copied unchanged.
    Picture out = in;
    const int length = alongRows ? in.width : in.height;
    const int lines = alongRows ? in.height : in.width;
    for (int line = 0; line < lines; ++line) {
        auto value = [&](int i, int c) { return byteOf(alongRows ? in.at(i, line) : in.at(line, i), c); };
        for (int i = 0; i < length; ++i) {
            uint32_t& target = alongRows ? out.at(i, line) : out.at(line, i);
            for (int c = 0; c < 4; ++c) {
                if (!(channels & (1u << c))) continue;
                int64_t sum = 0, total = 0;
                for (int j = 0; j <= 2 * r; ++j) {
                    const int k = i + j - r;
                    // The soft blur repeats the edge pixel for taps past the ends and always
                    // divides by the full weight sum.
                    if (soft) {
                        sum += int64_t(softWeight(r, j)) * value(std::clamp(k, 0, length - 1), c);
                        total += softWeight(r, j);
                    } else if (k >= 0 && k < length) {
                        sum += value(k, c);
                        ++total;
                    }
                }
                target = withByte(target, c, static_cast<int>(sum / total));
            }
        }
    }
    return out;
}

// Rows are filtered first and the columns are then filtered from that result, which matters
// because each pass truncates.
Picture referenceFilter(const Picture& in, bool soft, int r, unsigned channels, bool rows, bool columns) {
    Picture out = in;
    if (rows) out = referencePass(out, soft, r, channels, true);
    if (columns) out = referencePass(out, soft, r, channels, false);
    return out;
}

// Keeps only the alpha byte, as the shadows leave colour bytes at 0.
Picture clearColours(Picture picture) {
    for (uint32_t& pixel : picture.pixels) pixel &= 0xFF000000u;
    return picture;
}

// Each case runs on a fresh layer over the whole 13 × 7 picture. The alpha byte is never touched
// by these rules.
TEST_F(PixelOperationsTest, ColourRulesPerPixel) {
    struct Case {
        const char* name;
        int code;
        int64_t value1;
        std::function<uint32_t(uint32_t)> rule;
    };
    // Applies f to bytes 0..2 only, so alpha is carried through unchanged.
    auto perColour = [](std::function<int(int)> f) {
        return [f](uint32_t p) {
            for (int c = 0; c < 3; ++c) p = withByte(p, c, f(byteOf(p, c)));
            return p;
        };
    };
    // Brightness moves each colour by value1 − 128, clamped to 0..255: 128 changes nothing, 0
    // subtracts 128, and 250 adds 122.
    const Case cases[] = {
        {"brightness 128", kPixelBrightness, 128, [](uint32_t p) { return p; }},
        {"brightness 0", kPixelBrightness, 0, perColour([](int c) { return std::max(c - 128, 0); })},
        {"brightness 250", kPixelBrightness, 250, perColour([](int c) { return std::min(c + 122, 255); })},
        {"invert", kPixelInvert, 1, perColour([](int c) { return 255 - c; })},
        {"threshold 0", kPixelThreshold, 0, [](uint32_t p) { return p | 0x00FFFFFFu; }},
        {"threshold 100", kPixelThreshold, 100,
         [](uint32_t p) {
             // A pixel turns white when its three colours add up to at least 300 for value 100.
             // For value 0 every pixel turns white, as the first threshold case shows.
             const int sum = byteOf(p, 0) + byteOf(p, 1) + byteOf(p, 2);
             return (p & 0xFF000000u) | (sum >= 300 ? 0x00FFFFFFu : 0);
         }},
        {"sepia", kPixelSepia, 0,
         [](uint32_t p) {
             // The grey weights 117 + 601 + 306 add up to 1024, and the extra factor 1024 makes a
             // scale of 1048576. Each division therefore gives the weighted grey shifted by a
             // per-channel offset, truncated toward zero.
             const double grey = (117.0 * byteOf(p, 0) + 601.0 * byteOf(p, 1) + 306.0 * byteOf(p, 2)) * 1024.0;
             const auto blue = static_cast<int>(std::trunc((grey - 46347025.0) / 1048576.0));
             const auto green = static_cast<int>(std::trunc((grey - 287585.0) / 1048576.0));
             const auto red = static_cast<int>(std::trunc((grey + 18748416.0) / 1048576.0));
             // Blue and green can only go below range and are floored at 0; red can only go above
             // and is capped at 255.
             p = withByte(p, 0, std::max(blue, 0));
             p = withByte(p, 1, std::max(green, 0));
             return withByte(p, 2, std::min(red, 255));
         }},
    };
    const Picture source = randomPicture(13, 7, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskNode* node = layer("W0/colour", source);
        ASSERT_EQ(runPixelOperation(c.code, node, nullptr, {0, 0, 12, 6}, c.value1, 0, 0), 0);
        EXPECT_EQ(pictureOf(node), mapPixels(source, c.rule));
        releaseLayerState(node);
    }
}

// Trace of brightness 0: blue 10 − 128 floors at 0, green 200 − 128 = 72, and red 255 − 128 = 127.
TEST_F(PixelOperationsTest, BrightnessZeroDarkensByHalfTheRange) {
    TaskNode* node = layer("W0/dark", Picture{1, 1, {0x40FFC80Au}});  // B 10, G 200, R 255
    ASSERT_EQ(runPixelOperation(kPixelBrightness, node, nullptr, {0, 0, 0, 0}, 0, 0, 0), 0);
    EXPECT_EQ(pictureOf(node).pixels[0], 0x407F4800u);  // B 0, G 72, R 127, alpha kept
}

// Without a destination, the operation shrinks the layer to the rectangle: 10..19 by 10..29 gives
// 10 × 20. The loaded size follows the new size.
TEST_F(PixelOperationsTest, RectangleBecomesTheLayerOrTheDestination) {
    const Picture source = randomPicture(100, 100, 9);
    TaskNode* node = layer("W0/big", source, 1);
    ASSERT_EQ(runPixelOperation(kPixelCopy, node, nullptr, {10, 10, 19, 29}, 0, 0, 0), 0);
    const Picture cut = pictureOf(node);
    EXPECT_EQ(cut.width, 10);
    EXPECT_EQ(cut.height, 20);
    EXPECT_EQ(cut, crop(source, 10, 10, 19, 29));
    EXPECT_EQ(layerState(node)->loadedWidth, 10);

    // Into a destination: the source stays, the destination takes the source's hasAlpha.
    TaskNode* from = layer("W0/from", source, 1);
    TaskNode* to = emptyLayer("W0/to");
    // Mirroring into a destination reverses each row of the cropped area and leaves the source
    // layer as it was.
    ASSERT_EQ(runPixelOperation(kPixelMirror, from, to, {10, 10, 19, 29}, 0, 0, 0), 0);
    EXPECT_EQ(pictureOf(from), source);
    Picture mirrored = crop(source, 10, 10, 19, 29);
    for (int y = 0; y < mirrored.height; ++y) std::reverse(&mirrored.at(0, y), &mirrored.at(0, y) + mirrored.width);
    EXPECT_EQ(pictureOf(to), mirrored);
    EXPECT_EQ(layerState(to)->hasAlpha, 1);

    // Flip reverses the row order: rows 3..5 give a picture 3 high whose first row is source row
    // 5.
    ASSERT_EQ(runPixelOperation(kPixelFlip, from, to, {0, 3, 99, 5}, 0, 0, 0), 0);
    const Picture flipped = pictureOf(to);
    ASSERT_EQ(flipped.height, 3);
    for (int x = 0; x < 100; ++x) EXPECT_EQ(flipped.at(x, 0), source.at(x, 5));
}

// Unlike copy, mirror and flip, the threshold changes only the rectangle and keeps the whole 6 × 5
// layer.
TEST_F(PixelOperationsTest, InPlaceOperationsKeepTheLayerSize) {
    const Picture source = randomPicture(6, 5, 3);
    const LayerRect rect{1, 1, 3, 2};
    auto thresholded = [&](Picture picture) {
        for (int y = 1; y <= 2; ++y) {
            for (int x = 1; x <= 3; ++x) picture.at(x, y) |= 0x00FFFFFF;
        }
        return picture;
    };
    TaskNode* node = layer("W0/same", source);
    ASSERT_EQ(runPixelOperation(kPixelThreshold, node, nullptr, rect, 0, 0, 0), 0);
    EXPECT_EQ(pictureOf(node), thresholded(source));

    // With a destination the whole source is copied, then changed inside the rectangle.
    TaskNode* from = layer("W0/from", source);
    TaskNode* to = emptyLayer("W0/to");
    ASSERT_EQ(runPixelOperation(kPixelThreshold, from, to, rect, 0, 0, 0), 0);
    EXPECT_EQ(pictureOf(from), source);
    EXPECT_EQ(pictureOf(to), thresholded(source));
}

// Only kFillWithAlpha takes its alpha from value1. kFillOpaque forces 0xFF and leaves hasAlpha as
// it was, and kFillAlphaOnly uses just the low byte, so 0x1FF acts as 255. hasAlpha drops to 0
// only when the fill makes the whole layer opaque; a partial or translucent fill sets it to 1.
TEST_F(PixelOperationsTest, FillsAndTheirAlphaChannel) {
    struct Case {
        const char* name;
        int variant;
        int64_t value1;
        LayerRect rect;
        uint8_t hasAlphaBefore;
        uint32_t (*rule)(uint32_t pixel);
        uint8_t hasAlphaAfter;
    };
    const Case cases[] = {
        {"opaque colour", kFillOpaque, 0x12345678, {0, 0, 3, 2}, 1, [](uint32_t) { return 0xFF345678u; }, 1},
        {"alpha 255 everywhere", kFillAlphaOnly, 0x1FF, {0, 0, 3, 2}, 1, [](uint32_t p) { return p | 0xFF000000u; }, 0},
        {"alpha 255 in part", kFillAlphaOnly, 255, {1, 0, 3, 2}, 0, [](uint32_t p) { return p | 0xFF000000u; }, 1},
        {"alpha 7", kFillAlphaOnly, 7, {0, 0, 3, 2}, 0, [](uint32_t p) { return (p & 0xFFFFFF) | 0x07000000u; }, 1},
        {"opaque colour with alpha",
         kFillWithAlpha,
         0xFF102030,
         {0, 0, 3, 2},
         1,
         [](uint32_t) { return 0xFF102030u; },
         0},
        {"translucent colour", kFillWithAlpha, 0x80102030, {0, 0, 3, 2}, 0, [](uint32_t) { return 0x80102030u; }, 1},
        {"opaque colour in part", kFillWithAlpha, 0xFF102030, {0, 1, 3, 2}, 0, [](uint32_t) { return 0xFF102030u; }, 1},
    };
    const Picture source = randomPicture(4, 3, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskNode* node = layer("W0/fill", source, c.hasAlphaBefore);
        ASSERT_EQ(runPixelOperation(kPixelFill, node, nullptr, c.rect, c.value1, 0, c.variant), 0);
        Picture expected = source;
        // The fill rectangle is inclusive on all four sides, as every rectangle passed to
        // runPixelOperation is.
        for (int64_t y = c.rect.top; y <= c.rect.bottom; ++y) {
            for (int64_t x = c.rect.left; x <= c.rect.right; ++x)
                expected.at(int(x), int(y)) = c.rule(source.at(int(x), int(y)));
        }
        EXPECT_EQ(pictureOf(node), expected);
        EXPECT_EQ(layerState(node)->hasAlpha, c.hasAlphaAfter);
        releaseLayerState(node);
    }
}

// The ramp runs between the columns given by value1 and value2, in either direction. Traces at x =
// 4: from 2 to 7 gives 2 × 255 / 5 = 102, and from 7 to 2 gives 3 × 255 / 5 = 153. For {4, 4} the
// length is 0, so columns before 4 get 0 and the rest get 255 with no division. For {−3, 20}, x =
// 0 gives 3 × 255 / 23 = 33.
TEST_F(PixelOperationsTest, AlphaRampBetweenTwoColumns) {
    struct Case {
        int64_t from;
        int64_t to;
    };
    const Case cases[] = {{2, 7}, {7, 2}, {4, 4}, {-3, 20}};
    Picture source = randomPicture(10, 2, 4);
    // The source is made opaque, so the resulting alpha is the ramp value itself rather than a mix
    // with random alpha.
    for (uint32_t& pixel : source.pixels) pixel |= 0xFF000000u;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        TaskNode* node = layer("W0/ramp", source);
        ASSERT_EQ(runPixelOperation(kPixelAlphaRamp, node, nullptr, {0, 0, 9, 1}, c.from, c.to, 0), 0);
        const Picture ramped = pictureOf(node);
        for (int x = 0; x < 10; ++x) {
            // Opaque pixels: the alpha is the ramp itself, 0 before it, 255 from its far end on.
            int expected;
            const bool rising = c.to >= c.from;
            const int64_t along = rising ? x - c.from : c.from - x;
            const int64_t length = rising ? c.to - c.from : c.from - c.to;
            if (along < 0)
                expected = 0;
            else if (along >= length)
                expected = 255;
            else
                expected = static_cast<int>(along * 255 / length);
            EXPECT_EQ(byteOf(ramped.at(x, 1), 3), expected) << x;
            // Row 0's colour bytes must survive, showing that the ramp writes alpha only.
            EXPECT_EQ(ramped.at(x, 0) & 0xFFFFFF, source.at(x, 0) & 0xFFFFFF);
        }
        EXPECT_EQ(layerState(node)->hasAlpha, 1);
        releaseLayerState(node);
    }
}

// Radius 0 acts as 1, and radius 45 exceeds the 19 × 15 area, so the box mean covers whole lines.
// The rectangle 2..20 by 1..15 also crops the layer, which is why the expected picture is the
// filtered crop.
TEST_F(PixelOperationsTest, BlursAndShadowsMatchTheirDefinitions) {
    struct Case {
        int code;
        bool soft;
        bool rows;
        bool columns;
        bool shadow;
    };
    const Case cases[] = {
        {kPixelSoftBlur, true, true, true, false},       {kPixelHorizontalBlur, false, true, false, false},
        {kPixelVerticalBlur, false, false, true, false}, {kPixelBoxBlur, false, true, true, false},
        {kPixelSoftShadow, true, true, true, true},      {kPixelBoxShadow, false, true, true, true},
    };
    const Picture source = randomPicture(23, 17, 21);
    const Picture inside = crop(source, 2, 1, 20, 15);
    for (const Case& c : cases) {
        for (const int radius : {0, 1, 3, 9, 45}) {
            for (const uint8_t hasAlpha : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << "code " << c.code << " radius " << radius << " alpha " << int(hasAlpha));
                TaskNode* node = layer("W0/blur", source, hasAlpha);
                ASSERT_EQ(runPixelOperation(c.code, node, nullptr, {2, 1, 20, 15}, radius, 0, 0), 0);
                const int r = std::max(radius, 1);
                Picture expected;
                // A shadow blurs only alpha (mask 0x8) and clears the colours. A box shadow on a
                // layer without alpha is handled like a plain box blur of the colours.
                if (c.shadow && (hasAlpha || c.soft)) {
                    expected = clearColours(referenceFilter(inside, c.soft, r, 0x8, c.rows, c.columns));
                } else {
                    // Without an alpha channel the alpha bytes stay as they were.
                    expected = referenceFilter(inside, c.soft, r, hasAlpha && !c.shadow ? 0xF : 0x7, c.rows, c.columns);
                }
                EXPECT_EQ(pictureOf(node), expected);
                releaseLayerState(node);
            }
        }
    }
}

// Each output pixel takes the mean colour of its whole block, clipped to the picture, and keeps
// its own alpha. Size 0 acts as 1.
TEST_F(PixelOperationsTest, MosaicAveragesBlocksCentredOnTheMiddle) {
    const Picture source = randomPicture(11, 6, 17);
    for (const int size : {0, 1, 3, 4, 20}) {
        SCOPED_TRACE(size);
        TaskNode* node = layer("W0/mosaic", source);
        ASSERT_EQ(runPixelOperation(kPixelMosaic, node, nullptr, {0, 0, 10, 5}, size, 0, 0), 0);
        // Block boundaries lie where (position − (length/2 − s/2)) is a multiple of s.
        const int s = std::max(size, 1);
        // For s = 3 along 11 columns, the offset is x − 4, giving blocks {0}, {1, 2, 3}, {4, 5,
        // 6}, {7, 8, 9} and {10}; the edge blocks are partial.
        auto block = [s](int position, int length) {
            const int offset = position - (length / 2 - s / 2);
            // Negative offsets use rounded-up division, which floors offset / s so blocks left of
            // the start keep width s. For example, −4 with s = 3 gives −2.
            return offset >= 0 ? offset / s : -((-offset + s - 1) / s);
        };
        Picture expected = source;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 11; ++x) {
                int64_t sums[3] = {};
                int count = 0;
                for (int v = 0; v < 6; ++v) {
                    for (int u = 0; u < 11; ++u) {
                        if (block(u, 11) != block(x, 11) || block(v, 6) != block(y, 6)) continue;
                        for (int c = 0; c < 3; ++c) sums[c] += byteOf(source.at(u, v), c);
                        ++count;
                    }
                }
                for (int c = 0; c < 3; ++c) expected.at(x, y) = withByte(expected.at(x, y), c, int(sums[c] / count));
            }
        }
        EXPECT_EQ(pictureOf(node), expected);
        releaseLayerState(node);
    }
}

// The shift depends on the absolute row or column plus the phase, in degrees. Sources outside the
// rectangle are clamped to its edge, so nothing outside it is read or written.
TEST_F(PixelOperationsTest, WavesShiftRowsAndColumnsInsideTheRectangle) {
    const Picture source = randomPicture(12, 9, 8);
    const int left = 1, top = 2, right = 10, bottom = 8;
    const Picture inside = crop(source, left, top, right, bottom);
    for (const int code : {kPixelHorizontalWave, kPixelVerticalWave, kPixelWave}) {
        SCOPED_TRACE(code);
        const int64_t amplitude = 4, phase = 30;
        TaskNode* node = layer("W0/wave", source);
        ASSERT_EQ(runPixelOperation(code, node, nullptr, {left, top, right, bottom}, amplitude, phase, 0), 0);
        Picture expected = inside;
        for (int y = 0; y < inside.height; ++y) {
            for (int x = 0; x < inside.width; ++x) {
                const double rowDegrees = double(top + y + phase) * std::numbers::pi / 180.0;
                const double columnDegrees = double(left + x + phase) * std::numbers::pi / 180.0;
                // Trace for the first row: top 2 + 0 + 30 = 32 degrees, and 4 × sin(32°) ≈ 2.12
                // truncates to 2, so each pixel there comes from two columns to its left.
                const int dx = code != kPixelVerticalWave ? int(std::trunc(amplitude * std::sin(rowDegrees))) : 0;
                const int dy = code != kPixelHorizontalWave ? int(std::trunc(amplitude * std::cos(columnDegrees))) : 0;
                expected.at(x, y) =
                    inside.at(std::clamp(x - dx, 0, inside.width - 1), std::clamp(y - dy, 0, inside.height - 1));
            }
        }
        EXPECT_EQ(pictureOf(node), expected);
        releaseLayerState(node);
    }
}

// value1 is in tenths of a degree. The turn falls linearly with the whole-pixel distance d from
// the centre (7, 5). With rings = (18 + 1) / 2 + 1 = 10, a pixel at distance 10 is not turned.
TEST_F(PixelOperationsTest, SwirlTurnsRingsLessTowardsTheEdge) {
    const Picture source = randomPicture(15, 10, 2);
    for (const int64_t tenths : {0, 900, -2500}) {
        SCOPED_TRACE(tenths);
        TaskNode* node = layer("W0/swirl", source);
        ASSERT_EQ(runPixelOperation(kPixelSwirl, node, nullptr, {0, 0, 14, 9}, tenths, 0, 0), 0);
        const int cx = 7, cy = 5;
        const int rings = (int(std::sqrt(15.0 * 15 + 10 * 10)) + 1) / 2 + 1;
        Picture expected = source;
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 15; ++x) {
                const int d = int(std::sqrt(double((x - cx) * (x - cx) + (y - cy) * (y - cy))));
                const double radians = (tenths / 10.0) * (1.0 - double(d) / rings) * std::numbers::pi / 180.0;
                // Cosine and sine are truncated to 256ths before use, and the source position is
                // floored after dividing by 256, matching fixed-point arithmetic. At 0 tenths, c =
                // 256 and s = 0, which gives the identity.
                const auto c = static_cast<int64_t>(256 * std::cos(radians));
                const auto s = static_cast<int64_t>(256 * std::sin(radians));
                const int64_t fromX = cx + static_cast<int64_t>(std::floor(double((cy - y) * s + (x - cx) * c) / 256));
                const int64_t fromY = cy + static_cast<int64_t>(std::floor(double((x - cx) * s + (y - cy) * c) / 256));
                expected.at(x, y) =
                    source.at(int(std::clamp<int64_t>(fromX, 0, 14)), int(std::clamp<int64_t>(fromY, 0, 9)));
            }
        }
        EXPECT_EQ(pictureOf(node), expected);
        if (tenths == 0) {
            EXPECT_EQ(pictureOf(node), source);
        }
        releaseLayerState(node);
    }
}

TEST_F(PixelOperationsTest, ShuffleRearrangesColoursOfBlocksAndKeepsAlpha) {
    const Picture source = randomPicture(5, 4, 6);
    TaskNode* node = layer("W0/shuffle", source);
    // Seeding std::rand before the operation and again before the reference makes both draw the
    // same choices, one per block in row-major order.
    std::srand(77);
    ASSERT_EQ(runPixelOperation(kPixelShuffle, node, nullptr, {0, 0, 4, 3}, 5, 0, 0), 0);

    // Orders as the rows of the letter table: the source of top-left, top-right, bottom-left,
    // bottom-right among A (top-left), B, C, D.
    const char* orders[24] = {"DCBA", "CDBA", "DBCA", "BDCA", "CBDA", "BCDA", "DCAB", "CDAB",
                              "DACB", "ADCB", "CADB", "ACDB", "DBAC", "BDAC", "DABC", "ADBC",
                              "BADC", "ABDC", "CBAD", "BCAD", "CABD", "ACBD", "BACD", "ABCD"};
    std::srand(77);
    Picture expected = source;
    // Value 5 corresponds to two rounds here. Blocks are 2 × 2 at even positions, so column 4 has
    // no partner and stays as it was.
    for (int round = 0; round < 2; ++round) {
        for (int y = 0; y + 1 < 4; y += 2) {
            for (int x = 0; x + 1 < 5; x += 2) {
                uint32_t* block[4] = {&expected.at(x, y), &expected.at(x + 1, y), &expected.at(x, y + 1),
                                      &expected.at(x + 1, y + 1)};
                const uint32_t before[4] = {*block[0], *block[1], *block[2], *block[3]};
                const char* order = orders[std::rand() % 24];
                for (int p = 0; p < 4; ++p)
                    *block[p] = (before[p] & 0xFF000000u) | (before[order[p] - 'A'] & 0xFFFFFFu);
            }
        }
    }
    EXPECT_EQ(pictureOf(node), expected);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(pictureOf(node).at(4, y), source.at(4, y));
}

TEST_F(PixelOperationsTest, CopyWithSettingsCopiesTheLayerFieldsToo) {
    const Picture source = randomPicture(4, 4, 1);
    TaskNode* from = layer("W0/from", source, 1);
    NodeState& settings = *layerState(from);
    settings.x = 30;
    settings.alpha = 99;
    settings.blendMode = 3;
    settings.toneColour = 0x102030;
    // Both codes copy the cropped pixels and hasAlpha. Only kPixelCopyWithSettings also copies x,
    // alpha and blendMode; plain copy leaves them at the defaults 0, 256 and 0. toneColour stays
    // at the destination's value in both cases.
    for (const int code : {kPixelCopy, kPixelCopyWithSettings}) {
        SCOPED_TRACE(code);
        TaskNode* to = emptyLayer("W0/to");
        ASSERT_EQ(runPixelOperation(code, from, to, {1, 1, 2, 3}, 0, 0, 0), 0);
        const NodeState& copy = *layerState(to);
        EXPECT_EQ(pictureOf(to), crop(source, 1, 1, 2, 3));
        EXPECT_EQ(copy.hasAlpha, 1);
        EXPECT_EQ(copy.x, code == kPixelCopyWithSettings ? 30 : 0);
        EXPECT_EQ(copy.alpha, code == kPixelCopyWithSettings ? 99 : 256);
        EXPECT_EQ(copy.blendMode, code == kPixelCopyWithSettings ? 3 : 0);
        EXPECT_EQ(copy.toneColour, 0x808080);
        releaseLayerState(to);
    }
}

TEST_F(PixelOperationsTest, ChangedLayerIsDirtyAndDropsItsAdjustedCopy) {
    TaskNode* node = layer("W0/dirty", randomPicture(8, 8, 1));
    NodeState& record = *layerState(node);
    // The layer is given an adjusted buffer that it currently shows, so the test can check that
    // the operation drops that copy and falls back to the base buffer.
    ASSERT_EQ(allocateCg(&record.adjustedBuffer, 8, 8), 0);
    record.pixels = record.adjustedBuffer.pixels;
    record.x = 10;
    NodeState& main = *layerState(mainLayer);
    // Cleared so that W0's dirty area comes only from this operation.
    clearFrameDirtyState(main);
    ASSERT_EQ(runPixelOperation(kPixelInvert, node, nullptr, {2, 2, 3, 3}, 0, 0, 0), 0);
    EXPECT_EQ(record.adjustedBuffer.pixels, nullptr);
    EXPECT_EQ(record.pixels, record.baseBuffer.pixels);
    // The old 8 × 8 area and the new 2 × 2 one, both at x 10.
    EXPECT_EQ(main.dirtyValid, 1);
    // The old area covers x 10..17 and the new 2 × 2 area x 10..11, so their union spans 10..17
    // and reaches down to row 7.
    EXPECT_EQ(main.dirtyLeft, 10);
    EXPECT_EQ(main.dirtyRight, 17);
    EXPECT_EQ(main.dirtyBottom, 7);
}

}  // namespace
}  // namespace qn

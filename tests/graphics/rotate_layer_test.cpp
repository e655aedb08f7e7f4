/*
 * Checks rotateLayer against a reference that turns a picture about its integer centre at its own
 * size. Each target pixel reads a 16.16 source position built from truncated cosine and sine, and
 * 0 and 180 degrees are copied exactly. The methods differ in how that position becomes a pixel:
 * by truncation, by flooring, or by a blend of two floored corners. Further tests check the
 * hasAlpha rule for half turns, that -90 equals 270, and that a quarter turn of a wide picture
 * leaves unreached pixels zero.
 */
#include "graphics/rotate_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "layer_picture_fixture.h"

namespace qn {
namespace {

// Floor division for a positive d: -1 / 65536 gives -1, where plain division gives 0.
int64_t floorDiv(int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

// The turn as defined: target (x, y) reads the 16.16 position X, Y; angles 0 and 180 are exact.
Picture reference(int method, const Picture& s, int64_t degrees) {
    // Normalised into 0..359, so -90 becomes 270 and 400 becomes 40.
    const int64_t angle = ((degrees % 360) + 360) % 360;
    Picture out{s.width, s.height, std::vector<uint32_t>(s.pixels.size())};
    const double radians = double(angle) * 3.1415926535 / 180;
    const auto C = static_cast<int64_t>(65536 * std::cos(radians)), S = static_cast<int64_t>(65536 * std::sin(radians));
    // The centre is rounded down, so a 9 × 6 picture turns about (4, 3).
    const int64_t cx = s.width / 2, cy = s.height / 2;
    auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < s.width && y < s.height; };
    for (int64_t y = 0; y < s.height; ++y) {
        for (int64_t x = 0; x < s.width; ++x) {
            uint32_t& target = out.pixels[size_t(y) * size_t(s.width) + size_t(x)];
            if (angle == 0) {
                target = s.at(x, y);
                continue;
            }
            if (angle == 180) {
                target = s.at(s.width - 1 - x, s.height - 1 - y);
                continue;
            }
            // Maps each target pixel back to its source. At 90 degrees on 8 × 2 about (4, 1),
            // target (3, 0) reads source (5, 0), and target (2, 0) reads row -1, so it stays 0.
            const int64_t X = (cx << 16) + C * (x - cx) - S * (y - cy);
            const int64_t Y = (cy << 16) + S * (x - cx) + C * (y - cy);
            if (method == kRotateNearestTruncated) {
                // Truncation rounds toward zero, so positions just left of or above the picture
                // land on column or row 0 instead of outside.
                const int64_t sx = X / 65536, sy = Y / 65536;
                target = inside(sx, sy) ? s.at(sx, sy) : 0;
                continue;
            }
            const int64_t x0 = floorDiv(X, 65536), y0 = floorDiv(Y, 65536);
            // The nearest method and the quarter turns read the floored position with no blending.
            if (method == kRotateNearest || angle == 90 || angle == 270) {
                target = inside(x0, y0) ? s.at(x0, y0) : 0;
                continue;
            }
            // The second corner lies |C| along X and |S| along Y from the position. The pixel is 0
            // unless both corners are inside.
            const int64_t x1 = floorDiv(X + std::abs(C), 65536), y1 = floorDiv(Y + std::abs(S), 65536);
            if (!inside(x0, y0) || !inside(x1, y1)) {
                target = 0;
                continue;
            }
            // Bits 8..15 of each coordinate give the blend fraction, so an X of 5.75 pixels
            // (376832) gives 192.
            const int64_t fx = floorDiv(X, 256) & 255, fy = floorDiv(Y, 256) & 255;
            target = 0;
            for (int c = 0; c < 4; ++c) {
                auto p = [&](int64_t px, int64_t py) { return int64_t((s.at(px, py) >> (8 * c)) & 255); };
                // Each step adds the floored share of the difference, so fx 1 takes 200 toward 100
                // as 199, not 200. The result is masked to 8 bits.
                const int64_t top = p(x0, y0) + floorDiv((p(x1, y0) - p(x0, y0)) * fx, 256);
                const int64_t bottom = p(x0, y1) + floorDiv((p(x1, y1) - p(x0, y1)) * fx, 256);
                target |= uint32_t((top + floorDiv((bottom - top) * fy, 256)) & 255) << (8 * c);
            }
        }
    }
    return out;
}

class RotateLayerTest : public LayerPictureTest {
protected:
};

TEST_F(RotateLayerTest, EveryMethodAndAngleMatchesTheDefinition) {
    const Picture source = randomPicture(9, 6, 4);
    for (const int method : {kRotateNearest, kRotateNearestTruncated, kRotateFourNeighbour}) {
        for (const int64_t degrees : {0, 30, 45, 90, 135, 180, 200, 270, 359, 400, -90, -45}) {
            SCOPED_TRACE(testing::Message() << "method " << method << " degrees " << degrees);
            TaskNode* node = layer("W0/turned", source, 0);
            // With no destination the node is turned in place.
            ASSERT_EQ(rotateLayer(method, node, nullptr, degrees), 0);
            EXPECT_EQ(pictureOf(node), reference(method, source, degrees));
            releaseLayerState(node);
        }
    }
}

TEST_F(RotateLayerTest, HalfTurnsKeepTheAlphaChannelOthersSetIt) {
    const Picture source = randomPicture(4, 3, 1);
    struct Case {
        int64_t degrees;
        uint8_t before;
        uint8_t after;
    };
    // Angles that normalise to 0 or 180 keep the source's hasAlpha on the destination, while 90,
    // 45 and -90 set it to 1.
    const Case cases[] = {{180, 0, 0}, {180, 1, 1}, {-180, 0, 0}, {360, 0, 0}, {90, 0, 1}, {45, 0, 1}, {-90, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        TaskNode* from = layer("W0/from", source, c.before);
        TaskNode* to = layer("W0/to", randomPicture(2, 2, 9), 0);
        ASSERT_EQ(rotateLayer(kRotateNearest, from, to, c.degrees), 0);
        EXPECT_EQ(layerState(to)->hasAlpha, c.after);
        EXPECT_EQ(pictureOf(from), source);
        // The destination takes the source's size, not its own earlier 2 × 2.
        EXPECT_EQ(pictureOf(to).width, 4);
        releaseLayerState(from);
        releaseLayerState(to);
    }
}

TEST_F(RotateLayerTest, MinusNinetyIsTwoHundredSeventy) {
    const Picture source = randomPicture(7, 4, 2);
    TaskNode* minus = layer("W0/minus", source, 0);
    TaskNode* plus = layer("W0/plus", source, 0);
    ASSERT_EQ(rotateLayer(kRotateFourNeighbour, minus, nullptr, -90), 0);
    ASSERT_EQ(rotateLayer(kRotateFourNeighbour, plus, nullptr, 270), 0);
    // -90 normalises to 270, so the two pictures must match pixel for pixel.
    EXPECT_EQ(pictureOf(minus), pictureOf(plus));
}

TEST_F(RotateLayerTest, QuarterTurnOfAWidePictureLeavesUnreachedPixelsZero) {
    // 8 × 2 turned about (4, 1): only the columns 3..4 near the centre receive source pixels.
    const Picture source = randomPicture(8, 2, 3);
    TaskNode* node = layer("W0/wide", source, 0);
    ASSERT_EQ(rotateLayer(kRotateNearest, node, nullptr, 90), 0);
    const Picture turned = pictureOf(node);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Target (3, y) reads source row 0 and target (4, y) reads row 1, both at column 5 −
            // y.
            if (x == 3 || x == 4) {
                EXPECT_NE(turned.at(x, y), 0u) << x << "," << y;
            } else {
                EXPECT_EQ(turned.at(x, y), 0u) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace qn

/*
 * Tests the layer edit operations, each against a picture built pixel by pixel in the test itself:
 * painting one layer onto another at an offset with clipping, cross-fading two layers, trimming to
 * visible pixels, growing or cutting the canvas, swapping two layers and copying layer settings.
 * Each case makes fresh layers through the fixture, runs the edit, compares the target layer's
 * picture and state with the expected values, and then releases every layer it made.
 */
#include "graphics/layer_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "layer_picture_fixture.h"

namespace qn {
namespace {

// Adds nothing to the picture fixture; it only gives these tests their own suite name.
class LayerEditsTest : public LayerPictureTest {
protected:
};

// Over as defined, with mul(p, q) = trunc(p·q/255), div(a, q) = trunc(256·q/a), the colour
// limited to a byte.
uint32_t over(uint32_t d, uint32_t s, int a, int fade) {
    int dA = byteOf(d, 3);
    // A negative fade leaves the destination alpha as it is; otherwise it is scaled by fade/256,
    // e.g. alpha 200 with fade 100 gives 200·100 >> 8 = 78.
    if (fade >= 0) dA = (dA * fade) >> 8;
    const int sA = byteOf(s, 3);
    // The alpha the two layers share, e.g. dA 100 and sA 200 give 100·200/255 = 78.
    const int m = dA * sA / 255;
    // At full opacity 256 this is the plain union, 100 + 200 − 78 = 222; below it only a/256 of
    // the source's own part (sA − m) is added, and the & 255 keeps the result within one byte.
    const int A = (a == 256 ? dA + sA - m : dA + ((a * (sA - m)) >> 8)) & 255;
    // The source colour weight out of 256, e.g. 256·200/222 = 230; a zero result alpha gives
    // weight 0, so there is no division by zero.
    const int64_t w = A == 0 ? 0 : 256 * sA / A;
    uint32_t result = uint32_t(A) << 24;
    for (int c = 0; c < 3; ++c) {
        const int64_t diff = byteOf(s, c) - byteOf(d, c);
        // Below full opacity the step is scaled by a/256 as well as by w/256, which is why it
        // shifts by 16 rather than 8.
        const int64_t step = a == 256 ? (diff * w) >> 8 : (diff * w * a) >> 16;
        result |= uint32_t(std::clamp<int64_t>(byteOf(d, c) + step, 0, 255)) << (8 * c);
    }
    return result;
}

TEST_F(LayerEditsTest, PaintOperationsPerPixelAndClipped) {
    struct Case {
        const char* name;
        PaintKind kind;
        int sourceOpacity;
        int destinationOpacity;
        int64_t x, y;
    };
    // The negative offsets push part of the 6×5 source past the left or top edge, and the offset
    // (4, −2) pushes it past the right and top edges, so clipping is checked on several sides.
    const Case cases[] = {
        {"over", PaintKind::kOver, 256, 256, 2, 1},
        {"over, faded source", PaintKind::kOver, 77, 256, -3, 2},
        {"over faded destination", PaintKind::kOverFadedDestination, 256, 100, 4, -2},
        {"over faded both", PaintKind::kOverFadedDestination, 200, 30, 0, 0},
        {"keep differences", PaintKind::kKeepDifferences, 256, 256, 1, 1},
        {"keep equal", PaintKind::kKeepEqual, 256, 256, 1, 1},
    };
    const Picture target = randomPicture(9, 7, 1);
    Picture painted = randomPicture(6, 5, 2);
    // Some pixels equal to those below them, for the comparisons.
    for (int i = 0; i < 5; ++i) painted.at(i, i) = target.at(i + 1, i + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskNode* from = layer("W0/from", painted);
        TaskNode* to = layer("W0/to", target);
        // Layer alpha is the opacity passed to over(); 256 means fully opaque, so over() takes its
        // unscaled branch.
        layerState(from)->alpha = static_cast<int16_t>(c.sourceOpacity);
        layerState(to)->alpha = static_cast<int16_t>(c.destinationOpacity);
        ASSERT_EQ(paintLayer(c.kind, from, to, c.x, c.y, 0), 0);
        Picture expected = target;
        for (int y = 0; y < painted.height; ++y) {
            for (int x = 0; x < painted.width; ++x) {
                const int64_t tx = x + c.x, ty = y + c.y;
                // Source pixels that fall outside the target are skipped, which is the clipping
                // the edit must match.
                if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height) continue;
                uint32_t& d = expected.at(int(tx), int(ty));
                const uint32_t s = painted.at(x, y);
                switch (c.kind) {
                    case PaintKind::kOver: d = over(d, s, c.sourceOpacity, -1); break;
                    case PaintKind::kOverFadedDestination: d = over(d, s, c.sourceOpacity, c.destinationOpacity); break;
                    // Keep differences clears pixels that match the destination and otherwise
                    // writes the source pixel; keep equal, below, does the reverse.
                    case PaintKind::kKeepDifferences: d = d == s ? 0 : s; break;
                    default: d = d == s ? s : 0; break;
                }
            }
        }
        EXPECT_EQ(pictureOf(to), expected);
        // After any of these paints, the target is expected to be marked as having alpha.
        EXPECT_EQ(layerState(to)->hasAlpha, 1);
        releaseLayerState(from);
        releaseLayerState(to);
    }
}

TEST_F(LayerEditsTest, CrossFadeMixesSourceAndSecondLayer) {
    const Picture first = randomPicture(5, 4, 3), second = randomPicture(6, 3, 4), target = randomPicture(8, 8, 5);
    for (const int64_t weight : {0, 100, 255, 900}) {
        SCOPED_TRACE(weight);
        TaskNode* from = layer("W0/first", first);
        TaskNode* other = layer("W0/second", second);
        TaskNode* to = layer("W0/to", target);
        ASSERT_EQ(paintLayer(PaintKind::kCrossFade, from, to, 1, 2, weight, other), 0);
        // The weight becomes a mix factor of weight + 1, capped at 256: 0 gives 1, 100 gives 101,
        // and 255 and 900 both give 256, which takes the second layer's colour whole.
        const int v = static_cast<int>(std::min<int64_t>(weight + 1, 256));
        Picture expected = target;
        // Only where both the source and the second layer have pixels.
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                uint32_t& d = expected.at(x + 1, y + 2);
                // The destination keeps its own alpha; only the three colour bytes are mixed.
                uint32_t mixed = d & 0xFF000000u;
                for (int c = 0; c < 3; ++c) {
                    const int a = byteOf(first.at(x, y), c), b = byteOf(second.at(x, y), c);
                    // For example, a = 10, b = 210 and v = 101 give 10 + (200·101 >> 8) = 10 + 78
                    // = 88.
                    mixed |= uint32_t(a + (((b - a) * v) >> 8)) << (8 * c);
                }
                d = mixed;
            }
        }
        EXPECT_EQ(pictureOf(to), expected);
        releaseLayerState(from);
        releaseLayerState(other);
        releaseLayerState(to);
    }
}

TEST_F(LayerEditsTest, TrimCutsChosenSidesToVisiblePixels) {
    // Alpha 0 around a block of alpha 200 from (2, 1) to (4, 3), one pixel of alpha 50 at (6, 4).
    Picture source = randomPicture(8, 6, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool block = x >= 2 && x <= 4 && y >= 1 && y <= 3;
            const uint32_t alpha = block ? 200 : (x == 6 && y == 4 ? 50 : 0);
            source.at(x, y) = (source.at(x, y) & 0xFFFFFF) | (alpha << 24);
        }
    }
    struct Case {
        int64_t sides;
        int64_t threshold;
        int left, top, right, bottom;
    };
    // Expected bounds are inclusive, and sides that are not trimmed keep the full 0..7 by 0..5
    // extent. A pixel is kept only when its alpha is above the low byte of the threshold, so
    // threshold 0 keeps the alpha-50 pixel at (6, 4) and stretches the box to it.
    const Case cases[] = {
        {0, 0, 0, 0, 7, 5},                                                    // trim nothing
        {kTrimTop | kTrimBottom | kTrimLeft | kTrimRight, 0, 2, 1, 6, 4},      // every side
        {kTrimTop | kTrimBottom | kTrimLeft | kTrimRight, 0x150, 2, 1, 4, 3},  // the low byte 0x50 leaves out alpha 50
        {kTrimLeft, 0, 2, 0, 7, 5},
        {kTrimBottom | kTrimRight, 0, 0, 0, 6, 4},
        {15, 255, 0, 0, 7, 5},  // nothing above 255: kept whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sides " << c.sides << " threshold " << c.threshold);
        TaskNode* node = layer("W0/trim", source, 1);
        ASSERT_EQ(trimLayer(node, nullptr, c.sides, c.threshold), 0);
        // The expected picture is the inclusive box copied row by row from the source.
        Picture expected{c.right - c.left + 1, c.bottom - c.top + 1, {}};
        for (int y = c.top; y <= c.bottom; ++y) {
            for (int x = c.left; x <= c.right; ++x) expected.pixels.push_back(source.at(x, y));
        }
        EXPECT_EQ(pictureOf(node), expected);
        // A trimmed layer is expected to be marked as having alpha in every case, including when
        // nothing is cut.
        EXPECT_EQ(layerState(node)->hasAlpha, 1);
        releaseLayerState(node);
    }
}

TEST_F(LayerEditsTest, CanvasGrowsOrCutsByItsMargins) {
    const Picture source = randomPicture(5, 4, 7);
    struct Case {
        CanvasMargins margins;
        uint8_t hasAlphaAfter;
    };
    // Positive margins add transparent pixels and negative ones cut pixels away. The layer is
    // marked as having alpha only when some margin adds pixels, e.g. {−2, 3, 1, −3} gives a 4×4
    // picture whose top three rows are transparent.
    const Case cases[] = {
        {{0, 0, 0, 0}, 0},
        {{2, 1, 3, 0}, 1},
        {{-1, -2, 0, -1}, 0},
        {{-2, 3, 1, -3}, 1},
    };
    for (const Case& c : cases) {
        const CanvasMargins& m = c.margins;
        SCOPED_TRACE(testing::Message() << m.left << " " << m.top << " " << m.right << " " << m.bottom);
        TaskNode* from = layer("W0/from", source, 0);
        // The target starts with an unrelated 2×2 picture, which must be replaced completely by
        // the resized one.
        TaskNode* to = layer("W0/to", randomPicture(2, 2, 1), 1);
        ASSERT_EQ(extendCanvas(from, to, m), 0);
        Picture expected{int(5 + m.left + m.right), int(4 + m.top + m.bottom), {}};
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                // Output pixel (x, y) comes from source pixel (x − left, y − top); positions with
                // no source pixel get TRANSPARENT_FILL.
                const int64_t sx = x - m.left, sy = y - m.top;
                const bool inside = sx >= 0 && sy >= 0 && sx < 5 && sy < 4;
                expected.pixels.push_back(inside ? source.at(int(sx), int(sy)) : TRANSPARENT_FILL);
            }
        }
        EXPECT_EQ(pictureOf(to), expected);
        EXPECT_EQ(layerState(to)->hasAlpha, c.hasAlphaAfter);
        releaseLayerState(from);
        releaseLayerState(to);
    }
}

// Margins of −3 and −2 leave a width of 5 − 3 − 2 = 0. The call must return −1, leave the picture
// untouched and post exactly one message with the given text.
TEST_F(LayerEditsTest, CanvasWithoutSizeIsRefusedAndChangesNothing) {
    const Picture source = randomPicture(5, 4, 7);
    TaskNode* node = layer("W0/canvas", source, 0);
    EXPECT_EQ(extendCanvas(node, nullptr, {-3, 0, -2, 0}), -1);
    EXPECT_EQ(pictureOf(node), source);
    ASSERT_EQ(clock->messages().size(), 1u);
    EXPECT_EQ(clock->messages()[0].request.text, "リサイズ後のサイズが不正です。");
}

TEST_F(LayerEditsTest, SwapMakesEachPathNameTheOtherLayer) {
    for (const int variant : {0, 1, 2}) {
        SCOPED_TRACE(variant);
        const std::string groupPath = "W0/swap" + std::to_string(variant);
        TaskNode* group = createNode(interp.layerRoot, groupPath.c_str(), true, 1);
        ASSERT_NE(group, nullptr);
        const std::string prefix = groupPath + "/";
        TaskNode* a = layer((prefix + "a").c_str(), randomPicture(2, 2, 1));
        TaskNode* b = layer((prefix + "b").c_str(), randomPicture(3, 1, 2));
        TaskNode* c = layer((prefix + "c").c_str(), randomPicture(1, 1, 3));
        // The orders 1, 2, 3 place c between a and b, so after the swap c must still lie between
        // the two states.
        setOrder(a, 1);
        setOrder(c, 2);
        setOrder(b, 3);
        NodeState* first = layerState(a);
        NodeState* second = layerState(b);
        first->x = 5;
        first->alpha = 10;
        first->blendMode = 4;
        second->x = 7;
        second->alpha = 20;
        second->blendMode = 6;
        ASSERT_EQ(swapLayers(a, b, variant), 0);
        // After the swap, path "a" resolves to the state that b had and path "b" to the state that
        // a had.
        EXPECT_EQ(layerState(findNode(interp.layerRoot, prefix + "a", kFindLeaf)), second);
        EXPECT_EQ(layerState(findNode(interp.layerRoot, prefix + "b", kFindLeaf)), first);
        // The first layer is now drawn above c, where the second was, and the second below it.
        std::vector<NodeState*> drawn;
        for (TaskNode* child = group->firstChild; child; child = child->nextSibling) drawn.push_back(layerState(child));
        EXPECT_EQ(drawn, (std::vector<NodeState*>{second, layerState(c), first}));
        // Variant 0 swaps only names and places; variant 1 also exchanges x; variant 2 also
        // exchanges alpha and blend mode.
        EXPECT_EQ(first->x, variant >= 1 ? 7 : 5);
        EXPECT_EQ(second->x, variant >= 1 ? 5 : 7);
        EXPECT_EQ(first->alpha, variant == 2 ? 20 : 10);
        EXPECT_EQ(first->blendMode, variant == 2 ? 6 : 4);
    }
}

// Every field set on the source is expected on the copy except tone colour and saturation, which
// end up as 0x808080 and 128 rather than the source's 0x112233 and 0.
TEST_F(LayerEditsTest, SettingsCopyLeavesToneAndSaturation) {
    NodeState from, to;
    from.visible = 0;
    from.alpha = 12;
    from.x = 3;
    from.preciseY = 450;
    from.hasAlpha = 1;
    from.ruleLayerName = "rule";
    from.rendererValue[4] = 9;
    from.rendererAngle[2] = 1.5f;
    from.rendererLevel = 40;
    from.toneColour = 0x112233;
    from.saturation = 0;
    copyLayerSettings(from, to);
    EXPECT_EQ(to.visible, 0);
    EXPECT_EQ(to.alpha, 12);
    EXPECT_EQ(to.x, 3);
    EXPECT_EQ(to.preciseY, 450);
    EXPECT_EQ(to.hasAlpha, 1);
    EXPECT_EQ(to.ruleLayerName, "rule");
    EXPECT_EQ(to.rendererValue[4], 9);
    EXPECT_EQ(to.rendererAngle[2], 1.5f);
    EXPECT_EQ(to.rendererLevel, 40);
    EXPECT_EQ(to.toneColour, 0x808080);
    EXPECT_EQ(to.saturation, 128);
}

}  // namespace
}  // namespace qn

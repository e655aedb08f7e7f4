/*
 * Checks composeWindowRoot on an 8 by 6 window whose picture is the main layer's pixel buffer.
 * Each test builds plain layers and layer sets under interp.layerRoot, fills them with one pixel
 * value, invalidates them, composes, and then reads the window back one pixel at a time. The tests
 * cover stacking order, skipping layers that are hidden under an opaque cover, reporting a rule
 * layer of the wrong size, getting the same picture from one or two workers, and nested sets drawn
 * either into their own picture or straight into the window. A parameterized suite composes,
 * applies changes, recomposes only the dirty area, and compares the result with a full
 * recomposition of the same scene.
 */
#include "graphics/compose.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "graphics/worker_pool.h"
#include "layer_tree_fixture.h"

namespace qn {
namespace {

constexpr int32_t kWidth = 8;
constexpr int32_t kHeight = 6;

class ComposeTest : public LayerTreeTest<kWidth, kHeight> {
protected:
    void SetUp() override {
        LayerTreeTest::SetUp();
        // The main layer's pixel buffer is the window picture that pixel() reads.
        root = mainLayer;
    }
    void TearDown() override {
        // Stops any workers a test started before the interpreter teardown runs.
        stopWorkers();
        InterpTest::TearDown();
    }

    // A plain layer filled with one pixel value, placed at (x, y) and marked dirty above.
    NodeState& layer(const char* path, int64_t x, int64_t y, int32_t width, int32_t height, uint32_t pixel,
                     int64_t order = 1) {
        TaskNode* node = createNode(interp.layerRoot, path, false, order);
        EXPECT_NE(node, nullptr);
        NodeState& record = *newLayerState(node);
        // allocateCg returns 0 on success; the buffer is then filled pixel by pixel.
        EXPECT_EQ(allocateCg(&record.baseBuffer, width, height), 0);
        for (int i = 0; i < width * height; ++i) writeU32(record.baseBuffer.pixels + 4 * i, pixel);
        // The drawn pixels point at the base buffer, and the loaded size equals the drawn size.
        record.pixels = record.baseBuffer.pixels;
        record.width = record.loadedWidth = width;
        record.height = record.loadedHeight = height;
        record.x = x;
        record.y = y;
        invalidateLayer(node);
        return record;
    }

    // Reads the 32-bit pixel in row-major order from the root, with kWidth as its row stride.
    uint32_t pixel(int x, int y) const { return readU32(layerState(root)->pixels + 4 * (y * kWidth + x)); }

    TaskNode* root = nullptr;
};

TEST_F(ComposeTest, LayersAreBlendedInOrderInsideTheirRectangles) {
    // The upper layer covers x 2..4 and y 1..2, so (4,2) is inside it while (5,2) and (4,3) fall
    // just outside.
    layer("W0/below", 0, 0, kWidth, kHeight, 0xFF102030, 1);
    layer("W0/above", 2, 1, 3, 2, 0xFFA0B0C0, 2);
    ASSERT_EQ(composeWindowRoot(root, 0), 0);
    EXPECT_EQ(pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(pixel(2, 1), 0xFFA0B0C0u);
    EXPECT_EQ(pixel(4, 2), 0xFFA0B0C0u);
    EXPECT_EQ(pixel(5, 2), 0xFF102030u);
    EXPECT_EQ(pixel(4, 3), 0xFF102030u);
}

TEST_F(ComposeTest, EqualOrderKeysComposeInCreationOrder) {
    // Both layers have order key 5 and cover the whole window, so the later-created one must show
    // everywhere.
    layer("W0/first", 0, 0, kWidth, kHeight, 0xFF000001, 5);
    layer("W0/second", 0, 0, kWidth, kHeight, 0xFF000002, 5);
    ASSERT_EQ(composeWindowRoot(root, 0), 0);
    EXPECT_EQ(pixel(3, 3), 0xFF000002u);
}

TEST_F(ComposeTest, OpaqueCoveringChildHidesWhatLiesBelow) {
    // The hidden layer names a rule layer of another size: drawing it would report 100310.
    layer("W0/rule", 0, 0, 2, 2, 0xFF000000, 0).visible = 0;
    NodeState& hidden = layer("W0/hidden", 0, 0, kWidth, kHeight, 0xFF111111, 1);
    setRuleLayerName(hidden, "rule");
    hidden.ruleProgress = 100;
    // The fully opaque cover at order 2 lies over the hidden layer, so the hidden layer is skipped
    // and its bad rule goes unreported.
    layer("W0/cover", 0, 0, kWidth, kHeight, 0xFF222222, 2);
    ASSERT_EQ(composeWindowRoot(root, 0), 0);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(pixel(7, 5), 0xFF222222u);
}

TEST_F(ComposeTest, RuleLayerOfAnotherSizeIsReported) {
    layer("W0/rule", 0, 0, 4, 4, 0xFF000000, 0).visible = 0;
    // The faded layer is 5 by 4 while its rule is 4 by 4; this mismatch makes composeWindowRoot
    // return -1 with a single report.
    NodeState& faded = layer("W0/faded", 0, 0, 5, 4, 0xFF111111, 1);
    setRuleLayerName(faded, "rule");
    faded.ruleProgress = 100;
    EXPECT_EQ(composeWindowRoot(root, 0), -1);
    EXPECT_EQ(reports().size(), 1u) << "100310, whose text comes from the game's error table";
}

TEST_F(ComposeTest, OneOrTwoWorkersGiveTheSamePicture) {
    // A partly transparent layer with alpha 200 gives the workers real blending to do, not just
    // copies.
    NodeState& glass = layer("W0/glass", 1, 1, 6, 4, 0x80406080, 2);
    glass.hasAlpha = 1;
    glass.alpha = 200;
    layer("W0/back", 0, 0, kWidth, kHeight, 0xFF808080, 1);
    ASSERT_EQ(composeWindowRoot(root, 0), 0);
    std::string single(reinterpret_cast<const char*>(layerState(root)->pixels), kWidth * kHeight * 4);

    startWorkers(2);
    // The back layer covers the whole window, so invalidating it makes the two-worker pass redraw
    // every pixel.
    invalidateLayer(findNode(interp.layerRoot, "W0/back", kFindLeaf));
    ASSERT_EQ(composeWindowRoot(root, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(layerState(root)->pixels), kWidth * kHeight * 4), single);
}

TEST_F(ComposeTest, NestedSetIsComposedIntoItsOwnPictureWhenNotDirect) {
    // With direct composition off, the set gets its own 4 by 3 picture, cleared and then drawn
    // into.
    graphics.directWindowComposition = 0;
    ASSERT_NE(createLayerSet("W0/set", 4, 3, 1), nullptr);
    layer("W0/set/inside", 1, 1, 2, 2, 0xFF0000FF, 1);
    ASSERT_EQ(composeWindowRoot(root, 0), 0);
    const NodeState& set = *layerState(findNode(interp.layerRoot, "W0/set", kFindGroup));
    // Set pixel (1,1) is at index 1*4 + 1, because the set's picture is 4 pixels wide.
    EXPECT_EQ(readU32(set.pixels + 4 * (1 * 4 + 1)), 0xFF0000FFu);
    EXPECT_EQ(readU32(set.pixels), 0u) << "cleared where nothing is drawn";
    EXPECT_EQ(pixel(1, 1), 0xFF0000FFu);
}

TEST_F(ComposeTest, DirectModeDrawsANestedSetsLayersStraightIntoTheWindow) {
    ASSERT_NE(createLayerSet("W0/set", 4, 3, 1), nullptr);
    NodeState& setRecord = *layerState(findNode(interp.layerRoot, "W0/set", kFindGroup));
    // The set's x of 2 plus the layer's x of 1 places the layer at window x 3; window (1,1) stays
    // 0 because nothing else is drawn there.
    setRecord.x = 2;
    layer("W0/set/inside", 1, 1, 2, 2, 0xFF00FF00, 1);
    ASSERT_EQ(composeWindowRoot(root, 0), 0);
    EXPECT_EQ(pixel(3, 1), 0xFF00FF00u) << "the set's offset and the layer's add up";
    EXPECT_EQ(pixel(1, 1), 0u);
}

TEST_F(ComposeTest, DirectModeSetCoveringTheScreenHidesNothingBelowIt) {
    layer("W0/back", 0, 0, kWidth, kHeight, 0xFF303030, 1);
    // The overlay set covers the window above the back layer but is never drawn as a picture of
    // its own here, so the back layer must still show where the mark is absent.
    ASSERT_NE(createLayerSet("W0/overlay", kWidth, kHeight, 2), nullptr);
    layer("W0/overlay/mark", 0, 0, 1, 1, 0xFF0000FF, 1);
    ASSERT_EQ(composeWindowRoot(root, 0), 0);
    EXPECT_EQ(pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(pixel(5, 4), 0xFF303030u) << "a set's own picture is not drawn in direct mode";
}

// Incremental redraws of layer sets composed straight into the window: after a frame in which
// layers changed, the picture must be the one a composition from scratch gives.
struct SceneLayer {
    const char* path;  // below the layer root
    bool isSet;
    int64_t x;
    int64_t y;
    // For a set, width and height give the size of the set's picture.
    int32_t width;
    int32_t height;
    uint32_t pixel;  // plain layers only
    // The stacking key; a higher key composes above a lower one among siblings.
    int64_t order;
};

// A layer moved to (x, y) and painted with `pixel`, invalidated as the layer command does: at
// its old place and at its new one.
struct SceneChange {
    const char* path;
    int64_t x;
    int64_t y;
    uint32_t pixel;
};

struct RedrawCase {
    const char* name;
    std::vector<SceneLayer> layers;
    std::vector<SceneChange> changes;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const RedrawCase& redrawCase, std::ostream* out) { *out << redrawCase.name; }

class LayerSetRedrawTest : public ComposeTest, public testing::WithParamInterface<RedrawCase> {
protected:
    void build(const SceneLayer& scene) {
        if (!scene.isSet) {
            layer(scene.path, scene.x, scene.y, scene.width, scene.height, scene.pixel, scene.order);
            return;
        }
        // Sets are made with createLayerSet and then offset by hand, as that call is not given a
        // position.
        NodeState* set = createLayerSet(scene.path, scene.width, scene.height, scene.order);
        ASSERT_NE(set, nullptr) << scene.path;
        set->x = scene.x;
        set->y = scene.y;
    }

    // Invalidating before the move marks the old area, and invalidating after it marks the new
    // one, so both get redrawn; the repaint keeps the layer's size.
    void apply(const SceneChange& change) {
        TaskNode* node = findNode(interp.layerRoot, change.path, kFindLeaf);
        ASSERT_NE(node, nullptr) << change.path;
        NodeState& record = *layerState(node);
        invalidateLayer(node);
        record.x = change.x;
        record.y = change.y;
        for (int i = 0; i < record.width * record.height; ++i) writeU32(record.baseBuffer.pixels + 4 * i, change.pixel);
        invalidateLayer(node);
    }

    // The window's picture, one line of hexadecimal pixels a row, for a readable difference.
    std::string picture() const {
        std::string rows;
        // Ten characters hold eight hex digits, a space and the terminator.
        char text[10];
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::snprintf(text, sizeof text, "%08X ", pixel(x, y));
                rows += text;
            }
            rows += "\n";
        }
        return rows;
    }
};

TEST_P(LayerSetRedrawTest, RedrawnAreaShowsEveryLayerOfTheSets) {
    for (const SceneLayer& scene : GetParam().layers) build(scene);
    ASSERT_EQ(composeWindowRoot(root, 0), 0);
    // Resets the frame after the first full composition, so the next composition covers only what
    // the changes mark.
    endFrameReset();

    for (const SceneChange& change : GetParam().changes) apply(change);
    ASSERT_EQ(composeWindowRoot(root, 0), 0);
    const std::string redrawn = picture();
    endFrameReset();

    // The corners are given as the coordinates of the last pixel, 7 and 5, so this rectangle
    // covers the whole window.
    LayerRect whole{0, 0, kWidth - 1, kHeight - 1};
    mergeDirtyRect(root, whole);
    ASSERT_EQ(composeWindowRoot(root, 0), 0);
    // The incremental redraw must match a composition of the whole window from scratch.
    EXPECT_EQ(redrawn, picture());
}

// Test names come from each case's name field through the lambda at the end.
INSTANTIATE_TEST_SUITE_P(DirectMode, LayerSetRedrawTest,
                         testing::Values(
                             // A window set over a background; the background and one of the window's layers change
                             // in the same frame, so the window's panel must be drawn again all over it.
                             RedrawCase{"BackgroundAndWindowLayerChangeTogether",
                                        {{"W0/back", false, 0, 0, kWidth, kHeight, 0xFF0000FF, 1},
                                         {"W0/win", true, 1, 1, 6, 4, 0, 2},
                                         {"W0/win/panel", false, 0, 0, 6, 4, 0xFF808080, 1},
                                         {"W0/win/button", false, 1, 2, 2, 1, 0xFFFF0000, 2}},
                                        {{"W0/back", 0, 0, 0xFF00FF00}, {"W0/win/button", 1, 2, 0xFFFFFF00}}},
                             // A button bar set inside a window set: the window's text and one button change
                             // together; the other buttons must stay.
                             RedrawCase{"ButtonBarInsideAWindow",
                                        {{"W0/win", true, 0, 0, kWidth, kHeight, 0, 1},
                                         {"W0/win/panel", false, 0, 0, kWidth, kHeight, 0xFF808080, 1},
                                         {"W0/win/text", false, 0, 0, kWidth, 2, 0xFFFFFFFF, 2},
                                         {"W0/win/bar", true, 0, 4, kWidth, 2, 0, 3},
                                         {"W0/win/bar/first", false, 0, 0, 2, 2, 0xFFFF0000, 1},
                                         {"W0/win/bar/second", false, 3, 0, 2, 2, 0xFFFF0000, 1},
                                         {"W0/win/bar/third", false, 6, 0, 2, 2, 0xFFFF0000, 1}},
                                        {{"W0/win/text", 0, 0, 0xFF00FFFF}, {"W0/win/bar/second", 3, 0, 0xFFFFFF00}}},
                             // The background lives inside a set that fills the screen; a layer above the set moves
                             // while a layer inside it changes: nothing may be left cleared to black.
                             RedrawCase{"MarkMovesOverAStageSet",
                                        {{"W0/stage", true, 0, 0, kWidth, kHeight, 0, 1},
                                         {"W0/stage/back", false, 0, 0, kWidth, kHeight, 0xFF0000FF, 1},
                                         {"W0/stage/figure", false, 2, 1, 3, 3, 0xFFFF0000, 2},
                                         {"W0/mark", false, 0, 0, 2, 2, 0xFFFFFFFF, 2}},
                                        {{"W0/mark", 5, 3, 0xFFFFFFFF}, {"W0/stage/figure", 2, 1, 0xFFFFFF00}}}),
                         [](const testing::TestParamInfo<RedrawCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qn

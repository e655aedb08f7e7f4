/*
 * Tests the layer-state functions on a layer tree that the fixture builds with a root and the main
 * set W0. The areas covered are start-up records, the layer-set width limit, blank and transparent
 * CGs, shared records and their reference counts, dirty-rectangle merging and its spread to
 * ancestors, frame reset, record images and clamping setters. Most tests make a node under the
 * root with createNode, attach a record with newLayerState or createLayerSet, and read it back
 * through layerState. InvalidationTest also builds a fixed set with two children and calls
 * endFrameReset, so each of its tests starts with nothing dirty.
 */
#include "graphics/layer_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "graphics/graphics_state.h"
#include "layer_tree_fixture.h"

namespace qn {
namespace {

class LayerStateTest : public LayerTreeTest<640, 480> {
protected:
    // The mode picks which kind of node findNode accepts; layer sets are looked up with
    // kFindGroup.
    TaskNode* node(const char* path, int mode) { return findNode(interp.layerRoot, path, mode); }

    // A plain layer of the given area without pixels (invalidation looks at the fields only).
    TaskNode* plainLayer(const char* path, int64_t x, int64_t y, int32_t width, int32_t height) {
        TaskNode* layer = createNode(interp.layerRoot, path, false, 1);
        NodeState* record = layer ? newLayerState(layer) : nullptr;
        // Returns null when either the node or its record could not be made, so the callers'
        // ASSERT_NE stops the test early instead of letting it dereference null.
        if (!record) return nullptr;
        record->x = x;
        record->y = y;
        record->width = width;
        record->height = height;
        return layer;
    }
};

// Dirty bounds are inclusive, so a layer of width w is fully dirty from 0 to w − 1. dirtyValid
// must be set before the bounds mean anything.
void expectDirty(const NodeState& record, LayerRect rect) {
    EXPECT_EQ(record.dirtyValid, 1);
    EXPECT_EQ(record.dirtyLeft, rect.left);
    EXPECT_EQ(record.dirtyTop, rect.top);
    EXPECT_EQ(record.dirtyRight, rect.right);
    EXPECT_EQ(record.dirtyBottom, rect.bottom);
}

// Start-up must give both the root and the already existing W0 a record. W0's record is marked as
// the window root and needs a full redraw over the whole 640 × 480 screen, that is {0, 0, 639,
// 479}.
TEST_F(LayerStateTest, StartUpGivesTheExistingMainGroupItsRecord) {
    EXPECT_EQ(interp.layerRoot->childCount, 1);
    EXPECT_EQ(mainLayer, interp.layerRoot->firstChild);
    EXPECT_EQ(mainLayer->order, 1);
    const NodeState* root = layerState(interp.layerRoot);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->width, kScreenWidth);
    EXPECT_EQ(root->height, kScreenHeight);
    const NodeState* record = layerState(mainLayer);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->windowRootMark, 1);
    EXPECT_EQ(record->baseBuffer.width, kScreenWidth);
    EXPECT_EQ(record->loadedHeight, kScreenHeight);
    EXPECT_EQ(record->fullRedraw, 1);
    expectDirty(*record, {0, 0, kScreenWidth - 1, kScreenHeight - 1});
}

TEST_F(LayerStateTest, LayerSetWidthLimit) {
    struct Case {
        const char* path;
        int32_t width;
        bool created;
    };
    // 8192 is the widest set that is accepted and 8193 the first that is refused; both sets are 2
    // rows high.
    const Case cases[] = {{"W0/wide", 8192, true}, {"W0/tooWide", 8193, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        reports().clear();
        errors.dialogShown = false;
        const NodeState* record = createLayerSet(c.path, c.width, 2, 5);
        TaskNode* set = node(c.path, kFindGroup);
        ASSERT_NE(set, nullptr);
        // A refused set still leaves its group node in the tree, but with no record and exactly
        // one report.
        if (!c.created) {
            EXPECT_EQ(record, nullptr);
            EXPECT_EQ(layerState(set), nullptr);
            ASSERT_EQ(reports().size(), 1u);
            // The report names the refused size as X and Y, so the test searches for the width and
            // height it asked for.
            EXPECT_NE(reports()[0].find("X=8193, Y=2"), std::string::npos) << reports()[0];
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(reports().empty());
        EXPECT_EQ(record, layerState(set));
        EXPECT_EQ(record->width, c.width);
        EXPECT_EQ(record->pixels, record->baseBuffer.pixels);
        // A new set starts cleared to zero: width × 4 bytes per row × 2 rows, which is 65536 bytes
        // for 8192. Its whole area is dirty.
        const std::vector<uint8_t> cleared(size_t(c.width) * 4 * 2, 0);
        EXPECT_EQ(std::memcmp(record->pixels, cleared.data(), cleared.size()), 0);
        expectDirty(*record, {0, 0, c.width - 1, 1});
    }
}

// makeBlankCg replaces any earlier CG, here 3 wide and filled with 0xFF. It leaves a single opaque
// pixel of value 0 and resets the width, height, loaded size and hasAlpha to match.
TEST_F(LayerStateTest, BlankCgIsOneOpaqueZeroPixel) {
    NodeState record;
    ASSERT_EQ(allocateCg(&record.baseBuffer, 3, 2), 0);
    std::memset(record.baseBuffer.pixels, 0xFF, 3 * 4 * 2);
    record.width = record.loadedWidth = 3;
    record.hasAlpha = 1;
    ASSERT_EQ(makeBlankCg(record), 0);
    EXPECT_EQ(record.width, 1);
    EXPECT_EQ(record.height, 1);
    EXPECT_EQ(record.loadedWidth, 1);
    EXPECT_EQ(record.loadedHeight, 1);
    EXPECT_EQ(record.hasAlpha, 0);
    EXPECT_EQ(record.pixels, record.baseBuffer.pixels);
    EXPECT_EQ(readU32(record.pixels), 0u);
}

// Only pixels whose alpha byte is 0 become TRANSPARENT_FILL. The pixel with alpha 1 keeps its
// colour even though it is nearly invisible.
TEST_F(LayerStateTest, TransparentPixelsBecomeGrey) {
    CgBuffer cg;
    ASSERT_EQ(allocateCg(&cg, 2, 2), 0);
    const uint32_t picture[4] = {0x00FF0000, 0x01FF0000, 0xFF123456, 0x00000000};
    for (int i = 0; i < 4; ++i) writeU32(cg.pixels + i * 4, picture[i]);
    // The spare row is not part of the picture and keeps what it held.
    std::memset(cg.pixels + 16, 0, 2 * 4 + 4);
    // The spare row starts at byte 16 (2 × 2 pixels × 4 bytes) and runs for 12 bytes. It is zeroed
    // first so the loop below can show that fillTransparent left it alone.
    fillTransparent(cg);
    const uint32_t expected[4] = {TRANSPARENT_FILL, 0x01FF0000, 0xFF123456, TRANSPARENT_FILL};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(readU32(cg.pixels + i * 4), expected[i]) << i;
    for (int i = 16; i < 28; ++i) EXPECT_EQ(cg.pixels[i], 0) << i;
    releaseCg(&cg);
}

TEST_F(LayerStateTest, SharedRecordOutlivesOneOfItsNodes) {
    TaskNode* first = plainLayer("W0/first", 0, 0, 1, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(makeBlankCg(*layerState(first)), 0);
    TaskNode* second = createNode(interp.layerRoot, "W0/second", false, 2);
    // Sharing makes the second node point at the first node's record and raises its count to 2, so
    // a change made through either node shows through the other.
    NodeState* shared = shareLayerState(second, first);
    ASSERT_EQ(shared, layerState(first));
    EXPECT_EQ(shared->refCount, 2u);

    layerState(second)->alpha = 100;
    EXPECT_EQ(layerState(first)->alpha, 100);
    // Sharing its own record again must not let the node's old reference free it.
    EXPECT_EQ(shareLayerState(second, second), shared);
    EXPECT_EQ(shared->refCount, 2u);

    // Releasing one owner only drops one reference. The record and its blank CG stay alive for the
    // second node until its count reaches 0.
    releaseLayerState(first);
    EXPECT_EQ(layerState(first), nullptr);
    ASSERT_EQ(layerState(second), shared);
    EXPECT_EQ(shared->refCount, 1u);
    EXPECT_EQ(readU32(shared->baseBuffer.pixels), 0u);
    EXPECT_EQ(shareLayerState(first, first), nullptr);  // nothing left to share
}

// The layer spans x 0..99 and y 0..49. mergeDirtyRect clips the rectangle to that span and writes
// the clipped rectangle back. If nothing is left it returns −1, sets the rectangle to DIRTY_EMPTY
// and leaves the dirty state alone. Trace: {−5, −5, 200, 10} clips to {0, 0, 99, 10}. {10, 20, 30,
// 80} clips to {10, 20, 30, 49}, and its union with the first gives {0, 0, 99, 49} with a count of
// 2.
TEST_F(LayerStateTest, MergeDirtyRect) {
    TaskNode* layer = plainLayer("W0/layer", 0, 0, 100, 50);
    ASSERT_NE(layer, nullptr);
    const NodeState& record = *layerState(layer);
    constexpr LayerRect kEmpty{DIRTY_EMPTY, DIRTY_EMPTY, DIRTY_EMPTY, DIRTY_EMPTY};
    struct Step {
        LayerRect rect;
        int result;
        LayerRect rectAfter;
        LayerRect dirty;  // compared while dirtyValid is set
        int32_t count;
    };
    const Step steps[] = {
        {{-20, 0, -1, 10}, -1, kEmpty, {}, 0},                       // wholly left: nothing merged
        {{100, 0, 120, 10}, -1, kEmpty, {}, 0},                      // starts past the right edge
        {{-5, -5, 200, 10}, 0, {0, 0, 99, 10}, {0, 0, 99, 10}, 1},   // clipped to the layer
        {{10, 20, 30, 80}, 0, {10, 20, 30, 49}, {0, 0, 99, 49}, 2},  // bounding box grows
        {{0, -9, 99, -1}, -1, kEmpty, {0, 0, 99, 49}, 2},            // wholly above: unchanged
    };
    for (const Step& step : steps) {
        LayerRect rect = step.rect;
        EXPECT_EQ(mergeDirtyRect(layer, rect), step.result);
        EXPECT_EQ(rect.left, step.rectAfter.left);
        EXPECT_EQ(rect.top, step.rectAfter.top);
        EXPECT_EQ(rect.right, step.rectAfter.right);
        EXPECT_EQ(rect.bottom, step.rectAfter.bottom);
        EXPECT_EQ(record.dirtyCount, step.count);
        // While no merge has succeeded, the layer must be neither dirty nor marked for composing.
        if (step.count == 0) {
            EXPECT_EQ(record.dirtyValid, 0);
            EXPECT_EQ(record.needsCompose, 0);
        } else {
            EXPECT_EQ(record.needsCompose, 1);
            expectDirty(record, step.dirty);
        }
    }
}

// W0 (640 × 480) holds the set s at (100, 50), 200 × 100; s holds the shown layer p at
// (10, 20), 30 × 40, and the hidden layer q at (150, 80).
class InvalidationTest : public LayerStateTest {
protected:
    // endFrameReset runs last, so the dirt left by creating the set and its layers does not leak
    // into the tests.
    void SetUp() override {
        LayerStateTest::SetUp();
        ASSERT_NE(createLayerSet("W0/s", 200, 100, 1), nullptr);
        set = node("W0/s", kFindGroup);
        layerState(set)->x = 100;
        layerState(set)->y = 50;
        p = plainLayer("W0/s/p", 10, 20, 30, 40);
        TaskNode* q = plainLayer("W0/s/q", 150, 80, 10, 10);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(q, nullptr);
        // q is hidden, so the area tests can check that invisible children are left out.
        layerState(q)->visible = 0;
        endFrameReset();
    }

    NodeState& mainRecord() { return *layerState(mainLayer); }
    NodeState& setRecord() { return *layerState(set); }

    TaskNode* set = nullptr;
    TaskNode* p = nullptr;
};

// p's area {10, 20, 39, 59} in s is moved by s's position (100, 50) to give {110, 70, 139, 109} in
// W0. The root stays clean, so the spread stops at W0.
TEST_F(InvalidationTest, LayerAreaReachesEveryAncestorWithTheirOffsets) {
    invalidateLayer(p);
    expectDirty(setRecord(), {10, 20, 39, 59});
    expectDirty(mainRecord(), {110, 70, 139, 109});
    const NodeState& root = *layerState(interp.layerRoot);
    EXPECT_EQ(root.dirtyValid, 0);
    EXPECT_EQ(root.needsCompose, 0);
}

// For a set, invalidateLayerArea marks the union of its drawn children rather than the set's own
// 200 × 100 area.
TEST_F(InvalidationTest, LayerSetAreaTakesItsDrawnChildrenInDirectMode) {
    invalidateLayerArea(set);
    expectDirty(setRecord(), {10, 20, 39, 59});  // q is hidden and stays out
    expectDirty(mainRecord(), {110, 70, 139, 109});
}

// With direct composition off, merging into s alone does not touch W0. invalidateLayerArea then
// moves only s's own dirty rectangle, shifted by (100, 50).
TEST_F(InvalidationTest, LayerSetAreaWithoutDirectModeCarriesOnlyItsOwnRectangle) {
    graphics.directWindowComposition = 0;
    LayerRect rect{5, 5, 6, 6};
    ASSERT_EQ(mergeDirtyRect(set, rect), 0);
    EXPECT_EQ(mainRecord().dirtyValid, 0);
    invalidateLayerArea(set);
    expectDirty(setRecord(), {5, 5, 6, 6});
    expectDirty(mainRecord(), {105, 55, 106, 56});
}

// Two invalidations leave a count of 2, which the reset keeps as lastDirtyCount. The present
// bounds are set to inverted extremes, so the first later union takes the new rectangle's values
// directly.
TEST_F(InvalidationTest, EndFrameResetClearsEveryLayerSet) {
    invalidateLayer(p);
    invalidateLayer(p);
    endFrameReset();
    for (const NodeState* record : {&mainRecord(), &setRecord()}) {
        EXPECT_EQ(record->lastDirtyCount, 2);
        EXPECT_EQ(record->dirtyCount, 0);
        EXPECT_EQ(record->dirtyValid, 0);
        EXPECT_EQ(record->needsCompose, 0);
        EXPECT_EQ(record->presentLeft, 999999999);
        EXPECT_EQ(record->presentTop, 999999999);
        EXPECT_EQ(record->presentRight, -999999999);
        EXPECT_EQ(record->presentBottom, -999999999);
    }
}

// Every byte of the image is written, since the 0xEE fill must not survive. Only width and height
// are kept, little-endian at bytes 136..143: 300 = 0x012C gives 2C 01 00 00, and 0x01020304 gives
// 04 03 02 01.
TEST_F(LayerStateTest, RecordImageKeepsOnlyTheSize) {
    NodeState record;
    record.width = 300;
    record.height = 0x01020304;
    record.x = 77;
    record.alpha = 12;
    std::vector<uint8_t> image(kLayerRecordImageSize, 0xEE);
    writeRecordImage(record, image.data());
    std::vector<uint8_t> expected(kLayerRecordImageSize, 0);
    const uint8_t size[8] = {0x2C, 0x01, 0, 0, 0x04, 0x03, 0x02, 0x01};
    std::memcpy(&expected[136], size, sizeof size);
    EXPECT_EQ(image, expected);

    // Reading an image sets the loaded size to the stored size as well, and puts every other field
    // back to its default: x 0 and alpha 256.
    NodeState restored;
    readRecordImage(image.data(), restored);
    EXPECT_EQ(restored.width, 300);
    EXPECT_EQ(restored.height, 0x01020304);
    EXPECT_EQ(restored.loadedWidth, 300);
    EXPECT_EQ(restored.loadedHeight, 0x01020304);
    EXPECT_EQ(restored.x, 0);
    EXPECT_EQ(restored.alpha, 256);
}

// blendMode is clamped to 0..18 and ruleVague to 0..256; out-of-range values take the nearest end.
TEST_F(LayerStateTest, SettersKeepFieldsInRange) {
    NodeState record;
    setBlendMode(record, -3);
    EXPECT_EQ(record.blendMode, 0);
    setBlendMode(record, 19);
    EXPECT_EQ(record.blendMode, 18);
    setRuleVague(record, 70000);
    EXPECT_EQ(record.ruleVague, 256);
    setRuleVague(record, -1);
    EXPECT_EQ(record.ruleVague, 0);

    // Text fields are cut to at most 260 bytes.
    setRuleLayerName(record, std::string(300, 'a'));
    EXPECT_EQ(record.ruleLayerName.size(), 260u);
    // A double-byte character across the limit is left out whole.
    setRendererText(record, std::string(259, 'a') + "\x82\xa0");
    EXPECT_EQ(record.rendererText, std::string(259, 'a'));
}

}  // namespace
}  // namespace qn

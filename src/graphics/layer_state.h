// Layer records: the drawing fields of a layer node, the CG it shows, and the dirty rectangles
// that tell the compositor which part of which layer set must be blended again.
//
// Several layer nodes may show one record. A node therefore does not own its NodeState: it
// carries a LayerLink, a small record of its own that holds one counted reference. Freeing a
// node (releaseLayerState, or destroying the tree) destroys its link, which drops the reference;
// the last link to go frees the record with its CGs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/cg_buffer.h"
#include "interp/task_tree.h"
#include "resource/file_pipeline.h"

namespace qn {

// Written over the alpha-0 pixels of a loaded picture: grey, so that filters that mix
// neighbouring pixels do not pull colour from whatever the file stored under full transparency.
constexpr uint32_t TRANSPARENT_FILL = 0x00808080;

// All four coordinates of a rectangle that missed its layer.
constexpr int64_t DIRTY_EMPTY = -999999999;
// An empty present rectangle: left and top at +999999999, right and bottom at DIRTY_EMPTY, so
// that the first union takes the other rectangle whole.
constexpr int64_t kPresentEmptyStart = 999999999;

constexpr size_t kLayerTextLimit = 260;  // bytes of the rule layer name and the renderer text
constexpr int kMaxBlendMode = 18;
constexpr int kMaxRuleVague = 256;

// Rectangle in pixels, inclusive on all sides: the engine's one rectangle of layer and
// picture coordinates (the platform layer's `Rect` is the window system's position and size).
struct LayerRect {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;

    bool empty() const { return left > right || top > bottom; }
    LayerRect intersect(const LayerRect& other) const {
        return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    }
    bool covers(const LayerRect& other) const {
        return left <= other.left && top <= other.top && right >= other.right && bottom >= other.bottom;
    }
    LayerRect moved(int64_t dx, int64_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
};

struct NodeState : NodeRecord {
    uint8_t windowRootMark = 0;  // the layer set is a window's root picture
    int32_t lastDirtyCount = 0;
    int32_t dirtyCount = 0;  // rectangles merged into the dirty rectangle this frame
    // Union of the dirty rectangles composed this frame.
    int64_t presentLeft = 0;
    int64_t presentTop = 0;
    int64_t presentRight = 0;
    int64_t presentBottom = 0;
    // Region to recompose, in the layer's own pixels.
    int64_t dirtyLeft = 0;
    int64_t dirtyTop = 0;
    int64_t dirtyRight = 0;
    int64_t dirtyBottom = 0;
    uint8_t dirtyValid = 0;
    uint8_t fullRedraw = 0;     // the next composition treats the whole layer as dirty
    std::string ruleLayerName;  // path of the transition mask layer; empty: none
    uint64_t refCount = 1;      // nodes that show this record
    int64_t extraValue1 = 0;
    int64_t extraValue2 = 0;
    int64_t x = 0;  // top-left corner in the parent's CG
    int64_t y = 0;
    int32_t saturation = 128;       // 0..256, 128 neutral
    int32_t toneColour = 0x808080;  // 0xRRGGBB, 0x80 per channel neutral
    int32_t width = 1;
    int32_t height = 1;
    int16_t alpha = 256;         // 0..256, 256 opaque
    int16_t ruleProgress = 256;  // 0..256
    int16_t ruleVague = 0;       // 0..256, 256 a hard edge
    uint8_t hasAlpha = 0;        // blend with the CG's alpha channel
    uint8_t blendMode = 0;       // 0..18
    uint8_t visible = 1;
    uint8_t* pixels = nullptr;  // what composition reads: the base or the adjusted pixels
    CgBuffer baseBuffer;        // the CG as loaded or drawn
    CgBuffer adjustedBuffer;    // the base with tone and saturation applied
    int64_t adjustedStamp = 0;  // frame counter when the adjusted copy was made
    int32_t loadedWidth = 1;
    int32_t loadedHeight = 1;
    uint8_t needsCompose = 0;  // something below changed since the window last composed
    uint8_t textureHeld = 0;   // 0 CPU layer, 1 renderer textures, 2 animated model
    int64_t preciseX = 0;      // position in hundredths of a pixel
    int64_t preciseY = 0;
    int64_t scaleX = 10000;  // hundredths of a percent
    int64_t scaleY = 10000;
    int64_t rendererValue[5] = {};  // rendererValue1..5: 1 and 2 are the rotation centre
    float rendererAngle[3] = {};    // rendererAngle1..3, hundredths of a degree
    int32_t rendererSaturation = 128;
    int32_t rendererTone = 0x808080;
    uint8_t rendererFlag = 0;
    std::string rendererText;   // path of the renderer's cross-fade partner; empty: none
    int16_t rendererLevel = 0;  // 0..256
    uint8_t reuseBuffer = 0;    // a smaller transform result goes into the existing buffer
    FileBuffer pictureTable;    // an attached picture table file, entries unscrambled; no data: none

    NodeState() = default;
    NodeState(const NodeState&) = delete;
    NodeState& operator=(const NodeState&) = delete;
    ~NodeState() override;  // frees both CGs
};

// What a layer node carries: one counted reference to a possibly shared record.
struct LayerLink final : NodeRecord {
    NodeState* record;
    explicit LayerLink(NodeState* shared) : record(shared) {}
    LayerLink(const LayerLink&) = delete;
    LayerLink& operator=(const LayerLink&) = delete;
    ~LayerLink() override;  // drops the reference; the last one frees the record
};

// The record a layer node shows; null when the node has none.
inline NodeState* layerState(const TaskNode* node) {
    const auto* link = static_cast<const LayerLink*>(node->state.get());
    return link ? link->record : nullptr;
}

// Attaches a new record with every default to `node` (replacing the one it had). Null after
// reporting OutOfMemory.
NodeState* newLayerState(TaskNode* node);
// Makes `node` show the record of `other`. Null when `other` has no record, or after OutOfMemory.
NodeState* shareLayerState(TaskNode* node, const TaskNode* other);
// Drops the node's reference; the record goes with its last node.
void releaseLayerState(TaskNode* node);

// Creates the layer set `path` (relative to the layer root) with a cleared CG of width ×
// height and the order key, all of it dirty. The record, or null after a report; a record
// whose CG could not be made is not left attached.
NodeState* createLayerSet(const char* path, int32_t width, int32_t height, int64_t orderKey);
// Start-up: the layer root's record at (0, 0) with the screen size, and "W0" made a layer set
// of that size (order key 1) marked as a window's root picture. The "W0" node, or null after
// a report.
TaskNode* setUpLayerRoot(int32_t width, int32_t height);

// A 1 × 1 CG holding the pixel 0, drawn as opaque. 0, or -1 after a report.
int makeBlankCg(NodeState& record);
// Overwrites every pixel whose alpha byte is 0 with TRANSPARENT_FILL.
void fillTransparent(CgBuffer& cg);

// Whether composition draws a child at all: shown, not fully transparent, not a rule
// transition at progress 0, and not held by the renderer.
bool layerIsDrawn(const NodeState& record);

// Merges `rect` (in the node's coordinates) into the node's dirty rectangle, clipped to the
// layer. A rectangle wholly outside the layer is not merged: its coordinates become
// DIRTY_EMPTY and the result is -1 (also for a node without record).
int mergeDirtyRect(TaskNode* node, LayerRect& rect);
// Marks the layer's whole area dirty in every ancestor below the layer root.
void invalidateLayer(TaskNode* node);
// Marks the layer's dirty rectangle dirty in every ancestor below the layer root; with direct
// window composition the areas of the drawn children of a layer set are first marked in it.
void invalidateLayerArea(TaskNode* node);
// End of frame: the per-frame dirty state of every layer set of the layer tree starts over.
void endFrameReset();
// The same for one record (windows reset their own frame records with it).
void clearFrameDirtyState(NodeState& record);

// Setters that keep fields in their range: the blend mode is clamped to 0..18, the rule
// softness to 0..256, and the two texts are cut to 260 bytes (never inside a double-byte
// character).
void setBlendMode(NodeState& record, int64_t mode);
void setRuleVague(NodeState& record, int64_t vague);
void setRuleLayerName(NodeState& record, std::string_view name);
void setRendererText(NodeState& record, std::string_view text);

// The fixed-size image of a record that save data stores before a layer's pixels. Only the
// size is kept (little-endian int32 width and height); every other byte is 0.
constexpr size_t kLayerRecordImageSize = 1680;
constexpr size_t kRecordImageWidthOffset = 136;
constexpr size_t kRecordImageHeightOffset = 140;
void writeRecordImage(const NodeState& record, uint8_t* image);
// Takes width and height (also as the loaded size) from an image into a record.
void readRecordImage(const uint8_t* image, NodeState& record);

}  // namespace qn

// Edits of whole layers that the image operation command runs besides the pixel filters:
// painting one layer into another, trimming to the visible pixels, growing or cutting the
// canvas, exchanging two layers, copying a layer's settings, and the hand-over of a freshly made
// picture to a layer that every transform ends with.
//
// Layer routines take the nodes (they invalidate what they change) and read the source's
// picture from its base buffer. Those that make a new picture return 0, or -1 after a report;
// a failure leaves both layers as they were.
#pragma once

#include <cstdint>

#include "graphics/cg_buffer.h"
#include "graphics/layer_state.h"

namespace qn {

// Makes `buffer` the record's CG: the old base and adjusted buffers are freed, the pixels point
// at the new base, the adjusted copy is to be made again, and width, height and the loaded size
// take the buffer's size. `buffer` is left empty.
void replaceCg(NodeState& record, CgBuffer& buffer);
// replaceCg on a layer node, with the layer's old area and its new area invalidated, so that a
// layer that shrank leaves no stale pixels behind. Does nothing for a node without record.
void replaceLayerCg(TaskNode* node, CgBuffer& buffer);
// After pixels of a layer's base buffer were changed where they lie: the adjusted copy (tone,
// saturation) is dropped and the layer invalidated.
void markLayerPixelsChanged(TaskNode* node);

// The destination of a transform: the destination layer when there is one, else the source.
inline TaskNode* resultLayer(TaskNode* source, TaskNode* destination) { return destination ? destination : source; }

// Copies the drawing settings of a layer, not its picture, tone or saturation: visibility,
// opacity, the two extra values, position (also the precise one), rule progress, softness and
// layer, blend mode, hasAlpha, and every renderer field.
void copyLayerSettings(const NodeState& from, NodeState& to);

// How the source's picture is painted into the destination's.
enum class PaintKind : uint8_t {
    kOver,                  // alpha-blended over, the result's alpha combined
    kOverFadedDestination,  // the same, with the destination's alpha first scaled by its opacity
    kCrossFade,             // source and the second layer mixed by a weight
    kKeepDifferences,       // destination pixels equal to the source become 0, others the source
    kKeepEqual,             // destination pixels equal to the source stay, others become 0
};

// Paints the whole source picture at (x, y) of the destination's, clipped to it; the
// destination's hasAlpha becomes 1. Layers without a picture are left alone, and so is
// everything when an over paint's source layer is fully transparent (alpha field 0). Painting
// allocates nothing: the result is always 0. For the cross-fade `second` is the second layer, read at the
// same place as the source, and value1 the weight (0..255, 255 and above all second layer).
int paintLayer(PaintKind kind, TaskNode* source, TaskNode* destination, int64_t x, int64_t y, int64_t value1,
               TaskNode* second = nullptr);

// The trim sides, bits of value1.
constexpr int64_t kTrimTop = 8;
constexpr int64_t kTrimBottom = 4;
constexpr int64_t kTrimLeft = 2;
constexpr int64_t kTrimRight = 1;
// Cuts the picture to the bounding box of the pixels whose alpha exceeds the low byte of
// `alphaThreshold`, on the sides whose bit is set in `sides`; the result goes to the destination
// (or back to the source) with the source's hasAlpha.
int trimLayer(TaskNode* source, TaskNode* destination, int64_t sides, int64_t alphaThreshold);

// Margins added around a picture; negative margins cut it.
struct CanvasMargins {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
};
// A picture of the size grown by the margins, TRANSPARENT_FILL where the source does not reach,
// with the source at (left, top). Shows "リサイズ後のサイズが不正です。" and fails when a side of
// the new size is 0 or less.
int extendCanvas(TaskNode* source, TaskNode* destination, const CanvasMargins& margins);

// Exchanges two plain layers: each path afterwards names the layer the other named, in the other
// one's place among its siblings. Variant 1 also exchanges the positions; variant 2 the
// positions, visibility, opacity, rule progress, rule softness and blend mode. A layer set (its
// children stay with its path) or a node without record is not exchanged. Always 0.
int swapLayers(TaskNode* first, TaskNode* second, int variant);

}  // namespace qn

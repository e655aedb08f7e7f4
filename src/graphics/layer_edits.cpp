#include "graphics/layer_edits.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "base/little_endian.h"
#include "base/text_encoding.h"
#include "interp/errors.h"

namespace qn {

namespace {

inline uint8_t clampByte(int64_t value) { return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255)); }

inline uint8_t* pixelAt(const CgBuffer& cg, int64_t x, int64_t y) {
    return cg.pixels + (size_t(y) * size_t(cg.width) + size_t(x)) * 4;
}

// A size computed in 64 bits, handed to allocateCg, which refuses what is too wide and fails
// on what is too large to allocate.
inline int sizeForAllocation(int64_t size) { return static_cast<int>(std::min<int64_t>(size, INT_MAX)); }

bool hasPicture(const NodeState* record) { return record && record->baseBuffer.pixels; }

// What one paint row needs besides the rows.
struct PaintWeights {
    int sourceOpacity;       // the source layer's alpha field, 0..256
    int destinationOpacity;  // the destination layer's alpha field, 0..256
    int crossFade;           // the cross-fade weight of the second layer, 0..256
};
using PaintRow = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* second, int pixels,
                          const PaintWeights& weights);

// Over, with the source alpha sA and the destination alpha dA, mul(p, q) = trunc(p·q / 255) and
// div(a, q) = trunc(256·q / a) (0 for a = 0):
//   opaque source layer:  A = dA + sA − mul(dA, sA), colour d + (((s − d)·w) >> 8)
//   faded source layer:   A = dA + ((a·(sA − mul(dA, sA))) >> 8), colour d + (((s − d)·w·a) >> 16)
// with w = div(A, sA). With a faded source A can fall far below sA, and w then above 256: the
// colour would overshoot the byte, so it is limited to 0..255 instead of wrapping.
template <bool FadeDestination>
void paintOverRow(uint8_t* dst, const uint8_t* src, const uint8_t*, int pixels, const PaintWeights& weights) {
    const int a = weights.sourceOpacity;
    for (int i = 0; i < pixels; ++i, dst += 4, src += 4) {
        int dA = dst[3];
        if (FadeDestination) dA = (dA * weights.destinationOpacity) >> 8;
        const int sA = src[3];
        const int covered = dA * sA / 255;
        const int A = (a == 256 ? dA + sA - covered : dA + ((a * (sA - covered)) >> 8)) & 255;
        const int64_t w = A ? 256 * sA / A : 0;
        for (int c = 0; c < 3; ++c) {
            const int64_t difference = int64_t(src[c]) - dst[c];
            dst[c] = clampByte(a == 256 ? dst[c] + ((difference * w) >> 8) : dst[c] + ((difference * w * a) >> 16));
        }
        dst[3] = static_cast<uint8_t>(A);
    }
}

void crossFadeRow(uint8_t* dst, const uint8_t* src, const uint8_t* second, int pixels, const PaintWeights& weights) {
    const int v = weights.crossFade;
    for (int i = 0; i < pixels; ++i, dst += 4, src += 4, second += 4) {
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>(src[c] + (((second[c] - src[c]) * v) >> 8));
    }
}

template <bool KeepEqual>
void comparePixelsRow(uint8_t* dst, const uint8_t* src, const uint8_t*, int pixels, const PaintWeights&) {
    for (int i = 0; i < pixels; ++i, dst += 4, src += 4) {
        const uint32_t pixel = readU32(src);
        const bool equal = readU32(dst) == pixel;
        writeU32(dst, equal == KeepEqual ? pixel : 0);
    }
}

// Indexed by PaintKind.
constexpr std::array<PaintRow, 5> kPaintRows = {
    paintOverRow<false>, paintOverRow<true>, crossFadeRow, comparePixelsRow<false>, comparePixelsRow<true>,
};

}  // namespace

void replaceCg(NodeState& record, CgBuffer& buffer) {
    releaseCg(&record.baseBuffer);
    releaseCg(&record.adjustedBuffer);
    record.baseBuffer = buffer;
    buffer = CgBuffer{};
    record.pixels = record.baseBuffer.pixels;
    record.adjustedStamp = 0;
    record.width = record.loadedWidth = record.baseBuffer.width;
    record.height = record.loadedHeight = record.baseBuffer.height;
}

void replaceLayerCg(TaskNode* node, CgBuffer& buffer) {
    NodeState* record = layerState(node);
    if (!record) {
        releaseCg(&buffer);
        return;
    }
    invalidateLayer(node);
    replaceCg(*record, buffer);
    invalidateLayer(node);
}

void markLayerPixelsChanged(TaskNode* node) {
    NodeState* record = layerState(node);
    if (!record) return;
    releaseCg(&record->adjustedBuffer);
    record->pixels = record->baseBuffer.pixels;
    record->adjustedStamp = 0;
    invalidateLayer(node);
}

void copyLayerSettings(const NodeState& from, NodeState& to) {
    to.visible = from.visible;
    to.alpha = from.alpha;
    to.extraValue1 = from.extraValue1;
    to.extraValue2 = from.extraValue2;
    to.x = from.x;
    to.y = from.y;
    to.ruleProgress = from.ruleProgress;
    to.ruleVague = from.ruleVague;
    to.blendMode = from.blendMode;
    to.hasAlpha = from.hasAlpha;
    to.ruleLayerName = from.ruleLayerName;
    to.rendererText = from.rendererText;
    to.preciseX = from.preciseX;
    to.preciseY = from.preciseY;
    to.scaleX = from.scaleX;
    to.scaleY = from.scaleY;
    std::copy(std::begin(from.rendererValue), std::end(from.rendererValue), std::begin(to.rendererValue));
    std::copy(std::begin(from.rendererAngle), std::end(from.rendererAngle), std::begin(to.rendererAngle));
    to.rendererSaturation = from.rendererSaturation;
    to.rendererTone = from.rendererTone;
    to.rendererFlag = from.rendererFlag;
    to.rendererLevel = from.rendererLevel;
}

int paintLayer(PaintKind kind, TaskNode* source, TaskNode* destination, int64_t x, int64_t y, int64_t value1,
               TaskNode* second) {
    const NodeState* from = source ? layerState(source) : nullptr;
    NodeState* to = destination ? layerState(destination) : nullptr;
    if (!hasPicture(from) || !hasPicture(to)) return 0;
    const bool over = kind == PaintKind::kOver || kind == PaintKind::kOverFadedDestination;
    if (over && from->alpha <= 0) return 0;
    const CgBuffer& picture = from->baseBuffer;
    const CgBuffer& target = to->baseBuffer;
    // Far beyond any picture; keeps the sums below in 64 bits.
    constexpr int64_t kPlaceLimit = int64_t(1) << 32;
    x = std::clamp(x, -kPlaceLimit, kPlaceLimit);
    y = std::clamp(y, -kPlaceLimit, kPlaceLimit);

    // The placed area, in source coordinates, clipped to the destination (and for the
    // cross-fade to the second layer, which is read at the source's coordinates).
    int64_t sourceRight = picture.width;
    int64_t sourceBottom = picture.height;
    const NodeState* mixed = nullptr;
    if (kind == PaintKind::kCrossFade) {
        mixed = second ? layerState(second) : nullptr;
        if (!hasPicture(mixed)) return 0;
        sourceRight = std::min<int64_t>(sourceRight, mixed->baseBuffer.width);
        sourceBottom = std::min<int64_t>(sourceBottom, mixed->baseBuffer.height);
    }
    const int64_t left = std::max<int64_t>(0, -x);
    const int64_t top = std::max<int64_t>(0, -y);
    const int64_t right = std::min<int64_t>(sourceRight, target.width - x);
    const int64_t bottom = std::min<int64_t>(sourceBottom, target.height - y);

    to->hasAlpha = 1;
    if (left >= right || top >= bottom) return 0;
    const PaintWeights weights{from->alpha, to->alpha, static_cast<int>(std::clamp<int64_t>(value1, -1, 255) + 1)};
    const PaintRow paintRow = kPaintRows[static_cast<size_t>(kind)];
    const int pixels = static_cast<int>(right - left);
    for (int64_t row = top; row < bottom; ++row) {
        paintRow(pixelAt(target, left + x, row + y), pixelAt(picture, left, row),
                 mixed ? pixelAt(mixed->baseBuffer, left, row) : nullptr, pixels, weights);
    }
    markLayerPixelsChanged(destination);
    return 0;
}

int trimLayer(TaskNode* source, TaskNode* destination, int64_t sides, int64_t alphaThreshold) {
    const NodeState* from = source ? layerState(source) : nullptr;
    if (!hasPicture(from)) return 0;
    const CgBuffer& picture = from->baseBuffer;
    const int threshold = static_cast<int>(alphaThreshold & 255);

    int boxLeft = picture.width, boxTop = picture.height, boxRight = -1, boxBottom = -1;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* pixel = pixelAt(picture, 0, y);
        for (int x = 0; x < picture.width; ++x, pixel += 4) {
            if (pixel[3] <= threshold) continue;
            boxLeft = std::min(boxLeft, x);
            boxRight = std::max(boxRight, x);
            boxTop = std::min(boxTop, y);
            boxBottom = y;
        }
    }
    // No pixel above the threshold: there is no box to cut to, and the picture is kept whole.
    const bool found = boxRight >= 0;
    const int left = found && (sides & kTrimLeft) ? boxLeft : 0;
    const int top = found && (sides & kTrimTop) ? boxTop : 0;
    const int right = found && (sides & kTrimRight) ? boxRight : picture.width - 1;
    const int bottom = found && (sides & kTrimBottom) ? boxBottom : picture.height - 1;

    CgBuffer trimmed;
    if (allocateCg(&trimmed, right - left + 1, bottom - top + 1) != 0) return -1;
    for (int y = top; y <= bottom; ++y) {
        std::memcpy(pixelAt(trimmed, 0, y - top), pixelAt(picture, left, y), size_t(trimmed.width) * 4);
    }
    const uint8_t hasAlpha = from->hasAlpha;
    TaskNode* result = resultLayer(source, destination);
    replaceLayerCg(result, trimmed);
    if (NodeState* record = layerState(result)) record->hasAlpha = hasAlpha;
    return 0;
}

int extendCanvas(TaskNode* source, TaskNode* destination, const CanvasMargins& margins) {
    const NodeState* from = source ? layerState(source) : nullptr;
    if (!hasPicture(from)) return 0;
    const CgBuffer& picture = from->baseBuffer;
    const int64_t width = margins.left + margins.right + picture.width;
    const int64_t height = margins.top + margins.bottom + picture.height;
    if (width <= 0 || height <= 0) {
        static const std::string badSize = utf8ToSjis("リサイズ後のサイズが不正です。");
        showMessage(errors.caption.c_str(), "%s", badSize.c_str());
        return -1;
    }
    CgBuffer canvas;
    if (allocateCg(&canvas, sizeForAllocation(width), sizeForAllocation(height)) != 0) return -1;
    uint8_t* const end = pixelAt(canvas, 0, canvas.height);
    for (uint8_t* pixel = canvas.pixels; pixel != end; pixel += 4) writeU32(pixel, TRANSPARENT_FILL);

    // The source columns and rows that land on the canvas.
    const int64_t firstColumn = std::max<int64_t>(0, -margins.left);
    const int64_t endColumn = std::min<int64_t>(picture.width, width - margins.left);
    const int64_t firstRow = std::max<int64_t>(0, -margins.top);
    const int64_t endRow = std::min<int64_t>(picture.height, height - margins.top);
    for (int64_t row = firstRow; firstColumn < endColumn && row < endRow; ++row) {
        std::memcpy(pixelAt(canvas, firstColumn + margins.left, row + margins.top), pixelAt(picture, firstColumn, row),
                    size_t(endColumn - firstColumn) * 4);
    }
    const bool noMargin = margins.left < 1 && margins.top < 1 && margins.right < 1 && margins.bottom < 1;
    const uint8_t hasAlpha = noMargin ? from->hasAlpha : 1;
    TaskNode* result = resultLayer(source, destination);
    replaceLayerCg(result, canvas);
    if (NodeState* record = layerState(result)) record->hasAlpha = hasAlpha;
    return 0;
}

int swapLayers(TaskNode* first, TaskNode* second, int variant) {
    if (!first || !second || first->isGroup || second->isGroup) return 0;
    NodeState* a = layerState(first);
    NodeState* b = layerState(second);
    if (!a || !b) return 0;
    invalidateLayer(first);
    invalidateLayer(second);
    // Exchanging the records of two plain layers is exchanging their names and order keys:
    // each node keeps its place among its siblings, and each path then reaches the other
    // layer's record, drawn in the other's place.
    std::swap(first->state, second->state);
    if (variant == 1 || variant == 2) {
        std::swap(a->x, b->x);
        std::swap(a->y, b->y);
        std::swap(a->preciseX, b->preciseX);
        std::swap(a->preciseY, b->preciseY);
    }
    if (variant == 2) {
        std::swap(a->visible, b->visible);
        std::swap(a->alpha, b->alpha);
        std::swap(a->ruleProgress, b->ruleProgress);
        std::swap(a->ruleVague, b->ruleVague);
        std::swap(a->blendMode, b->blendMode);
    }
    invalidateLayer(first);
    invalidateLayer(second);
    return 0;
}

}  // namespace qn

#include "graphics/compose.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/blend_kernels.h"
#include "graphics/blend_tables.h"
#include "graphics/graphics_state.h"
#include "graphics/layer_state.h"
#include "graphics/worker_pool.h"
#include "interp/errors.h"
#include "interp/frame_state.h"
#include "interp/run_loop.h"

namespace qn {

namespace {

constexpr int kNoWindow = -1;
constexpr const char* kMainLayerPath = "W0";

const BlendKernels* kernels = nullptr;

LayerRect wholeLayer(const NodeState& record) { return {0, 0, int64_t(record.width) - 1, int64_t(record.height) - 1}; }
LayerRect dirtyOf(const NodeState& record) {
    return {record.dirtyLeft, record.dirtyTop, record.dirtyRight, record.dirtyBottom};
}
void setDirty(NodeState& record, const LayerRect& rect) {
    record.dirtyLeft = rect.left;
    record.dirtyTop = rect.top;
    record.dirtyRight = rect.right;
    record.dirtyBottom = rect.bottom;
}

// One blend spread over the workers: `rows` rows of `width` pixels from the layer at (srcX,
// srcY) to the destination at (dstX, dstY).
struct BlendJob {
    BlendRow routine;
    uint8_t* dst;
    int32_t dstStride;
    const uint8_t* src;
    int32_t srcStride;
    const uint8_t* rule;  // the rule layer's pixels at the same place as src, or null
    int32_t width;
    int32_t rows;
    int alpha;
};

void runBlendBand(int worker, void* context) {
    const BlendJob& job = *static_cast<const BlendJob*>(context);
    const RowBand band = rowBand(worker, workerCount(), job.rows);
    for (int32_t row = band.first; row < band.end; ++row) {
        job.routine(job.dst + size_t(row) * size_t(job.dstStride), job.src + size_t(row) * size_t(job.srcStride),
                    job.rule ? job.rule + size_t(row) * size_t(job.srcStride) : nullptr, job.width, job.alpha);
    }
}

// The pixels a child is composed from: its adjusted copy when tone or saturation is not
// neutral, made at most once per frame. False after a report.
bool preparePixels(NodeState& layer) {
    const bool toned = layer.toneColour != 0x808080;
    const bool saturated = layer.saturation != 128;
    if (!toned && !saturated) {
        layer.pixels = layer.baseBuffer.pixels;
        return true;
    }
    const auto stamp = static_cast<int64_t>(frame.frameCounter);
    if (layer.adjustedBuffer.pixels && layer.adjustedStamp == stamp) {
        layer.pixels = layer.adjustedBuffer.pixels;
        return true;
    }
    if (allocateCg(&layer.adjustedBuffer, layer.baseBuffer.width, layer.baseBuffer.height) != 0) return false;
    const int pixels = layer.baseBuffer.width * layer.baseBuffer.height;
    const uint8_t* from = layer.baseBuffer.pixels;
    if (toned) {
        applyTone(layer.adjustedBuffer.pixels, from, pixels, layer.toneColour);
        from = layer.adjustedBuffer.pixels;
    }
    if (saturated) applySaturation(layer.adjustedBuffer.pixels, from, pixels, layer.saturation);
    layer.adjustedStamp = stamp;
    layer.pixels = layer.adjustedBuffer.pixels;
    return true;
}

// A layer's path below the layer root, for messages.
std::string layerPath(const TaskNode* node) {
    std::string path = node->name;
    for (const TaskNode* up = node->parent; up && up->parent; up = up->parent) path = up->name + "/" + path;
    return path;
}

// The rule layer a child names, or null (none, or no such layer). False after a report.
bool findRuleLayer(const NodeState& layer, const NodeState*& rule, std::string& rulePath) {
    rule = nullptr;
    if (layer.ruleLayerName.empty()) return true;
    const ResolvedPath resolved = resolvePath(layer.ruleLayerName, kMainLayerPath, true);
    if (!resolved.ok) return false;
    rulePath = resolved.path;
    const TaskNode* node = findNode(interp.layerRoot, resolved.path, resolved.isGroup ? kFindGroup : kFindLeaf);
    rule = node ? layerState(node) : nullptr;
    return true;
}

struct Walk {
    TaskNode* windowRoot;  // null when not composing for a window
    int windowIndex;
    bool noDirect;
};

int compose(const Walk& walk, TaskNode* node, bool nested, int depth, int64_t offsetX, int64_t offsetY, LayerRect clip);

// Blends one plain layer (or a layer set's own CG) into `target` inside `area` (destination
// coordinates), the layer's top-left corner lying at (left, top). 0, or -1 after a report.
int blendLayer(NodeState& target, const TaskNode* child, NodeState& layer, int64_t left, int64_t top,
               const LayerRect& area) {
    const LayerRect placed = wholeLayer(layer).moved(left, top);
    const LayerRect blend = placed.intersect(area).intersect(wholeLayer(target));
    if (blend.empty()) return 0;
    const NodeState* rule = nullptr;
    std::string rulePath;
    if (!findRuleLayer(layer, rule, rulePath)) return -1;
    if (!layer.baseBuffer.pixels) return 0;
    if (!preparePixels(layer)) return -1;

    int kind;
    if (layer.hasAlpha) {
        kind = rule && layer.ruleProgress < 256 ? JOB_BLEND_ALPHA_RULE : JOB_BLEND_ALPHA;
    } else {
        kind = rule && layer.ruleProgress <= 255 ? JOB_BLEND_OPAQUE_RULE : JOB_BLEND_OPAQUE;
    }
    const bool ruled = kind == JOB_BLEND_ALPHA_RULE || kind == JOB_BLEND_OPAQUE_RULE;
    if (ruled) {
        if (rule->width != layer.width || rule->height != layer.height || !rule->pixels)
            return reportError(ErrorCode::RuleLayerSizeMismatch, Severity::Stop, layerPath(child).c_str(), layer.width,
                               layer.height, rulePath.c_str(), rule->width, rule->height);
        buildRuleTable(layer.alpha, layer.ruleProgress, layer.ruleVague);
    }
    const int64_t srcX = blend.left - left;
    const int64_t srcY = blend.top - top;
    const size_t srcOffset = (size_t(srcY) * size_t(layer.width) + size_t(srcX)) * 4;
    BlendJob job{};
    job.routine = kernels->blendRoutines(kind)[layer.blendMode * 2 + blendVariant(kind, layer.alpha)];
    job.dst = target.pixels + (size_t(blend.top) * size_t(target.width) + size_t(blend.left)) * 4;
    job.dstStride = target.width * 4;
    job.src = layer.pixels + srcOffset;
    job.srcStride = layer.width * 4;
    job.rule = ruled ? rule->pixels + srcOffset : nullptr;
    job.width = static_cast<int32_t>(blend.right - blend.left + 1);
    job.rows = static_cast<int32_t>(blend.bottom - blend.top + 1);
    job.alpha = layer.alpha;
    runOnWorkers(runBlendBand, &job);
    return 0;
}

// The first child to draw: the topmost opaque, fully visible child in mode 0 that covers the
// whole area hides everything below it. In direct mode a layer set is never such a child: its
// layers are drawn one by one into the window, and what lies between them stays visible.
TaskNode* firstVisibleChild(TaskNode* node, const LayerRect& area, int64_t offsetX, int64_t offsetY, bool direct) {
    for (TaskNode* child = node->lastChild; child; child = child->prevSibling) {
        const NodeState* layer = layerState(child);
        if (!layer || (direct && child->isGroup)) continue;
        if (!layer->visible || layer->blendMode != 0 || layer->alpha != 256 || layer->hasAlpha) continue;
        if (!layer->ruleLayerName.empty() && layer->ruleProgress != 256) continue;
        if (layer->textureHeld) continue;
        if (wholeLayer(*layer).moved(layer->x + offsetX, layer->y + offsetY).covers(area)) return child;
    }
    return nullptr;
}

int compose(const Walk& walk, TaskNode* node, bool nested, int depth, int64_t offsetX, int64_t offsetY,
            LayerRect clip) {
    NodeState* rec = layerState(node);
    if (!rec) return 0;
    const bool direct = graphics.directWindowComposition && walk.windowIndex != kNoWindow && !walk.noDirect;
    NodeState& target = direct ? *layerState(walk.windowRoot) : *rec;
    const bool pureGroup = direct && (rec->width == 0 || rec->height == 0);
    if (!rec->pixels && !pureGroup) return 0;
    // A nested set composed into its own CG is blended into its parent as an opaque layer.
    rec->hasAlpha = direct || (!nested && walk.windowIndex != kNoWindow) ? 1 : 0;
    if (!pureGroup && !(direct && depth > 0) && !rec->dirtyValid) return 0;

    // The area to draw, in the destination's coordinates.
    LayerRect area = clip;
    if (!pureGroup) {
        // The clip arrives in the destination's coordinates; the dirty rectangle is the node's.
        const LayerRect clipHere = clip.moved(-offsetX, -offsetY);
        // A set drawn straight into the window redraws all of its area inside the clip: the
        // window cleared that area and draws it again from the bottom, so any of the set's
        // layers left out there (outside the set's own dirty rectangle, which may hold only
        // what changed inside the set) would be missing from the picture.
        LayerRect dirty =
            direct && depth > 0 ? clipHere.intersect(wholeLayer(*rec)) : dirtyOf(*rec).intersect(clipHere);
        setDirty(*rec, dirty);
        if (!dirty.empty()) {
            rec->presentLeft = std::min(rec->presentLeft, dirty.left);
            rec->presentTop = std::min(rec->presentTop, dirty.top);
            rec->presentRight = std::max(rec->presentRight, dirty.right);
            rec->presentBottom = std::max(rec->presentBottom, dirty.bottom);
        }
        if (rec->fullRedraw) {
            rec->fullRedraw = 0;
            dirty = wholeLayer(*rec);
            setDirty(*rec, dirty);
        }
        area = dirty.moved(offsetX, offsetY);
        if (direct && depth > 0) area = area.intersect(clip);
        if (area.empty()) return 0;
    }

    TaskNode* first = pureGroup ? nullptr : firstVisibleChild(node, area, offsetX, offsetY, direct);
    if (!first) {
        if (!(direct && depth > 0) && !pureGroup) {
            for (int64_t y = area.top; y <= area.bottom; ++y)
                kernels->clear(target.pixels + (size_t(y) * size_t(target.width) + size_t(area.left)) * 4,
                               static_cast<int>(area.right - area.left + 1));
        }
        first = node->firstChild;
    }
    for (TaskNode* child = first; child; child = child->nextSibling) {
        NodeState* layer = layerState(child);
        if (!layer) continue;
        const int64_t left = offsetX + layer->x;
        const int64_t top = offsetY + layer->y;
        if (child->isGroup) {
            // A set below: in direct mode its layers go straight into the window's picture;
            // otherwise it is composed into its own CG and blended below like a plain layer.
            if (direct) {
                if (layerIsDrawn(*layer) && compose(walk, child, true, depth + 1, left, top, area) != 0) return -1;
                continue;
            }
            const LayerRect childClip = area.moved(-left, -top);
            if (compose(walk, child, true, depth + 1, 0, 0, childClip) != 0) return -1;
        }
        if (!layerIsDrawn(*layer)) continue;
        if (!pureGroup && wholeLayer(*layer).moved(left, top).intersect(area).empty()) continue;
        if (blendLayer(target, child, *layer, left, top, area) != 0) return -1;
    }
    return 0;
}

}  // namespace

void selectKernels(bool allowVector) {
    buildBlendTables();
    kernels = allowVector ? &bestKernels() : &scalarKernels();
}

const BlendKernels& activeKernels() {
    if (!kernels) selectKernels(true);
    return *kernels;
}

int composeWindowRoot(TaskNode* root, int windowIndex) {
    NodeState* rec = root ? layerState(root) : nullptr;
    if (!rec || !rec->visible || !rec->needsCompose) return 0;
    activeKernels();
    const Walk walk{root, windowIndex, false};
    return compose(walk, root, false, 0, 0, 0, wholeLayer(*rec));
}

int composeLayerSet(TaskNode* node) {
    NodeState* rec = node ? layerState(node) : nullptr;
    if (!rec) return 0;
    activeKernels();
    // The whole set is drawn again.
    rec->dirtyValid = 1;
    setDirty(*rec, wholeLayer(*rec));
    const Walk walk{nullptr, kNoWindow, true};
    return compose(walk, node, false, 0, 0, 0, wholeLayer(*rec));
}

}  // namespace qn

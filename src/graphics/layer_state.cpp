#include "graphics/layer_state.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/little_endian.h"
#include "base/shift_jis.h"
#include "graphics/graphics_state.h"
#include "interp/errors.h"
#include "interp/run_loop.h"

namespace qn {

namespace {

constexpr int64_t kMainLayerOrder = 1;
constexpr const char* kMainLayerName = "W0";

// Makes `node` show `record` in place of what it showed. The node is left as it was when the
// link cannot be allocated.
NodeState* attachRecord(TaskNode* node, NodeState* record) {
    auto* link = new (std::nothrow) LayerLink(record);
    if (!link) {
        reportError(ErrorCode::OutOfMemory, Severity::Stop);
        return nullptr;
    }
    node->state.reset(link);
    return record;
}

// Gives a layer set node a new record with a cleared CG of width × height, all of it dirty,
// and marks it dirty above.
NodeState* makeLayerSet(TaskNode* node, int32_t width, int32_t height) {
    NodeState* record = newLayerState(node);
    if (!record) return nullptr;
    // allocateCg hands the picture back cleared to 0, transparent black.
    if (allocateCg(&record->baseBuffer, width, height) != 0) {
        releaseLayerState(node);
        return nullptr;
    }
    record->pixels = record->baseBuffer.pixels;
    record->width = record->loadedWidth = record->baseBuffer.width;
    record->height = record->loadedHeight = record->baseBuffer.height;
    record->fullRedraw = 1;
    record->dirtyValid = 1;
    record->dirtyLeft = 0;
    record->dirtyTop = 0;
    record->dirtyRight = record->width - 1;
    record->dirtyBottom = record->height - 1;
    invalidateLayerArea(node);
    return record;
}

// Carries `rect`, given in `node`'s coordinates, up the tree: at each level it moves by the
// node's position into its parent's coordinates and is merged there. The hidden root, which
// has no parent, is never touched.
void carryToAncestors(const TaskNode* node, LayerRect rect) {
    for (; node->parent && node->parent->parent; node = node->parent) {
        const NodeState* record = layerState(node);
        if (!record) return;
        rect.left += record->x;
        rect.right += record->x;
        rect.top += record->y;
        rect.bottom += record->y;
        mergeDirtyRect(node->parent, rect);
    }
}

// Marks the area of every drawn child of a layer set dirty in the set; a child set gets its
// own children marked first.
void invalidateChildren(TaskNode* set) {
    for (TaskNode* child = set->firstChild; child; child = child->nextSibling) {
        const NodeState* record = layerState(child);
        if (!record || !layerIsDrawn(*record)) continue;
        if (child->isGroup) invalidateChildren(child);
        LayerRect area{record->x, record->y, record->x + record->width - 1, record->y + record->height - 1};
        mergeDirtyRect(set, area);
    }
}

void resetLayerSets(const TaskNode* parent) {
    for (const TaskNode* child = parent->firstChild; child; child = child->nextSibling) {
        if (!child->isGroup) continue;
        if (NodeState* record = layerState(child)) clearFrameDirtyState(*record);
        resetLayerSets(child);
    }
}

// Cuts a text to kLayerTextLimit bytes; a double-byte character that would be split goes whole.
void setLimitedText(std::string& field, std::string_view text) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + charLength(text, end);
        if (next > kLayerTextLimit) break;
        end = next;
    }
    field.assign(text.substr(0, end));
}

}  // namespace

NodeState::~NodeState() {
    releaseCg(&baseBuffer);
    releaseCg(&adjustedBuffer);
}

LayerLink::~LayerLink() {
    if (--record->refCount != 0) return;
    delete record;
}

NodeState* newLayerState(TaskNode* node) {
    auto* record = new (std::nothrow) NodeState;
    if (!record) {
        reportError(ErrorCode::OutOfMemory, Severity::Stop);
        return nullptr;
    }
    if (!attachRecord(node, record)) {
        delete record;
        return nullptr;
    }
    return record;
}

NodeState* shareLayerState(TaskNode* node, const TaskNode* other) {
    NodeState* record = layerState(other);
    if (!record) return nullptr;
    // Counted first: should the node have shown this very record, dropping its old link must
    // not free it.
    ++record->refCount;
    if (!attachRecord(node, record)) {
        --record->refCount;
        return nullptr;
    }
    return record;
}

void releaseLayerState(TaskNode* node) { node->state.reset(); }

NodeState* createLayerSet(const char* path, int32_t width, int32_t height, int64_t orderKey) {
    TaskNode* node = createNode(interp.layerRoot, path, true, orderKey);
    return node ? makeLayerSet(node, width, height) : nullptr;
}

TaskNode* setUpLayerRoot(int32_t width, int32_t height) {
    NodeState* root = newLayerState(interp.layerRoot);
    if (!root) return nullptr;
    root->width = width;
    root->height = height;
    // The start-up trees already hold the bare group "W0"; it receives its record here.
    TaskNode* mainLayer = findNode(interp.layerRoot, kMainLayerName, kFindGroup);
    if (!mainLayer) mainLayer = createNode(interp.layerRoot, kMainLayerName, true, kMainLayerOrder);
    if (!mainLayer) return nullptr;
    NodeState* record = makeLayerSet(mainLayer, width, height);
    if (!record) return nullptr;
    record->windowRootMark = 1;
    return mainLayer;
}

int makeBlankCg(NodeState& record) {
    if (allocateCg(&record.baseBuffer, 1, 1) != 0) return -1;
    writeU32(record.baseBuffer.pixels, 0);
    record.pixels = record.baseBuffer.pixels;
    record.width = record.height = 1;
    record.loadedWidth = record.loadedHeight = 1;
    record.hasAlpha = 0;
    return 0;
}

void fillTransparent(CgBuffer& cg) {
    uint8_t* pixel = cg.pixels;
    uint8_t* const end = pixel + size_t(cg.width) * 4 * size_t(cg.height);
    for (; pixel != end; pixel += 4) {
        if (pixel[3] == 0) writeU32(pixel, TRANSPARENT_FILL);
    }
}

bool layerIsDrawn(const NodeState& record) {
    return record.visible && record.alpha != 0 && (record.ruleLayerName.empty() || record.ruleProgress != 0) &&
           record.textureHeld == 0;
}

int mergeDirtyRect(TaskNode* node, LayerRect& rect) {
    NodeState* record = layerState(node);
    if (!record) return -1;
    if (record->width != 0 && record->height != 0) {
        if (rect.left >= record->width || rect.top >= record->height || rect.right < 0 || rect.bottom < 0) {
            rect = LayerRect{DIRTY_EMPTY, DIRTY_EMPTY, DIRTY_EMPTY, DIRTY_EMPTY};
            return -1;
        }
        rect.left = std::max<int64_t>(rect.left, 0);
        rect.top = std::max<int64_t>(rect.top, 0);
        rect.right = std::min<int64_t>(rect.right, record->width - 1);
        rect.bottom = std::min<int64_t>(rect.bottom, record->height - 1);
    }
    record->needsCompose = 1;
    if (!record->dirtyValid) {
        record->dirtyLeft = rect.left;
        record->dirtyTop = rect.top;
        record->dirtyRight = rect.right;
        record->dirtyBottom = rect.bottom;
        record->dirtyValid = 1;
        record->dirtyCount = 1;
        return 0;
    }
    record->dirtyLeft = std::min(record->dirtyLeft, rect.left);
    record->dirtyTop = std::min(record->dirtyTop, rect.top);
    record->dirtyRight = std::max(record->dirtyRight, rect.right);
    record->dirtyBottom = std::max(record->dirtyBottom, rect.bottom);
    ++record->dirtyCount;
    return 0;
}

void invalidateLayer(TaskNode* node) {
    const NodeState* record = layerState(node);
    if (!record) return;
    carryToAncestors(node, LayerRect{0, 0, record->width - 1, record->height - 1});
}

void invalidateLayerArea(TaskNode* node) {
    const NodeState* record = layerState(node);
    if (!record) return;
    if (graphics.directWindowComposition) invalidateChildren(node);
    carryToAncestors(node, LayerRect{record->dirtyLeft, record->dirtyTop, record->dirtyRight, record->dirtyBottom});
}

void endFrameReset() {
    if (interp.layerRoot) resetLayerSets(interp.layerRoot);
}

void clearFrameDirtyState(NodeState& record) {
    record.lastDirtyCount = record.dirtyCount;
    record.dirtyCount = 0;
    record.needsCompose = 0;
    record.dirtyValid = 0;
    record.presentLeft = kPresentEmptyStart;
    record.presentTop = kPresentEmptyStart;
    record.presentRight = DIRTY_EMPTY;
    record.presentBottom = DIRTY_EMPTY;
}

void setBlendMode(NodeState& record, int64_t mode) {
    record.blendMode = static_cast<uint8_t>(std::clamp<int64_t>(mode, 0, kMaxBlendMode));
}

void setRuleVague(NodeState& record, int64_t vague) {
    record.ruleVague = static_cast<int16_t>(std::clamp<int64_t>(vague, 0, kMaxRuleVague));
}

void setRuleLayerName(NodeState& record, std::string_view name) { setLimitedText(record.ruleLayerName, name); }

void setRendererText(NodeState& record, std::string_view text) { setLimitedText(record.rendererText, text); }

void writeRecordImage(const NodeState& record, uint8_t* image) {
    std::memset(image, 0, kLayerRecordImageSize);
    writeU32(image + kRecordImageWidthOffset, static_cast<uint32_t>(record.width));
    writeU32(image + kRecordImageHeightOffset, static_cast<uint32_t>(record.height));
}

void readRecordImage(const uint8_t* image, NodeState& record) {
    record.width = record.loadedWidth = readI32(image + kRecordImageWidthOffset);
    record.height = record.loadedHeight = readI32(image + kRecordImageHeightOffset);
}

}  // namespace qn

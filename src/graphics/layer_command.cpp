#include "graphics/layer_command.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <type_traits>

#include "base/exit_codes.h"
#include "base/little_endian.h"
#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "graphics/compose.h"
#include "graphics/image_file.h"
#include "graphics/image_operation_command.h"
#include "graphics/layer_edits.h"
#include "graphics/layer_query_commands.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/run_loop.h"

namespace qn {

namespace {

constexpr int64_t kNoMinimum = std::numeric_limits<int64_t>::min();
constexpr int64_t kNoMaximum = std::numeric_limits<int64_t>::max();
constexpr int64_t kLowestOrder = 1;
constexpr uint32_t kOpaqueBlack = 0xFF000000;

// How a change of a field reaches the compositor.
enum class Redraw : uint8_t {
    kBefore,    // the layer is invalidated before the new value is stored: its old area is redrawn
    kAfter,     // invalidated after the new value is stored
    kMark,      // counts as a change; the invalidation at the end of the command covers it
    kNotDrawn,  // not a drawing field
};

// A numeric field of the layer record: the argument that sets it (its operator applied to the
// current value, the result then limited to minimum..maximum) and how to read and store it.
struct LayerField {
    int argument;
    int64_t minimum;
    int64_t maximum;
    Redraw redraw;
    int64_t (*get)(const NodeState&);
    void (*set)(NodeState&, int64_t);
};

// Reads widen the field to 64 bits (an angle is truncated to an integer); stores narrow the
// value to the field's type (a byte field keeps the low byte).
template <auto Member>
int64_t readField(const NodeState& record) {
    return static_cast<int64_t>(record.*Member);
}
template <auto Member>
void writeField(NodeState& record, int64_t value) {
    using Field = std::remove_cvref_t<decltype(record.*Member)>;
    record.*Member = static_cast<Field>(value);
}
template <int Index>
int64_t readRendererValue(const NodeState& record) {
    return record.rendererValue[Index];
}
template <int Index>
void writeRendererValue(NodeState& record, int64_t value) {
    record.rendererValue[Index] = value;
}
template <int Index>
int64_t readRendererAngle(const NodeState& record) {
    return static_cast<int64_t>(record.rendererAngle[Index]);
}
template <int Index>
void writeRendererAngle(NodeState& record, int64_t value) {
    record.rendererAngle[Index] = static_cast<float>(value);
}

// The position in pixels and in hundredths of a pixel follow each other.
void writeX(NodeState& record, int64_t x) {
    record.x = x;
    record.preciseX = x * 100;
}
void writeY(NodeState& record, int64_t y) {
    record.y = y;
    record.preciseY = y * 100;
}
void writePreciseX(NodeState& record, int64_t preciseX) {
    record.preciseX = preciseX;
    record.x = preciseX / 100;
}
void writePreciseY(NodeState& record, int64_t preciseY) {
    record.preciseY = preciseY;
    record.y = preciseY / 100;
}

// A new tone or saturation makes the adjusted copy out of date: no frame counter is negative,
// so the compositor makes it again (in its buffer) even within the frame it was made in.
constexpr int64_t kStaleAdjustedCopy = -1;
void writeTone(NodeState& record, int64_t tone) {
    record.toneColour = static_cast<int32_t>(tone);
    record.adjustedStamp = kStaleAdjustedCopy;
}
void writeSaturation(NodeState& record, int64_t saturation) {
    record.saturation = static_cast<int32_t>(saturation);
    record.adjustedStamp = kStaleAdjustedCopy;
}

// Visibility, opacity, position, tone and saturation, in the order they are applied.
constexpr LayerField kPlacementFields[] = {
    {command::layer::kVisible, kNoMinimum, kNoMaximum, Redraw::kBefore, readField<&NodeState::visible>,
     writeField<&NodeState::visible>},
    {command::layer::kAlpha, 0, 256, Redraw::kAfter, readField<&NodeState::alpha>, writeField<&NodeState::alpha>},
    // A moved layer is invalidated at its old place before it moves. (The Direct3D renderer,
    // when it places the layers or draws off screen, would skip this; it is not built yet.)
    {command::layer::kX, kNoMinimum, kNoMaximum, Redraw::kBefore, readField<&NodeState::x>, writeX},
    {command::layer::kPreciseX, kNoMinimum, kNoMaximum, Redraw::kBefore, readField<&NodeState::preciseX>,
     writePreciseX},
    {command::layer::kY, kNoMinimum, kNoMaximum, Redraw::kBefore, readField<&NodeState::y>, writeY},
    {command::layer::kPreciseY, kNoMinimum, kNoMaximum, Redraw::kBefore, readField<&NodeState::preciseY>,
     writePreciseY},
    {command::layer::kTone, 0, 0x1000000, Redraw::kMark, readField<&NodeState::toneColour>, writeTone},
    {command::layer::kSaturation, 0, 256, Redraw::kMark, readField<&NodeState::saturation>, writeSaturation},
};

// The rule transition, the blend mode, the renderer's fields and the free values, in the
// order they are applied. The renderer's fields only take effect through the Direct3D
// renderer, but a change counts as a change of the picture there.
constexpr LayerField kRenderingFields[] = {
    {command::layer::kRuleProgress, 0, 256, Redraw::kMark, readField<&NodeState::ruleProgress>,
     writeField<&NodeState::ruleProgress>},
    {command::layer::kRuleVague, 0, kMaxRuleVague, Redraw::kMark, readField<&NodeState::ruleVague>,
     writeField<&NodeState::ruleVague>},
    {command::layer::kBlend, 0, kMaxBlendMode, Redraw::kMark, readField<&NodeState::blendMode>,
     writeField<&NodeState::blendMode>},
    {command::layer::kScaleX, kNoMinimum, kNoMaximum, Redraw::kMark, readField<&NodeState::scaleX>,
     writeField<&NodeState::scaleX>},
    {command::layer::kScaleY, kNoMinimum, kNoMaximum, Redraw::kMark, readField<&NodeState::scaleY>,
     writeField<&NodeState::scaleY>},
    {command::layer::kYaw, kNoMinimum, kNoMaximum, Redraw::kMark, readRendererAngle<0>, writeRendererAngle<0>},
    {command::layer::kPitch, kNoMinimum, kNoMaximum, Redraw::kMark, readRendererAngle<1>, writeRendererAngle<1>},
    {command::layer::kRoll, kNoMinimum, kNoMaximum, Redraw::kMark, readRendererAngle<2>, writeRendererAngle<2>},
    {command::layer::kCenterX, kNoMinimum, kNoMaximum, Redraw::kMark, readRendererValue<0>, writeRendererValue<0>},
    {command::layer::kCenterY, kNoMinimum, kNoMaximum, Redraw::kMark, readRendererValue<1>, writeRendererValue<1>},
    {command::layer::kRendererValue3, kNoMinimum, kNoMaximum, Redraw::kMark, readRendererValue<2>,
     writeRendererValue<2>},
    {command::layer::kRendererValue4, kNoMinimum, kNoMaximum, Redraw::kMark, readRendererValue<3>,
     writeRendererValue<3>},
    {command::layer::kRendererValue5, kNoMinimum, kNoMaximum, Redraw::kMark, readRendererValue<4>,
     writeRendererValue<4>},
    {command::layer::kRendererSaturation, 0, 256, Redraw::kMark, readField<&NodeState::rendererSaturation>,
     writeField<&NodeState::rendererSaturation>},
    {command::layer::kRendererTone, 0, 0x1000000, Redraw::kMark, readField<&NodeState::rendererTone>,
     writeField<&NodeState::rendererTone>},
    {command::layer::kRendererFlag, kNoMinimum, kNoMaximum, Redraw::kMark, readField<&NodeState::rendererFlag>,
     writeField<&NodeState::rendererFlag>},
    {command::layer::kFadeLevel, 0, 256, Redraw::kMark, readField<&NodeState::rendererLevel>,
     writeField<&NodeState::rendererLevel>},
    {command::layer::kReuseBuffer, 0, 1, Redraw::kNotDrawn, readField<&NodeState::reuseBuffer>,
     writeField<&NodeState::reuseBuffer>},
    {command::layer::kExtra1, kNoMinimum, kNoMaximum, Redraw::kNotDrawn, readField<&NodeState::extraValue1>,
     writeField<&NodeState::extraValue1>},
    {command::layer::kExtra2, kNoMinimum, kNoMaximum, Redraw::kNotDrawn, readField<&NodeState::extraValue2>,
     writeField<&NodeState::extraValue2>},
};

// The value of argument `argument` with its operator applied to `current`.
int64_t operated(int argument, int64_t current) {
    const int p = args.position(argument);
    return applyOperator(args.argOperator[p], current, args.argValue[p]);
}

std::string_view argumentText(int argument) {
    const int p = args.position(argument);
    return p ? std::string_view(args.argText[p], args.argTextLength[p]) : std::string_view();
}

// A side in pixels as allocateCg takes it: above INT_MAX it is refused as too wide or too
// large, never wrapped into a small size.
int sideForAllocation(int64_t side) { return static_cast<int>(std::clamp<int64_t>(side, INT_MIN, INT_MAX)); }

// Plain layers are invalidated over their whole area; a layer set carries its dirty rectangle
// (and, composing directly into the window, its children's areas) up.
void invalidate(TaskNode* node) {
    if (node->isGroup) {
        invalidateLayerArea(node);
    } else {
        invalidateLayer(node);
    }
}

// Applies the field's argument when it is given; true when the stored value changed and the
// field is drawn.
bool applyField(const LayerField& field, TaskNode* node, NodeState& record) {
    if (!args.given(field.argument)) return false;
    const int64_t current = field.get(record);
    const int64_t value = std::clamp(operated(field.argument, current), field.minimum, field.maximum);
    if (field.redraw == Redraw::kBefore && value != current) invalidate(node);
    field.set(record, value);
    const bool changed = field.get(record) != current;
    if (changed && field.redraw == Redraw::kAfter) invalidate(node);
    return changed && field.redraw != Redraw::kNotDrawn;
}

// The order key a new layer gets: argument 6 (at least 1), else the number of argument 1.
// False when neither is given.
bool newOrderKey(int64_t& order) {
    if (args.given(command::layer::kOrder)) {
        order = std::max(operated(command::layer::kOrder, 0), kLowestOrder);
        return true;
    }
    if (const int p = args.position(command::layer::kNumber)) {
        order = args.argValue[p];
        return true;
    }
    return false;
}

int reportOnLayerSet(int argument) {
    return reportScriptError(ErrorCode::ArgumentOnLayerSet, Severity::Stop,
                             commandDefinitions.commandName(command::kLayer),
                             commandDefinitions.argumentName(command::kLayer, argument));
}

// A layer that does not exist yet. `node` is left null when the command is to do nothing.
// 0, or -1 after a report.
int createNamedLayer(const NamedLayer& layer, TaskNode*& node) {
    const bool file = args.given(command::layer::kFile);
    const bool share = args.given(command::layer::kShare);
    int64_t order = 0;
    if (layer.isSet) {
        if (file || share) return reportOnLayerSet(file ? command::layer::kFile : command::layer::kShare);
        if (!args.given(command::layer::kWidth) || !args.given(command::layer::kHeight) || !newOrderKey(order))
            return 0;
        const auto width = static_cast<int32_t>(operated(command::layer::kWidth, 0));
        const auto height = static_cast<int32_t>(operated(command::layer::kHeight, 0));
        if (!createLayerSet(layer.path.c_str(), width, height, order)) return -1;
        node = findNode(interp.layerRoot, layer.path, kFindGroup);
        return 0;
    }
    if (!file && !share) {
        if (!interp.commandSwitches[command::kLayer]) return 0;
        return reportScriptError(ErrorCode::LayerNeedsPicture, Severity::Stop, layer.path.c_str());
    }
    if (!newOrderKey(order)) return reportScriptErrorPlain(ErrorCode::NoOrderForNewItem, Severity::Stop);
    const TaskNode* shared = nullptr;
    if (!file) {
        const NamedLayer other = findNamedLayer(command::layer::kShare, -1);
        if (!other.ok) return -1;
        if (!other.node || !layerState(other.node))
            return reportScriptError(ErrorCode::NoSuchItem, Severity::Stop,
                                     commandDefinitions.commandName(command::kLayer), other.path.c_str());
        shared = other.node;
    }
    node = createPlainLayer(layer.path, order, shared);
    return node ? 0 : -1;
}

// The blue byte of each pixel of the mask layer becomes the alpha byte of the layer's pixel.
// 0; -1 after the size mismatch was shown.
int applyMask(TaskNode* node, NodeState& record) {
    const NamedLayer mask = findNamedLayer(command::layer::kMask, -1);
    if (!mask.ok) return -1;
    const NodeState* maskRecord = mask.node ? layerState(mask.node) : nullptr;
    if (!maskRecord) return 0;
    if (maskRecord->width != record.width || maskRecord->height != record.height) {
        static const std::string mismatch = utf8ToSjis("レイヤ画像とマスクレイヤ画像のサイズが異なります。");
        showMessage(errors.caption.c_str(), "%s", mismatch.c_str());
        interp.quitRequested = 1;
        noteFailure(kExitScriptError);
        return -1;
    }
    // The sizes of the buffers themselves bound the copy: a layer set whose size was set to 0
    // keeps its old buffer.
    const CgBuffer& from = maskRecord->baseBuffer;
    const CgBuffer& to = record.baseBuffer;
    const size_t pixels = std::min(size_t(from.width) * size_t(from.height), size_t(to.width) * size_t(to.height));
    for (size_t i = 0; i < pixels; ++i) to.pixels[i * 4 + 3] = from.pixels[i * 4];
    record.hasAlpha = 1;
    markLayerPixelsChanged(node);
    return 0;
}

// Width and height of a layer set: the set is given a cleared CG of the new size into which
// its children are composed again. A size of 0 (or below) in either direction is only noted.
int resizeLayerSet(TaskNode* node, NodeState& record) {
    invalidateLayerArea(node);
    if (args.given(command::layer::kWidth))
        record.width = record.loadedWidth = static_cast<int32_t>(operated(command::layer::kWidth, record.width));
    if (args.given(command::layer::kHeight))
        record.height = record.loadedHeight = static_cast<int32_t>(operated(command::layer::kHeight, record.height));
    if (record.width <= 0 || record.height <= 0) return 0;
    record.fullRedraw = 1;
    record.dirtyValid = 1;
    record.dirtyLeft = 0;
    record.dirtyTop = 0;
    record.dirtyRight = record.width - 1;
    record.dirtyBottom = record.height - 1;
    // The tone-adjusted copy has the old size; it is made again at the new one.
    record.adjustedStamp = kStaleAdjustedCopy;
    // allocateCg hands the picture back cleared to 0.
    const int allocated = allocateCg(&record.baseBuffer, record.width, record.height);
    record.pixels = record.baseBuffer.pixels;
    if (allocated != 0) return -1;
    return composeLayerSet(node);
}

// Width and height with a file: the loaded picture is cut to (or padded with opaque black to)
// the size, from its top-left corner.
int cropLoadedPicture(NodeState& record) {
    if (!args.given(command::layer::kWidth) || !args.given(command::layer::kHeight))
        return reportScriptErrorPlain(ErrorCode::CutNeedsWidthAndHeight, Severity::Stop);
    CgBuffer cropped;
    if (allocateCg(&cropped, sideForAllocation(operated(command::layer::kWidth, record.width)),
                   sideForAllocation(operated(command::layer::kHeight, record.height))) != 0)
        return -1;
    uint8_t* const end = cropped.pixels + size_t(cropped.width) * 4 * size_t(cropped.height);
    for (uint8_t* pixel = cropped.pixels; pixel != end; pixel += 4) writeU32(pixel, kOpaqueBlack);
    const CgBuffer& loaded = record.baseBuffer;
    if (loaded.pixels) {
        const int columns = std::min(cropped.width, loaded.width);
        const int rows = std::min(cropped.height, loaded.height);
        for (int y = 0; y < rows; ++y) {
            std::memcpy(cropped.pixels + size_t(y) * size_t(cropped.stride()),
                        loaded.pixels + size_t(y) * size_t(loaded.stride()), size_t(columns) * 4);
        }
    }
    replaceCg(record, cropped);
    return 0;
}

// A layer set that was a window's root picture stops being one when it is freed (a record
// shared with a layer that stays keeps no mark either); the windows find their root by its
// path, which then names nothing.
void clearWindowRootMarks(TaskNode* node) {
    if (NodeState* record = layerState(node)) record->windowRootMark = 0;
    for (TaskNode* child = node->firstChild; child; child = child->nextSibling) clearWindowRootMarks(child);
}

}  // namespace

NamedLayer findNamedLayer(int textArgument, int numberArgument) {
    NamedLayer layer;
    std::string name(argumentText(textArgument));
    if (const int p = args.position(numberArgument)) (name += '.') += std::to_string(args.argValue[p]);
    ResolvedPath resolved = resolvePath(name, interp.layerPath, false);
    if (!resolved.ok) return layer;
    layer.ok = true;
    layer.isSet = resolved.isGroup;
    layer.path = std::move(resolved.path);
    layer.node = findNode(interp.layerRoot, layer.path, layer.isSet ? kFindGroup : kFindLeaf);
    return layer;
}

TaskNode* createPlainLayer(const std::string& path, int64_t orderKey, const TaskNode* sharedWith) {
    TaskNode* node = createNode(interp.layerRoot, path.c_str(), false, orderKey);
    if (!node) return nullptr;
    if (!(sharedWith ? shareLayerState(node, sharedWith) : newLayerState(node))) {
        freeLayerNode(node);
        return nullptr;
    }
    return node;
}

void freeLayerNode(TaskNode* node) {
    clearWindowRootMarks(node);
    TaskNode* parent = node->parent;
    removeFromIndex(parent, node);
    unlinkNode(parent, node);
    // Children go first to last, each set's own children before it, then the node itself.
    destroyNode(node);
}

int layerCommand() {
    if (decodeArguments(command::kLayer) != 0) return -1;
    const NamedLayer layer = findNamedLayer(command::layer::kPath, command::layer::kNumber);
    if (!layer.ok) return -1;
    TaskNode* node = layer.node;
    bool changed = false;
    const bool created = !node;
    if (node && args.given(command::layer::kOrder)) {
        const int64_t order = std::max(operated(command::layer::kOrder, node->order), kLowestOrder);
        changed = order != node->order;
        setOrder(node, order);
    }
    if (!node && createNamedLayer(layer, node) != 0) return -1;
    NodeState* record = node ? layerState(node) : nullptr;
    if (!record) return 0;

    if (args.given(command::layer::kFile)) {
        if (node->isGroup) return reportOnLayerSet(command::layer::kFile);
        invalidateLayer(node);
        const int p = args.position(command::layer::kFile);
        if (loadCg(*record, args.argText[p]) != 0) {
            interp.quitRequested = 1;
            noteFailure(kExitScriptError);
            return -1;
        }
        changed = true;
    }
    if (args.given(command::layer::kMask)) {
        if (applyMask(node, *record) != 0) return -1;
        changed = true;
    }
    if (args.given(command::layer::kRule)) {
        std::string rule(argumentText(command::layer::kRule));
        if (const int p = args.position(command::layer::kRuleNumber)) (rule += '.') += std::to_string(args.argValue[p]);
        setRuleLayerName(*record, rule);
        changed = true;
    }
    for (const LayerField& field : kPlacementFields) changed |= applyField(field, node, *record);

    if (args.given(command::layer::kWidth) || args.given(command::layer::kHeight)) {
        // A set made by this command already has its size.
        if (node->isGroup && !created) {
            if (resizeLayerSet(node, *record) != 0) return -1;
            changed = true;
        } else if (!node->isGroup && args.given(command::layer::kFile)) {
            if (cropLoadedPicture(*record) != 0) return -1;
            changed = true;
        }
    }

    for (const LayerField& field : kRenderingFields) changed |= applyField(field, node, *record);
    if (args.given(command::layer::kFadePartner)) {
        setRendererText(*record, argumentText(command::layer::kFadePartner));
        changed = true;
    }
    // Arguments 24 to 27 (renderer textures, the capture layer, an immediate GPU frame) act
    // only through the Direct3D renderer, which is not built yet: while it is off every layer
    // is a CPU layer and nothing is rendered or read back.

    if (changed) invalidate(node);
    return 0;
}

void bindDrawingCommands() {
    bindCommand(command::kLayer, layerCommand);
    bindCommand(command::kImage, imageOperationCommand);
    bindCommand(command::kLayerDelete, layerDeleteCommand);
    bindCommand(command::kLayerGet, layerQueryCommand);
}

}  // namespace qn

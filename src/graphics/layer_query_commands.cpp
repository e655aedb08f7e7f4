/*
 * Serves the layer deletion and layer query commands. Both decode their arguments and find the
 * layer by path or number through findNamedLayer. Deletion invalidates the layer's area before it
 * frees the node. A query walks kQuerySelectors in table order and answers for the first selector
 * argument given, writing a number or a text into the variable named by the var argument. Pointer
 * queries ask layerQueryHooks for the window's pointer, then subtract the position of every layer
 * level to reach the layer's own pixels.
 */
#include "graphics/layer_query_commands.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/little_endian.h"
#include "definitions/command_numbers.h"
#include "graphics/layer_command.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/variables.h"

namespace qn {

// Stays empty until the display sets windowPointer; until then every pointer query answers -1.
LayerQueryHooks layerQueryHooks;

namespace {

// The highest window record index passed to the hook; window numbers above 4 are clamped to it.
constexpr int kLastWindowRecord = 3;
// Written when a point lies outside, no pixel qualifies or no child matches.
constexpr int64_t kOutside = -1;

enum class Answer : uint8_t {
    kField,  // a number read from the record
    kExists,
    kRuleLayer,  // the rule layer's path, a text
    kOrder,
    kFindChild,  // layer sets only, as the next three
    kChildCount,
    kChildName,
    kChildIsSet,
    kPointerColour,
    kPointerAlpha,
    kPointerPixel,
    kColour,
    kBounds,
};

// One query: the argument that asks for it, how it is answered and, for kField, the accessor that
// reads the record.
struct QuerySelector {
    int argument;
    Answer answer;
    int64_t (*field)(const NodeState&) = nullptr;
};

// Reads one record member as int64_t, so every numeric field fits one accessor signature.
template <auto Member>
int64_t fieldOf(const NodeState& record) {
    return static_cast<int64_t>(record.*Member);
}
// Index counts from zero: kRendererValue3 reads rendererValue[2].
template <int Index>
int64_t rendererValueOf(const NodeState& record) {
    return record.rendererValue[Index];
}

using enum Answer;

// The first one given decides the answer.
constexpr QuerySelector kQuerySelectors[] = {
    {command::layer_get::kExists, kExists},
    {command::layer_get::kVisible, kField, fieldOf<&NodeState::visible>},
    {command::layer_get::kAlpha, kField, fieldOf<&NodeState::alpha>},
    {command::layer_get::kRuleProgress, kField, fieldOf<&NodeState::ruleProgress>},
    {command::layer_get::kRule, kRuleLayer},
    {command::layer_get::kRuleVague, kField, fieldOf<&NodeState::ruleVague>},
    {command::layer_get::kX, kField, fieldOf<&NodeState::x>},
    {command::layer_get::kY, kField, fieldOf<&NodeState::y>},
    {command::layer_get::kOrder, kOrder},
    {command::layer_get::kBlend, kField, fieldOf<&NodeState::blendMode>},
    {command::layer_get::kWidth, kField, fieldOf<&NodeState::width>},
    {command::layer_get::kHeight, kField, fieldOf<&NodeState::height>},
    {command::layer_get::kScaleX, kField, fieldOf<&NodeState::scaleX>},
    {command::layer_get::kScaleY, kField, fieldOf<&NodeState::scaleY>},
    {command::layer_get::kRendererValue3, kField, rendererValueOf<2>},
    {command::layer_get::kRendererValue4, kField, rendererValueOf<3>},
    {command::layer_get::kRendererValue5, kField, rendererValueOf<4>},
    {command::layer_get::kTexture, kField, fieldOf<&NodeState::textureHeld>},
    {command::layer_get::kFindChild, kFindChild},
    {command::layer_get::kExtra1, kField, fieldOf<&NodeState::extraValue1>},
    {command::layer_get::kExtra2, kField, fieldOf<&NodeState::extraValue2>},
    {command::layer_get::kChildCount, kChildCount},
    {command::layer_get::kChildName, kChildName},
    {command::layer_get::kChildIsSet, kChildIsSet},
    {command::layer_get::kPointerColor, kPointerColour},
    {command::layer_get::kPointerAlpha, kPointerAlpha},
    {command::layer_get::kPointerPixel, kPointerPixel},
    {command::layer_get::kColor, kColour},
    {command::layer_get::kBounds, kBounds},
};

// These answers need children; for a plain layer the selector is skipped and the next one given is
// tried.
bool onlyForLayerSets(Answer answer) {
    return answer == kFindChild || answer == kChildCount || answer == kChildName || answer == kChildIsSet;
}

// Position 0 means the argument was not given, so `fallback` is used.
int64_t argumentOr(int argument, int64_t fallback) {
    const int p = args.position(argument);
    return p ? args.argValue[p] : fallback;
}

// The result variable takes a number or a text; a text is not written into a number variable.
int writeNumber(int result, int64_t value) {
    return setIntElement(args.argVariable[result], args.argElement[result], value);
}
bool resultIsText(int result) {
    const int32_t variable = args.argVariable[result];
    return variables.isDefinedUser(variable) && variables[variable].type == kTypeText;
}
int writeText(int result, std::string_view text) {
    // A defined user variable of another type is left untouched, and the call still counts as done
    // (0).
    if (variables.isDefinedUser(args.argVariable[result]) && !resultIsText(result)) return 0;
    return setTextElement(args.argVariable[result], args.argElement[result], text.data(),
                          static_cast<uint32_t>(text.size()));
}

// The child at `position` counted from the top child (the last composed), 1 first.
TaskNode* childFromTop(TaskNode* set, int64_t position) {
    // Example: with 5 children, position 1 is childAt 5 and position 5 is childAt 1; positions 0
    // and 6 give none.
    if (position < 1 || position > set->childCount) return nullptr;
    return childAt(set, set->childCount - static_cast<int>(position) + 1);
}

// The position from the top of the first child at or below argument 32 whose free values
// match arguments 26 and (when given) 27; -1 when none does.
int64_t findChild(TaskNode* set) {
    const int64_t extra1 = args.argValue[args.position(command::layer_get::kExtra1)];
    const int extra2 = args.position(command::layer_get::kExtra2);
    // The search starts at the given position, raised to at least 1. The position grows as the
    // walk moves to earlier siblings, which lie lower.
    int64_t position = std::max<int64_t>(argumentOr(command::layer_get::kPosition, 1), 1);
    for (TaskNode* child = childFromTop(set, position); child; child = child->prevSibling, ++position) {
        const NodeState* record = layerState(child);
        // Children without a record are passed over but still counted in the position.
        if (!record || record->extraValue1 != extra1) continue;
        if (!extra2 || record->extraValue2 == args.argValue[extra2]) return position;
    }
    return kOutside;
}

// The pixel 0xAARRGGBB at (x, y) of the layer's picture, none outside it.
std::optional<uint32_t> pixelAt(const NodeState& record, int64_t x, int64_t y) {
    const CgBuffer& cg = record.baseBuffer;
    // A layer without pixels has no pixel anywhere.
    if (!cg.pixels || x < 0 || y < 0 || x >= cg.width || y >= cg.height) return std::nullopt;
    // Rows are packed at 4 bytes a pixel. The little-endian read puts byte 3, the alpha, in the
    // top byte.
    return readU32(cg.pixels + (size_t(y) * size_t(cg.width) + size_t(x)) * 4);
}

// The pixel of the layer under the pointer of window `window` (1..4; above 4 the last one), or
// under arguments 34 and 35 given in the window's coordinates; none when the point lies outside
// the window or the layer.
std::optional<uint32_t> pixelUnderPointer(TaskNode* node, const NodeState& record, int64_t window) {
    WindowPointer pointer;
    // Window 1 maps to record 0; window 6 is clamped to record 3.
    if (window < 1 || !layerQueryHooks.windowPointer ||
        !layerQueryHooks.windowPointer(static_cast<int>(std::min<int64_t>(window - 1, kLastWindowRecord)), pointer))
        return std::nullopt;
    // PointX and PointY override the pointer's point, and either one may be given alone.
    int64_t x = argumentOr(command::layer_get::kPointX, pointer.x);
    int64_t y = argumentOr(command::layer_get::kPointY, pointer.y);
    if (x < 0 || y < 0 || x >= pointer.width || y >= pointer.height) return std::nullopt;
    // Into the layer's own pixels: every level below the layer root is placed in its parent.
    for (const TaskNode* level = node; level->parent; level = level->parent) {
        if (const NodeState* placed = layerState(level)) {
            x -= placed->x;
            y -= placed->y;
        }
    }
    return pixelAt(record, x, y);
}

// One edge of the box of the pixels whose alpha exceeds argument 35: argument 34 names it (1
// top, 2 bottom, 3 left, 4 right; any other value reads 0). -1 when no pixel qualifies.
int64_t boundsEdge(const NodeState& record) {
    enum Edge : int64_t { kTop = 1, kBottom = 2, kLeft = 3, kRight = 4 };
    // Here PointX and PointY are reused as the edge number and the alpha threshold.
    const int64_t edge = argumentOr(command::layer_get::kPointX, 0);
    if (edge < kTop || edge > kRight) return 0;
    const int64_t threshold = argumentOr(command::layer_get::kPointY, 0);
    const CgBuffer& cg = record.baseBuffer;
    // left starts at the width so the first qualifying pixel lowers it; top stays -1 while nothing
    // qualifies.
    int64_t top = -1, bottom = -1, left = cg.width, right = -1;
    // A layer without pixels walks no rows and answers -1.
    for (int y = 0; cg.pixels && y < cg.height; ++y) {
        const uint8_t* pixel = cg.pixels + size_t(y) * size_t(cg.stride());
        for (int x = 0; x < cg.width; ++x, pixel += 4) {
            // Only alpha strictly above the threshold counts: threshold 0 takes any pixel that is
            // not fully transparent.
            if (pixel[3] <= threshold) continue;
            if (top < 0) top = y;
            bottom = y;
            left = std::min<int64_t>(left, x);
            right = std::max<int64_t>(right, x);
        }
    }
    if (top < 0) return kOutside;
    switch (edge) {
        case kTop: return top;
        case kBottom: return bottom;
        case kLeft: return left;
        default: return right;
    }
}

// The answer of `selector` for an existing layer, written into the result variable.
int answerQuery(const QuerySelector& selector, TaskNode* node, const NodeState& record, int result) {
    // This is the selector argument's own value; only the pointer queries use it, as the window
    // number.
    const int64_t value = args.argValue[args.position(selector.argument)];
    switch (selector.answer) {
        case kField: return writeNumber(result, selector.field(record));
        case kExists: return writeNumber(result, 1);
        case kRuleLayer: return writeText(result, record.ruleLayerName);
        case kOrder: return writeNumber(result, node->order);
        // Without Extra1 the search is not run and 0 is written, not -1.
        case kFindChild: return writeNumber(result, args.given(command::layer_get::kExtra1) ? findChild(node) : 0);
        case kChildCount: return writeNumber(result, node->childCount);
        case kChildName: {
            const TaskNode* child = childFromTop(node, argumentOr(command::layer_get::kPosition, 1));
            // When no child sits at that position, nothing is written and 0 is returned.
            return child ? writeText(result, child->name) : 0;
        }
        case kChildIsSet: {
            const TaskNode* child = childFromTop(node, argumentOr(command::layer_get::kPosition, 1));
            return writeNumber(result, child && child->isGroup ? 1 : 0);
        }
        case kPointerColour:
        case kPointerAlpha:
        case kPointerPixel: {
            const std::optional<uint32_t> pixel = pixelUnderPointer(node, record, value);
            if (!pixel) return writeNumber(result, kOutside);
            // Colour drops the alpha byte: 0x80FF2010 gives 0xFF2010, while alpha gives 0x80.
            if (selector.answer == kPointerColour) return writeNumber(result, *pixel & 0xFFFFFF);
            return writeNumber(result, selector.answer == kPointerAlpha ? *pixel >> 24 : *pixel);
        }
        case kColour: {
            // Unlike the pointer queries, a colour read needs both coordinates; without them the
            // command stops with an error.
            if (!args.given(command::layer_get::kPointX) || !args.given(command::layer_get::kPointY)) {
                return reportScriptError(ErrorCode::ArgumentNeedsCoordinates, Severity::Stop,
                                         commandDefinitions.commandName(command::kLayerGet),
                                         commandDefinitions.argumentName(command::kLayerGet, selector.argument));
            }
            const std::optional<uint32_t> pixel =
                pixelAt(record, argumentOr(command::layer_get::kPointX, 0), argumentOr(command::layer_get::kPointY, 0));
            return writeNumber(result, pixel ? int64_t(*pixel & 0xFFFFFF) : kOutside);
        }
        case kBounds: return writeNumber(result, boundsEdge(record));
    }
    return 0;
}

}  // namespace

int layerDeleteCommand() {
    if (decodeArguments(command::kLayerDelete) != 0) return -1;
    const NamedLayer layer = findNamedLayer(command::layer_delete::kPath, command::layer_delete::kNumber);
    if (!layer.ok) return -1;
    // A missing layer, or a node without a record, is not an error.
    if (!layer.node || !layerState(layer.node)) return 0;
    // The area the layer covered is composed again without it.
    invalidateLayer(layer.node);
    // Freed only after invalidation, which reads the record's size and position.
    freeLayerNode(layer.node);
    return 0;
}

int layerQueryCommand() {
    if (decodeArguments(command::kLayerGet) != 0) return -1;
    const int result = args.position(command::layer_get::kVar);
    // Without a result variable nothing is looked up, not even the layer.
    if (!result) return 0;
    const NamedLayer layer = findNamedLayer(command::layer_get::kPath, command::layer_get::kNumber);
    if (!layer.ok) return -1;
    const NodeState* record = layer.node ? layerState(layer.node) : nullptr;
    // A missing layer answers an empty text or 0, matching the result variable's type.
    if (!record) return resultIsText(result) ? writeText(result, "") : writeNumber(result, 0);
    for (const QuerySelector& selector : kQuerySelectors) {
        if (!args.given(selector.argument)) continue;
        // Layer-set answers asked of a plain layer fall through to the later selectors.
        if (onlyForLayerSets(selector.answer) && !layer.node->isGroup) continue;
        return answerQuery(selector, layer.node, *record, result);
    }
    // No selector argument given: the answer is 0.
    return writeNumber(result, 0);
}

}  // namespace qn

#include "graphics/image_operation_command.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "definitions/command_numbers.h"
#include "graphics/compose.h"
#include "graphics/layer_command.h"
#include "graphics/layer_edits.h"
#include "graphics/pixel_operations.h"
#include "graphics/resize_layer.h"
#include "graphics/rotate_layer.h"
#include "graphics/text_drawing.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/expression_evaluator.h"

namespace qn {

namespace {

// Layers besides the source, each a path with a number: destination, second, third.
constexpr int kExtraLayers = 3;
constexpr int kExtraLayerArguments[kExtraLayers] = {command::image::kDest, command::image::kSecond,
                                                    command::image::kThird};
constexpr int kExtraNumberArguments[kExtraLayers] = {command::image::kDestNumber, command::image::kSecondNumber,
                                                     command::image::kThirdNumber};

constexpr int64_t kMaxTargetSide = 8192;
constexpr int64_t kMadeLayerOrder = 1;  // the order key of a destination made by the command

// The bilinear resize's sharper fractions: the presentation setting that switches them starts
// on and no command turns it off.
constexpr bool kSharpenResizeFractions = true;

enum class Operation : uint8_t {
    kResize,      // resizeLayer with `code` (+ the selector's value)
    kRotate,      // rotateLayer with `code` (+ the selector's value)
    kPixel,       // runPixelOperation with `code` and `variant`
    kSelectFont,  // the selector's value becomes the current font slot; later selectors go on
    kDrawText,    // the text argument drawn into the source; later selectors go on
    kPaint,       // paintLayer of the PaintKind `code`
    kNothing,
    kTrim,
    kCanvas,
    kSwap,          // swapLayers of variant `code`
    kRendererOnly,  // acts only through the Direct3D renderer
};

struct Selector {
    int argument;
    Operation operation;
    int code = 0;
    int variant = 0;
    bool addsValue = false;  // the selector's own value is added to `code`
    // The limits of value1; none when the maximum is below the minimum.
    int64_t minimum = 0;
    int64_t maximum = -1;
    // The operation takes no source rectangle: reported when one is given.
    std::optional<ErrorCode> rectangleError = std::nullopt;
    // The operation needs a destination: reported without one.
    std::optional<ErrorCode> destinationError = std::nullopt;
};

constexpr int kPaintOver = static_cast<int>(PaintKind::kOver);
constexpr int kPaintOverFaded = static_cast<int>(PaintKind::kOverFadedDestination);
constexpr int kPaintCrossFade = static_cast<int>(PaintKind::kCrossFade);
constexpr int kPaintDifferences = static_cast<int>(PaintKind::kKeepDifferences);
constexpr int kPaintEqual = static_cast<int>(PaintKind::kKeepEqual);

using enum Operation;

// In the order they are tested: the first one given runs, and, but for the font slot and the
// text, ends the command.
constexpr Selector kSelectors[] = {
    {.argument = command::image::kResizeNearest, .operation = kResize, .code = kResizeNearest},
    {.argument = command::image::kResizeBilinear, .operation = kResize, .code = 20, .addsValue = true},
    {.argument = command::image::kResizeBicubic, .operation = kResize, .code = 30, .addsValue = true},
    {.argument = command::image::kResizeSmooth, .operation = kResize, .code = 40, .addsValue = true},
    {.argument = command::image::kResizeSinc, .operation = kResize, .code = 50, .addsValue = true},
    {.argument = command::image::kRotate,
     .operation = kRotate,
     .code = 10,
     .addsValue = true,
     .rectangleError = ErrorCode::RotateTakesNoSource},
    {.argument = command::image::kRotateSmooth,
     .operation = kRotate,
     .code = kRotateFourNeighbour,
     .rectangleError = ErrorCode::RotateTakesNoSource},
    {.argument = command::image::kSaturation, .operation = kPixel, .code = kPixelSaturation, .maximum = 256},
    {.argument = command::image::kTone, .operation = kPixel, .code = kPixelTone, .maximum = 0xFFFFFF},
    {.argument = command::image::kSepia, .operation = kPixel, .code = kPixelSepia, .maximum = 0xFFFFFF},
    {.argument = command::image::kBrightness, .operation = kPixel, .code = kPixelBrightness, .maximum = 256},
    {.argument = command::image::kThreshold, .operation = kPixel, .code = kPixelThreshold, .maximum = 256},
    {.argument = command::image::kFlip, .operation = kPixel, .code = kPixelFlip, .maximum = 1},
    {.argument = command::image::kMirror, .operation = kPixel, .code = kPixelMirror, .maximum = 1},
    {.argument = command::image::kMosaic,
     .operation = kPixel,
     .code = kPixelMosaic,
     .maximum = 256,
     .rectangleError = ErrorCode::MosaicTakesNoSource},
    {.argument = command::image::kBlur, .operation = kPixel, .code = kPixelSoftBlur, .maximum = 256},
    {.argument = command::image::kBlurHorizontal, .operation = kPixel, .code = kPixelHorizontalBlur, .maximum = 256},
    {.argument = command::image::kBlurVertical, .operation = kPixel, .code = kPixelVerticalBlur, .maximum = 256},
    {.argument = command::image::kBlurBox, .operation = kPixel, .code = kPixelBoxBlur, .maximum = 256},
    {.argument = command::image::kShadow, .operation = kPixel, .code = kPixelSoftShadow, .maximum = 256},
    {.argument = command::image::kShadowBox, .operation = kPixel, .code = kPixelBoxShadow, .maximum = 256},
    {.argument = command::image::kShuffle,
     .operation = kPixel,
     .code = kPixelShuffle,
     .maximum = 256,
     .rectangleError = ErrorCode::PixelSwapTakesNoSource},
    {.argument = command::image::kWaveHorizontal, .operation = kPixel, .code = kPixelHorizontalWave},
    {.argument = command::image::kWaveVertical, .operation = kPixel, .code = kPixelVerticalWave},
    {.argument = command::image::kWave, .operation = kPixel, .code = kPixelWave},
    {.argument = command::image::kSwirl, .operation = kPixel, .code = kPixelSwirl},
    {.argument = command::image::kInvert, .operation = kPixel, .code = kPixelInvert, .maximum = 1},
    {.argument = command::image::kFill, .operation = kPixel, .code = kPixelFill, .variant = kFillOpaque},
    {.argument = command::image::kSetAlpha, .operation = kPixel, .code = kPixelFill, .variant = kFillAlphaOnly},
    {.argument = command::image::kFillAlpha, .operation = kPixel, .code = kPixelFill, .variant = kFillWithAlpha},
    {.argument = command::image::kAlphaRamp, .operation = kPixel, .code = kPixelAlphaRamp},
    {.argument = command::image::kFontSlot, .operation = kSelectFont},
    {.argument = command::image::kDrawText, .operation = kDrawText},
    {.argument = command::image::kPaint,
     .operation = kPaint,
     .code = kPaintOver,
     .destinationError = ErrorCode::DrawNeedsDestination},
    {.argument = command::image::kPaintFaded,
     .operation = kPaint,
     .code = kPaintOverFaded,
     .destinationError = ErrorCode::DrawNeedsDestination},
    {.argument = command::image::kCrossfade,
     .operation = kPaint,
     .code = kPaintCrossFade,
     .destinationError = ErrorCode::DrawNeedsDestination},
    {.argument = command::image::kPaintNothing,
     .operation = kNothing,
     .destinationError = ErrorCode::DrawNeedsDestination},
    {.argument = command::image::kPaintDiff,
     .operation = kPaint,
     .code = kPaintDifferences,
     .destinationError = ErrorCode::DrawNeedsDestination},
    {.argument = command::image::kPaintSame,
     .operation = kPaint,
     .code = kPaintEqual,
     .destinationError = ErrorCode::DrawNeedsDestination},
    {.argument = command::image::kTrim, .operation = kTrim, .maximum = 15},
    {.argument = command::image::kCanvas, .operation = kCanvas},
    // The copy with settings would also hand a model texture of the renderer over.
    {.argument = command::image::kCopyAll,
     .operation = kPixel,
     .code = kPixelCopyWithSettings,
     .destinationError = ErrorCode::CopyNeedsDestination},
    {.argument = command::image::kCopy,
     .operation = kPixel,
     .code = kPixelCopy,
     .destinationError = ErrorCode::CopyNeedsDestination},
    {.argument = command::image::kSwap,
     .operation = kSwap,
     .code = 1,
     .rectangleError = ErrorCode::SwapTakesNoSource,
     .destinationError = ErrorCode::SwapNeedsDestination},
    {.argument = command::image::kSwapAll,
     .operation = kSwap,
     .code = 2,
     .rectangleError = ErrorCode::SwapTakesNoSource,
     .destinationError = ErrorCode::SwapNeedsDestination},
    // Pasting the source as a renderer sprite and capturing the rendered screen need the
    // Direct3D renderer's device; while the renderer is off (it is not built yet) neither
    // draws anything.
    {.argument = command::image::kSprite, .operation = kRendererOnly},
    {.argument = command::image::kCapture, .operation = kRendererOnly},
};

// With any of these given the rectangle arguments are taken as written (margins, a paint
// position, an area that may reach past the picture); otherwise they are held inside it.
bool rectangleTakenAsWritten() {
    constexpr int kFirstResize = 24, kLastResize = 28, kFirstPaint = 34, kLastCanvas = 41;
    for (int k = kFirstResize; k <= kLastResize; ++k) {
        if (args.given(k)) return true;
    }
    for (int k = kFirstPaint; k <= kLastCanvas; ++k) {
        if (args.given(k)) return true;
    }
    return false;
}

int64_t argumentOr(int argument, int64_t fallback) {
    const int p = args.position(argument);
    return p ? args.argValue[p] : fallback;
}

int64_t limited(int64_t value, int64_t maximum) { return std::max<int64_t>(0, std::min(value, maximum)); }

// value1 and value2 are expressions evaluated only now. False after an evaluation error.
bool evaluateValue(int argument, int64_t& value) {
    const int p = args.position(argument);
    if (!p) return true;
    value =
        evalInteger(static_cast<uint8_t>(args.argMode[p]), args.argCode[p], static_cast<uint32_t>(args.argLength[p]));
    return !evaluator.failed;
}

struct OperationInput {
    TaskNode* source = nullptr;
    TaskNode* layers[kExtraLayers] = {};  // destination, second, third; null when not named
    int64_t value1 = 0;
    int64_t value2 = 0;
    LayerRect area;         // pixels, inclusive
    LayerRect preciseArea;  // hundredths of a pixel
    int64_t preciseTargetWidth = 0;
    int64_t preciseTargetHeight = 0;
};

void computeRectangles(const NodeState& source, OperationInput& in) {
    const int64_t lastColumn = int64_t(source.loadedWidth) - 1;
    const int64_t lastRow = int64_t(source.loadedHeight) - 1;
    LayerRect& area = in.area;
    area.left = argumentOr(command::image::kLeft, 0);
    area.top = argumentOr(command::image::kTop, 0);
    area.right = argumentOr(command::image::kRight, lastColumn);
    area.bottom = argumentOr(command::image::kBottom, lastRow);
    const bool asWritten = rectangleTakenAsWritten();
    if (!asWritten) {
        area.left = limited(area.left, lastColumn);
        area.top = limited(area.top, lastRow);
        area.right = limited(area.right, lastColumn);
        area.bottom = limited(area.bottom, lastRow);
    }
    LayerRect& precise = in.preciseArea;
    precise.left = argumentOr(command::image::kPreciseLeft, area.left * 100);
    precise.top = argumentOr(command::image::kPreciseTop, area.top * 100);
    precise.right = argumentOr(command::image::kPreciseRight, area.right * 100);
    precise.bottom = argumentOr(command::image::kPreciseBottom, area.bottom * 100);
    if (!asWritten) {
        precise.left = limited(precise.left, lastColumn * 100);
        precise.top = limited(precise.top, lastRow * 100);
        precise.right = limited(precise.right, lastColumn * 100);
        precise.bottom = limited(precise.bottom, lastRow * 100);
    }
    in.preciseTargetWidth = argumentOr(command::image::kPreciseWidth, argumentOr(command::image::kWidth, 0) * 100);
    in.preciseTargetHeight = argumentOr(command::image::kPreciseHeight, argumentOr(command::image::kHeight, 0) * 100);
}

const char* commandName() { return commandDefinitions.commandName(command::kImage); }
const char* argumentName(int argument) { return commandDefinitions.argumentName(command::kImage, argument); }

int reportOutOfRange(int argument, int64_t value, int64_t minimum, int64_t maximum) {
    return reportScriptError(ErrorCode::ArgumentOutOfRange, Severity::Stop, commandName(), argumentName(argument),
                             static_cast<long long>(value), static_cast<long long>(minimum),
                             static_cast<long long>(maximum));
}

bool rectangleGiven() {
    return args.given(command::image::kLeft) || args.given(command::image::kTop) ||
           args.given(command::image::kRight) || args.given(command::image::kBottom);
}

// The checks of a selector before it runs. 0, or -1 after a report.
int checkSelector(const Selector& selector, const OperationInput& in) {
    if (selector.minimum <= selector.maximum && (in.value1 < selector.minimum || in.value1 > selector.maximum))
        return reportOutOfRange(selector.argument, in.value1, selector.minimum, selector.maximum);
    if (selector.operation == Operation::kResize) {
        const int64_t width = in.preciseTargetWidth / 100;
        const int64_t height = in.preciseTargetHeight / 100;
        if (width < 1 || width > kMaxTargetSide)
            return reportOutOfRange(command::image::kWidth, width, 1, kMaxTargetSide);
        if (height < 1 || height > kMaxTargetSide)
            return reportOutOfRange(command::image::kHeight, height, 1, kMaxTargetSide);
    }
    if (selector.rectangleError && rectangleGiven())
        return reportScriptError(*selector.rectangleError, Severity::Stop, commandName(),
                                 argumentName(selector.argument));
    if (selector.destinationError && !in.layers[0])
        return reportScriptError(*selector.destinationError, Severity::Stop, commandName(),
                                 argumentName(selector.argument));
    return 0;
}

// Text is drawn into the source's own picture.
void drawSourceText(const OperationInput& in) {
    NodeState* record = layerState(in.source);
    if (!record->baseBuffer.pixels) return;
    const int p = args.position(command::image::kText);
    const std::string_view text = p ? std::string_view(args.argText[p], args.argTextLength[p]) : std::string_view();
    drawText(text, *record, argumentOr(command::image::kLeft, 0), argumentOr(command::image::kTop, 0), in.value1);
    markLayerPixelsChanged(in.source);
}

// Runs an operation that ends the command. 0, or -1 after a report.
int runOperation(const Selector& selector, const OperationInput& in) {
    TaskNode* destination = in.layers[0];
    const int added = selector.addsValue ? static_cast<int>(args.argValue[args.position(selector.argument)]) : 0;
    const int code = selector.code + added;
    int result = 0;
    switch (selector.operation) {
        case Operation::kResize:
            result = resizeLayer(code, in.source, destination, in.preciseArea, in.preciseTargetWidth,
                                 in.preciseTargetHeight, kSharpenResizeFractions);
            break;
        case Operation::kRotate: result = rotateLayer(code, in.source, destination, in.value1); break;
        case Operation::kPixel:
            result = runPixelOperation(code, in.source, destination, in.area, in.value1, in.value2, selector.variant);
            break;
        case Operation::kPaint:
            result = paintLayer(static_cast<PaintKind>(code), in.source, destination, in.area.left, in.area.top,
                                in.value1, in.layers[1]);
            break;
        case Operation::kTrim: result = trimLayer(in.source, destination, in.value1, in.value2); break;
        case Operation::kCanvas: {
            const CanvasMargins margins{argumentOr(command::image::kLeft, 0), argumentOr(command::image::kTop, 0),
                                        argumentOr(command::image::kRight, 0), argumentOr(command::image::kBottom, 0)};
            result = extendCanvas(in.source, destination, margins);
            break;
        }
        case Operation::kSwap: result = swapLayers(in.source, destination, code); break;
        case Operation::kSelectFont:
        case Operation::kDrawText:
        case Operation::kNothing:
        case Operation::kRendererOnly: break;
    }
    return result < 0 ? -1 : 0;
}

// The destination and the two further layers: plain layers, made when missing.
// 0, or -1 after a report.
int findExtraLayers(OperationInput& in) {
    for (int k = 0; k < kExtraLayers; ++k) {
        if (!args.given(kExtraLayerArguments[k])) continue;
        NamedLayer layer = findNamedLayer(kExtraLayerArguments[k], kExtraNumberArguments[k]);
        if (!layer.ok) return -1;
        if (layer.isSet)
            return reportScriptError(ErrorCode::LayerSetNotProcessable, Severity::Stop, layer.path.c_str());
        if (!layer.node) {
            layer.node = createPlainLayer(layer.path, kMadeLayerOrder);
            if (!layer.node) return -1;
            invalidateLayer(layer.node);
        }
        in.layers[k] = layer.node;
    }
    return 0;
}

}  // namespace

int imageOperationCommand() {
    if (decodeArguments(command::kImage) != 0) return -1;
    const NamedLayer source = findNamedLayer(command::image::kSource, command::image::kSourceNumber);
    if (!source.ok) return -1;
    if (!source.node || !layerState(source.node)) return 0;
    // A layer set is read as the picture its children make.
    if (source.isSet && composeLayerSet(source.node) != 0) return -1;

    OperationInput in;
    in.source = source.node;
    if (findExtraLayers(in) != 0) return -1;
    if (!evaluateValue(command::image::kValue, in.value1) || !evaluateValue(command::image::kValue2, in.value2))
        return -1;
    computeRectangles(*layerState(source.node), in);

    for (const Selector& selector : kSelectors) {
        if (!args.given(selector.argument)) continue;
        if (checkSelector(selector, in) != 0) return -1;
        if (selector.operation == Operation::kSelectFont) {
            selectFontSlot(args.argValue[args.position(selector.argument)]);
        } else if (selector.operation == Operation::kDrawText) {
            drawSourceText(in);
        } else {
            return runOperation(selector, in);
        }
    }
    // No operation ended the command: text drawn by the next one starts from font slot 0.
    selectFontSlot(0);
    return 0;
}

}  // namespace qn

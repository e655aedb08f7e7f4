/*
 * Carries out the pointer command and the per-frame auto-hide for window 0. pointerCommand decodes
 * its arguments, then applies each one given in a fixed order: hide mode, auto-hide delay, the
 * three auto-hide switches, a move, the system shape, and a pointer built from a layer's picture.
 * The shared state lives in display.pointer and display.windows[0].autoHide. setShown keeps the
 * recorded shown flag and the backend in step, so that autoHidePointer can tell from the flag
 * alone whether the visibility has to change.
 */
#include "display/pointer_command.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "display/window_record.h"
#include "graphics/layer_state.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/frame_state.h"
#include "interp/input_state.h"
#include "interp/run_loop.h"

namespace qn {

namespace {

// Shape numbers 1 to 13 pass straight to PointerShape; 0, negative numbers and 14 or more all give
// the arrow.
constexpr int kShapeCount = 14;  // PointerShape's values; any other shape number is the arrow
// The pointer picture buffer is allocated with this many zeroed bytes beyond its width × height ×
// 4 pixel bytes; the copy writes only the pixel part.
constexpr size_t kPictureSpare = 1024;

// The auto-hide switches of window 0, the arguments that set them, and the input codes each lets
// show the pointer again.
constexpr int kAutoHideArguments[] = {command::pointer::kShowOnMove, command::pointer::kShowOnButton,
                                      command::pointer::kShowOnWheel};
// Indices into input.keyDown tested by anyHeld, one list per auto-hide switch.
constexpr int kMoveCodes[] = {7};
constexpr int kButtonCodes[] = {1, 2, 4};
constexpr int kWheelCodes[] = {5, 6};

// The decoded integer of argument k, found through its position in the decoded argument list.
int64_t value(int k) { return args.argValue[args.position(k)]; }

// The argument's text is taken with its stored length, not up to a terminator.
std::string_view text(int k) {
    const int p = args.position(k);
    return {args.argText[p], args.argTextLength[p]};
}

// The flag and the backend always change together; autoHidePointer compares against the flag
// rather than asking the backend.
void setShown(bool shown) {
    display.pointer.shown = shown ? 1 : 0;
    backend().showPointer(shown);
}

// The mode is truncated to 8 bits. Clearing idleRunning makes autoHidePointer restart the idle
// timer on its next run. The shown mode calls the backend only when the pointer is hidden. The
// auto-hide mode leaves the visibility as it is until the frame tick decides.
void setHideMode() {
    PointerState& pointer = display.pointer;
    pointer.hideMode = static_cast<uint8_t>(value(command::pointer::kHide));
    pointer.idleRunning = 0;
    if (pointer.hideMode == kPointerShown && !pointer.shown) setShown(true);
    if (pointer.hideMode == kPointerHidden) setShown(false);
}

// Game pixels of window 0 become client pixels the way input sampling turns them back: scaled
// to the display size, then moved by the picture offset. A coordinate left out keeps the
// pointer where it is along that axis.
void movePointer() {
    // Without a window there is no client area to move within, so nothing happens.
    const WindowRecord& window0 = display.windows[0];
    if (!window0.handle) return;
    int pointerX = 0;
    int pointerY = 0;
    int originX = 0;
    int originY = 0;
    backend().pointerPosition(&pointerX, &pointerY);
    backend().clientOrigin(window0.handle, &originX, &originY);
    // A game size of 0 keeps the coordinate unscaled rather than dividing by zero. Example: game x
    // 100, display width 1280, game width 640, offset 40 gives 100 × 1280 / 640 + 40 = 240.
    auto toClient = [](int64_t game, int32_t offset, int32_t displaySize, int32_t gameSize) {
        const int64_t scaled = gameSize == 0 ? game : game * displaySize / gameSize;
        return static_cast<int>(scaled + offset);
    };
    // When no x is given, the pointer's screen position minus the client origin is its current
    // client x, so the warp leaves that axis unchanged.
    const int x = args.given(command::pointer::kX) ? toClient(value(command::pointer::kX), display.pictureOffsetX,
                                                              display.displayWidth, window0.width)
                                                   : pointerX - originX;
    const int y = args.given(command::pointer::kY) ? toClient(value(command::pointer::kY), display.pictureOffsetY,
                                                              display.displayHeight, window0.height)
                                                   : pointerY - originY;
    backend().warpPointerInWindow(window0.handle, x, y);
}

void setSystemShape() {
    const int64_t shape = value(command::pointer::kShape);
    backend().setPointerShape(shape >= 1 && shape < kShapeCount ? static_cast<PointerShape>(shape)
                                                                : PointerShape::Arrow);
}

void showPointerFailure(const char* what) {
    const std::string message = utf8ToSjis(std::string("CURSOR ") + what + " エラー");
    showMessage("", "%s", message.c_str());
}

// The layer's picture becomes the pointer, with the hot spot given. The previous layer pointer
// is freed by the window system once the new one is current; after a failure the pointer
// stays as it was.
int makeLayerCursor() {
    // A path that does not resolve fails the command with -1. A missing layer, or one without
    // state, ends it quietly with 0.
    const ResolvedPath resolved = resolvePath(text(command::pointer::kLayer), interp.layerPath, false);
    if (!resolved.ok) return -1;
    TaskNode* node = interp.layerRoot ? findNode(interp.layerRoot, resolved.path, kFindAny) : nullptr;
    const NodeState* record = node ? layerState(node) : nullptr;
    if (!record) return 0;
    const CgBuffer& cg = record->baseBuffer;
    PointerState& pointer = display.pointer;
    // An empty picture is reported under the name of the window-system call, but the command still
    // returns 0.
    if (!cg.pixels || cg.width <= 0 || cg.height <= 0) {
        showPointerFailure("CreateDIBSection");
        return 0;
    }
    // The buffer is reallocated only when the picture's size changes; a picture of the same size
    // reuses it.
    if (cg.width != pointer.pictureWidth || cg.height != pointer.pictureHeight) {
        pointer.pictureBuffer.assign(size_t(cg.width) * size_t(cg.height) * 4 + kPictureSpare, 0);
        pointer.pictureWidth = cg.width;
        pointer.pictureHeight = cg.height;
    }
    std::memcpy(pointer.pictureBuffer.data(), cg.pixels, size_t(cg.width) * size_t(cg.height) * 4);
    // The view describes rows of width × 4 bytes.
    const PictureView picture{pointer.pictureBuffer.data(), cg.width, cg.height, cg.width * 4};
    // A hot spot that is left out defaults to the picture's top-left corner.
    const int hotX = args.given(command::pointer::kHotX) ? static_cast<int>(value(command::pointer::kHotX)) : 0;
    const int hotY = args.given(command::pointer::kHotY) ? static_cast<int>(value(command::pointer::kHotY)) : 0;
    if (!backend().setPointerPicture(picture, hotX, hotY)) showPointerFailure("CreateIconIndirect");
    return 0;
}

// True when any listed code's key state has its 0x80 bit set.
template <size_t N>
bool anyHeld(const int (&codes)[N]) {
    return std::any_of(codes, codes + N, [](int code) { return (input.keyDown[code] & 0x80) != 0; });
}

}  // namespace

int pointerCommand() {
    // Only a decoding failure gives -1 here. A layer pointer's result is passed through below.
    if (decodeArguments(command::kPointer) != 0) return -1;
    if (args.given(command::pointer::kHide)) setHideMode();
    if (args.given(command::pointer::kHideDelay))
        display.pointer.autoHideDelay = static_cast<int32_t>(value(command::pointer::kHideDelay));
    // Element k of kAutoHideArguments sets autoHide[k]. autoHidePointer reads index 0 as move, 1
    // as buttons and 2 as wheel, so the orders must match.
    for (int k = 0; k < static_cast<int>(std::size(kAutoHideArguments)); ++k) {
        if (args.given(kAutoHideArguments[k])) display.windows[0].autoHide[k] = value(kAutoHideArguments[k]) != 0;
    }
    if (args.given(command::pointer::kX) || args.given(command::pointer::kY)) movePointer();
    if (args.given(command::pointer::kShape)) setSystemShape();
    if (args.given(command::pointer::kLayer)) return makeLayerCursor();
    return 0;
}

// Skips the hide mode but still updates the recorded flag, so the auto-hide sees the change.
void showPointerNow(bool shown) { setShown(shown); }

void autoHidePointer() {
    PointerState& pointer = display.pointer;
    if (pointer.hideMode != kPointerAutoHide) return;
    // The first frame in auto-hide mode starts the idle timer.
    if (!pointer.idleRunning) {
        pointer.idleRunning = 1;
        pointer.idleStart = frame.frameTime;
    }
    bool shown = pointer.shown != 0;
    // Unsigned arithmetic: the clock may wrap while the pointer rests.
    if (frame.frameTime - pointer.idleStart > static_cast<uint32_t>(pointer.autoHideDelay)) shown = false;
    // Coming after the delay test, any allowed use, or the pointer being far outside the window,
    // overrides it: the timer restarts and the pointer shows.
    const WindowRecord& window0 = display.windows[0];
    if (window0.mouseFarOutside || (window0.autoHide[0] && anyHeld(kMoveCodes)) ||
        (window0.autoHide[1] && anyHeld(kButtonCodes)) || (window0.autoHide[2] && anyHeld(kWheelCodes))) {
        pointer.idleStart = frame.frameTime;
        shown = true;
    }
    // The backend is called only when the visibility actually changes.
    if (shown != (pointer.shown != 0)) setShown(shown);
}

void bindPointerCommand() { bindCommand(command::kPointer, pointerCommand); }

}  // namespace qn

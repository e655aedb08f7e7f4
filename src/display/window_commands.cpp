/*
 * Implements three script commands on the game windows in display.windows. The set command creates
 * a sub-window on first use. It then runs one effect function per given argument, in the fixed
 * order of kWindowSteps, and stops at the first that fails. The read command writes the value of
 * the first given selector, in kWindowReadings order, into the output variable. The hide command
 * hides windows 1 and up. Several effects read window 0's screen state, so they behave differently
 * while it is full screen or maximised.
 */
#include "display/window_commands.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/exit_codes.h"
#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "display/game_window.h"
#include "display/menu_commands.h"
#include "display/present_window.h"
#include "display/screen_geometry.h"
#include "display/screen_modes.h"
#include "display/window_record.h"
#include "display/window_shape.h"
#include "graphics/layer_state.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "interp/variables.h"

namespace qn {

void markFullyDirty(TaskNode* node) {
    NodeState* record = layerState(node);
    // Nothing is marked when the node has no layer record.
    if (!record) return;
    record->fullRedraw = 1;
    // The corners are inclusive: a 640×480 layer gives {0, 0, 639, 479}.
    LayerRect whole{0, 0, record->width - 1, record->height - 1};
    mergeDirtyRect(node, whole);
}

namespace {

constexpr int32_t kNewWindowSize = 128;  // width and height of a new window that names neither
// A client dimension that never limits: fitting {width, kUnbounded} to an aspect lets the
// height follow the width, and the other way round.
constexpr int32_t kUnbounded = 1 << 30;

int64_t value(int k) { return args.argValue[args.position(k)]; }

std::string_view text(int k) {
    const int p = args.position(k);
    return {args.argText[p], args.argTextLength[p]};
}

// The three commands name their window alike.
constexpr int kWindowArgument = command::window::kWindow;
// Checked at compile time so windowNumber reads the same argument in all three commands.
static_assert(command::window_hide::kWindow == kWindowArgument && command::window_get::kWindow == kWindowArgument);

// A command that names no window acts on window 0.
int windowNumber() { return args.given(kWindowArgument) ? static_cast<int>(value(kWindowArgument)) : 0; }

// The set command's name, used in its error reports.
const char* setWindowName() { return commandDefinitions.commandName(command::kWindow); }

// Window 0 shows its picture at its own size in a normal window; the size arguments keep off a
// full-screen or maximised window 0, whose size the screen mode decides.
bool windowed() { return !display.fullScreen && !display.maximised; }

TaskNode* rootNodeOf(const WindowRecord& window) {
    // Null when the window shows no layer set or there is no layer tree.
    if (window.rootLayer.empty() || !interp.layerRoot) return nullptr;
    return findNode(interp.layerRoot, window.rootLayer, kFindGroup);
}

// A layer path as a command gives it, resolved against the layer tree's current path; false
// after the path rules reported it.
bool resolveLayerPath(std::string_view name, std::string* path) {
    // An empty name clears the path and counts as success, which drops a shape or click layer.
    if (name.empty()) {
        path->clear();
        return true;
    }
    const ResolvedPath resolved = resolvePath(name, interp.layerPath, false);
    // On failure, *path keeps its old value.
    if (!resolved.ok) return false;
    *path = resolved.path;
    return true;
}

// Windows 1..3 get their system window from the first command that names them.
int createSubWindow(WindowRecord& window) {
    // A window that does not exist yet needs a title; without one, the command ends with the
    // report's result.
    if (!args.given(command::window::kTitle))
        return reportScriptError(ErrorCode::NewWindowNeedsTitle, Severity::Stop, setWindowName());
    // Defaults for a new sub-window: opacity 256 is fully opaque (see setOpacity), closing asks
    // first, maximising is off and minimising is on.
    window.x = 0;
    window.y = 0;
    window.opacity = 256;
    window.visible = 1;
    window.closeMode = kCloseAsked;
    window.maximiseAllowed = 0;
    window.minimiseAllowed = 1;
    window.maximiseBox = 1;
    std::fill(std::begin(window.autoHide), std::end(window.autoHide), uint8_t{1});
    // 128 × 128 unless width or height is given; resizeClient then skips these arguments.
    window.width =
        args.given(command::window::kWidth) ? static_cast<int32_t>(value(command::window::kWidth)) : kNewWindowSize;
    window.height =
        args.given(command::window::kHeight) ? static_cast<int32_t>(value(command::window::kHeight)) : kNewWindowSize;
    if (!createGameWindow(window, std::string(text(command::window::kTitle)))) return -1;
    // The window is shown as soon as it exists.
    backend().showWindow(window.handle, true);
    return 0;
}

struct Target {
    WindowRecord& window;
    bool created;  // the system window was made by this command
};

// The effects of the set-window arguments, each returning 0, or -1 after a report.

int resizeClient(Target& target) {
    // windowed() reads window 0's state, so no window is resized here while window 0 is full
    // screen or maximised.
    if (target.created || !windowed()) return 0;  // a new window was made at this size
    const int handle = target.window.handle;
    int width = 0;
    int height = 0;
    // Starts from the present client size so that a missing argument keeps that dimension.
    backend().clientSize(handle, &width, &height);
    if (args.given(command::window::kWidth)) width = static_cast<int>(value(command::window::kWidth));
    if (args.given(command::window::kHeight)) height = static_cast<int>(value(command::window::kHeight));
    backend().setClientSize(handle, width, height);
    return 0;
}

// A new client width (or height) no larger than the monitor's; the other dimension keeps the
// client's present aspect.
int fitClientWithin(Target& target, bool alongWidth) {
    // As in resizeClient, nothing changes while window 0 is full screen or maximised.
    if (!windowed()) return 0;
    const int handle = target.window.handle;
    int width = 0;
    int height = 0;
    backend().clientSize(handle, &width, &height);
    // The monitor that holds this window caps the requested dimension.
    const Rect monitor = backend().monitorInfo(backend().monitorOfWindow(handle)).bounds;
    // The dimension not requested stays kUnbounded, so fitClientToAspect derives it.
    ClientSize wanted{kUnbounded, kUnbounded};
    if (alongWidth)
        wanted.width = static_cast<int32_t>(std::min<int64_t>(value(command::window::kFitWidth), monitor.width));
    else
        wanted.height = static_cast<int32_t>(std::min<int64_t>(value(command::window::kFitHeight), monitor.height));
    // The present client gives the aspect. Example: an 800×600 client with fit width 1000 on a
    // 1920-wide monitor gives {1000, 2^30}. Its tiny aspect keeps the width, so the result is
    // 1000×750. A client of height 0 counts as aspect 1.
    const ClientSize fitted = fitClientToAspect(wanted, width, height);
    backend().setClientSize(handle, fitted.width, fitted.height);
    return 0;
}

int fitWidth(Target& target) { return fitClientWithin(target, true); }
int fitHeight(Target& target) { return fitClientWithin(target, false); }

int setTitle(Target& target) {
    WindowRecord& window = target.window;
    // An empty title becomes a single space. The record keeps the script's text, and the window
    // system gets it converted by sjisToUtf8.
    window.title =
        text(command::window::kTitle).empty() ? std::string(" ") : std::string(text(command::window::kTitle));
    backend().setTitle(window.handle, sjisToUtf8(window.title));
    return 0;
}

int setOpacity(Target& target) {
    WindowRecord& window = target.window;
    // The record keeps the value as given, 256 included, and readOpacity returns it.
    window.opacity = static_cast<int32_t>(value(command::window::kAlpha));
    // The window system takes 0..255: 256, fully opaque, is shown as 255.
    backend().setOpacity(window.handle, std::min(window.opacity, 255));
    return 0;
}

int setVisible(Target& target) {
    WindowRecord& window = target.window;
    // Any nonzero value counts as 1; an unchanged state makes no call.
    const uint8_t visible = value(command::window::kVisible) != 0;
    if (visible == window.visible) return 0;
    window.visible = visible;
    backend().showWindow(window.handle, visible != 0);
    return 0;
}

// A coordinate left out keeps the window where it is along that axis.
int moveWindow(Target& target) {
    WindowRecord& window = target.window;
    int x = 0;
    int y = 0;
    // Starts from the window system's position so an omitted coordinate keeps its axis; the record
    // then follows the result.
    backend().windowPosition(window.handle, &x, &y);
    if (args.given(command::window::kX)) x = static_cast<int>(value(command::window::kX));
    if (args.given(command::window::kY)) y = static_cast<int>(value(command::window::kY));
    window.x = x;
    window.y = y;
    backend().setWindowPosition(window.handle, x, y);
    return 0;
}

// A value the argument's range allows but window 0 refuses.
int refuseForWindow0(int argument) {
    // The report names the command and the argument, and gives the refused value.
    return reportScriptError(ErrorCode::ValueNotForWindow, Severity::Stop, setWindowName(),
                             commandDefinitions.argumentName(command::kWindow, argument),
                             static_cast<long long>(value(argument)));
}

int setZOrder(Target& target) {
    WindowRecord& window = target.window;
    const int64_t order = value(command::window::kZorder);  // 0..3, Stacking's order
    // Order 3 is refused for window 0.
    if (order == 3 && window.index == 0) return refuseForWindow0(command::window::kZorder);
    // Stored for leaveFullScreen, which makes the window topmost again for 1 when leaving full
    // screen.
    window.zOrder = static_cast<uint8_t>(order);
    backend().setStacking(window.handle, static_cast<Stacking>(order));
    return 0;
}

int setMaximiseAllowed(Target& target) {
    // Only recorded; any nonzero value counts as 1.
    target.window.maximiseAllowed = value(command::window::kMaximiseAllowed) != 0;
    return 0;
}

int setMinimiseAllowed(Target& target) {
    // Only recorded; any nonzero value counts as 1.
    target.window.minimiseAllowed = value(command::window::kMinimiseAllowed) != 0;
    return 0;
}

int setCloseMode(Target& target) {
    WindowRecord& window = target.window;
    const int64_t mode = value(command::window::kCloseMode);
    // kCloseWindowOnly is refused for window 0; other values are stored as given.
    if (mode == kCloseWindowOnly && window.index == 0) return refuseForWindow0(command::window::kCloseMode);
    window.closeMode = static_cast<uint8_t>(mode);
    return 0;
}

int flash(Target& target) {
    // An omitted interval is passed as 0.
    backend().flashWindow(
        target.window.handle, static_cast<int>(value(command::window::kFlashCount)),
        args.given(command::window::kFlashInterval) ? static_cast<int>(value(command::window::kFlashInterval)) : 0);
    return 0;
}

int showLayerSet(Target& target) {
    WindowRecord& window = target.window;
    const std::string name(text(command::window::kLayerSet));
    const ResolvedPath resolved = resolvePath(name, interp.layerPath, false);
    // A path the rules refuse has already been reported.
    if (!resolved.ok) return -1;
    TaskNode* node = interp.layerRoot ? findNode(interp.layerRoot, resolved.path, kFindGroup) : nullptr;
    NodeState* layerSet = node ? layerState(node) : nullptr;
    if (!layerSet) return reportScriptError(ErrorCode::NoSuchItem, Severity::Stop, setWindowName(), name.c_str());
    // A layer set of zero width or height ends the script with a message, a quit request and the
    // script-error exit code.
    if (layerSet->width == 0 || layerSet->height == 0) {
        static const std::string message =
            utf8ToSjis("サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。");
        showMessage("", "%s", message.c_str());
        interp.quitRequested = 1;
        noteFailure(kExitScriptError);
        return -1;
    }
    // Moves the window-root mark from the window's previous root record to this set.
    if (NodeState* previous = windowRootRecord(window.index)) previous->windowRootMark = 0;
    layerSet->windowRootMark = 1;
    // The whole set redraws in its new window.
    markFullyDirty(node);
    window.rootLayer = resolved.path;
    // Window 0's game size is the screen's; a sub-window's picture is the layer set.
    if (window.index != 0) {
        // Only the record's size changes here; this step does not resize the system window.
        window.width = layerSet->width;
        window.height = layerSet->height;
    }
    return 0;
}

int setMenuSet(Target& target) {
    target.window.menuSetName = std::string(text(command::window::kMenuSet));
    // The name is kept even when attaching fails; the result is attachMenuBar's.
    return attachMenuBar(target.window.menuSetName, setWindowName());
}

int setShapeLayer(Target& target) {
    // Only window 0 takes a shape layer; other windows ignore the argument.
    if (target.window.index != 0) return 0;
    if (!resolveLayerPath(text(command::window::kShapeLayer), &target.window.shapeLayer)) return -1;
    // Applied right after the path is stored, including an empty one.
    setWindowShape(target.window.index);
    return 0;
}

int setClickLayer(Target& target) {
    // Any window may take a click layer; an empty name clears it.
    return resolveLayerPath(text(command::window::kClickLayer), &target.window.clickLayer) ? 0 : -1;
}

int setMaximiseBox(Target& target) {
    // Ignored while window 0 is full screen or maximised; only 1 turns the box on.
    if (windowed()) target.window.maximiseBox = value(command::window::kMaximiseBox) == 1;
    return 0;
}

int bringForward(Target& target) {
    // Only the value 1 acts.
    if (value(command::window::kForeground) == 1) backend().bringToFront(target.window.handle);
    return 0;
}

int setFullScreen(Target& target) {
    // Only window 0 changes screen mode.
    if (target.window.index != 0) return 0;
    const bool wasFullScreen = display.fullScreen != 0;
    setScreenMode(static_cast<int>(value(command::window::kFullscreen)));
    // Marked only on an actual entry; a failed switch leaves fullScreen at 0.
    if (!wasFullScreen && display.fullScreen) markFullyDirty(rootNodeOf(target.window));
    return 0;
}

int setShowState(Target& target) {
    WindowRecord& window = target.window;
    // 0 restores and repaints the window, and for window 0 also clears the maximised and
    // pending-restore flags. 1 minimises. Any other value minimises and hides the window.
    switch (value(command::window::kShowState)) {
        case 0:
            backend().setShowState(window.handle, ShowState::Normal);
            if (window.index == 0) {
                display.maximised = 0;
                display.restorePending = 0;
            }
            presentWholeWindow(window.index);
            break;
        case 1: backend().setShowState(window.handle, ShowState::Minimised); break;
        default:
            backend().setShowState(window.handle, ShowState::Minimised);
            backend().showWindow(window.handle, false);
            window.visible = 0;
            break;
    }
    return 0;
}

// The same request the title bar's button makes, so the window procedure's rules apply.
int toggleMaximised(Target& target) {
    // The event is posted, so the change happens when it is handled, not before this returns. The
    // choice reads window 0's maximised flag, whichever window is named.
    const int command = display.maximised ? kSystemRestore : kSystemMaximise;
    backend().postEvent(Event{EventType::SystemCommand, target.window.handle, command, 0, 0, {}});
    return 0;
}

int setResizable(Target& target) {
    if (target.window.index != 0) return 0;
    // Stored even in full screen, but applied to the window only outside it.
    display.resizableWindow = value(command::window::kResizable) != 0;
    if (display.fullScreen) return 0;
    backend().setResizable(target.window.handle, display.resizableWindow != 0);
    display.resizeRecentre = 1;
    return 0;
}

struct WindowStep {
    int argument;
    int alsoArgument;  // a second argument that also triggers the step; -1: none
    int (*apply)(Target& target);
};

// In the order the effects take place.
constexpr WindowStep kWindowSteps[] = {
    {command::window::kWidth, command::window::kHeight, resizeClient},
    {command::window::kFitWidth, -1, fitWidth},
    {command::window::kFitHeight, -1, fitHeight},
    {command::window::kTitle, -1, setTitle},
    {command::window::kAlpha, -1, setOpacity},
    {command::window::kVisible, -1, setVisible},
    {command::window::kX, command::window::kY, moveWindow},
    {command::window::kZorder, -1, setZOrder},
    {command::window::kMaximiseAllowed, -1, setMaximiseAllowed},
    {command::window::kMinimiseAllowed, -1, setMinimiseAllowed},
    {command::window::kCloseMode, -1, setCloseMode},
    {command::window::kFlashCount, -1, flash},
    {command::window::kLayerSet, -1, showLayerSet},
    {command::window::kMenuSet, -1, setMenuSet},
    {command::window::kShapeLayer, -1, setShapeLayer},
    {command::window::kClickLayer, -1, setClickLayer},
    {command::window::kMaximiseBox, -1, setMaximiseBox},
    {command::window::kForeground, -1, bringForward},
    {command::window::kFullscreen, -1, setFullScreen},
    {command::window::kShowState, -1, setShowState},
    {command::window::kMaximise, -1, toggleMaximised},
    {command::window::kResizable, -1, setResizable},
};

// The values the read-window selectors name, for a window that exists.

int64_t readExists(WindowRecord&) { return 1; }
int64_t readOpacity(WindowRecord& window) { return window.opacity; }
int64_t readVisible(WindowRecord& window) { return window.visible; }
int64_t readActive(WindowRecord& window) { return window.active; }

// The position comes from the window system, where the player may have moved the window.
int64_t readPosition(WindowRecord& window, bool wantX) {
    // Reading also updates the record's x and y.
    backend().windowPosition(window.handle, &window.x, &window.y);
    return wantX ? window.x : window.y;
}
int64_t readX(WindowRecord& window) { return readPosition(window, true); }
int64_t readY(WindowRecord& window) { return readPosition(window, false); }

// The game-picture size stored in the record, not the client size that readClientWidth and
// readClientHeight return.
int64_t readWidth(WindowRecord& window) { return window.width; }
int64_t readHeight(WindowRecord& window) { return window.height; }

int64_t readClientSize(WindowRecord& window, bool wantWidth) {
    int width = 0;
    int height = 0;
    backend().clientSize(window.handle, &width, &height);
    return wantWidth ? width : height;
}
int64_t readClientWidth(WindowRecord& window) { return readClientSize(window, true); }
int64_t readClientHeight(WindowRecord& window) { return readClientSize(window, false); }

// Reports window 0's screen flags, whichever window is named.
int64_t readFullScreen(WindowRecord&) { return display.fullScreen; }
int64_t readMaximised(WindowRecord&) { return display.maximised; }
// Asks the window system rather than the record.
int64_t readMinimised(WindowRecord& window) { return backend().windowMinimised(window.handle) ? 1 : 0; }

struct WindowReading {
    int argument;
    int64_t (*read)(WindowRecord& window);  // null for the title, the one text
};

// The first selector given in this order says what is read.
constexpr WindowReading kWindowReadings[] = {
    {command::window_get::kExists, readExists},
    {command::window_get::kAlpha, readOpacity},
    {command::window_get::kVisible, readVisible},
    {command::window_get::kActive, readActive},
    {command::window_get::kTitle, nullptr},
    {command::window_get::kX, readX},
    {command::window_get::kY, readY},
    {command::window_get::kWidth, readWidth},
    {command::window_get::kHeight, readHeight},
    {command::window_get::kClientWidth, readClientWidth},
    {command::window_get::kClientHeight, readClientHeight},
    {command::window_get::kFullscreen, readFullScreen},
    {command::window_get::kMaximised, readMaximised},
    {command::window_get::kMinimised, readMinimised},
};

}  // namespace

int setWindowCommand() {
    if (decodeArguments(command::kWindow) != 0) return -1;
    // windowNumber chooses the record; the created flag lets resizeClient skip a size the new
    // window already has.
    Target target{display.windows[windowNumber()], false};
    // Window 0 is made at start-up and never again.
    if (target.window.index != 0 && target.window.exists != 1) {
        if (createSubWindow(target.window) != 0) return -1;
        target.created = true;
    }
    for (const WindowStep& step : kWindowSteps) {
        // A step runs when either of its arguments is given.
        if (!args.given(step.argument) && !args.given(step.alsoArgument)) continue;
        // The first failing step ends the command; the effects of earlier steps remain.
        if (step.apply(target) != 0) return -1;
    }
    return 0;
}

int hideWindowCommand() {
    if (decodeArguments(command::kWindowHide) != 0) return -1;
    const int w = windowNumber();
    // Window 0 cannot be hidden; the report carries the command name and the number.
    if (w == 0) {
        return reportScriptError(ErrorCode::WindowCannotHide, Severity::Stop,
                                 commandDefinitions.commandName(command::kWindowHide), static_cast<long long>(w));
    }
    WindowRecord& window = display.windows[w];
    // Hides the window without checking that it exists.
    backend().showWindow(window.handle, false);
    window.visible = 0;
    return 0;
}

int readWindowCommand() {
    if (decodeArguments(command::kWindowGet) != 0) return -1;
    WindowRecord& window = display.windows[windowNumber()];
    // The output variable and element come from the var argument's position.
    const int p = args.position(command::window_get::kVar);
    const int32_t variable = args.argVariable[p];
    const int64_t element = args.argElement[p];
    // A missing window reads 0 or an empty title, so the exists selector yields 1 or 0.
    const bool exists = window.exists == 1;
    for (const WindowReading& reading : kWindowReadings) {
        if (!args.given(reading.argument)) continue;
        int result;
        if (!reading.read) {
            const std::string_view title = exists ? std::string_view(window.title) : std::string_view("");
            result = setTextElement(variable, element, title.data(), static_cast<uint32_t>(title.size()));
        } else {
            result = setIntElement(variable, element, exists ? reading.read(window) : 0);
        }
        // Only the first given selector is read; any write failure gives -1.
        return result == 0 ? 0 : -1;
    }
    // With no selector given, nothing is written.
    return 0;
}

void bindWindowCommands() {
    bindCommand(command::kWindow, setWindowCommand);
    bindCommand(command::kWindowHide, hideWindowCommand);
    bindCommand(command::kWindowGet, readWindowCommand);
}

}  // namespace qn

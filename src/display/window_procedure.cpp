/*
 * Turns each platform event into engine state. Menu and tray events go straight to their handlers.
 * Every other event is matched to a game window by its handle and then dispatched by type. System
 * commands and the close box either record requests in system variables for the scripts or change
 * the window's show state. Window 0's size changes refit the display size and the present buffer,
 * while mouse, key, wheel and drop events leave marks in display and input. Each hook in
 * windowProcedureHooks is tested for null before it is called.
 */
#include "display/window_procedure.h"

#include <cstring>

#include "base/text_encoding.h"
#include "base/trace.h"
#include "display/game_window.h"
#include "display/menu_commands.h"
#include "display/present_window.h"
#include "display/screen_geometry.h"
#include "display/tray_command.h"
#include "display/window_record.h"
#include "graphics/layer_state.h"
#include "interp/frame_state.h"
#include "interp/input_state.h"
#include "interp/run_loop.h"
#include "interp/system_variables.h"

namespace qn {

namespace {

// Only kept names count toward this limit; a name longer than kMaxDroppedName is skipped and does
// not use up a place.
constexpr int kMaxDroppedFiles = 65536;
constexpr size_t kMaxDroppedName = 520;  // bytes, without the terminating zero

// Writes straight into the stored integer of a system variable, where the scripts read the
// request.
void record(int variable, int64_t value) { systemVariables.storedIntegers[variable] = value; }

// The close box: by the window's close mode the request goes to the scripts, is confirmed by
// the player, ends the game, or closes just this window.
void closeRequested(WindowRecord& window) {
    // A local copy, so a confirmed close can continue as kCloseEndsGame without changing the
    // window's own closeMode.
    uint8_t mode = window.closeMode;
    if (mode == kCloseReported) {
        record(kCloseRequestVariable, 1);
        return;
    }
    if (mode == kCloseAsked) {
        // Converted once, on first use. The caption is window 0's title, whichever window asked.
        static const std::string text = utf8ToSjis("終了します。よろしいですか？");
        MessageBoxRequest request;
        request.owner = window.handle;
        request.caption = sjisToUtf8(display.windows[0].title);
        request.text = sjisToUtf8(text);
        request.buttons = MessageButtons::YesNo;
        request.icon = MessageIcon::Information;
        // frame.paused is held at 1 only while the modal box is open.
        frame.paused = 1;
        int answer = backend().messageBox(request);
        frame.paused = 0;
        // Any answer but yes leaves the window open.
        if (answer != kAnswerYes) return;
        mode = kCloseEndsGame;
    }
    // kCloseWindowOnly skips the quit flag and only posts the CloseRequest, which comes back to
    // closeWindow.
    if (mode == kCloseEndsGame) interp.quitRequested = 1;
    backend().postEvent(Event{EventType::CloseRequest, window.handle, 0, 0, 0, {}});
}

// The system window goes. Closing the main window ends the message loop; its system window
// stays until shutdown so that its last picture can still be saved.
void closeWindow(WindowRecord& window) {
    if (window.index != 0) {
        closeGameWindow(window);
        return;
    }
    // Window 0 is hidden, not destroyed, and marked -1. The Quit event is posted unless its close
    // mode is kCloseWindowOnly.
    backend().showWindow(window.handle, false);
    window.exists = -1;
    if (window.closeMode != kCloseWindowOnly) backend().postEvent(Event{EventType::Quit, 0, 0, 0, 0, {}});
}

void systemCommand(WindowRecord& window, int command) {
    const int w = window.index;
    switch (command) {
        case kSystemClose: closeRequested(window); break;
        // Only recorded: the scripts see this command's number in the last-menu-command variable.
        case kSystemRestoreDefaultSize: record(kLastMenuCommandVariable, kSystemRestoreDefaultSize); break;
        case kSystemMinimise:
            // Requests are recorded as window index + 1 (window 2 writes 3). A window that may not
            // minimise is set back to normal instead.
            record(kMinimiseRequestVariable, w + 1);
            backend().setShowState(window.handle, window.minimiseAllowed ? ShowState::Minimised : ShowState::Normal);
            break;
        case kSystemMaximise:
            record(kMaximiseRequestVariable, w + 1);
            // A window that may not maximise, or window 0 in full screen, is put back to normal.
            if (!window.maximiseAllowed || (w == 0 && display.fullScreen)) {
                backend().setShowState(window.handle, ShowState::Normal);
                break;
            }
            // The display sizes are saved only on the first maximise, so a second maximise event
            // does not save again.
            if (w == 0 && !display.maximised) {
                display.maximised = 1;
                saveDisplaySizes();
            }
            backend().setShowState(window.handle, ShowState::Maximised);
            break;
        case kSystemRestore:
            // Only a restore of window 0 from maximised, outside full screen and not from
            // minimised, sets restorePending. The next size event then puts back the saved sizes
            // instead of fitting.
            if (w == 0 && !display.fullScreen && !backend().windowMinimised(window.handle)) {
                if (!display.resizableWindow) backend().setResizable(window.handle, false);
                if (display.maximised) display.restorePending = 1;
            }
            backend().setShowState(window.handle, ShowState::Normal);
            break;
        default: break;
    }
}

// Which border the player dragged, judged from the size before and after.
SizingEdge draggedEdge(ClientSize before, ClientSize after) {
    // Judged by which side stayed the same. From 640×480, a new size of 700×480 is Right, 640×520
    // is Bottom, and 700×520 is BottomRight. If neither side changed, the result is also Right.
    if (after.height == before.height) return SizingEdge::Right;
    if (after.width == before.width) return SizingEdge::Bottom;
    return SizingEdge::BottomRight;
}

// Window 0's client area changed size.
void mainWindowSized(WindowRecord& window, ClientSize client) {
    // Size events are ignored in full screen.
    if (display.fullScreen) return;
    // The first size event after a restore reinstates the sizes saved at maximise, remakes the
    // buffer and limits the windows, without any aspect fitting.
    if (display.restorePending) {
        display.restorePending = 0;
        display.maximised = 0;
        restoreDisplaySizes();
        reallocatePresentBuffer();
        limitWindowSizes();
        return;
    }
    // Maximised: the client becomes the area the picture is fitted into, but only when it differs
    // from the current target.
    if (display.maximised) {
        if (client.width != display.targetWidth || client.height != display.targetHeight) {
            display.targetWidth = client.width;
            display.targetHeight = client.height;
            fitDisplaySize(window.width, window.height, client.width, client.height);
        }
        return;
    }
    // Windowed: the client keeps the game's aspect, within the monitor.
    const ClientSize before{display.displayWidth, display.displayHeight};
    ClientSize target = keepGameAspect(draggedEdge(before, client), client, window.width, window.height);
    // The aspect-kept size is clamped to the monitor and then fitted again, because clamping one
    // side alone breaks the aspect.
    if (target.width > display.screenWidth) target.width = display.screenWidth;
    if (target.height > display.screenHeight) target.height = display.screenHeight;
    const ClientSize fitted = fitClientToAspect(target, window.width, window.height);
    // The client is set only when the fitted size differs from what the player left.
    if (fitted.width != client.width || fitted.height != client.height)
        backend().setClientSize(window.handle, fitted.width, fitted.height);
    if (display.resizeRecentre) {
        display.resizeRecentre = 0;
        centreWindowInWorkArea(window.handle, fitted.width, fitted.height);
    }
    // If the display size did not change, the present buffer is kept. Otherwise the display and
    // the target both take the fitted size and the buffer is made again.
    if (fitted.width == display.displayWidth && fitted.height == display.displayHeight) return;
    display.displayWidth = display.targetWidth = fitted.width;
    display.displayHeight = display.targetHeight = fitted.height;
    reallocatePresentBuffer();
}

// A left press over a coloured pixel of the window's click layer is recorded for the scripts.
void clickLayerHit(WindowRecord& window, int x, int y) {
    // Nothing is recorded without a click-layer path and a layer tree, and a layer without pixels
    // takes no clicks.
    if (window.clickLayer.empty() || !interp.layerRoot) return;
    TaskNode* node = findNode(interp.layerRoot, window.clickLayer, kFindAny);
    const NodeState* layer = node ? layerState(node) : nullptr;
    if (!layer || !layer->pixels) return;
    int gx = x;
    int gy = y;
    // Window 0 shows the picture scaled and offset, so client coordinates are mapped back to game
    // pixels. With offset 0, display width 1280 and game width 640, x = 300 becomes 150. Other
    // windows use client coordinates unchanged.
    if (window.index == 0 && display.displayWidth > 0 && display.displayHeight > 0) {
        gx = (x - display.pictureOffsetX) * window.width / display.displayWidth;
        gy = (y - display.pictureOffsetY) * window.height / display.displayHeight;
    }
    const int64_t lx = gx - layer->x;
    const int64_t ly = gy - layer->y;
    // Points outside the layer's rectangle miss.
    if (lx < 0 || ly < 0 || lx >= layer->width || ly >= layer->height) return;
    uint32_t pixel = 0;
    // The pixels are read as rows of width × 4 bytes. Only a pixel whose four bytes are all zero
    // is a miss; any nonzero byte, alpha included, is a hit.
    std::memcpy(&pixel, layer->pixels + (size_t(ly) * size_t(layer->width) + size_t(lx)) * 4, 4);
    if (pixel == 0) return;
    // The hit keeps the window index + 1 and the client coordinates, not the game ones.
    display.clickWindow = window.index + 1;
    display.clickX = x;
    display.clickY = y;
}

void filesDropped(const std::vector<std::string>& files) {
    std::vector<std::string> names;
    for (const std::string& file : files) {
        if (names.size() == kMaxDroppedFiles) break;
        std::string name = utf8ToSjis(file);
        // The trailing backslash counts toward the 520-byte limit.
        if (isDirectory(file)) name += "\\";
        if (name.size() > kMaxDroppedName) continue;
        names.push_back(std::move(name));
    }
    // The whole list replaces the previous one, inside the interpreter's lock hooks when they are
    // set.
    if (interp.hooks.lock) interp.hooks.lock();
    display.droppedFiles = std::move(names);
    if (interp.hooks.unlock) interp.hooks.unlock();
}

void buttonPressed(WindowRecord& window, int button, int x, int y) {
    // Any button other than left and right marks the third slot.
    const int mark = button == kVkLeftButton ? 0 : button == kVkRightButton ? 1 : 2;
    display.buttonMarks[mark] = 128;
    if (button == kVkLeftButton) clickLayerHit(window, x, y);
}

}  // namespace

WindowProcedureHooks windowProcedureHooks;

// Handle 0 never matches, since records without a platform window hold 0.
int windowIndexOf(int handle) {
    if (handle == 0) return -1;
    for (int w = 0; w < kWindowCount; ++w) {
        if (display.windows[w].handle == handle) return w;
    }
    return -1;
}

void handleWindowEvent(const Event& event) {
    // The menus and the tray icon belong to window 0, whichever window reports them.
    if (event.type == EventType::MenuCommand) {
        menuCommandChosen(static_cast<uint32_t>(event.value));
        return;
    }
    if (event.type == EventType::TrayActivate) {
        trayActivated(event.value);
        return;
    }
    int w = windowIndexOf(event.window);
    // Events for windows that are not game windows are dropped.
    if (w < 0) return;
    WindowRecord& window = display.windows[w];
    switch (event.type) {
        case EventType::SystemCommand: systemCommand(window, event.value); break;
        case EventType::CloseRequest: closeWindow(window); break;
        case EventType::Activate:
            window.active = event.value != 0;
            presentWholeWindow(w);
            break;
        case EventType::Paint: presentWholeWindow(w); break;
        case EventType::Move:
            // Only window 0's moves are tracked, to keep its monitor current.
            if (w == 0) trackMonitor();
            break;
        case EventType::Size:
            // Size events of other windows, or with a nonzero value, are ignored. The hook runs
            // after the display sizes are updated.
            if (w != 0 || event.value != 0) break;
            mainWindowSized(window, ClientSize{event.x, event.y});
            if (windowProcedureHooks.mainWindowSized) windowProcedureHooks.mainWindowSized();
            break;
        case EventType::MovieNotify:
            if (w == 0 && windowProcedureHooks.movieNotified) windowProcedureHooks.movieNotified(event);
            break;
        case EventType::KeyDown: display.lastKey = event.value; break;
        case EventType::MouseMove: input.windowFlag = 1; break;
        case EventType::MouseDown: buttonPressed(window, event.value, event.x, event.y); break;
        case EventType::Touch:
            // A tap the touch plug-in reads is a left click where it ends.
            if (w == 0 && windowProcedureHooks.touchTap && windowProcedureHooks.touchTap(event)) {
                buttonPressed(window, kVkLeftButton, event.x, event.y);
                traceLine("Gesture.");
            }
            break;
        // Wheel deltas add up rather than replace one another.
        case EventType::MouseWheel: input.wheelDelta += event.value; break;
        case EventType::FilesDropped: filesDropped(event.files); break;
        default: break;
    }
}

}  // namespace qn

/*
 * Switches window 0 between a normal window and full screen with a changed display mode.
 * enterFullScreen saves the other windows' placements and the display sizes before anything
 * changes, picks a mode with chooseFullScreenMode, fits the picture, and asks the backend to
 * switch. On any failure it puts the saved state back through restoreWindow, the same path
 * leaveFullScreen takes on the way back. trackMonitor runs before the pointer is centred, because
 * centrePointer reads the stored monitor rectangle.
 */
#include "display/screen_modes.h"

#include "base/text_encoding.h"
#include "display/screen_geometry.h"
#include "display/window_record.h"
#include "interp/errors.h"

namespace qn {

namespace {

void centrePointer() {
    const Rect& monitor = display.monitorRect;
    backend().warpPointer(monitor.x + monitor.width / 2, monitor.y + monitor.height / 2);
}

// The other game windows are put back where they were once the desktop's mode returns.
void savePlacements() {
    // Allocates one zeroed slot per window. Slots without a system window keep width 0, which
    // restorePlacements skips. Slot 0 (window 0) is never filled.
    display.savedPlacements.assign(kWindowCount, Rect{});
    for (int w = 1; w < kWindowCount; ++w) {
        const WindowRecord& window = display.windows[w];
        if (!window.handle) continue;
        Rect& placement = display.savedPlacements[size_t(w)];
        backend().windowPosition(window.handle, &placement.x, &placement.y);
        backend().clientSize(window.handle, &placement.width, &placement.height);
    }
}

void restorePlacements() {
    for (size_t w = 1; w < display.savedPlacements.size(); ++w) {
        const WindowRecord& window = display.windows[w];
        const Rect& placement = display.savedPlacements[w];
        if (!window.handle || placement.width <= 0) continue;
        backend().setWindowPosition(window.handle, placement.x, placement.y);
        backend().setClientSize(window.handle, placement.width, placement.height);
    }
    // Cleared so that a second restore does nothing until the next save.
    display.savedPlacements.clear();
}

// Back to the window after leaving full screen or after a mode that could not be set.
void restoreWindow() {
    const WindowRecord& window0 = display.windows[0];
    // The order matters. Full screen is left before the client is sized, the window is placed
    // before the monitor is re-read, and the pointer is centred on that monitor last.
    backend().leaveFullScreen(window0.handle);
    restorePlacements();
    backend().setClientSize(window0.handle, display.displayWidth, display.displayHeight);
    centreWindowInWorkArea(window0.handle, display.displayWidth, display.displayHeight);
    if (display.maximised) backend().setShowState(window0.handle, ShowState::Normal);
    reallocatePresentBuffer();
    trackMonitor();
    centrePointer();
}

}  // namespace

DisplayMode chooseFullScreenMode(const std::vector<DisplayMode>& modes, int32_t gw, int32_t gh, int32_t screenWidth,
                                 int32_t screenHeight, int32_t bits, bool sameAspect) {
    DisplayMode chosen{screenWidth, screenHeight, bits, 0};
    if (!sameAspect || screenHeight <= 0) return chosen;
    // Stores the aspect as an integer ratio ×1000, truncated. 1920×1080 and 1280×720 both give
    // 1777, while 1366×768 gives 1778 and does not match.
    const int64_t aspect = int64_t(screenWidth) * 1000 / screenHeight;
    const DisplayMode* best = nullptr;
    for (const DisplayMode& mode : modes) {
        if (mode.height <= 0 || int64_t(mode.width) * 1000 / mode.height != aspect) continue;
        if (mode.width < gw || mode.height < gh || mode.bits != bits) continue;
        // The smallest width wins, with ties going to the smaller height. Example: for a 640×480
        // game, modes 1280×720, 1600×900 and 1920×1080 at the desktop depth give 1280×720.
        if (!best || mode.width < best->width || (mode.width == best->width && mode.height < best->height))
            best = &mode;
    }
    if (best) chosen = DisplayMode{best->width, best->height, bits, 0};
    return chosen;
}

void enterFullScreen() {
    const WindowRecord& window0 = display.windows[0];
    // Reads the monitor that holds window 0 now, so the mode list and sizes belong to that
    // monitor.
    trackMonitor();
    savePlacements();
    // Saved before any change, so a failed switch can put everything back.
    saveDisplaySizes();

    const std::vector<DisplayMode> modes = backend().displayModes(display.monitorIndex);
    const DisplayMode target = chooseFullScreenMode(modes, window0.width, window0.height, display.screenWidth,
                                                    display.screenHeight, display.desktopBits, display.sameAspectModes);
    display.targetWidth = target.width;
    display.targetHeight = target.height;
    display.fullScreen = 1;  // the fit below is the full-screen one
    fitDisplaySize(window0.width, window0.height, target.width, target.height);

    bool offered = false;
    for (const DisplayMode& mode : modes) {
        // The chosen size and depth must appear in the list. The monitor's own size, chosen when
        // no mode qualifies, may be absent from it.
        offered = offered || (mode.width == target.width && mode.height == target.height && mode.bits == target.bits);
    }
    bool changed = false;
    if (!offered) {
        // Converted once and kept; the message is given the mode's width and height.
        static const std::string text = utf8ToSjis("PC環境が %d x %d 解像度でのフルスクリーンに対応していません。");
        showMessage("", text.c_str(), target.width, target.height);
    } else if (!backend().enterFullScreen(window0.handle, display.monitorIndex, target)) {
        reportError(ErrorCode::FullScreenFailed, Severity::Stop);
    } else {
        changed = true;
    }
    if (!changed) {
        // The window stays as it was, sizes included.
        display.fullScreen = 0;
        restoreDisplaySizes();
        restoreWindow();
        return;
    }
    // Re-read after the switch so the screen size and rectangle reflect the monitor's new state.
    trackMonitor();
    backend().setStacking(window0.handle, Stacking::Topmost);
    centrePointer();
}

void leaveFullScreen() {
    // Sizes come back before restoreWindow, which sizes the client from displayWidth and
    // displayHeight.
    restoreDisplaySizes();
    display.fullScreen = 0;
    restoreWindow();
    const WindowRecord& window0 = display.windows[0];
    // Full screen forced the window topmost; now the window's own z-order returns, with 1 meaning
    // topmost.
    backend().setStacking(window0.handle, window0.zOrder == 1 ? Stacking::Topmost : Stacking::Normal);
    // Runs after fullScreen is cleared, since limitWindowSizes does nothing in full screen.
    limitWindowSizes();
}

void resizeGameScreen(int32_t width, int32_t height) {
    WindowRecord& window0 = display.windows[0];
    window0.width = width;
    window0.height = height;
    if (display.fullScreen || display.maximised) {
        // Full screen and maximised refit the new game size into the unchanged target area.
        fitDisplaySize(width, height, display.targetWidth, display.targetHeight);
        reallocatePresentBuffer();  // the fitted size may stay while the game size changed
        return;
    }
    // A plain window shows the picture unscaled. Display and target therefore follow the game
    // size, and the buffer is released below.
    display.displayWidth = display.targetWidth = width;
    display.displayHeight = display.targetHeight = height;
    if (window0.handle) backend().setClientSize(window0.handle, width, height);
    reallocatePresentBuffer();
    limitWindowSizes();
}

void setScreenMode(int mode) {
    // Does nothing when the requested value equals the current flag. A value of 1 enters full
    // screen; any other value leaves it.
    if (mode == display.fullScreen) return;
    if (mode == 1) {
        enterFullScreen();
        return;
    }
    leaveFullScreen();
    // Both flags are cleared after leaving, maximised included.
    display.fullScreen = 0;
    display.maximised = 0;
}

}  // namespace qn

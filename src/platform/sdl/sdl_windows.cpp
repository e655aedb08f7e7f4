// Window geometry, styles, monitors and display modes through SDL. SDL places a window by its
// client area; the engine places it by its outer corner, so the frame is added or removed here.
#include "platform/sdl/sdl_backend.h"

namespace qn {

namespace {

DisplayMode modeOf(const SDL_DisplayMode& mode) {
    // Windows counts the unused byte of a 32-bit pixel, so bits follow the bytes per pixel.
    return DisplayMode{mode.w, mode.h, int(SDL_BYTESPERPIXEL(mode.format)) * 8, mode.refresh_rate};
}

Rect rectOf(const SDL_Rect& rect) { return Rect{rect.x, rect.y, rect.w, rect.h}; }

}  // namespace

DisplayMode SdlBackend::desktopMode() {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return DisplayMode{};
    return modeOf(mode);
}

void SdlBackend::setTitle(int handle, const std::string& title) {
    if (WindowSlot* slot = slotOf(handle)) SDL_SetWindowTitle(slot->window, title.c_str());
}

FrameExtents SdlBackend::frameExtents(int handle) {
    FrameExtents frame;
    if (WindowSlot* slot = slotOf(handle))
        SDL_GetWindowBordersSize(slot->window, &frame.top, &frame.left, &frame.bottom, &frame.right);
    return frame;
}

void SdlBackend::setWindowPosition(int handle, int x, int y) {
    WindowSlot* slot = slotOf(handle);
    if (!slot) return;
    FrameExtents frame = frameExtents(handle);
    SDL_SetWindowPosition(slot->window, x + frame.left, y + frame.top);
}

void SdlBackend::windowPosition(int handle, int* x, int* y) {
    clientOrigin(handle, x, y);
    FrameExtents frame = frameExtents(handle);
    *x -= frame.left;
    *y -= frame.top;
}

// SDL moves a shaped window back to the place it was first made at whenever its size changes;
// it is put back where it stood.
void SdlBackend::keepShapedWindowPlace(SDL_Window* window, const std::function<void()>& change) {
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    change();
    if (SDL_IsShapedWindow(window)) SDL_SetWindowPosition(window, x, y);
}

void SdlBackend::setClientSize(int handle, int width, int height) {
    if (WindowSlot* slot = slotOf(handle)) {
        const int bar = barOffset(*slot);
        keepShapedWindowPlace(slot->window, [&] { SDL_SetWindowSize(slot->window, width, height + bar); });
    }
}

void SdlBackend::clientSize(int handle, int* width, int* height) {
    *width = *height = 0;
    if (WindowSlot* slot = slotOf(handle)) {
        SDL_GetWindowSize(slot->window, width, height);
        *height -= barOffset(*slot);
    }
}

void SdlBackend::setResizable(int handle, bool resizable) {
    if (WindowSlot* slot = slotOf(handle)) SDL_SetWindowResizable(slot->window, resizable ? SDL_TRUE : SDL_FALSE);
}

void SdlBackend::setSizeLimits(int handle, int minWidth, int minHeight, int maxWidth, int maxHeight) {
    WindowSlot* slot = slotOf(handle);
    if (!slot) return;
    // A shaped window has no border to drag, and on X11 SDL loses its outline with any new limit.
    if (SDL_IsShapedWindow(slot->window)) return;
    const int bar = barOffset(*slot);
    SDL_SetWindowMinimumSize(slot->window, minWidth, minHeight + bar);
    SDL_SetWindowMaximumSize(slot->window, maxWidth, maxHeight + bar);
}

void SdlBackend::setShowState(int handle, ShowState state) {
    WindowSlot* slot = slotOf(handle);
    if (!slot) return;
    switch (state) {
        case ShowState::Normal: SDL_RestoreWindow(slot->window); break;
        case ShowState::Maximised:
            // Window managers maximise only windows that may be resized.
            SDL_SetWindowResizable(slot->window, SDL_TRUE);
            SDL_MaximizeWindow(slot->window);
            break;
        case ShowState::Minimised: SDL_MinimizeWindow(slot->window); break;
    }
}

void SdlBackend::setOpacity(int handle, int opacity) {
    if (WindowSlot* slot = slotOf(handle)) SDL_SetWindowOpacity(slot->window, float(opacity) / 255.0f);
}

// SDL knows only "always on top"; the bottom of the stack is approached by giving that up.
void SdlBackend::setStacking(int handle, Stacking stacking) {
    WindowSlot* slot = slotOf(handle);
    if (!slot) return;
    SDL_SetWindowAlwaysOnTop(slot->window, stacking == Stacking::Topmost ? SDL_TRUE : SDL_FALSE);
    if (stacking == Stacking::AboveMainWindow) SDL_RaiseWindow(slot->window);
}

void SdlBackend::flashWindow(int handle, int count, int) {
    WindowSlot* slot = slotOf(handle);
    if (slot && count > 0) SDL_FlashWindow(slot->window, SDL_FLASH_UNTIL_FOCUSED);
}

void SdlBackend::allowScreenSaver(bool allowed) {
    if (allowed)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

int SdlBackend::monitorCount() {
    int count = SDL_GetNumVideoDisplays();
    return count > 0 ? count : 1;
}

int SdlBackend::monitorOfWindow(int handle) {
    WindowSlot* slot = slotOf(handle);
    int index = slot ? SDL_GetWindowDisplayIndex(slot->window) : 0;
    return index >= 0 ? index : 0;
}

MonitorInfo SdlBackend::monitorInfo(int monitor) {
    MonitorInfo info;
    SDL_Rect rect;
    if (SDL_GetDisplayBounds(monitor, &rect) == 0) info.bounds = rectOf(rect);
    info.workArea = SDL_GetDisplayUsableBounds(monitor, &rect) == 0 ? rectOf(rect) : info.bounds;
    const char* name = SDL_GetDisplayName(monitor);
    info.name = name ? name : "DISPLAY";
    return info;
}

std::vector<DisplayMode> SdlBackend::displayModes(int monitor) {
    std::vector<DisplayMode> modes;
    int count = SDL_GetNumDisplayModes(monitor);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(monitor, i, &mode) == 0) modes.push_back(modeOf(mode));
    }
    return modes;
}

// A real display-mode change, as the game asked for: SDL switches the monitor to the mode while
// the window is full screen and puts the desktop mode back when it leaves.
bool SdlBackend::enterFullScreen(int handle, int monitor, const DisplayMode& wanted) {
    WindowSlot* slot = slotOf(handle);
    if (!slot) return false;
    int count = SDL_GetNumDisplayModes(monitor);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(monitor, i, &mode) != 0) continue;
        DisplayMode offered = modeOf(mode);
        if (offered.width != wanted.width || offered.height != wanted.height || offered.bits != wanted.bits) continue;
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(monitor, &bounds) == 0) SDL_SetWindowPosition(slot->window, bounds.x, bounds.y);
        if (SDL_SetWindowDisplayMode(slot->window, &mode) != 0) return false;
        return SDL_SetWindowFullscreen(slot->window, SDL_WINDOW_FULLSCREEN) == 0;
    }
    return false;
}

void SdlBackend::leaveFullScreen(int handle) {
    if (WindowSlot* slot = slotOf(handle)) SDL_SetWindowFullscreen(slot->window, 0);
}

}  // namespace qn

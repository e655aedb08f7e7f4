// SDL's events translated into the engine's, in the order they happened; the engine's own
// events travel through SDL's queue so that they keep their place among them.
#include <cmath>
#include <cstring>

#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_keymap.h"

namespace qn {

namespace {

struct MouseButton {
    Uint8 sdlButton;
    int virtualKey;
    bool forEngine;  // the side buttons show only in the keyboard state, as on Windows
};

constexpr MouseButton kMouseButtons[] = {
    {SDL_BUTTON_LEFT, kVkLeftButton, true},
    {SDL_BUTTON_RIGHT, kVkRightButton, true},
    {SDL_BUTTON_MIDDLE, kVkMiddleButton, true},
    {SDL_BUTTON_X1, 5, false},  // VK_XBUTTON1
    {SDL_BUTTON_X2, 6, false},  // VK_XBUTTON2
};

Event makeEvent(EventType type, int window, int value, int x, int y) {
    Event event;
    event.type = type;
    event.window = window;
    event.value = value;
    event.x = x;
    event.y = y;
    return event;
}

}  // namespace

void SdlBackend::postEvent(const Event& event) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(event);
    SDL_Event marker = {};
    marker.type = engineEventType_;
    // A full queue loses the event, as a full Windows message queue does.
    if (SDL_PushEvent(&marker) != 1) posted_.pop_back();
}

bool SdlBackend::hasEvent() {
    pumpEvents();
    for (const PendingEvent& pending : pending_) {
        if (pending.forEngine) return true;
    }
    return false;
}

bool SdlBackend::nextEvent(Event* event) {
    pumpEvents();
    while (!pending_.empty()) {
        PendingEvent pending = std::move(pending_.front());
        pending_.pop_front();
        // The keyboard state changes as the events are taken, as GetKeyboardState's does.
        if (pending.stateKey) applyKeyState(keys_, pending.stateKey, pending.stateDown);
        if (pending.forEngine) {
            *event = std::move(pending.event);
            return true;
        }
    }
    return false;
}

void SdlBackend::keyboardState(uint8_t keys[256]) { std::memcpy(keys, keys_, sizeof keys_); }

void SdlBackend::clearKeyboardState() { std::memset(keys_, 0, sizeof keys_); }

void SdlBackend::pumpEvents() {
    runMenuRequests();
    tendEditControl();
    showUnshownPictures();
    tendMovie();
    // The tray's clicks join SDL's queue first, in the order they came.
    if (tray_) tray_->pump();
    SDL_Event event;
    while (SDL_PollEvent(&event)) translate(event);
}

void SdlBackend::queue(EventType type, int window, int value, int x, int y) {
    PendingEvent pending;
    pending.event = makeEvent(type, window, value, x, y);
    pending_.push_back(std::move(pending));
}

// Touch positions come as fractions of the window; the engine wants client pixels below the bar.
void SdlBackend::queueTouch(Uint32 windowId, int kind, float x, float y, int fingers) {
    const int handle = handleOf(windowId);
    const WindowSlot* slot = slotOf(handle);
    if (!slot) return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(slot->window, &width, &height);
    PendingEvent pending;
    pending.event = makeEvent(EventType::Touch, handle, kind, static_cast<int>(x * static_cast<float>(width)),
                              static_cast<int>(y * static_cast<float>(height)) - barOffset(*slot));
    pending.event.fingers = fingers;
    pending_.push_back(std::move(pending));
}

void SdlBackend::translate(SDL_Event& event) {
    if (event.type == engineEventType_) {
        std::lock_guard lock(postedMutex_);
        PendingEvent pending;
        pending.event = std::move(posted_.front());
        posted_.pop_front();
        pending_.push_back(std::move(pending));
        return;
    }
    const bool taken = takeEditControlEvent(event);
    // The long composition's text is the receiver's to free, whoever took it.
    if (event.type == SDL_TEXTEDITING_EXT) SDL_free(event.editExt.text);
    if (taken) return;
    switch (event.type) {
        case SDL_QUIT:  // an interrupt from the terminal or the session: ask the game to close
            queue(EventType::CloseRequest, firstWindow());
            break;
        case SDL_WINDOWEVENT: translateWindowEvent(event.window); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Keysym& key = event.key.keysym;
            int virtualKey = virtualKeyForScancode(key.scancode, (key.mod & KMOD_NUM) != 0);
            if (!virtualKey) break;
            bool down = event.type == SDL_KEYDOWN;
            // Without a system menu, Ctrl+Alt+0 stands for its "Restore to Default Size" item.
            if (down && key.scancode == SDL_SCANCODE_0 && (key.mod & KMOD_CTRL) && (key.mod & KMOD_ALT)) {
                queue(EventType::SystemCommand, handleOf(event.key.windowID), kSystemRestoreDefaultSize);
                break;
            }
            // Alt with a title's access key opens the menu bar there.
            if (down && (key.mod & KMOD_ALT) && !(key.mod & KMOD_CTRL) && key.sym < 128 &&
                menuBarKey(handleOf(event.key.windowID), static_cast<char>(key.sym)))
                break;
            PendingEvent pending;
            pending.event = makeEvent(down ? EventType::KeyDown : EventType::KeyUp, handleOf(event.key.windowID),
                                      messageKeyCode(virtualKey), 0, 0);
            pending.stateKey = virtualKey;
            pending.stateDown = down;
            pending_.push_back(std::move(pending));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // The menu bar is outside the client area: a press there opens its menus.
            const int handle = handleOf(event.button.windowID);
            if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT &&
                menuBarPressed(handle, event.button.x, event.button.y))
                break;
            const WindowSlot* slot = slotOf(handle);
            const int bar = slot ? barOffset(*slot) : 0;
            if (event.button.y < bar) break;
            for (const MouseButton& button : kMouseButtons) {
                if (button.sdlButton != event.button.button) continue;
                bool down = event.type == SDL_MOUSEBUTTONDOWN;
                PendingEvent pending;
                pending.event = makeEvent(down ? EventType::MouseDown : EventType::MouseUp, handle, button.virtualKey,
                                          event.button.x, event.button.y - bar);
                pending.stateKey = button.virtualKey;
                pending.stateDown = down;
                pending.forEngine = button.forEngine;
                pending_.push_back(std::move(pending));
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            // One notch is 120; finer wheels give fractions of a notch, as they do on Windows.
            int delta = static_cast<int>(std::lround(event.wheel.preciseY * 120.0f));
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
            if (delta) queue(EventType::MouseWheel, handleOf(event.wheel.windowID), delta);
            break;
        }
        case SDL_MOUSEMOTION: {
            const int handle = handleOf(event.motion.windowID);
            const WindowSlot* slot = slotOf(handle);
            const int bar = slot ? barOffset(*slot) : 0;
            if (event.motion.y >= bar) queue(EventType::MouseMove, handle, 0, event.motion.x, event.motion.y - bar);
            break;
        }
        case SDL_DROPBEGIN:
            droppedFiles_.clear();
            dropWindow_ = handleOf(event.drop.windowID);
            break;
        case SDL_DROPFILE:
            droppedFiles_.emplace_back(event.drop.file);
            if (!dropWindow_) dropWindow_ = handleOf(event.drop.windowID);
            SDL_free(event.drop.file);
            break;
        case SDL_DROPTEXT: SDL_free(event.drop.file); break;
        case SDL_DROPCOMPLETE:
            // SDL names the files one by one; Windows hands over the whole drop at once.
            if (!droppedFiles_.empty()) {
                PendingEvent pending;
                pending.event = makeEvent(EventType::FilesDropped, dropWindow_, 0, 0, 0);
                pending.event.files = std::move(droppedFiles_);
                pending_.push_back(std::move(pending));
            }
            droppedFiles_.clear();
            dropWindow_ = 0;
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            queueTouch(event.tfinger.windowID,
                       event.type == SDL_FINGERDOWN ? 1
                       : event.type == SDL_FINGERUP ? 2
                                                    : 3,
                       event.tfinger.x, event.tfinger.y, SDL_GetNumTouchFingers(event.tfinger.touchId));
            break;
        case SDL_MULTIGESTURE:
            queueTouch(SDL_GetWindowID(SDL_GetMouseFocus()), 4, event.mgesture.x, event.mgesture.y,
                       event.mgesture.numFingers);
            break;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED: joysticks_.devicesChanged(); break;
        default: break;
    }
}

void SdlBackend::translateWindowEvent(const SDL_WindowEvent& event) {
    int handle = handleOf(event.windowID);
    WindowSlot* slot = slotOf(handle);
    if (!slot) return;
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: queue(EventType::SystemCommand, handle, kSystemClose); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: queue(EventType::Activate, handle, 1); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: queue(EventType::Activate, handle, 0); break;
        case SDL_WINDOWEVENT_MOVED: queue(EventType::Move, handle, 0, event.data1, event.data2); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // The window manager may report the new size before the change of state that made
            // it; the engine must hear of the state first to know what the size means.
            const bool maximised = (SDL_GetWindowFlags(slot->window) & SDL_WINDOW_MAXIMIZED) != 0;
            if (maximised != slot->maximised) {
                slot->maximised = maximised;
                queue(EventType::SystemCommand, handle, maximised ? kSystemMaximise : kSystemRestore);
            }
            queue(EventType::Size, handle, 0, event.data1, event.data2 - barOffset(*slot));
            break;
        }
        // The window manager has already acted when SDL tells; the engine hears it as a request
        // and undoes what it refuses.
        case SDL_WINDOWEVENT_MINIMIZED:
            slot->minimised = true;
            queue(EventType::SystemCommand, handle, kSystemMinimise);
            queue(EventType::Size, handle, 1);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (!slot->maximised) queue(EventType::SystemCommand, handle, kSystemMaximise);
            slot->maximised = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
            if (slot->maximised && !slot->minimised) queue(EventType::SystemCommand, handle, kSystemRestore);
            slot->maximised = false;
            // Coming back from the task bar is a size change of its own; other restores report
            // their new size through SIZE_CHANGED.
            if (slot->minimised) {
                slot->minimised = false;
                int width = 0;
                int height = 0;
                clientSize(handle, &width, &height);
                queue(EventType::Size, handle, 0, width, height);
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED: queue(EventType::Paint, handle); break;
        default: break;
    }
}

}  // namespace qn

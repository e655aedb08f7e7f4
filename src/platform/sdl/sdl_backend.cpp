#include "platform/sdl/sdl_backend.h"

#include <cstring>

#include "platform/desktop/file_chooser.h"
#include "platform/message_box_text.h"
#include "platform/png_writer.h"
#include "platform/sdl/sdl_edit_dialog.h"
#include "platform/sdl/sdl_message_box.h"

namespace qn {

namespace {

// SDL falls back to a window system of its own that shows nothing when there is no display;
// a player would then run invisibly, so those drivers are used only when asked for by name.
bool drawsNowhere(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool driverRequested(const char* driver) {
    const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return requested && std::strstr(requested, driver);
}

}  // namespace

std::unique_ptr<Backend> makeSdlBackend(std::string* error) {
    auto backend = std::make_unique<SdlBackend>();
    if (!backend->start(error)) return nullptr;
    return backend;
}

bool SdlBackend::start(std::string* error) {
    // Windows lets the screen saver run unless the game asks otherwise.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A click on an inactive window both activates it and reaches the game.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Closing the last window is a close request like any other, not the end of the program.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Joysticks are read whichever window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // SDL would turn Ctrl+C and `kill` into a quit event that a game looping in its scripts or
    // waiting in a dialog never reads: the engine catches them itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A shaped window is drawn by the software renderer straight into its own surface: a
    // graphics-card surface would make SDL recreate the window and lose its outline.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Japanese compositions are often longer than the 32 bytes of SDL's plain editing event.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error) *error = std::string("SDL could not start: ") + SDL_GetError();
        return false;
    }
    started_ = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (drawsNowhere(driver) && !driverRequested(driver)) {
        if (error)
            *error = std::string("no display to show the game on (SDL found only its ") + driver + " video driver)";
        return false;
    }
    engineEventType_ = SDL_RegisterEvents(1);
    if (engineEventType_ == Uint32(-1)) {
        if (error) *error = std::string("SDL could not register an event type: ") + SDL_GetError();
        return false;
    }
    // Without joystick support the game still runs, with no joystick slots.
    joysticks_.setAvailable(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0);
    // Keys reach the game as keys; an input method would otherwise take some for composing text.
    SDL_StopTextInput();
    mainThread_ = std::this_thread::get_id();
    // Made before any window, so that the event loop may pump it while a script on the frame
    // thread changes it; it reaches the desktop only once a game asks for a tray icon.
    tray_ = std::make_unique<StatusNotifier>([this](const Event& event) { postEvent(event); });
    startMoviePlayer();
    return true;
}

SdlBackend::~SdlBackend() {
    if (!started_) return;
    movie_.reset();
    tray_.reset();
    closeAudio();
    for (WindowSlot& slot : windows_) releaseSlot(slot);
    releaseCursors();
    joysticks_.closeAll();
    SDL_Quit();
}

SdlBackend::WindowSlot* SdlBackend::slotOf(int handle) {
    if (handle < 1 || handle > kMaxWindows) return nullptr;
    WindowSlot& slot = windows_[size_t(handle - 1)];
    return slot.window ? &slot : nullptr;
}

int SdlBackend::handleOf(Uint32 windowId) const {
    for (int i = 0; i < kMaxWindows; ++i) {
        if (windows_[size_t(i)].window && SDL_GetWindowID(windows_[size_t(i)].window) == windowId) return i + 1;
    }
    return 0;
}

int SdlBackend::firstWindow() const {
    for (int i = 0; i < kMaxWindows; ++i) {
        if (windows_[size_t(i)].window) return i + 1;
    }
    return 0;
}

int SdlBackend::createWindow(const WindowDesc& desc) {
    int index = 0;
    while (index < kMaxWindows && windows_[size_t(index)].window) ++index;
    if (index == kMaxWindows) return 0;
    // Created hidden at the client position, then moved by the frame once the window knows it.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!desc.framed) flags |= SDL_WINDOW_BORDERLESS;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // A borderless window is made a shaped one where the window system has shapes, so that a
    // script can cut its outline; until it does, the window shows whole. SDL would move it to
    // its creation place with the first outline, so it is created at (0, 0) and moved below.
    SDL_Window* window = nullptr;
    if (!desc.framed && !desc.resizable)
        window = SDL_CreateShapedWindow(desc.title.c_str(), 0, 0, unsigned(desc.clientWidth),
                                        unsigned(desc.clientHeight), flags);
    if (!window)
        window = SDL_CreateWindow(desc.title.c_str(), desc.x, desc.y, desc.clientWidth, desc.clientHeight, flags);
    if (!window) return 0;
    // No vertical sync: the engine paces its frames itself. A graphics-card renderer would make
    // SDL recreate a shaped window without its shaper, so those draw with the software one.
    const Uint32 rendererFlags = SDL_IsShapedWindow(window) ? Uint32{SDL_RENDERER_SOFTWARE} : Uint32{0};
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, rendererFlags);
    if (!renderer) {
        SDL_DestroyWindow(window);
        return 0;
    }
    std::lock_guard lock(pictureMutex_);
    WindowSlot& slot = windows_[size_t(index)];
    slot.window = window;
    slot.renderer = renderer;
    // Without a known frame the client goes where the window was asked to be.
    int top = 0;
    int left = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) != 0) top = left = 0;
    SDL_SetWindowPosition(window, desc.x + left, desc.y + top);
    if (desc.visible) SDL_ShowWindow(window);
    return index + 1;
}

void SdlBackend::releaseSlot(WindowSlot& slot) {
    // The control's picture lives in the window's renderer and goes with it.
    if (editTexture_ && editTextureRenderer_ == slot.renderer) {
        SDL_DestroyTexture(editTexture_);
        editTexture_ = nullptr;
        editTextureRenderer_ = nullptr;
    }
    if (slot.barTexture) SDL_DestroyTexture(slot.barTexture);
    if (slot.movieTexture) SDL_DestroyTexture(slot.movieTexture);
    if (slot.texture) SDL_DestroyTexture(slot.texture);
    if (slot.renderer) SDL_DestroyRenderer(slot.renderer);
    if (slot.window) SDL_DestroyWindow(slot.window);
    slot = WindowSlot{};
}

void SdlBackend::destroyWindow(int handle) {
    std::lock_guard lock(pictureMutex_);
    if (WindowSlot* slot = slotOf(handle)) releaseSlot(*slot);
}

void SdlBackend::showWindow(int handle, bool show) {
    if (WindowSlot* slot = slotOf(handle)) {
        if (show)
            SDL_ShowWindow(slot->window);
        else
            SDL_HideWindow(slot->window);
    }
}

bool SdlBackend::windowMinimised(int handle) {
    WindowSlot* slot = slotOf(handle);
    return slot && (SDL_GetWindowFlags(slot->window) & SDL_WINDOW_MINIMIZED) != 0;
}

void SdlBackend::bringToFront(int handle) {
    if (WindowSlot* slot = slotOf(handle)) {
        SDL_RestoreWindow(slot->window);
        SDL_RaiseWindow(slot->window);
    }
}

void SdlBackend::clientOrigin(int handle, int* x, int* y) {
    *x = 0;
    *y = 0;
    if (WindowSlot* slot = slotOf(handle)) {
        SDL_GetWindowPosition(slot->window, x, y);
        *y += barOffset(*slot);
    }
}

void SdlBackend::pointerPosition(int* x, int* y) { SDL_GetGlobalMouseState(x, y); }

// The window shows its client picture through a streaming texture of the same size: only the
// part changed since the last showing is uploaded, then the whole texture is drawn, because
// SDL leaves the back buffer undefined after each showing.
bool SdlBackend::present(int handle, const PictureView& picture, const Rect& source, const Rect& target) {
    std::lock_guard lock(pictureMutex_);
    WindowSlot* slot = slotOf(handle);
    if (!slot) return true;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(slot->window, &width, &height);
    height -= barOffset(*slot);
    const int keptWidth = slot->picture.width;
    const int keptHeight = slot->picture.height;
    if (!slot->picture.resize(width, height)) return false;
    if (slot->picture.width != keptWidth || slot->picture.height != keptHeight)
        slot->unshown = Rect{0, 0, slot->picture.width, slot->picture.height};
    slot->unshown = uniteRects(slot->unshown, slot->picture.copyFrom(picture, source, target));
    slot->presented = true;
    // Only the thread that made the window may draw to it; the frame thread's pictures are
    // shown when the main thread next looks at its events.
    if (onMainThread()) showPicture(*slot);
    return true;
}

void SdlBackend::showPicture(WindowSlot& slot) {
    const ClientPicture& picture = slot.picture;
    if (picture.width <= 0 || picture.height <= 0) return;
    if (!slot.texture || slot.textureWidth != picture.width || slot.textureHeight != picture.height) {
        if (slot.texture) SDL_DestroyTexture(slot.texture);
        // ARGB8888 is a 32-bit value with blue in the low byte: B, G, R, A in memory on a
        // little-endian machine, the byte order of the engine's pictures.
        slot.texture = SDL_CreateTexture(slot.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         picture.width, picture.height);
        if (!slot.texture) return;
        // The picture's alpha is not transparency on the screen.
        SDL_SetTextureBlendMode(slot.texture, SDL_BLENDMODE_NONE);
        slot.textureWidth = picture.width;
        slot.textureHeight = picture.height;
        slot.unshown = Rect{0, 0, picture.width, picture.height};
    }
    const Rect& changed = slot.unshown;
    if (changed.width > 0 && changed.height > 0) {
        SDL_Rect area{changed.x, changed.y, changed.width, changed.height};
        const uint8_t* first = picture.pixels.data() + (size_t(changed.y) * picture.width + changed.x) * 4;
        SDL_UpdateTexture(slot.texture, &area, first, picture.width * 4);
    }
    slot.unshown = Rect{};
    // A window larger than a picture can be shows the picture at its top-left corner.
    drawWindow(slot);
}

void SdlBackend::showUnshownPictures() {
    std::lock_guard lock(pictureMutex_);
    for (WindowSlot& slot : windows_) {
        if (slot.window && slot.unshown.width > 0 && slot.unshown.height > 0) showPicture(slot);
    }
}

bool SdlBackend::saveLastPresented(int handle, const std::string& path, std::string* why) {
    std::lock_guard lock(pictureMutex_);
    WindowSlot* slot = slotOf(handle);
    if (!slot || !slot->presented) {
        if (why) *why = kNothingPresented;
        return false;
    }
    const ClientPicture& picture = slot->picture;
    return writePng(path, PictureView{picture.pixels.data(), picture.width, picture.height, picture.width * 4}, true,
                    why);
}

// SDL's boxes run their own loop until a button is chosen; an interrupt meanwhile ends the
// process from its handler. After an interrupt no box opens: the game is ending.
int SdlBackend::messageBox(const MessageBoxRequest& request) {
    if (!beginModalDialog()) return defaultAnswer(request);
    WindowSlot* owner = slotOf(request.owner);
    const int answer = showSdlMessageBox(owner ? owner->window : nullptr, request);
    endModalDialog();
    return answer;
}

int SdlBackend::errorDialog(const ErrorDialogRequest& request) {
    if (!beginModalDialog()) return kErrorDialogExit;
    WindowSlot* owner = slotOf(request.owner);
    const int answer = showSdlErrorDialog(owner ? owner->window : nullptr, request);
    endModalDialog();
    return answer;
}

// The engine's own dialog; meanwhile the game's windows take no input, and what else happens to
// them waits in the queue for the engine.
bool SdlBackend::inputDialog(const InputDialogRequest& request, std::string* text) {
    if (!beginModalDialog()) return false;
    WindowSlot* owner = slotOf(request.owner);
    const bool confirmed = runSdlEditDialog(owner ? owner->window : nullptr, request, text,
                                            [this](SDL_Event& event) { translate(event); });
    endModalDialog();
    // The dialog took the keys let go meanwhile, and its own text input is over.
    clearKeyboardState();
    textInputActive_ = false;
    return confirmed;
}

// The desktop's own file chooser, while the game waits as it does for a modal dialog.
bool SdlBackend::fileDialog(const FileDialogRequest& request, std::string* path) {
    if (!beginModalDialog()) return false;
    const bool chosen = chooseOnDesktop(request, path);
    endModalDialog();
    return chosen;
}

// The desktop's panel shows the icon; its calls come back through the event loop's pump.
bool SdlBackend::setTrayIcon(const TrayRequest& request) { return tray_->update(request); }

void SdlBackend::setClipboardText(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

bool SdlBackend::clipboardText(std::string* text) {
    if (!SDL_HasClipboardText()) return false;
    char* held = SDL_GetClipboardText();
    if (!held) return false;
    *text = held;
    SDL_free(held);
    return true;
}

}  // namespace qn

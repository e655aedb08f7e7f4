// The backend for players: SDL2 windows, events, input, joysticks and message boxes.
#pragma once

#include <SDL.h>

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/client_picture.h"
#include "platform/clocked_audio.h"
#include "platform/desktop/status_notifier.h"
#include "platform/menu_painter.h"
#include "platform/movie/gst_movie_player.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_edit_box.h"
#include "platform/sdl/sdl_joysticks.h"

namespace qn {

class SdlBackend : public Backend {
public:
    SdlBackend() = default;
    ~SdlBackend() override;

    // Starts SDL; false with the reason in `error` when it cannot (no display).
    bool start(std::string* error);

    // The machine's uptime rather than SDL's count from its own start: scripts compute waits
    // from this clock and may go below the time of their start.
    uint32_t ticks() override { return uptimeMilliseconds(); }
    void sleepMs(uint32_t ms) override { SDL_Delay(ms); }
    // SDL's timer already works to the millisecond.
    uint32_t beginTimerPeriod() override { return 1; }
    void endTimerPeriod(uint32_t) override {}

    DisplayMode desktopMode() override;

    int createWindow(const WindowDesc& desc) override;
    void destroyWindow(int window) override;
    void showWindow(int window, bool show) override;
    bool windowMinimised(int window) override;
    void bringToFront(int window) override;
    void clientOrigin(int window, int* x, int* y) override;
    void setTitle(int window, const std::string& title) override;
    void setWindowPosition(int window, int x, int y) override;
    void windowPosition(int window, int* x, int* y) override;
    void setClientSize(int window, int width, int height) override;
    void clientSize(int window, int* width, int* height) override;
    FrameExtents frameExtents(int window) override;
    void setResizable(int window, bool resizable) override;
    void setSizeLimits(int window, int minWidth, int minHeight, int maxWidth, int maxHeight) override;
    void setShowState(int window, ShowState state) override;
    void setOpacity(int window, int opacity) override;
    void setStacking(int window, Stacking stacking) override;
    void flashWindow(int window, int count, int intervalMs) override;
    void warpPointer(int x, int y) override { SDL_WarpMouseGlobal(x, y); }
    void showPointer(bool shown) override;
    void allowScreenSaver(bool allowed) override;
    void warpPointerInWindow(int window, int x, int y) override;
    void setPointerShape(PointerShape shape) override;
    bool setPointerPicture(const PictureView& picture, int hotX, int hotY) override;
    bool setWindowShape(int window, const std::vector<Rect>& shape) override;
    bool setTrayIcon(const TrayRequest& request) override;
    void setMenuBar(int window, const std::vector<MenuItem>& menu) override;
    void showFullScreenMenuBar(int window, bool shown) override;
    int menuBarHeight() override;
    void showPopupMenu(int window, const std::vector<MenuItem>& menu, int x, int y) override;
    int monitorCount() override;
    int monitorOfWindow(int window) override;
    MonitorInfo monitorInfo(int monitor) override;
    std::vector<DisplayMode> displayModes(int monitor) override;
    bool enterFullScreen(int window, int monitor, const DisplayMode& mode) override;
    void leaveFullScreen(int window) override;

    bool hasEvent() override;
    bool nextEvent(Event* event) override;
    void postEvent(const Event& event) override;

    void keyboardState(uint8_t keys[256]) override;
    void clearKeyboardState() override;
    void pointerPosition(int* x, int* y) override;

    int joystickSlots() override { return joysticks_.slots(); }
    bool readJoystick(int slot, JoystickReading* reading) override { return joysticks_.read(slot, reading); }

    bool present(int window, const PictureView& picture, const Rect& source, const Rect& target) override;
    bool saveLastPresented(int window, const std::string& path, std::string* why = nullptr) override;

    int messageBox(const MessageBoxRequest& request) override;
    int errorDialog(const ErrorDialogRequest& request) override;
    bool inputDialog(const InputDialogRequest& request, std::string* text) override;
    bool fileDialog(const FileDialogRequest& request, std::string* path) override;
    void openEditControl(const EditControlRequest& request) override;
    void closeEditControl() override;
    void setEditControlText(const std::string& text) override;
    std::string editControlText() override;
    void focusEditControl(bool focused) override;
    void setClipboardText(const std::string& text) override;
    bool clipboardText(std::string* text) override;

    AudioMixer* openAudio(std::string* why) override;
    void closeAudio() override;
    std::vector<AudioDevice> audioDevices(bool input) override;
    MoviePlayer& moviePlayer() override;

private:
    // Window slots never move, so presentation on the frame thread can hold on to one while the
    // main thread creates another. Handle h is slot h − 1.
    static constexpr int kMaxWindows = 16;

    struct WindowSlot {
        SDL_Window* window = nullptr;
        SDL_Renderer* renderer = nullptr;
        SDL_Texture* texture = nullptr;  // client-sized copy of `picture` on the screen side
        int textureWidth = 0;
        int textureHeight = 0;
        ClientPicture picture;
        Rect unshown;  // part of `picture` changed since the window last showed it
        bool presented = false;
        bool minimised = false;
        bool maximised = false;
        std::vector<MenuItem> menuBar;   // drawn by the engine above the client picture
        bool barOverFullScreen = false;  // in full screen the bar shows over the picture's top
        int barTitle = -1;               // the title drawn open
        SDL_Texture* barTexture = nullptr;
        int barTextureWidth = 0;
        // The movie over the picture: its latest frame, drawn scaled into its area (client pixels).
        SDL_Texture* movieTexture = nullptr;
        int movieTextureWidth = 0;
        int movieTextureHeight = 0;
        Rect movieArea;
        bool movieShown = false;
    };

    // An event on its way to the engine, with the change it makes to the keyboard state when it
    // is taken from the queue. Some inputs change only the keyboard state.
    struct PendingEvent {
        Event event;
        int stateKey = 0;
        bool stateDown = false;
        bool forEngine = true;
    };

    WindowSlot* slotOf(int handle);
    int handleOf(Uint32 windowId) const;
    int firstWindow() const;
    bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }
    void releaseSlot(WindowSlot& slot);
    void showPicture(WindowSlot& slot);
    // Draws the picture below the menu bar, and the bar, and shows them.
    void drawWindow(WindowSlot& slot);
    void showUnshownPictures();
    // Takes the movie's latest frame into its window's texture and shows the windows it entered
    // or left (main thread).
    void startMoviePlayer();
    void tendMovie();
    void drawMovie(WindowSlot& slot);
    void releaseCursors();
    void keepShapedWindowPlace(SDL_Window* window, const std::function<void()>& change);

    // The script's edit control, drawn over its window's picture; its state is guarded by
    // pictureMutex_, since scripts may set it from the frame thread.
    struct EditControl {
        int window = 0;
        Rect area;  // client pixels
        std::unique_ptr<TextPainter> painter;
        std::unique_ptr<EditField> field;
        bool focused = false;
        bool dragging = false;
        uint32_t lastEdit = 0;    // SDL ticks of the last change, from which the caret blinks
        bool caretShown = false;  // as last drawn
        BoxPicture picture;
    };
    // Takes the events that go to the control (keys while it has the focus, the mouse over it,
    // text input); true when the engine is not to see the event.
    bool takeEditControlEvent(const SDL_Event& event);
    // Draws the control over the slot's window when it stands there (picture lock held).
    void drawEditControl(WindowSlot& slot);
    // Marks the control's window to be shown again (picture lock held).
    void editControlChanged();
    // Shows the control's window again when the caret blinks, and keeps SDL's text input on
    // while the control has the focus (main thread).
    void tendEditControl();
    // The menus the engine draws itself (sdl_menus.cpp). The bar takes `barOffset` rows above
    // the client picture of a window that is not full screen; the client area the engine knows
    // starts below it.
    MenuPainter& menuPainter();
    int barOffset(const WindowSlot& slot) const;
    bool barShown(const WindowSlot& slot) const;
    void showMenuBar(WindowSlot& slot, int highlighted);
    // A press at (x, y) of the window's SDL client area: true when the bar took it (a chosen
    // item is then queued as a menu command).
    bool menuBarPressed(int handle, int x, int y);
    // Alt with a letter: the bar's title with that access key opens; true when one did.
    bool menuBarKey(int handle, char key);
    // Runs the menus until one item is chosen (its identifier) or they are dismissed (0).
    uint32_t runMenuBar(int handle, int title);
    uint32_t runPopup(int handle, const std::vector<MenuItem>& menu, int screenX, int screenY);
    // The menus the frame thread asked for, waiting for the main thread.
    struct PopupRequest {
        int handle;
        std::vector<MenuItem> menu;
        int x;
        int y;
    };
    struct MenuRequests {
        std::vector<std::pair<int, std::vector<MenuItem>>> bars;
        std::vector<std::pair<int, bool>> fullScreenBars;
        std::vector<PopupRequest> popups;
    };
    void runMenuRequests();

    // Moves SDL's queue into `pending_`, translated.
    void pumpEvents();
    void translate(SDL_Event& event);
    void translateWindowEvent(const SDL_WindowEvent& event);
    void queue(EventType type, int window, int value = 0, int x = 0, int y = 0);
    void queueTouch(Uint32 windowId, int kind, float x, float y, int fingers);

    bool started_ = false;
    std::thread::id mainThread_;
    Uint32 engineEventType_ = 0;

    std::array<WindowSlot, kMaxWindows> windows_{};
    std::mutex pictureMutex_;  // the client pictures; present may run on the frame thread

    std::mutex postedMutex_;
    std::deque<Event> posted_;  // the engine's own events, one SDL event of engineEventType_ each
    std::deque<PendingEvent> pending_;
    std::vector<std::string> droppedFiles_;  // files of the drop in progress
    int dropWindow_ = 0;
    uint8_t keys_[256] = {};

    SdlJoysticks joysticks_;

    std::array<SDL_Cursor*, size_t(PointerShape::Help) + 1> systemCursors_{};
    SDL_Cursor* pictureCursor_ = nullptr;  // the last pointer made from a picture

    // The tray icon on the desktop's panel.
    std::unique_ptr<StatusNotifier> tray_;
    std::unique_ptr<EditControl> editControl_;  // null while there is none
    // The control's picture on the screen side, made and freed on the main thread only, by the
    // renderer of the window it was drawn in.
    SDL_Texture* editTexture_ = nullptr;
    SDL_Renderer* editTextureRenderer_ = nullptr;
    int editTextureWidth_ = 0;
    int editTextureHeight_ = 0;
    bool textInputActive_ = false;
    std::unique_ptr<MenuPainter> menuPainter_;
    std::mutex menuRequestsMutex_;
    MenuRequests menuRequests_;

    std::unique_ptr<AudioMixer> mixer_;
    SDL_AudioDeviceID audioDevice_ = 0;
    // Without a device the mix runs at the clock's pace all the same, heard by nobody.
    std::unique_ptr<ClockedAudio> unheardOutput_;

    std::unique_ptr<GstMoviePlayer> movie_;
    uint64_t movieVersion_ = 0;
};

}  // namespace qn

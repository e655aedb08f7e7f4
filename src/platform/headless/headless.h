// The backend without a window system: the backend of every test and of `quarne --headless`.
// Tests drive it directly: they advance the clock, inject events and input, script the answers
// of message boxes, and read back what was shown and presented.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/client_picture.h"
#include "platform/clocked_audio.h"
#include "platform/edit_field.h"
#include "platform/movie/gst_movie_player.h"
#include "platform/wav_writer.h"
#include "platform/platform.h"

namespace qn {

class HeadlessBackend : public Backend {
public:
    // With a virtual clock, time moves only when a test advances it or the engine sleeps
    // (a sleep advances it by exactly the time asked for): runs are repeatable to the
    // millisecond. It starts at kVirtualClockStart, as on a machine that has been running for a
    // while, so that a script's wait for a negative time ends at once as it does on a real
    // machine instead of waiting for the clock to wrap. Otherwise the machine's uptime is used,
    // as the windowed backend does.
    explicit HeadlessBackend(bool virtualClock = true);
    ~HeadlessBackend() override;

    // 2^31 ms (about 24.8 days): any wait of a negative 32-bit number of milliseconds ends at
    // once, and a run has as long again before the clock wraps.
    static constexpr uint32_t kVirtualClockStart = 0x80000000u;

    struct Window {
        bool exists = false;
        std::string title;
        int width = 0;
        int height = 0;
        bool visible = false;
        bool minimised = false;
        int x = 0;  // top-left corner, frame included
        int y = 0;
        bool framed = true;
        bool resizable = false;
        Rect sizeLimits;       // minimum width and height, maximum width and height
        Rect normalPlacement;  // position and client size before maximising
        ShowState showState = ShowState::Normal;
        int opacity = 255;
        Stacking stacking = Stacking::Normal;
        int flashes = 0;
        bool fullScreen = false;
        int raisedCount = 0;
        std::vector<Rect> shape;        // the outline's rectangles; empty: the whole window
        std::vector<MenuItem> menuBar;  // empty: no menu bar
        bool fullScreenMenuBarShown = false;
        ClientPicture picture;  // the client area as last presented, as far as the monitor reaches
        bool presented = false;
    };

    // The pointer as the engine last set it.
    struct Pointer {
        bool shown = true;
        PointerShape shape = PointerShape::Arrow;
        bool fromPicture = false;     // a picture, not a system shape, is current
        std::vector<uint8_t> pixels;  // the last picture, BGRA, top row first
        int width = 0;
        int height = 0;
        int hotX = 0;
        int hotY = 0;
        int pictures = 0;  // pictures made so far
    };

    struct ShownMessage {
        MessageBoxRequest request;
        int answer = 0;
    };

    struct ShownPopupMenu {
        int window = 0;
        std::vector<MenuItem> menu;
        int x = 0;  // client position
        int y = 0;
        uint32_t answer = 0;
    };

    struct ShownInputDialog {
        InputDialogRequest request;
        std::string answer;
        bool confirmed = true;
    };

    // The script's edit control as the engine left it, typed into by tests; every character is
    // one pixel wide.
    static int characterCount(std::u32string_view run) { return int(run.size()); }
    struct EditControl {
        bool open = false;
        EditControlRequest request;
        bool focused = false;
        EditField field{false, 0, 1, characterCount};
    };

    struct ShownFileDialog {
        FileDialogRequest request;
        std::string answer;  // empty: cancelled
    };

    struct ShownErrorDialog {
        ErrorDialogRequest request;
        int editsRun = 0;  // presses of Edit that ran its action
    };

    // The virtual sound card's rate: 48 frames a millisecond.
    static constexpr uint32_t kAudioRate = 48000;

    // Test controls.
    void advanceClock(uint32_t ms) { sleepMs(ms); }
    void setDesktopMode(const DisplayMode& mode) { desktop_ = mode; }
    // The one simulated monitor: its size (the work area leaves 40 pixels for a panel at the
    // bottom) and the modes it offers.
    void setMonitor(int width, int height);
    void setDisplayModes(const std::vector<DisplayMode>& modes) { modes_ = modes; }
    // Whether the next display-mode change is refused.
    void refuseNextModeChange() { refuseModeChange_ = true; }
    const DisplayMode& currentMode() const { return currentMode_; }
    void setPointer(int x, int y) {
        pointerX_ = x;
        pointerY_ = y;
    }
    void setJoysticks(const std::vector<JoystickReading>& readings) { joysticks_ = readings; }
    void scriptAnswer(int answer) { scriptedAnswers_.push_back(answer); }
    // The next input dialog is confirmed with `text`; without a scripted text it is confirmed with
    // its initial text.
    // The next file dialog answers `path`; an empty path, or none scripted, cancels it.
    void scriptFileDialog(const std::string& path) { scriptedFilePaths_.push_back(path); }
    void scriptInput(const std::string& text) { scriptedInputs_.push_back(ScriptedInput{text, true}); }
    // The next input dialog is cancelled.
    void scriptInputCancel() { scriptedInputs_.push_back(ScriptedInput{{}, false}); }
    // Types into the edit control as a player does: only while it is open and has the focus.
    // False when the text did not reach it.
    bool typeIntoEditControl(const std::string& text);
    const EditControl& editControl() const { return editControl_; }
    // The clipboard: a text, or no text at all.
    void setClipboard(const std::string& text) { clipboard_ = text, clipboardHasText_ = true; }
    void clearClipboard() { clipboard_.clear(), clipboardHasText_ = false; }
    const std::string& clipboard() const { return clipboard_; }
    // The addresses the engine asked to open, in order; nothing is started.
    const std::vector<std::string>& openedAddresses() const { return openedAddresses_; }
    void setPrintMessages(bool print) { printMessages_ = print; }
    // The next error dialog gets `presses` presses of Edit, then Exit (without any: Exit at
    // once). A press on an Edit button that is absent or disabled does nothing.
    void scriptEditPresses(int presses) { scriptedEditPresses_ = presses; }
    const Pointer& pointer() const { return pointer_; }
    bool screenSaverAllowed() const { return screenSaverAllowed_; }
    // Whether the next pointer picture, or every window shape, is refused.
    void refuseNextPointerPicture() { refusePointerPicture_ = true; }
    void refuseWindowShapes() { refuseWindowShapes_ = true; }
    // The next pop-up menu is answered with `identifier` (without one: dismissed, 0).
    void scriptPopupChoice(uint32_t identifier) { scriptedPopupChoices_.push_back(identifier); }
    const std::vector<ShownPopupMenu>& popupMenus() const { return popupMenus_; }
    static constexpr int kMenuBarHeight = 20;
    // The tray icon as last set; without a tray, every request is refused.
    const TrayRequest& tray() const { return tray_; }
    void withoutTray() { trayAbsent_ = true; }
    // Whether the next window creation fails.
    void failNextWindow() { failNextWindow_ = true; }
    // Sound: a machine without any audio output, the mix kept in memory (stereo frames at
    // kAudioRate), or the mix written to a WAV file (false with the reason when it cannot be
    // created). All before the engine opens its sound output.
    void withoutAudio() { audioAbsent_ = true; }
    void keepAudio() { keepAudio_ = true; }
    bool recordAudio(const std::string& wavPath, std::string* why);
    const std::vector<int16_t>& keptAudio() const { return keptAudio_; }

    const Window& window(int handle) const { return windows_.at(static_cast<size_t>(handle)); }
    Window& window(int handle) { return windows_.at(static_cast<size_t>(handle)); }
    // Every box shown, error dialogs included (as a box with their caption and text).
    const std::vector<ShownMessage>& messages() const { return messages_; }
    const std::vector<ShownErrorDialog>& errorDialogs() const { return errorDialogs_; }
    const std::vector<ShownInputDialog>& inputDialogs() const { return inputDialogs_; }
    const std::vector<ShownFileDialog>& fileDialogs() const { return fileDialogs_; }

    // Backend
    uint32_t ticks() override;
    void sleepMs(uint32_t ms) override;
    uint32_t beginTimerPeriod() override { return 1; }
    void endTimerPeriod(uint32_t) override {}
    DisplayMode desktopMode() override { return desktop_; }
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
    void warpPointer(int x, int y) override { setPointer(x, y); }
    void showPointer(bool shown) override { pointer_.shown = shown; }
    void allowScreenSaver(bool allowed) override { screenSaverAllowed_ = allowed; }
    void warpPointerInWindow(int window, int x, int y) override;
    void setPointerShape(PointerShape shape) override;
    bool setPointerPicture(const PictureView& picture, int hotX, int hotY) override;
    bool setWindowShape(int window, const std::vector<Rect>& shape) override;
    bool setTrayIcon(const TrayRequest& request) override;
    void setMenuBar(int window, const std::vector<MenuItem>& menu) override;
    void showFullScreenMenuBar(int window, bool shown) override;
    int menuBarHeight() override { return kMenuBarHeight; }
    void showPopupMenu(int window, const std::vector<MenuItem>& menu, int x, int y) override;
    int monitorCount() override { return 1; }
    int monitorOfWindow(int) override { return 0; }
    MonitorInfo monitorInfo(int monitor) override;
    std::vector<DisplayMode> displayModes(int) override { return modes_; }
    bool enterFullScreen(int window, int monitor, const DisplayMode& mode) override;
    void leaveFullScreen(int window) override;
    bool hasEvent() override;
    bool nextEvent(Event* event) override;
    void postEvent(const Event& event) override;
    void keyboardState(uint8_t keys[256]) override;
    void clearKeyboardState() override;
    void pointerPosition(int* x, int* y) override;
    int joystickSlots() override { return static_cast<int>(joysticks_.size()); }
    bool readJoystick(int slot, JoystickReading* reading) override;
    bool present(int window, const PictureView& picture, const Rect& source, const Rect& target) override;
    bool saveLastPresented(int window, const std::string& path, std::string* why = nullptr) override;
    int messageBox(const MessageBoxRequest& request) override;
    int errorDialog(const ErrorDialogRequest& request) override;
    bool inputDialog(const InputDialogRequest& request, std::string* text) override;
    bool fileDialog(const FileDialogRequest& request, std::string* path) override;
    void openEditControl(const EditControlRequest& request) override;
    void closeEditControl() override;
    void setEditControlText(const std::string& text) override { editControl_.field.setText(text); }
    std::string editControlText() override { return editControl_.open ? editControl_.field.text() : std::string{}; }
    void focusEditControl(bool focused) override { editControl_.focused = editControl_.open && focused; }
    void setClipboardText(const std::string& text) override { setClipboard(text); }
    bool clipboardText(std::string* text) override;
    bool openAddress(const std::string& address) override;
    AudioMixer* openAudio(std::string* why) override;
    void closeAudio() override;
    // One virtual stereo output card (none on a machine without audio), no input.
    std::vector<AudioDevice> audioDevices(bool input) override;
    MoviePlayer& moviePlayer() override;
    int startClockJob(ClockJob job, uint32_t firstDelayMs) override;
    void hurryClockJob(int job) override;
    void waitClockJobs() override;

private:
    bool validWindow(int handle) const;
    // Moves the virtual clock on by `ms`, running the clock jobs and the sound card at the
    // times they fall due on the way.
    void advanceVirtualClock(uint32_t ms);
    // The movie's latest picture over its window's recorded picture (picture lock held).
    void overlayMovie();
    // Shows what changed of the movie since the last look; once it leaves a place, the window
    // is asked to paint itself again there, as a window system does when a child window goes.
    void tendMovie();

    bool virtualClock_;
    std::atomic<uint32_t> virtualNow_{kVirtualClockStart};
    DisplayMode desktop_{1920, 1080, 32, 60};
    DisplayMode currentMode_{1920, 1080, 32, 60};
    std::vector<DisplayMode> modes_;
    bool refuseModeChange_ = false;
    std::vector<Window> windows_{Window{}};  // handle 0 is never used
    std::mutex eventsMutex_;                 // the frame thread posts its close request
    std::deque<Event> events_;
    uint8_t keys_[256] = {};
    int pointerX_ = 0;
    int pointerY_ = 0;
    std::vector<JoystickReading> joysticks_;
    std::deque<int> scriptedAnswers_;
    std::vector<ShownMessage> messages_;
    int scriptedEditPresses_ = 0;
    std::vector<ShownErrorDialog> errorDialogs_;
    struct ScriptedInput {
        std::string text;
        bool confirmed = true;
    };
    std::deque<ScriptedInput> scriptedInputs_;
    EditControl editControl_;
    std::vector<ShownInputDialog> inputDialogs_;
    std::deque<std::string> scriptedFilePaths_;
    std::vector<ShownFileDialog> fileDialogs_;
    std::string clipboard_;
    bool clipboardHasText_ = false;
    std::vector<std::string> openedAddresses_;
    bool printMessages_ = true;
    bool failNextWindow_ = false;
    Pointer pointer_;
    bool screenSaverAllowed_ = true;
    bool refusePointerPicture_ = false;
    bool refuseWindowShapes_ = false;
    TrayRequest tray_;
    std::deque<uint32_t> scriptedPopupChoices_;
    std::vector<ShownPopupMenu> popupMenus_;
    bool trayAbsent_ = false;

    struct ScheduledJob {
        ClockJob job;
        uint32_t due = 0;
        int number = 0;
    };
    std::recursive_mutex clockMutex_;  // one thread at a time moves the virtual clock
    std::vector<ScheduledJob> clockJobs_;
    int lastJobNumber_ = 0;
    bool runningJob_ = false;

    bool audioAbsent_ = false;
    bool keepAudio_ = false;
    std::vector<int16_t> keptAudio_;
    WavWriter audioFile_;
    std::unique_ptr<AudioMixer> mixer_;
    std::unique_ptr<ClockedAudio> soundCard_;

    std::mutex pictureMutex_;  // the recorded pictures: the movie draws from the event pump
    std::unique_ptr<GstMoviePlayer> movie_;
    uint64_t movieVersion_ = 0;
    int movieWindow_ = 0;
    Rect movieArea_;
};

}  // namespace qn

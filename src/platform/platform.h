// The services the engine takes from the operating system, named for what the engine needs.
//
// Two kinds live here. System services (folders, guards, libraries, processes, machine
// figures) are the same whatever shows the game and are plain functions. Everything that
// depends on how the game is shown (clock, windows, events, input, presentation, dialogs)
// goes through the installed Backend: the SDL one for players, the headless one for tests
// and `--headless`.
//
// Texts crossing this interface are UTF-8; the engine converts its Shift-JIS texts at the call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/menu_model.h"

namespace qn {

// ---------------------------------------------------------------------------------------------
// System services

std::string executablePath();  // absolute path of the running executable
std::string dataDir();         // XDG data home: where an application keeps its data
std::string documentsDir();    // XDG documents folder
std::string configDir();       // XDG config home: where an application keeps its settings
int processorCount();
// Bytes the calling user may still write on the file system that holds `path`; false when it
// cannot be asked.
bool freeDiskBytes(const std::string& path, uint64_t* bytes);
// Whether the program runs with the administrator's rights (effective user id 0).
bool runningAsAdministrator();
// Milliseconds since the machine started, time asleep included, wrapping at 2^32: the
// system's millisecond counter that the backends' real clocks answer with.
uint32_t uptimeMilliseconds();
struct MemoryFigures {
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
};
MemoryFigures memoryFigures();
// Processor time the calling thread has used, in microseconds: what a loop that never waits
// spends, while time spent waiting (in a dialog, asleep) adds nothing.
uint64_t threadCpuMicroseconds();

// Ctrl+C (SIGINT), `kill` (SIGTERM) and a closed terminal (SIGHUP); a signal the program was
// started to ignore (nohup) stays ignored. Once caught, the handlers only note the signal, and
// the engine's loops end the game when they see the note. A second signal, or one that comes
// while a modal dialog holds the main thread, ends the process at once with 128 + the signal.
void catchInterruptSignals();
// The interrupting signal noted so far; 0 when none came.
int interruptSignal();
void forgetInterruptSignal();  // tests
// Around a modal dialog that no loop of the engine can look past: begin returns false, and
// the dialog is not to open, when an interrupt has already come.
bool beginModalDialog();
void endModalDialog();

// Named single-instance guard: an exclusive lock on a file named after `name` in a folder of the
// user's own ($XDG_RUNTIME_DIR, else /tmp/quarne-UID); the file is removed when the guard is
// released. Beside it sits a socket through which a later copy can ask the holder to bring its
// window forward. `reason` receives why a guard could not be taken (Failed).
enum class GuardResult { Acquired, AlreadyHeld, Failed };
struct InstanceGuard;
GuardResult acquireGuard(const std::string& name, InstanceGuard** guard, std::string* reason = nullptr);
void releaseGuard(InstanceGuard* guard);
// The holder listens for "bring your window forward" requests under `name`; pollBringToFront
// says whether one arrived since the last call (it never blocks).
bool listenForBringToFront(const std::string& name);
bool pollBringToFront();
void stopListeningForBringToFront();
// Asks the copy listening under `name` to bring its window forward; false when none listens.
bool requestBringToFront(const std::string& name);

// Shared libraries.
struct LoadedLibrary;
LoadedLibrary* openLibrary(const std::string& path, std::string* error);
void* librarySymbol(LoadedLibrary* library, const char* name);
void closeLibrary(LoadedLibrary* library);

// Starts a program with these arguments (no shell is involved) without waiting for it; a
// `path` without '/' is looked up in PATH. False when it could not be started.
bool startProgram(const std::string& path, const std::vector<std::string>& arguments);
// The program the desktop opens `path` with (xdg-mime's default for the file's type, taken from
// that desktop entry's command): a path or a bare name; empty when there is none.
std::string associatedProgram(const std::string& path);

// Runs `argv` (no shell, argv[0] looked up in PATH) and keeps what it wrote to its standard
// output, without the final line ends; false (and an empty output) when it could not run or did
// not end with exit code 0.
bool programOutput(const std::vector<std::string>& argv, std::string* output);
// Opens `path` the way a file manager would, without a shell: an executable file runs itself
// with `parameters` (split into words as a command line is, double quotes grouping); anything
// else goes to its associated program through xdg-open. With `wait` the call returns once the
// started program has ended. False when nothing could be started.
bool openWithProgram(const std::string& path, const std::string& parameters, bool wait);
// The words of a command line: separated by spaces and tabs, a double-quoted part may hold
// them, and inside double quotes a backslash takes the next character as it is.
std::vector<std::string> commandLineWords(const std::string& line);

// The registry: a store of our own under configDir() + "/quarne/registry/". A key is a folder
// (the root key's name, then one folder per sub-key), a value is a file in its key's folder
// named after the value ("@" for the unnamed default value) that holds the value's bytes.
// Key components and value names that could leave the store ("", ".", "..", a '/') are refused.
std::string registryFolder();
// The value's bytes; false when the key or the value does not exist or a name is refused.
// `subKey` separates its components with '\\'.
bool readRegistryValue(const std::string& root, const std::string& subKey, const std::string& valueName,
                       std::string* data);
// Writes the value crash-safe (a temporary file synced, then renamed over the old one, then the
// folder synced), making the key's folders as needed; false when it could not be written.
bool writeRegistryValue(const std::string& root, const std::string& subKey, const std::string& valueName,
                        const std::string& data);
// Removes the value; false when it does not exist or a name is refused.
bool deleteRegistryValue(const std::string& root, const std::string& subKey, const std::string& valueName);
// Removes the key with its values; a key that still has sub-keys, or the root key itself, stays
// (false), as does one that does not exist.
bool deleteRegistryKey(const std::string& root, const std::string& subKey);

// A child process started without a shell, whose end the caller polls. It is ended when the
// thread that started it ends, so that it never outlives a program killed while waiting for it.
struct ChildProcess {
    int pid = -1;
    int exitCode = -1;  // once ended: its exit code, or -1 when a signal ended it
    int signal = 0;     // once ended: the signal that ended it, or 0
};
// `environment` holds NAME=value entries that are added to (or replace) the inherited ones.
bool spawnProcess(const std::string& path, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, ChildProcess* child);
// True once the child has ended (exitCode and signal are then set); never blocks.
bool childEnded(ChildProcess* child);
// Kills the child and waits for it.
void endChild(ChildProcess* child);

// Named shared memory that a peer process opens by the same name.
struct SharedMemory {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    std::string name;
};
// Creates the block zero-filled (replacing a stale one left by a crashed run); false on failure.
bool createSharedMemory(const std::string& name, size_t size, SharedMemory* memory);
// Unmaps the block and removes its name.
void releaseSharedMemory(SharedMemory* memory);
// `name` made this process's own (with its process id), so that runs do not share blocks.
std::string nameForThisProcess(const std::string& name);
// Removes the blocks that `nameForThisProcess` made of `name` for processes that have ended.
void removeOrphanedSharedMemory(const std::string& name);

bool fileExists(const std::string& path);
// Opens `path` for reading in binary mode only when it is a regular file: a FIFO, a device or a
// folder under a data file's name gives null at once instead of blocking or failing later.
std::FILE* openRegularFile(const std::string& path);
uint64_t fileSize(const std::string& path);  // 0 when it cannot be read
// Reads `size` bytes at `offset`; false when the file is shorter or cannot be read.
bool readFileAt(const std::string& path, uint64_t offset, void* out, size_t size);
// Whether a file can be created in `dir` (creates and removes a temporary file).
bool folderWritable(const std::string& dir);
bool changeDirectory(const std::string& dir);
bool isDirectory(const std::string& path);

// ---------------------------------------------------------------------------------------------
// Backend services

// Windows virtual-key codes of the mouse buttons, as the keyboard state reports them.
constexpr int kVkLeftButton = 1;
constexpr int kVkRightButton = 2;
constexpr int kVkMiddleButton = 4;

enum class EventType : uint8_t {
    Quit,          // the end of the message loop; `value` is the exit code
    CloseRequest,  // window `window` closes now (the engine's own request, or an interrupt)
    Activate,      // `value` 1: window gained the input focus, 0: lost it
    Move,          // window moved to (`x`, `y`)
    Size,          // client area became `x` × `y`; `value` 1 when minimised
    KeyDown,       // `value` is the virtual-key code
    KeyUp,
    MouseDown,  // `value` is the button's virtual-key code (1, 2 or 4)
    MouseUp,
    MouseWheel,     // `value` is the wheel delta in 120ths of a notch, forward positive
    MouseMove,      // pointer at (`x`, `y`) in client coordinates
    FilesDropped,   // `files` were dropped on the window
    Paint,          // the window's picture must be shown again
    SystemCommand,  // the user asks for a window command; `value` is a SystemCommand
    MenuCommand,    // a menu item was chosen; `value` is its identifier
    TrayActivate,   // the tray icon was clicked (`value` 1) or asks for its menu (`value` 2)
    Touch,          // `value` 1 finger down, 2 up, 3 moved, 4 several fingers moved together, at
                    // (`x`, `y`) in client pixels, with `fingers` on the surface afterwards
    MovieNotify,    // the movie over the window ended: `value` is a MovieEnd, `x` the movie's number
};

// How a movie ended, as its MovieNotify event tells.
enum MovieEnd : int {
    kMovieCompleted = 1,  // it played to its end
    kMovieAborted = 2,    // it stopped on an error (a damaged file, a decoder that failed)
};

// What the window manager's buttons and the engine's own key bindings ask of a window. A backend
// whose window manager acts before asking (SDL reports a window already maximised) reports the
// request all the same; the engine undoes what it refuses.
enum SystemCommand : int {
    kSystemMinimise = 1,
    kSystemMaximise = 2,
    kSystemRestore = 3,
    kSystemClose = 4,                   // the close box
    kSystemRestoreDefaultSize = 30001,  // the "Restore to Default Size" item
};

struct Event {
    EventType type = EventType::Paint;
    int window = 0;  // platform window handle; 0 when not tied to a window
    int value = 0;
    int x = 0;
    int y = 0;
    std::vector<std::string> files;
    int fingers = 0;
};

struct WindowDesc {
    std::string title;
    int clientWidth = 0;
    int clientHeight = 0;
    bool visible = true;
    int x = 0;  // top-left corner of the whole window (frame included), in screen pixels
    int y = 0;
    bool framed = true;      // title bar and borders; otherwise a borderless pop-up
    bool resizable = false;  // the user may drag the borders
};

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bits = 32;
    int refresh = 60;
};

// Stacking of a window among the others.
enum class Stacking : uint8_t { Normal, Topmost, Bottom, AboveMainWindow };
enum class ShowState : uint8_t { Normal, Maximised, Minimised };

struct JoystickReading {
    uint32_t x = 32767;  // 0..65535, 32767 at rest
    uint32_t y = 32767;
    uint32_t buttons = 0;  // bit k-1 for button k
};

enum class MessageButtons : uint8_t { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon : uint8_t { None, Information, Warning, Error, Question };
// Answers carry the Windows values so that scripts and tables can use them unchanged.
enum MessageAnswer : int { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

struct MessageBoxRequest {
    int owner = 0;  // window handle or 0
    std::string caption;
    std::string text;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
    int defaultButton = 0;  // 0-based index among the buttons
};

struct InputDialogRequest {
    int owner = 0;  // window handle or 0
    std::string caption;
    std::string prompt;  // empty: none shown
    std::string initialText;
    int maxLength = 0;          // characters the player may type; 0: no limit
    bool multiLine = false;     // a box of several lines ("\n" between them) instead of one edit line
    bool cancelButton = false;  // Cancel beside OK
};

// The error dialog: a read-only text with the buttons Edit and Exit. Edit runs `onEdit` and
// the dialog stays open; Exit closes it (the dialog's result). An Edit button that is shown but
// not enabled cannot be pressed.
constexpr int kErrorDialogExit = 1034;
struct ErrorDialogRequest {
    int owner = 0;  // window handle or 0
    std::string caption;
    std::string text;
    bool editShown = false;
    bool editEnabled = false;
    bool editDefault = false;  // otherwise Exit is the default button
    void (*onEdit)() = nullptr;
};

// The tray icon as the engine asks for it.
struct TrayRequest {
    bool shown = false;
    std::string tip;             // UTF-8, at most 63 bytes
    std::vector<uint32_t> icon;  // kTrayIconSize × kTrayIconSize ARGB pixels, top row first; empty: the program's icon
    std::vector<MenuItem> menu;  // what the tray's menu lists
};
constexpr int kTrayIconSize = 16;

// A dialog of the desktop that asks for a place to save a file, or for a folder.
enum class FileDialogKind : uint8_t { SaveFile, Folder };
struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::SaveFile;
    int owner = 0;  // window handle or 0
    std::string title;
    std::string filterName;        // save: the filter as the list shows it, e.g. "PNG File(*.png)"
    std::string filterPattern;     // save: the names it lets through, e.g. "*.png"
    std::string initialName;       // save: the name (or path) proposed at first
    bool confirmOverwrite = true;  // save: an existing file is replaced only after asking
};

// A picture handed to a window: BGRA pixels, top row first.
struct PictureView {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The script's edit control: one line of text that the engine draws over a window's client
// area, in a sunken frame, taking the keys while it has the focus.
struct EditControlRequest {
    int window = 0;
    Rect area;  // client pixels
    std::string text;
    int maxLength = 0;  // characters the player may type; 0: no limit
    int fontHeight = 14;
};

// A sound device the machine offers, as the platform layer names it.
struct AudioDevice {
    std::string name;
    int channels = 2;
};

struct MonitorInfo {
    Rect bounds;       // in screen pixels
    Rect workArea;     // without the panels and task bars
    std::string name;  // the display device's name
};

// The thickness of a window's frame on each side: its outer size is the client size plus these.
struct FrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The system's pointer shapes a game may ask for.
enum class PointerShape : uint8_t {
    Arrow,
    IBeam,
    Wait,
    Cross,
    UpArrow,
    SizeNwse,
    SizeNesw,
    SizeWe,
    SizeNs,
    SizeAll,
    No,
    Hand,
    AppStarting,
    Help,
};

class AudioMixer;

// The movie shown over a window: its pictures are drawn over the window's client picture, scaled
// into a rectangle of client pixels, and its sound goes to the machine's sound output. One
// movie at a time; opening another closes the last. Its end arrives as a MovieNotify event of
// the window, posted from the player's own threads; nothing here waits for a movie to play.
class MoviePlayer {
public:
    virtual ~MoviePlayer() = default;
    // Opens the movie file `path` over `window`, ready to play from its start. False, with the
    // reason in `why`, when it cannot be decoded (a damaged file, a format no installed decoder
    // reads); nothing is open then.
    virtual bool open(int window, const std::string& path, std::string* why) = 0;
    // Plays the open movie from where it stands; stop holds it at its current picture.
    virtual void play() = 0;
    virtual void stop() = 0;
    // Closes the movie: its picture leaves the window.
    virtual void close() = 0;
    virtual void setArea(const Rect& area) = 0;
    virtual void setVolume(double factor) = 0;  // 1 as recorded, 0 silent
    virtual bool isOpen() const = 0;
    virtual bool isPlaying() const = 0;
    // The number of the open movie, as its MovieNotify event carries it; every open gives a new
    // one, so that the end of a movie closed since is told apart. 0 while none is open.
    virtual int currentMovie() const = 0;
    virtual Rect area() const = 0;
    virtual double volume() const = 0;
};

// Work repeated on the engine's clock: returns the milliseconds to wait before its next run,
// or a negative number when it is done.
using ClockJob = std::function<int32_t()>;

class Backend {
public:
    virtual ~Backend();

    // Clock: milliseconds since an arbitrary start, wrapping at 2^32.
    virtual uint32_t ticks() = 0;
    virtual void sleepMs(uint32_t ms) = 0;
    // Raises the timer resolution; returns the period in ms to hand back to endTimerPeriod.
    virtual uint32_t beginTimerPeriod() = 0;
    virtual void endTimerPeriod(uint32_t period) = 0;

    virtual DisplayMode desktopMode() = 0;

    // Windows. Handles are positive; 0 means failure.
    virtual int createWindow(const WindowDesc& desc) = 0;
    virtual void destroyWindow(int window) = 0;
    virtual void showWindow(int window, bool show) = 0;
    virtual bool windowMinimised(int window) = 0;
    virtual void bringToFront(int window) = 0;                  // restores a minimised window too
    virtual void clientOrigin(int window, int* x, int* y) = 0;  // screen position of the client area
    virtual void setTitle(int window, const std::string& title) = 0;
    // The window's top-left corner, frame included.
    virtual void setWindowPosition(int window, int x, int y) = 0;
    virtual void windowPosition(int window, int* x, int* y) = 0;
    virtual void setClientSize(int window, int width, int height) = 0;
    virtual void clientSize(int window, int* width, int* height) = 0;
    virtual FrameExtents frameExtents(int window) = 0;
    virtual void setResizable(int window, bool resizable) = 0;
    // The smallest and largest client sizes the user may drag the window to.
    virtual void setSizeLimits(int window, int minWidth, int minHeight, int maxWidth, int maxHeight) = 0;
    virtual void setShowState(int window, ShowState state) = 0;
    virtual void setOpacity(int window, int opacity) = 0;  // 0..255
    virtual void setStacking(int window, Stacking stacking) = 0;
    virtual void flashWindow(int window, int count, int intervalMs) = 0;
    virtual void warpPointer(int x, int y) = 0;  // screen coordinates
    // Whether the desktop's screen saver and screen blanking may start while the game runs.
    virtual void allowScreenSaver(bool allowed) = 0;

    // The mouse pointer over the game's windows: shown or hidden, moved to a client position of
    // `window`, one of the system's shapes, or a picture (BGRA, top row first) with its hot spot.
    // A picture replaces the previous one, which is freed; false when it cannot be made, and the
    // pointer then stays as it was.
    virtual void showPointer(bool shown) = 0;
    virtual void warpPointerInWindow(int window, int x, int y) = 0;
    virtual void setPointerShape(PointerShape shape) = 0;
    virtual bool setPointerPicture(const PictureView& picture, int hotX, int hotY) = 0;
    // The window's outline: only the rectangles (client pixels) show, the rest of the window is
    // cut away; no rectangles give the whole window back. False when the window system cannot
    // shape this window.
    virtual bool setWindowShape(int window, const std::vector<Rect>& shape) = 0;
    // The icon in the desktop's notification area (tray), with its tip and menu; a request that
    // is not `shown` removes it. False when the desktop has no tray to show it in.
    virtual bool setTrayIcon(const TrayRequest& request) = 0;
    // The window's menu bar, drawn above the client area's picture; no items remove it. The
    // chosen item arrives as a MenuCommand event of the window.
    virtual void setMenuBar(int window, const std::vector<MenuItem>& menu) = 0;
    // In full screen the menu bar is not part of the window: it is shown over the top of the
    // picture only while asked for. `menuBarHeight` is its height in pixels.
    virtual void showFullScreenMenuBar(int window, bool shown) = 0;
    virtual int menuBarHeight() = 0;
    // Shows `menu` as a pop-up at the client position of the window; once the player has chosen,
    // a MenuCommand event of the window carries the item's identifier, or 0 when the menu was
    // dismissed. Called from another thread than the one that made the windows, the menus (and
    // the bar above) wait for that thread to look at its events next.
    virtual void showPopupMenu(int window, const std::vector<MenuItem>& menu, int x, int y) = 0;

    // Monitors, numbered from 0. The monitor nearest to the window's centre.
    virtual int monitorCount() = 0;
    virtual int monitorOfWindow(int window) = 0;
    virtual MonitorInfo monitorInfo(int monitor) = 0;
    virtual std::vector<DisplayMode> displayModes(int monitor) = 0;
    // Changes the monitor to `mode` and makes the window cover it; false when refused.
    virtual bool enterFullScreen(int window, int monitor, const DisplayMode& mode) = 0;
    // Puts the monitor's desktop mode back and the window back into a normal window.
    virtual void leaveFullScreen(int window) = 0;

    // Events. postEvent queues an event of the engine's own (close requests, quit).
    virtual bool hasEvent() = 0;
    virtual bool nextEvent(Event* event) = 0;
    virtual void postEvent(const Event& event) = 0;

    // Input state: the 256 virtual-key down bytes (bit 7 set while down) as of the events taken
    // from the queue so far, and the pointer in screen coordinates.
    virtual void keyboardState(uint8_t keys[256]) = 0;
    virtual void clearKeyboardState() = 0;
    virtual void pointerPosition(int* x, int* y) = 0;

    // Joysticks: the number of slots, and one reading; false when slot j has no device.
    virtual int joystickSlots() = 0;
    virtual bool readJoystick(int slot, JoystickReading* reading) = 0;

    // Copies `source` of the picture to `target` of the window's client area, stretched when
    // the sizes differ. False when the memory for the window's picture cannot be had.
    virtual bool present(int window, const PictureView& picture, const Rect& source, const Rect& target) = 0;
    // Writes the window's last presented client area as PNG; false when nothing was presented
    // or the file could not be written, with the reason in `why` when given.
    virtual bool saveLastPresented(int window, const std::string& path, std::string* why = nullptr) = 0;

    virtual int messageBox(const MessageBoxRequest& request) = 0;
    // The text-input dialog: a prompt, an edit box preset to the initial text, an OK button and
    // Cancel when asked for. True with the text entered when it was confirmed; false when it was
    // cancelled or closed otherwise.
    virtual bool inputDialog(const InputDialogRequest& request, std::string* text) = 0;
    // Runs the error dialog until Exit is chosen; returns kErrorDialogExit.
    virtual int errorDialog(const ErrorDialogRequest& request) = 0;
    // The save-file or folder dialog; the game waits while it is open. True with the chosen
    // path (UTF-8, absolute) when one was chosen; false when the dialog was cancelled or none
    // could be shown.
    virtual bool fileDialog(const FileDialogRequest& request, std::string* path) = 0;

    // The script's edit control; one at a time, a new one replaces the last. Setting its text
    // is not limited by its maximum length; its text is "" when there is none. While it has the
    // focus, keys edit its text and do not reach the events or the keyboard state.
    virtual void openEditControl(const EditControlRequest& request) = 0;
    virtual void closeEditControl() = 0;
    virtual void setEditControlText(const std::string& text) = 0;
    virtual std::string editControlText() = 0;
    virtual void focusEditControl(bool focused) = 0;

    // The clipboard's plain text. clipboardText is false when the clipboard holds no text.
    virtual void setClipboardText(const std::string& text) = 0;
    virtual bool clipboardText(std::string* text) = 0;

    // Opens a web address (or a file) in the desktop's program for it: xdg-open, started
    // without a shell, with the address as its one argument. False when it could not start.
    virtual bool openAddress(const std::string& address);

    // Sound output: the mixer that feeds the machine's audio device, opened on first use; null
    // with the reason in `why` when there is no way to play sound. closeAudio stops the device.
    virtual AudioMixer* openAudio(std::string* why) = 0;
    virtual void closeAudio() = 0;
    // The machine's sound output (or input) devices, as far as the platform layer can list them
    // without opening any.
    virtual std::vector<AudioDevice> audioDevices(bool input) = 0;

    // The player of movies over the game's windows, made by the backend that shows them.
    virtual MoviePlayer& moviePlayer() = 0;

    // Runs `job` first after `firstDelayMs`, then again after each delay it returns, until it
    // returns a negative number; returns the job's number. With a real clock it runs on a
    // thread of its own; a backend with a virtual clock runs it as the clock passes its times.
    virtual int startClockJob(ClockJob job, uint32_t firstDelayMs);
    // Work has come for the job: it runs as soon as it can rather than at its next time.
    virtual void hurryClockJob(int job);
    // Waits until every job has ended.
    virtual void waitClockJobs();

private:
    struct ClockJobThread;
    std::vector<std::shared_ptr<ClockJobThread>> clockJobThreads_;  // shared: complete only in backend.cpp
};

Backend& backend();
void installBackend(std::unique_ptr<Backend> backend);

// The backends this build offers.
std::unique_ptr<Backend> makeSdlBackend(std::string* error);

}  // namespace qn

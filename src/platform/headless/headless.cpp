/*
 * Stands in for a desktop with no display or sound card: windows, pointer, keyboard, dialogs, tray
 * and audio live in memory, so tests can drive them and read back what a game did. On the optional
 * virtual clock, ticks come from `virtualNow_`. Sleeping moves the clock forward, running
 * scheduled jobs in due order and mixing sound up to each job's time. Windows are slots in
 * `windows_` indexed by handle. Dialogs take their answers from scripted queues and record what
 * was shown. Events wait in a mutex-guarded queue, and taking them updates the keyboard state; the
 * movie player posts into the same queue, and its latest frame is drawn over each presented
 * picture.
 */
#include "platform/headless/headless.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/message_box_text.h"
#include "platform/png_writer.h"

namespace qn {

namespace {

// What a common monitor offers; tests replace the list when they need other modes.
const std::vector<DisplayMode> kDefaultModes = {
    {640, 480, 32, 60},   {800, 600, 32, 60},  {1024, 576, 32, 60}, {1024, 768, 32, 60},  {1280, 720, 32, 60},
    {1280, 1024, 32, 60}, {1366, 768, 32, 60}, {1600, 900, 32, 60}, {1920, 1080, 32, 60},
};

// A framed window's borders, as a common desktop theme draws them.
constexpr FrameExtents kFrame{8, 31, 8, 8};
// Height kept free at the desktop's bottom: a 1920x1080 desktop has a 1920x1040 work area.
constexpr int kPanelHeight = 40;

}  // namespace

// The movie player's post callback captures this backend, so movie events join the same queue as
// window events.
HeadlessBackend::HeadlessBackend(bool virtualClock) : virtualClock_(virtualClock), modes_(kDefaultModes) {
    // Without a sound card; on the virtual clock a movie plays as fast as it decodes, so that it
    // ends after the time its decoding takes rather than waiting for time that only tests move.
    MovieOutput output;
    output.sound = false;
    output.synchronised = !virtualClock_;
    output.post = [this](const Event& event) { postEvent(event); };
    movie_ = std::make_unique<GstMoviePlayer>(std::move(output));
}

HeadlessBackend::~HeadlessBackend() {
    // The movie player is destroyed first because its post callback holds a pointer to this
    // backend.
    movie_.reset();
    // Jobs on the virtual clock are not run again: what they work on may be gone already.
    clockJobs_.clear();
    // The base version is named explicitly: the override would only drain the virtual list, which
    // was just emptied, while jobs started through the base on the real clock are waited for here.
    Backend::waitClockJobs();
    closeAudio();
}

// Both the desktop and the current mode take the new size; their depth and refresh rate stay as
// they were.
void HeadlessBackend::setMonitor(int width, int height) {
    desktop_.width = currentMode_.width = width;
    desktop_.height = currentMode_.height = height;
}

// Milliseconds, either the virtual clock's reading or the machine's real uptime.
uint32_t HeadlessBackend::ticks() { return virtualClock_ ? virtualNow_.load() : uptimeMilliseconds(); }

// On the virtual clock this returns at once, after running every job that falls due within `ms`.
void HeadlessBackend::sleepMs(uint32_t ms) {
    if (virtualClock_)
        advanceVirtualClock(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void HeadlessBackend::advanceVirtualClock(uint32_t ms) {
    // Recursive because a job runs with the lock held and may call `startClockJob`,
    // `hurryClockJob` or `sleepMs` on the same thread.
    std::lock_guard<std::recursive_mutex> lock(clockMutex_);
    const uint32_t start = virtualNow_;
    // A job that sleeps moves the clock without running the jobs again.
    while (!runningJob_) {
        ScheduledJob* next = nullptr;
        for (ScheduledJob& job : clockJobs_) {
            // Distances are measured from `start` in unsigned arithmetic, so wraparound works:
            // with start 4294967290 and due 4, the distance is 10, which runs within a 16 ms step.
            // The earliest job wins, and among equal times the first in the list wins.
            if (job.due - start <= ms && (!next || job.due - start < next->due - start)) next = &job;
        }
        if (!next) break;
        // The sound is mixed up to the job's time before the job runs, so audio it starts or stops
        // begins at that moment.
        if (soundCard_) soundCard_->mixUntil(next->due);
        virtualNow_ = next->due;
        // The job is found again by its number afterwards, because `next` may no longer point into
        // the list once the job has started others.
        const int number = next->number;
        ClockJob job = next->job;  // the job may start others, which moves the list
        runningJob_ = true;
        // A negative result ends the job; any other result is its next delay from the moment it
        // ran. Run at 1000 returning 16, it is due at 1016 and runs again in this same call if
        // that lies within `start + ms`.
        const int32_t delay = job();
        runningJob_ = false;
        for (auto it = clockJobs_.begin(); it != clockJobs_.end(); ++it) {
            if (it->number != number) continue;
            if (delay < 0)
                clockJobs_.erase(it);
            else
                it->due = virtualNow_ + static_cast<uint32_t>(delay);
            break;
        }
    }
    // The clock ends exactly `ms` after where it began, whatever times the jobs ran at.
    virtualNow_ = start + ms;
    if (soundCard_) soundCard_->mixUntil(virtualNow_);
}

// Job numbers start at 1 and grow, and are never reused; `hurryClockJob` finds a job by this
// number.
int HeadlessBackend::startClockJob(ClockJob job, uint32_t firstDelayMs) {
    if (!virtualClock_) return Backend::startClockJob(std::move(job), firstDelayMs);
    std::lock_guard<std::recursive_mutex> lock(clockMutex_);
    clockJobs_.push_back(ScheduledJob{std::move(job), virtualNow_ + firstDelayMs, ++lastJobNumber_});
    return lastJobNumber_;
}

// Even `advanceVirtualClock(0)` runs a hurried job, since its distance from now becomes 0.
void HeadlessBackend::hurryClockJob(int job) {
    if (!virtualClock_) return Backend::hurryClockJob(job);
    // The job runs with the next move of the clock, at the time it stands at now.
    std::lock_guard<std::recursive_mutex> lock(clockMutex_);
    for (ScheduledJob& scheduled : clockJobs_) {
        if (scheduled.number == job) scheduled.due = virtualNow_;
    }
}

// Steps of 1 ms, at most 100000 of them, so at most 100 virtual seconds pass before this gives up
// and returns with jobs still listed.
void HeadlessBackend::waitClockJobs() {
    if (!virtualClock_) return Backend::waitClockJobs();
    // Jobs end as the clock moves on; one that has not is run until it does.
    for (int guard = 0; guard < 100000; ++guard) {
        {
            std::lock_guard<std::recursive_mutex> lock(clockMutex_);
            if (clockJobs_.empty()) return;
        }
        advanceVirtualClock(1);
    }
}

// Stereo at `kAudioRate`; once open, everything the sink receives is appended to the file.
bool HeadlessBackend::recordAudio(const std::string& wavPath, std::string* why) {
    return audioFile_.open(wavPath, 2, kAudioRate, why);
}

// One mixer per backend: later calls return the same one.
AudioMixer* HeadlessBackend::openAudio(std::string* why) {
    if (mixer_) return mixer_.get();
    if (audioAbsent_) {
        if (why) *why = "this machine has no audio output";
        return nullptr;
    }
    mixer_ = std::make_unique<AudioMixer>(kAudioRate);
    // Frames are interleaved stereo, so 512 frames arrive as 1024 samples, both kept in memory
    // when `keepAudio_` is set and written to any open recording.
    auto sink = [this](const int16_t* samples, size_t frames) {
        if (keepAudio_) keptAudio_.insert(keptAudio_.end(), samples, samples + 2 * frames);
        audioFile_.append(samples, 2 * frames);
    };
    // `advanceVirtualClock` reads `soundCard_` under this lock. The card starts counting from the
    // current `ticks()`.
    std::lock_guard<std::recursive_mutex> lock(clockMutex_);
    soundCard_ = std::make_unique<ClockedAudio>(mixer_.get(), ticks(), sink);
    // On the real clock the card mixes on its own thread against real uptime; on the virtual clock
    // only clock moves and `closeAudio` make it mix.
    if (!virtualClock_) soundCard_->runOnThread(uptimeMilliseconds);
    return mixer_.get();
}

std::vector<AudioDevice> HeadlessBackend::audioDevices(bool input) {
    // No input devices; one stereo output unless the machine is set to have no audio.
    if (input || audioAbsent_) return {};
    return {AudioDevice{"Headless Audio", 2}};
}

void HeadlessBackend::closeAudio() {
    {
        std::lock_guard<std::recursive_mutex> lock(clockMutex_);
        // Mixing up to now before dropping the card makes the recording cover the whole time that
        // has passed.
        if (soundCard_) soundCard_->mixUntil(ticks());
        soundCard_.reset();
    }
    // The mixer goes after the card, because the card was given a raw pointer to it.
    mixer_.reset();
    if (audioFile_.isOpen() && !audioFile_.close())
        std::fprintf(stderr, "quarne: the sound could not be written completely\n");
}

// Handle 0 is never valid; destroyed windows keep their slot with `exists` false, so one handle
// never names two windows.
bool HeadlessBackend::validWindow(int handle) const {
    return handle > 0 && handle < static_cast<int>(windows_.size()) && windows_[size_t(handle)].exists;
}

// `failNextWindow_` fails one creation only, returning 0, the invalid handle. Otherwise the handle
// is the new slot's index.
int HeadlessBackend::createWindow(const WindowDesc& desc) {
    if (failNextWindow_) {
        failNextWindow_ = false;
        return 0;
    }
    Window window;
    window.exists = true;
    window.title = desc.title;
    window.width = desc.clientWidth;
    window.height = desc.clientHeight;
    window.visible = desc.visible;
    window.x = desc.x;
    window.y = desc.y;
    window.framed = desc.framed;
    window.resizable = desc.resizable;
    windows_.push_back(window);
    return static_cast<int>(windows_.size() - 1);
}

void HeadlessBackend::destroyWindow(int handle) {
    // The slot is cleared in place rather than removed, so other handles keep their indices.
    if (validWindow(handle)) windows_[size_t(handle)] = Window{};
}

void HeadlessBackend::showWindow(int handle, bool show) {
    if (validWindow(handle)) windows_[size_t(handle)].visible = show;
}

bool HeadlessBackend::windowMinimised(int handle) { return validWindow(handle) && windows_[size_t(handle)].minimised; }

// `raisedCount` only counts calls, for tests to check.
void HeadlessBackend::bringToFront(int handle) {
    if (!validWindow(handle)) return;
    Window& window = windows_[size_t(handle)];
    window.minimised = false;
    window.visible = true;
    window.raisedCount += 1;
}

// The window's position is its outer corner, so the frame is added: a framed window at (100, 50)
// has its client at (108, 81). Unframed or full-screen windows have a zero frame.
void HeadlessBackend::clientOrigin(int handle, int* x, int* y) {
    windowPosition(handle, x, y);
    FrameExtents frame = frameExtents(handle);
    *x += frame.left;
    *y += frame.top;
}

void HeadlessBackend::setTitle(int handle, const std::string& title) {
    if (validWindow(handle)) windows_[size_t(handle)].title = title;
}

void HeadlessBackend::setWindowPosition(int handle, int x, int y) {
    if (!validWindow(handle)) return;
    windows_[size_t(handle)].x = x;
    windows_[size_t(handle)].y = y;
}

// An invalid handle reads as position (0, 0), and as size 0 by 0 in `clientSize`.
void HeadlessBackend::windowPosition(int handle, int* x, int* y) {
    *x = validWindow(handle) ? windows_[size_t(handle)].x : 0;
    *y = validWindow(handle) ? windows_[size_t(handle)].y : 0;
}

void HeadlessBackend::setClientSize(int handle, int width, int height) {
    if (!validWindow(handle)) return;
    windows_[size_t(handle)].width = width;
    windows_[size_t(handle)].height = height;
}

void HeadlessBackend::clientSize(int handle, int* width, int* height) {
    *width = validWindow(handle) ? windows_[size_t(handle)].width : 0;
    *height = validWindow(handle) ? windows_[size_t(handle)].height : 0;
}

FrameExtents HeadlessBackend::frameExtents(int handle) {
    if (!validWindow(handle)) return FrameExtents{};
    const Window& window = windows_[size_t(handle)];
    // A full-screen window has no frame even when created framed.
    return window.framed && !window.fullScreen ? kFrame : FrameExtents{};
}

void HeadlessBackend::setResizable(int handle, bool resizable) {
    if (validWindow(handle)) windows_[size_t(handle)].resizable = resizable;
}

void HeadlessBackend::setSizeLimits(int handle, int minWidth, int minHeight, int maxWidth, int maxHeight) {
    // The rectangle carries the minimum and maximum sizes, not a position and size.
    if (validWindow(handle)) windows_[size_t(handle)].sizeLimits = Rect{minWidth, minHeight, maxWidth, maxHeight};
}

// Maximising and restoring change the client size, which the window system reports.
void HeadlessBackend::setShowState(int handle, ShowState state) {
    if (!validWindow(handle)) return;
    Window& window = windows_[size_t(handle)];
    const ShowState before = window.showState;
    window.showState = state;
    // `minimised` follows the state even when it is unchanged, but no event is posted then.
    window.minimised = state == ShowState::Minimised;
    if (state == before) return;
    // On a 1920x1080 desktop a framed window maximises to (0, 0) with a 1904x1001 client: the
    // 1920x1040 work area less 8 + 8 across and 31 + 8 down.
    if (state == ShowState::Maximised) {
        // A maximised window fills the work area with its frame.
        window.normalPlacement = Rect{window.x, window.y, window.width, window.height};
        const MonitorInfo monitor = monitorInfo(0);
        const FrameExtents frame = frameExtents(handle);
        window.x = monitor.workArea.x;
        window.y = monitor.workArea.y;
        window.width = monitor.workArea.width - frame.left - frame.right;
        window.height = monitor.workArea.height - frame.top - frame.bottom;
    } else if (state == ShowState::Normal && before == ShowState::Maximised) {
        const Rect& normal = window.normalPlacement;
        window.x = normal.x;
        window.y = normal.y;
        window.width = normal.width;
        window.height = normal.height;
    } else {
        return;
    }
    postEvent(Event{EventType::Size, handle, 0, window.width, window.height, {}});
}

void HeadlessBackend::setOpacity(int handle, int opacity) {
    if (validWindow(handle)) windows_[size_t(handle)].opacity = opacity;
}

void HeadlessBackend::setStacking(int handle, Stacking stacking) {
    if (validWindow(handle)) windows_[size_t(handle)].stacking = stacking;
}

// Flashes add up across calls; the third argument is ignored.
void HeadlessBackend::flashWindow(int handle, int count, int) {
    if (validWindow(handle)) windows_[size_t(handle)].flashes += count;
}

// The pointer is kept in desktop coordinates, so the client offset is added.
void HeadlessBackend::warpPointerInWindow(int handle, int x, int y) {
    int originX = 0;
    int originY = 0;
    clientOrigin(handle, &originX, &originY);
    setPointer(originX + x, originY + y);
}

void HeadlessBackend::setPointerShape(PointerShape shape) {
    pointer_.shape = shape;
    // The last picture's pixels are kept; only `fromPicture` tells which one is in use.
    pointer_.fromPicture = false;
}

bool HeadlessBackend::setPointerPicture(const PictureView& picture, int hotX, int hotY) {
    // The refusal holds for one call only.
    if (refusePointerPicture_) {
        refusePointerPicture_ = false;
        return false;
    }
    pointer_.pixels.clear();
    // Rows are copied without their stride padding, 4 bytes per pixel: a 32-pixel row with stride
    // 160 keeps 128 bytes.
    for (int row = 0; row < picture.height; ++row) {
        const uint8_t* line = picture.pixels + size_t(row) * size_t(picture.stride);
        pointer_.pixels.insert(pointer_.pixels.end(), line, line + size_t(picture.width) * 4);
    }
    pointer_.width = picture.width;
    pointer_.height = picture.height;
    pointer_.hotX = hotX;
    pointer_.hotY = hotY;
    pointer_.fromPicture = true;
    pointer_.pictures += 1;
    return true;
}

bool HeadlessBackend::setWindowShape(int handle, const std::vector<Rect>& shape) {
    // Unlike the one-shot refusals, `refuseWindowShapes_` stays set.
    if (!validWindow(handle) || refuseWindowShapes_) return false;
    windows_[size_t(handle)].shape = shape;
    return true;
}

bool HeadlessBackend::setTrayIcon(const TrayRequest& request) {
    if (trayAbsent_) return false;
    tray_ = request;
    return true;
}

void HeadlessBackend::setMenuBar(int handle, const std::vector<MenuItem>& menu) {
    if (!validWindow(handle)) return;
    windows_[size_t(handle)].menuBar = menu;
}

void HeadlessBackend::showFullScreenMenuBar(int handle, bool shown) {
    if (!validWindow(handle)) return;
    windows_[size_t(handle)].fullScreenMenuBarShown = shown;
}

void HeadlessBackend::showPopupMenu(int handle, const std::vector<MenuItem>& menu, int x, int y) {
    // Without a scripted choice the answer is 0. The choice arrives as a posted MenuCommand event,
    // not as a return value, and the call never waits.
    uint32_t answer = 0;
    if (!scriptedPopupChoices_.empty()) {
        answer = scriptedPopupChoices_.front();
        scriptedPopupChoices_.pop_front();
    }
    popupMenus_.push_back(ShownPopupMenu{handle, menu, x, y, answer});
    postEvent(Event{EventType::MenuCommand, handle, static_cast<int>(answer), 0, 0, {}});
}

// The index is ignored; there is one monitor. Its bounds follow the current mode, while its work
// area follows the desktop, less the panel.
MonitorInfo HeadlessBackend::monitorInfo(int) {
    MonitorInfo monitor;
    monitor.bounds = Rect{0, 0, currentMode_.width, currentMode_.height};
    monitor.workArea = Rect{0, 0, desktop_.width, desktop_.height - kPanelHeight};
    monitor.name = "HEADLESS-1";
    return monitor;
}

bool HeadlessBackend::enterFullScreen(int handle, int, const DisplayMode& mode) {
    if (!validWindow(handle)) return false;
    // Refuses one mode change only.
    if (refuseModeChange_) {
        refuseModeChange_ = false;
        return false;
    }
    currentMode_ = mode;
    Window& window = windows_[size_t(handle)];
    window.fullScreen = true;
    window.x = window.y = 0;
    window.width = mode.width;
    window.height = mode.height;
    return true;
}

void HeadlessBackend::leaveFullScreen(int handle) {
    // The mode goes back to the desktop's even when the handle is invalid.
    currentMode_ = desktop_;
    if (validWindow(handle)) windows_[size_t(handle)].fullScreen = false;
}

bool HeadlessBackend::hasEvent() {
    // The movie is tended first, so a Paint event it causes is already queued when this answers.
    tendMovie();
    std::lock_guard<std::mutex> lock(eventsMutex_);
    return !events_.empty();
}

void HeadlessBackend::postEvent(const Event& event) {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events_.push_back(event);
}

bool HeadlessBackend::nextEvent(Event* event) {
    tendMovie();
    {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        if (events_.empty()) return false;
        *event = std::move(events_.front());
        events_.pop_front();
    }
    // The keyboard state follows the events as they are taken, as on Windows.
    switch (event->type) {
        case EventType::KeyDown:
        // The low byte of `value` indexes the 256 keys; 0x80 marks a key or button as down.
        case EventType::MouseDown: keys_[event->value & 0xFF] = 0x80; break;
        case EventType::KeyUp:
        case EventType::MouseUp: keys_[event->value & 0xFF] = 0; break;
        case EventType::Size:
            // A Size event whose value is 1 marks the window minimised; any other value clears it.
            if (validWindow(event->window)) windows_[size_t(event->window)].minimised = event->value == 1;
            break;
        default: break;
    }
    return true;
}

void HeadlessBackend::keyboardState(uint8_t keys[256]) { std::memcpy(keys, keys_, sizeof keys_); }

void HeadlessBackend::clearKeyboardState() { std::memset(keys_, 0, sizeof keys_); }

void HeadlessBackend::pointerPosition(int* x, int* y) {
    *x = pointerX_;
    *y = pointerY_;
}

bool HeadlessBackend::readJoystick(int slot, JoystickReading* reading) {
    // `joysticks_` holds the readings tests set, one per slot.
    if (slot < 0 || slot >= static_cast<int>(joysticks_.size())) return false;
    *reading = joysticks_[size_t(slot)];
    return true;
}

bool HeadlessBackend::present(int handle, const PictureView& picture, const Rect& source, const Rect& target) {
    // Presenting to a missing window is not a failure: it returns true having kept nothing.
    if (!validWindow(handle)) return true;
    std::lock_guard<std::mutex> lock(pictureMutex_);
    Window& window = windows_[size_t(handle)];
    // A script may ask for a window of any size; what is kept of it is what the monitor could
    // show at most.
    if (!window.picture.resize(std::min(window.width, currentMode_.width),
                               std::min(window.height, currentMode_.height)))
        return false;
    window.picture.copyFrom(picture, source, target);
    window.presented = true;
    // The movie is drawn after the game's picture, so the picture does not hide it.
    if (movie_->shownWindow() == handle) overlayMovie();
    return true;
}

MoviePlayer& HeadlessBackend::moviePlayer() { return *movie_; }

void HeadlessBackend::overlayMovie() {
    // Callers hold `pictureMutex_` around this, as both `present` and `tendMovie` do.
    movie_->drawLatest([this](int handle, const Rect& area, const PictureView& frame) {
        if (!validWindow(handle)) return;
        Window& window = windows_[size_t(handle)];
        if (!window.picture.resize(std::min(window.width, currentMode_.width),
                                   std::min(window.height, currentMode_.height)))
            return;
        window.picture.copyFrom(frame, Rect{0, 0, frame.width, frame.height}, area);
        window.presented = true;
    });
}

// Does nothing until the player's shown version changes.
void HeadlessBackend::tendMovie() {
    const uint64_t version = movie_->shownVersion();
    if (version == movieVersion_) return;
    movieVersion_ = version;
    const int window = movie_->shownWindow();
    const Rect area = movie_->area();
    {
        std::lock_guard<std::mutex> lock(pictureMutex_);
        overlayMovie();
    }
    const bool moved = window != movieWindow_ || area.x != movieArea_.x || area.y != movieArea_.y ||
                       area.width != movieArea_.width || area.height != movieArea_.height;
    // When the movie moves to another window or area, the window it covered before gets a Paint
    // event so the game redraws what the movie had hidden; 0 means no movie was shown before.
    if (moved && movieWindow_ != 0) postEvent(Event{EventType::Paint, movieWindow_, 0, 0, 0, {}});
    movieWindow_ = window;
    movieArea_ = area;
}

bool HeadlessBackend::saveLastPresented(int handle, const std::string& path, std::string* why) {
    // Only a window that has been presented to since it was created can be saved.
    if (!validWindow(handle) || !windows_[size_t(handle)].presented) {
        if (why) *why = kNothingPresented;
        return false;
    }
    const ClientPicture& picture = windows_[size_t(handle)].picture;
    // The picture is tightly packed at 4 bytes per pixel, so its stride is `width * 4`.
    return writePng(path, PictureView{picture.pixels.data(), picture.width, picture.height, picture.width * 4}, true,
                    why);
}

int HeadlessBackend::messageBox(const MessageBoxRequest& request) {
    // Without a scripted answer the request's default answer is returned.
    int answer = defaultAnswer(request);
    if (!scriptedAnswers_.empty()) {
        answer = scriptedAnswers_.front();
        scriptedAnswers_.pop_front();
    }
    if (printMessages_) std::fprintf(stderr, "%s\n", messageReport(request).c_str());
    messages_.push_back(ShownMessage{request, answer});
    return answer;
}

int HeadlessBackend::errorDialog(const ErrorDialogRequest& request) {
    MessageBoxRequest asBox;
    asBox.owner = request.owner;
    asBox.caption = request.caption;
    asBox.text = request.text;
    asBox.icon = MessageIcon::Error;
    if (printMessages_) std::fprintf(stderr, "%s\n", messageReport(asBox).c_str());
    // An error dialog is also recorded as an error-icon message box, with `kErrorDialogExit` as
    // its answer.
    messages_.push_back(ShownMessage{asBox, kErrorDialogExit});
    ShownErrorDialog shown{request, 0};
    // Every scripted edit press is used up by this dialog; each runs `onEdit` only when the edit
    // button is shown, enabled and has a handler, so 3 presses on a dialog without one run nothing
    // and still leave the count at 0.
    for (; scriptedEditPresses_ > 0; --scriptedEditPresses_) {
        if (!request.editShown || !request.editEnabled || !request.onEdit) continue;
        request.onEdit();
        shown.editsRun += 1;
    }
    errorDialogs_.push_back(shown);
    return kErrorDialogExit;
}

bool HeadlessBackend::inputDialog(const InputDialogRequest& request, std::string* text) {
    // Without a script, the dialog confirms its initial text unchanged.
    ScriptedInput answer{request.initialText, true};
    if (!scriptedInputs_.empty()) {
        answer = scriptedInputs_.front();
        scriptedInputs_.pop_front();
    }
    if (printMessages_)
        std::fprintf(stderr, "[input] %s: %s -> %s\n", request.caption.c_str(), request.prompt.c_str(),
                     answer.confirmed ? answer.text.c_str() : "(cancelled)");
    inputDialogs_.push_back(ShownInputDialog{request, answer.text, answer.confirmed});
    // On cancel `text` is left as it was.
    if (answer.confirmed) *text = answer.text;
    return answer.confirmed;
}

// The fields are set one by one: GCC 12 at -O3 takes a whole new record for one that may
// hold uninitialised strings.
void HeadlessBackend::openEditControl(const EditControlRequest& request) {
    editControl_.open = true;
    // A new control starts unfocused, so typing into it fails until it has the focus.
    editControl_.focused = false;
    editControl_.request = request;
    editControl_.field = EditField(false, request.maxLength, 1, characterCount);
    editControl_.field.setText(request.text);
}

void HeadlessBackend::closeEditControl() {
    editControl_.open = false;
    editControl_.focused = false;
    // The request's text is cleared too, not only the field's.
    editControl_.request.text.clear();
    editControl_.field.setText({});
}

bool HeadlessBackend::typeIntoEditControl(const std::string& text) {
    // Returns false when the control is closed or unfocused; otherwise whatever the field's
    // insertion reports.
    if (!editControl_.open || !editControl_.focused) return false;
    return editControl_.field.insertText(text);
}

bool HeadlessBackend::fileDialog(const FileDialogRequest& request, std::string* path) {
    std::string answer;
    // No scripted path, or an empty one, means the dialog was cancelled; `path` is still set, to
    // empty.
    if (!scriptedFilePaths_.empty()) {
        answer = scriptedFilePaths_.front();
        scriptedFilePaths_.pop_front();
    }
    if (printMessages_) std::fprintf(stderr, "[file dialog] %s -> %s\n", request.title.c_str(), answer.c_str());
    fileDialogs_.push_back(ShownFileDialog{request, answer});
    *path = answer;
    return !answer.empty();
}

bool HeadlessBackend::clipboardText(std::string* text) {
    // Reports text only when `clipboardHasText_` is set.
    if (!clipboardHasText_) return false;
    *text = clipboard_;
    return true;
}

// Addresses are only recorded, and opening always succeeds.
bool HeadlessBackend::openAddress(const std::string& address) {
    openedAddresses_.push_back(address);
    return true;
}

}  // namespace qn

#include "platform/headless/headless.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/message_box_text.h"
#include "platform/png_writer.h"

namespace qn {

namespace {

uint32_t realTicks() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

HeadlessBackend::HeadlessBackend(bool virtualClock) : virtualClock_(virtualClock) {}

uint32_t HeadlessBackend::ticks() { return virtualClock_ ? virtualNow_.load() : realTicks(); }

void HeadlessBackend::sleepMs(uint32_t ms) {
    if (virtualClock_) virtualNow_ += ms;
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool HeadlessBackend::validWindow(int handle) const {
    return handle > 0 && handle < static_cast<int>(windows_.size()) && windows_[size_t(handle)].exists;
}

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
    windows_.push_back(window);
    return static_cast<int>(windows_.size() - 1);
}

void HeadlessBackend::destroyWindow(int handle) {
    if (validWindow(handle)) windows_[size_t(handle)] = Window{};
}

void HeadlessBackend::showWindow(int handle, bool show) {
    if (validWindow(handle)) windows_[size_t(handle)].visible = show;
}

bool HeadlessBackend::windowMinimised(int handle) {
    return validWindow(handle) && windows_[size_t(handle)].minimised;
}

void HeadlessBackend::bringToFront(int handle) {
    if (!validWindow(handle)) return;
    Window& window = windows_[size_t(handle)];
    window.minimised = false;
    window.visible = true;
    window.raisedCount += 1;
}

void HeadlessBackend::clientOrigin(int handle, int* x, int* y) {
    *x = validWindow(handle) ? windows_[size_t(handle)].x : 0;
    *y = validWindow(handle) ? windows_[size_t(handle)].y : 0;
}

bool HeadlessBackend::hasEvent() {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    return !events_.empty();
}

void HeadlessBackend::postEvent(const Event& event) {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events_.push_back(event);
}

bool HeadlessBackend::nextEvent(Event* event) {
    {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        if (events_.empty()) return false;
        *event = std::move(events_.front());
        events_.pop_front();
    }
    // The keyboard state follows the events as they are taken, as on Windows.
    switch (event->type) {
        case EventType::KeyDown:
        case EventType::MouseDown:
            keys_[event->value & 0xFF] = 0x80;
            break;
        case EventType::KeyUp:
        case EventType::MouseUp:
            keys_[event->value & 0xFF] = 0;
            break;
        case EventType::Size:
            if (validWindow(event->window)) windows_[size_t(event->window)].minimised = event->value == 1;
            break;
        default:
            break;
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
    if (slot < 0 || slot >= static_cast<int>(joysticks_.size())) return false;
    *reading = joysticks_[size_t(slot)];
    return true;
}

void HeadlessBackend::present(int handle, const PictureView& picture, const Rect& source, const Rect& target) {
    if (!validWindow(handle)) return;
    Window& window = windows_[size_t(handle)];
    window.picture.resize(window.width, window.height);
    window.picture.copyFrom(picture, source, target);
    window.presented = true;
}

bool HeadlessBackend::saveLastPresented(int handle, const std::string& path) {
    if (!validWindow(handle) || !windows_[size_t(handle)].presented) return false;
    const ClientPicture& picture = windows_[size_t(handle)].picture;
    return writePng(path, PictureView{picture.pixels.data(), picture.width, picture.height, picture.width * 4});
}

int HeadlessBackend::messageBox(const MessageBoxRequest& request) {
    int answer = defaultAnswer(request);
    if (!scriptedAnswers_.empty()) {
        answer = scriptedAnswers_.front();
        scriptedAnswers_.pop_front();
    }
    if (printMessages_) std::fprintf(stderr, "%s\n", messageLine(request).c_str());
    messages_.push_back(ShownMessage{request, answer});
    return answer;
}

int HeadlessBackend::errorDialog(const ErrorDialogRequest& request) {
    MessageBoxRequest asBox;
    asBox.owner = request.owner;
    asBox.caption = request.caption;
    asBox.text = request.text;
    asBox.icon = MessageIcon::Error;
    if (printMessages_) std::fprintf(stderr, "%s\n", messageLine(asBox).c_str());
    messages_.push_back(ShownMessage{asBox, kErrorDialogExit});
    ShownErrorDialog shown{request, 0};
    for (; scriptedEditPresses_ > 0; --scriptedEditPresses_) {
        if (!request.editShown || !request.editEnabled || !request.onEdit) continue;
        request.onEdit();
        shown.editsRun += 1;
    }
    errorDialogs_.push_back(shown);
    return kErrorDialogExit;
}

}  // namespace qn

/*
 * Publishes a tray item on the user session bus through sd-bus. The first shown request connects:
 * it opens the bus, exports the item's vtable and the menu, takes a per-process name, and
 * registers with the watcher while serving calls. Later requests emit change signals instead. pump
 * answers queued calls, and the static callbacks read shown_ and icon_ or post events through
 * post_. mutex_ guards that state across update, pump and busName, so the callbacks run under the
 * lock pump holds.
 */
#include "platform/desktop/status_notifier.h"

#include <unistd.h>

#include <cstring>

#include "platform/desktop/program_icon.h"

namespace qn {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
// A watcher that does not answer within this time counts as no tray.
constexpr uint64_t kRegisterTimeoutMicroseconds = 5'000'000;

// The title the panel may show beside or for the icon: the tip, else the program's name.
std::string titleOf(const TrayRequest& request) {
    // With no '/' in the path, rfind gives npos and npos + 1 wraps to 0, so the whole path is
    // kept. Example: "/usr/bin/game" gives "game".
    if (!request.tip.empty()) return request.tip;
    const std::string program = executablePath();
    return program.substr(program.rfind('/') + 1);
}

// Icons travel as (width, height, ARGB bytes in network byte order).
int appendPixmaps(sd_bus_message* reply, const std::vector<uint32_t>& icon) {
    std::vector<uint8_t> bytes;
    for (uint32_t pixel : icon) {
        // Each pixel is written high byte first. Example: 0x80FF0000 becomes 80 FF 00 00.
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(pixel >> shift));
    }
    int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
    // An empty icon yields an empty array; the ToolTip uses that. Any other icon is sent as
    // kTrayIconSize square. The first negative sd-bus result stops the remaining steps and is
    // returned.
    if (r >= 0 && !icon.empty()) {
        r = sd_bus_message_open_container(reply, 'r', "iiay");
        if (r >= 0) r = sd_bus_message_append(reply, "ii", kTrayIconSize, kTrayIconSize);
        if (r >= 0) r = sd_bus_message_append_array(reply, 'y', bytes.data(), bytes.size());
        if (r >= 0) r = sd_bus_message_close_container(reply);
    }
    return r < 0 ? r : sd_bus_message_close_container(reply);
}

struct Registration {
    bool answered = false;
    bool accepted = false;
};

int onRegistered(sd_bus_message* reply, void* data, sd_bus_error*) {
    auto* registration = static_cast<Registration*>(data);
    registration->answered = true;
    // An error reply counts as a refusal. This includes the reply sd-bus produces when
    // kRegisterTimeoutMicroseconds passes without an answer.
    registration->accepted = !sd_bus_message_is_method_error(reply, nullptr);
    return 0;
}

}  // namespace

// Every property is served by property, which dispatches on the name. Only Title, IconPixmap and
// ToolTip are marked as changing. SecondaryActivate and ContextMenu share askForMenu, and Scroll
// is answered without effect.
const sd_bus_vtable StatusNotifier::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", StatusNotifier::property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", StatusNotifier::property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", StatusNotifier::property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
    SD_BUS_PROPERTY("Status", "s", StatusNotifier::property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("WindowId", "i", StatusNotifier::property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", StatusNotifier::property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", StatusNotifier::property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", StatusNotifier::property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
    SD_BUS_PROPERTY("ItemIsMenu", "b", StatusNotifier::property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", StatusNotifier::property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", StatusNotifier::activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", StatusNotifier::askForMenu, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", StatusNotifier::askForMenu, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", StatusNotifier::scroll, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

StatusNotifier::StatusNotifier(std::function<void(const Event&)> post) : post_(std::move(post)) {}

StatusNotifier::~StatusNotifier() { disconnect(); }

bool StatusNotifier::update(const TrayRequest& request) {
    std::lock_guard lock(mutex_);
    if (!request.shown) {
        disconnect();
        return true;
    }
    const bool connected = bool(bus_);
    // The changes are measured against shown_ before it is overwritten. The title is compared as
    // titleOf gives it, so setting a first tip changes both title and tip.
    const bool newTitle = titleOf(request) != titleOf(shown_);
    const bool newTip = request.tip != shown_.tip;
    // An empty icon_ (as after disconnect) forces the picture to be rebuilt even when the
    // request's icon is unchanged.
    const bool newIcon = request.icon != shown_.icon || icon_.empty();
    shown_ = request;
    if (newIcon) icon_ = request.icon.empty() ? programIcon() : request.icon;
    menu_.setItems(request.menu);
    // A fresh connection sends no signals; the watcher reads the properties itself. The result is
    // connect's.
    if (!connected) return connect();
    if (newTitle) emit("NewTitle");
    if (newTip) emit("NewToolTip");
    if (newIcon) emit("NewIcon");
    return true;
}

void StatusNotifier::pump() {
    std::lock_guard lock(mutex_);
    if (!bus_) return;
    // sd_bus_process returns a positive value while it handled something. The loop ends at 0
    // (nothing queued) or on an error, and never calls sd_bus_wait.
    while (sd_bus_process(bus_.get(), nullptr) > 0) {}
}

std::string StatusNotifier::busName() {
    std::lock_guard lock(mutex_);
    return bus_ ? name_ : std::string{};
}

bool StatusNotifier::connect() {
    sd_bus* opened = nullptr;
    if (sd_bus_open_user(&opened) < 0) return false;
    bus_.reset(opened);
    // The name carries the process id. Example: pid 4242 gives
    // "org.kde.StatusNotifierItem-4242-1".
    name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(bus_.get(), &slot, kItemPath, kItemInterface, kVtable, this) >= 0)
        itemSlot_.reset(slot);
    const auto chosen = [this](uint32_t identifier) {
        post_(Event{EventType::MenuCommand, 0, int(identifier), 0, 0, {}});
    };
    // The chain short-circuits, so each step runs only after the previous one succeeded. A failed
    // vtable export shows up as an empty itemSlot_, and any failure tears down what was set up.
    const bool ready = itemSlot_ && menu_.exportOn(bus_.get(), kMenuPath, chosen) &&
                       sd_bus_request_name(bus_.get(), name_.c_str(), 0) >= 0 && registerWithWatcher();
    if (!ready) disconnect();
    return ready;
}

// The watcher may look at the item before it answers, so the item's calls are served while
// the answer is awaited.
bool StatusNotifier::registerWithWatcher() {
    Registration registration;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_set_method_call_timeout(bus_.get(), kRegisterTimeoutMicroseconds) < 0 ||
        sd_bus_call_method_async(bus_.get(), &slot, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem", onRegistered,
                                 &registration, "s", name_.c_str()) < 0)
        return false;
    BusSlotHandle call(slot);
    // sd_bus_process handles one message per call. When it reports nothing to do, the loop blocks
    // in sd_bus_wait until traffic arrives, and the reply or its timeout error ends the loop
    // through onRegistered.
    while (!registration.answered) {
        const int r = sd_bus_process(bus_.get(), nullptr);
        if (r < 0) return false;
        if (r == 0 && sd_bus_wait(bus_.get(), UINT64_MAX) < 0) return false;
    }
    return registration.accepted;
}

void StatusNotifier::disconnect() {
    if (!bus_) return;
    // The name is released and the menu withdrawn while the bus is still open. shown_ and icon_
    // are then reset, so the next update treats everything as new.
    sd_bus_release_name(bus_.get(), name_.c_str());
    menu_.withdraw();
    itemSlot_.reset();
    bus_.reset();
    shown_ = TrayRequest{};
    icon_.clear();
}

void StatusNotifier::emit(const char* signal) { sd_bus_emit_signal(bus_.get(), kItemPath, kItemInterface, signal, ""); }

int StatusNotifier::property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void* data,
                             sd_bus_error*) {
    // data is the StatusNotifier passed to sd_bus_add_object_vtable in connect.
    auto* item = static_cast<StatusNotifier*>(data);
    const auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
    if (is("Category")) return sd_bus_message_append(reply, "s", "ApplicationStatus");
    if (is("Id")) return sd_bus_message_append(reply, "s", "quarne");
    if (is("Title")) return sd_bus_message_append(reply, "s", titleOf(item->shown_).c_str());
    if (is("Status")) return sd_bus_message_append(reply, "s", "Active");
    if (is("WindowId")) return sd_bus_message_append(reply, "i", 0);
    if (is("IconName")) return sd_bus_message_append(reply, "s", "");
    if (is("IconPixmap")) return appendPixmaps(reply, item->icon_);
    if (is("ItemIsMenu")) return sd_bus_message_append(reply, "b", 0);
    if (is("Menu")) return sd_bus_message_append(reply, "o", kMenuPath);
    // ToolTip: no icon of its own, the tip as its title, no description.
    int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
    if (r >= 0) r = sd_bus_message_append(reply, "s", "");
    if (r >= 0) r = appendPixmaps(reply, {});
    if (r >= 0) r = sd_bus_message_append(reply, "ss", item->shown_.tip.c_str(), "");
    return r < 0 ? r : sd_bus_message_close_container(reply);
}

int StatusNotifier::activate(sd_bus_message* m, void* data, sd_bus_error*) {
    int x = 0;
    int y = 0;
    // A failed read leaves both coordinates at 0. The event is still posted and the call answered.
    sd_bus_message_read(m, "ii", &x, &y);
    // The value 1 here and 2 in askForMenu are what tell the engine a plain activation from a menu
    // request.
    static_cast<StatusNotifier*>(data)->post_(Event{EventType::TrayActivate, 0, 1, x, y, {}});
    return sd_bus_reply_method_return(m, "");
}

int StatusNotifier::askForMenu(sd_bus_message* m, void* data, sd_bus_error*) {
    int x = 0;
    int y = 0;
    sd_bus_message_read(m, "ii", &x, &y);
    static_cast<StatusNotifier*>(data)->post_(Event{EventType::TrayActivate, 0, 2, x, y, {}});
    return sd_bus_reply_method_return(m, "");
}

int StatusNotifier::scroll(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

}  // namespace qn

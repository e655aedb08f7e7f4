// The tray icon on a Linux desktop: a StatusNotifierItem on the session bus, registered with
// the desktop's StatusNotifierWatcher, with its menu exported beside it. The desktop's panel
// draws the icon, its tip and its menu, and calls back when the player uses them.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/desktop/bus_handles.h"
#include "platform/desktop/dbus_menu.h"
#include "platform/platform.h"

namespace qn {

class StatusNotifier {
public:
    // `post` receives the events the desktop's calls stand for: TrayActivate and MenuCommand.
    explicit StatusNotifier(std::function<void(const Event&)> post);
    ~StatusNotifier();
    StatusNotifier(const StatusNotifier&) = delete;
    StatusNotifier& operator=(const StatusNotifier&) = delete;

    // Shows the icon or changes it; a request that is not shown removes it, releasing its name
    // and objects. False when the desktop has no tray: no session bus, or no watcher on it.
    bool update(const TrayRequest& request);
    // Answers the desktop's calls that came since the last pump; never waits.
    void pump();
    // The name the item is known by on the bus, while it is shown.
    std::string busName();

private:
    bool connect();
    bool registerWithWatcher();
    void disconnect();
    void emit(const char* signal);

    static int property(sd_bus* bus, const char* path, const char* interface, const char* property,
                        sd_bus_message* reply, void* data, sd_bus_error* error);
    static int activate(sd_bus_message* m, void* data, sd_bus_error* error);
    static int askForMenu(sd_bus_message* m, void* data, sd_bus_error* error);
    static int scroll(sd_bus_message* m, void* data, sd_bus_error* error);
    static const sd_bus_vtable kVtable[];

    std::mutex mutex_;  // the engine may change the icon from its frame thread
    std::function<void(const Event&)> post_;
    TrayRequest shown_;
    std::vector<uint32_t> icon_;  // what IconPixmap shows: the request's picture or the program's icon
    BusHandle bus_;
    BusSlotHandle itemSlot_;
    DbusMenu menu_;
    std::string name_;
};

}  // namespace qn

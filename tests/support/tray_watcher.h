// org.kde.StatusNotifierWatcher of the test's own (serve it with BusService on a PrivateBus):
// it records the tray items that register with it.
#pragma once

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/bus_handles.h"

struct TrayWatcher {
    std::mutex mutex;
    std::vector<std::string> registered;

    std::vector<std::string> items() {
        std::lock_guard lock(mutex);
        return registered;
    }

    static int registerItem(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* watcher = static_cast<TrayWatcher*>(data);
        const char* service = nullptr;
        if (sd_bus_message_read(m, "s", &service) < 0) return -EINVAL;
        std::lock_guard lock(watcher->mutex);
        watcher->registered.push_back(service);
        return sd_bus_reply_method_return(m, "");
    }

    static inline const sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", registerItem, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
};

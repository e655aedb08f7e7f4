// Owning handles for sd-bus objects, so that every path out of a D-Bus exchange releases them.
#pragma once

#include <systemd/sd-bus.h>

#include <memory>

namespace qn {

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct BusSlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
struct BusMessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

using BusHandle = std::unique_ptr<sd_bus, BusCloser>;
using BusSlotHandle = std::unique_ptr<sd_bus_slot, BusSlotUnref>;
using BusMessageHandle = std::unique_ptr<sd_bus_message, BusMessageUnref>;

// An sd_bus_error freed when it goes out of scope.
struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    BusError() = default;
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { sd_bus_error_free(&error); }
};

}  // namespace qn

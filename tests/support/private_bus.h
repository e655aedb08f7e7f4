// A session bus of the test's own: a dbus-daemon on a socket in a temporary folder, with the
// test's process pointed at it through DBUS_SESSION_BUS_ADDRESS. Services of the test (a tray
// watcher, a file-chooser portal) run on threads of their own with their own connections.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/desktop/bus_handles.h"
#include "platform/platform.h"
#include "support/scoped_variable.h"

class PrivateBus {
public:
    PrivateBus() {
        folder_ = std::filesystem::path(testing::TempDir()) / ("quarne_bus_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        const std::string config = (folder_ / "bus.conf").string();
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig>\n"
                                 "  <type>session</type>\n"
                                 "  <listen>unix:path="
                              << (folder_ / "bus").string()
                              << "</listen>\n"
                                 "  <auth>EXTERNAL</auth>\n"
                                 "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n"
                                 "    <allow own=\"*\"/>\n"
                                 "  </policy>\n"
                                 "</busconfig>\n";
        address_ = "unix:path=" + (folder_ / "bus").string();
        const std::vector<std::string> arguments{"--config-file=" + config, "--nofork", "--nopidfile", "--syslog-only"};
        if (!qn::spawnProcess(daemonPath(), arguments, {}, &daemon_)) return;
        addressVariable_ = std::make_unique<ScopedVariable>("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
        // The daemon takes connections once its socket answers.
        for (int attempt = 0; attempt < 500 && !ready_; ++attempt) {
            qn::BusHandle probe = connect();
            const char* name = nullptr;
            ready_ = probe && sd_bus_get_unique_name(probe.get(), &name) >= 0;
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~PrivateBus() {
        addressVariable_.reset();
        qn::endChild(&daemon_);
        std::filesystem::remove_all(folder_);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool ready() const { return ready_; }

    // A connection of the test's own to the private bus.
    static qn::BusHandle connect() {
        sd_bus* bus = nullptr;
        if (sd_bus_open_user(&bus) < 0) return nullptr;
        return qn::BusHandle(bus);
    }

    // Whether `name` has an owner on the bus.
    static bool owned(const std::string& name) {
        qn::BusHandle bus = connect();
        sd_bus_message* reply = nullptr;
        qn::BusError error;
        if (!bus ||
            sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", &error.error, &reply, "s", name.c_str()) < 0)
            return false;
        qn::BusMessageHandle answer(reply);
        int has = 0;
        sd_bus_message_read(answer.get(), "b", &has);
        return has != 0;
    }

private:
    static std::string daemonPath() {
        for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
            const std::string path = std::string(folder) + "/dbus-daemon";
            if (access(path.c_str(), X_OK) == 0) return path;
        }
        return "dbus-daemon";
    }

    std::filesystem::path folder_;
    std::string address_;
    std::unique_ptr<ScopedVariable> addressVariable_;
    qn::ChildProcess daemon_;
    bool ready_ = false;
};

// A service of the test's own on the private bus: it owns `name`, exports `vtable` at `path`
// with `data`, and answers on a thread of its own until it is destroyed.
class BusService {
public:
    BusService(const char* name, const char* path, const char* interface, const sd_bus_vtable* vtable, void* data) {
        bus_ = PrivateBus::connect();
        sd_bus_slot* slot = nullptr;
        ready_ = bus_ && sd_bus_add_object_vtable(bus_.get(), &slot, path, interface, vtable, data) >= 0;
        slot_.reset(slot);
        ready_ = ready_ && sd_bus_request_name(bus_.get(), name, 0) >= 0;
        if (ready_) thread_ = std::thread([this] { serve(); });
    }
    ~BusService() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    bool ready() const { return ready_; }
    sd_bus* bus() const { return bus_.get(); }

private:
    void serve() {
        while (!stop_) {
            const int r = sd_bus_process(bus_.get(), nullptr);
            if (r < 0) break;
            if (r == 0) sd_bus_wait(bus_.get(), 20'000);
        }
    }

    qn::BusHandle bus_;
    qn::BusSlotHandle slot_;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The SDL backend's tray on a session bus of the test's own: the desktop's calls reach the
// engine through the backend's event loop, in the order they were made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "support/private_bus.h"
#include "support/tray_watcher.h"

namespace {

// The bus name the backend's tray item is expected to own: this process's id with a fixed -1
// suffix. The watcher's list and the final ownership check both compare against it.
std::string itemName() { return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"; }

// What a panel does when the player clicks the icon, then an item of its menu.
void clickIconThenItem(int32_t item) {
    // Runs on its own thread with its own bus connection, so these blocking calls can be answered
    // while the test thread pumps nextEvent; an ASSERT here only returns from this function.
    qn::BusHandle host = PrivateBus::connect();
    ASSERT_TRUE(host);
    qn::BusError error;
    EXPECT_GE(sd_bus_call_method(host.get(), itemName().c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                 "Activate", &error.error, nullptr, "ii", 10, 20),
              0);
    // The clicked item id 1 is expected back as the command 77 that the request gives its only
    // menu item.
    EXPECT_GE(sd_bus_call_method(host.get(), itemName().c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                                 &error.error, nullptr, "isvu", item, "clicked", "s", "", 0u),
              0);
}

TEST(SdlTrayTest, DesktopCallsComeThroughTheEventLoop) {
    ScopedVariable driver("SDL_VIDEODRIVER", "dummy");
    PrivateBus bus;
    ASSERT_TRUE(bus.ready()) << "dbus-daemon did not start";
    std::string error;
    std::unique_ptr<qn::Backend> backend = qn::makeSdlBackend(&error);
    if (!backend) GTEST_SKIP() << "SDL cannot start: " << error;

    qn::TrayRequest request;
    request.shown = true;
    request.tip = "tip";
    request.menu = {qn::MenuItem{"Quit", 77, true, false, {}}};
    EXPECT_FALSE(backend->setTrayIcon(request)) << "no watcher: no tray";

    TrayWatcher watcher;
    BusService service("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                       TrayWatcher::kVtable, &watcher);
    ASSERT_TRUE(service.ready());
    ASSERT_TRUE(backend->setTrayIcon(request));
    EXPECT_EQ(watcher.items(), std::vector<std::string>{itemName()});

    std::thread panel(clickIconThenItem, 1);
    std::vector<qn::Event> events;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Events of other types are dropped. When the queue is empty the loop sleeps 2 ms, and it
    // gives up after 10 s, so a lost call fails the size check instead of hanging the test.
    while (events.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        qn::Event event;
        if (backend->nextEvent(&event)) {
            if (event.type == qn::EventType::TrayActivate || event.type == qn::EventType::MenuCommand)
                events.push_back(event);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Joined before any ASSERT can return, since destroying a still-joinable std::thread calls
    // std::terminate.
    panel.join();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, qn::EventType::TrayActivate);
    EXPECT_EQ(events[0].value, 1);
    EXPECT_EQ(events[1].type, qn::EventType::MenuCommand);
    EXPECT_EQ(events[1].value, 77);

    // Hiding the icon must still succeed and must give up the item's bus name.
    request.shown = false;
    EXPECT_TRUE(backend->setTrayIcon(request));
    EXPECT_FALSE(PrivateBus::owned(itemName()));
}

}  // namespace

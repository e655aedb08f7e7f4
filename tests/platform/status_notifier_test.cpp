// The tray on a session bus of the test's own: a watcher of the test's records the item's
// registration, and a host of the test's reads the item and its menu and calls them as a
// desktop's panel does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/desktop/program_icon.h"
#include "platform/desktop/status_notifier.h"
#include "support/dbus_menu_reader.h"
#include "support/private_bus.h"
#include "support/tray_watcher.h"

namespace {

// The fixture runs a private session bus, a host connection that plays the panel, an optional
// watcher service, and the tray under test. The tray's event callback appends to posted under
// eventsMutex. bus is declared first, so it is built before the others and destroyed after them.
class StatusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // bus is built before SetUp runs; ready() tells whether its daemon started.
        ASSERT_TRUE(bus.ready()) << "dbus-daemon did not start";
        host = PrivateBus::connect();
        ASSERT_TRUE(host);
    }
    // The pump thread must be joined before the tray is destroyed; otherwise it would pump a dead
    // object, and a std::thread that is still joinable calls std::terminate when it is destroyed.
    void TearDown() override { stopPumping(); }

    void startWatcher() {
        // The watcher claims the well-known watcher name, and TrayWatcher::kVtable records the
        // registrations. Without it, tray.update fails, as the last test shows.
        watcherService = std::make_unique<BusService>("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                      "org.kde.StatusNotifierWatcher", TrayWatcher::kVtable, &watcher);
        ASSERT_TRUE(watcherService->ready());
    }

    // The item answers the host only when pumped, as the backend's event loop does.
    void startPumping() {
        pumping = true;
        // The host's calls below block until the item replies, so the item has to be pumped on
        // another thread while this thread calls.
        pumper = std::thread([this] {
            while (pumping) {
                tray.pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    void stopPumping() {
        // The loop sees the flag within one 2 ms pass. The joinable check lets this be called when
        // the thread was never started or has already stopped.
        pumping = false;
        if (pumper.joinable()) pumper.join();
    }

    // The result is a copy taken under the lock, because the callback appends from the pump
    // thread.
    std::vector<qn::Event> events() {
        std::lock_guard lock(eventsMutex);
        return posted;
    }

    // The host's call to the item; the reply, or null with the failure recorded.
    qn::BusMessageHandle call(const char* path, const char* interface, const char* method, const char* types,
                              auto... values) {
        sd_bus_message* reply = nullptr;
        qn::BusError error;
        // The values are passed as varargs that must match types. The call waits for the item's
        // reply.
        const int r = sd_bus_call_method(host.get(), itemName().c_str(), path, interface, method, &error.error, &reply,
                                         types, values...);
        EXPECT_GE(r, 0) << method << ": " << (error.error.message ? error.error.message : "");
        // The reply is adopted only when the call succeeded; on failure the handle is empty and
        // the error has been recorded by the check above.
        return qn::BusMessageHandle(r >= 0 ? reply : nullptr);
    }
    qn::BusMessageHandle property(const char* name, const char* type) {
        sd_bus_message* reply = nullptr;
        qn::BusError error;
        // This reads the property through the standard Properties interface; the reply is
        // positioned at the value, which has the given type.
        const int r = sd_bus_get_property(host.get(), itemName().c_str(), "/StatusNotifierItem",
                                          "org.kde.StatusNotifierItem", name, &error.error, &reply, type);
        EXPECT_GE(r, 0) << name;
        return qn::BusMessageHandle(r >= 0 ? reply : nullptr);
    }
    std::string textProperty(const char* name) {
        qn::BusMessageHandle reply = property(name, "s");
        const char* text = nullptr;
        if (reply) sd_bus_message_read(reply.get(), "s", &text);
        // A failed read gives the empty string.
        return text ? text : "";
    }
    // The first picture of IconPixmap: width, height and bytes.
    std::vector<uint8_t> iconBytes(int* width, int* height) {
        qn::BusMessageHandle reply = property("IconPixmap", "a(iiay)");
        std::vector<uint8_t> bytes;
        // The code enters the array, then its first struct; if the array is empty or unreadable,
        // width and height are left untouched and the result is empty.
        if (!reply || sd_bus_message_enter_container(reply.get(), 'a', "(iiay)") <= 0 ||
            sd_bus_message_enter_container(reply.get(), 'r', "iiay") <= 0)
            return bytes;
        const void* data = nullptr;
        size_t size = 0;
        sd_bus_message_read(reply.get(), "ii", width, height);
        // The array data points into the reply message, so it is copied before reply releases the
        // message.
        sd_bus_message_read_array(reply.get(), 'y', &data, &size);
        bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return bytes;
    }
    LayoutNode layout() {
        // The arguments are parent 0 (the root), depth -1 (every level) and an empty property
        // list, which dbusmenu takes to mean all properties.
        qn::BusMessageHandle reply = call("/MenuBar", "com.canonical.dbusmenu", "GetLayout", "iias", 0, -1, 0);
        LayoutNode root;
        // The reply starts with a layout revision, which is read and dropped before the tree.
        uint32_t revision = 0;
        EXPECT_TRUE(reply && sd_bus_message_read(reply.get(), "u", &revision) >= 0 &&
                    readLayout(reply.get(), &root) >= 0);
        return root;
    }

    // This is the process id followed by "-1"; the first test checks that tray.busName() equals
    // it.
    static std::string itemName() { return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"; }

    PrivateBus bus;
    qn::BusHandle host;
    TrayWatcher watcher;
    std::unique_ptr<BusService> watcherService;
    std::mutex eventsMutex;
    std::vector<qn::Event> posted;
    // pump calls this on the pump thread while the test thread reads events(), hence the lock.
    qn::StatusNotifier tray{[this](const qn::Event& event) {
        std::lock_guard lock(eventsMutex);
        posted.push_back(event);
    }};
    std::atomic<bool> pumping{false};
    std::thread pumper;
};

qn::MenuItem menuItem(const char* caption, uint32_t identifier, bool enabled = true, bool checked = false,
                      std::vector<qn::MenuItem> children = {}) {
    return qn::MenuItem{caption, identifier, enabled, checked, std::move(children)};
}

// The sample request covers an enabled item, a disabled item, a separator (empty caption, id 0), a
// checked caption that contains '_', and a sub-menu with id 0.
qn::TrayRequest sampleRequest() {
    qn::TrayRequest request;
    request.shown = true;
    request.tip = "ゲーム中";
    // Pixel i is 0x80112233 + i, so pixel 0 is 0x80112233 and pixel 1 is 0x80112234; the byte
    // check below relies on this.
    for (int i = 0; i < qn::kTrayIconSize * qn::kTrayIconSize; ++i) request.icon.push_back(0x80112233u + uint32_t(i));
    request.menu = {menuItem("&Open", 10), menuItem("Off", 20, false), menuItem("", 0, false),
                    menuItem("Sound_1", 30, true, true), menuItem("&More", 0, true, false, {menuItem("Deep", 40)})};
    return request;
}

TEST_F(StatusNotifierTest, RegistersWithTheWatcherAndShowsTheTipAndPicture) {
    startWatcher();
    ASSERT_TRUE(tray.update(sampleRequest()));
    // The registration is already recorded when update returns, before any pumping.
    EXPECT_EQ(watcher.items(), std::vector<std::string>{itemName()});
    EXPECT_EQ(tray.busName(), itemName());
    // Property reads need the item to answer, so pumping begins here.
    startPumping();

    EXPECT_EQ(textProperty("Category"), "ApplicationStatus");
    EXPECT_EQ(textProperty("Status"), "Active");
    EXPECT_EQ(textProperty("Title"), "ゲーム中");
    qn::BusMessageHandle menu = property("Menu", "o");
    const char* menuPath = nullptr;
    ASSERT_TRUE(menu && sd_bus_message_read(menu.get(), "o", &menuPath) >= 0);
    EXPECT_STREQ(menuPath, "/MenuBar");
    qn::BusMessageHandle isMenu = property("ItemIsMenu", "b");
    int itemIsMenu = 1;
    ASSERT_TRUE(isMenu && sd_bus_message_read(isMenu.get(), "b", &itemIsMenu) >= 0);
    // ItemIsMenu is false, so hosts send Activate for a primary click instead of only opening the
    // menu.
    EXPECT_EQ(itemIsMenu, 0);

    qn::BusMessageHandle tip = property("ToolTip", "(sa(iiay)ss)");
    const char* tipTitle = nullptr;
    // ToolTip is (icon name, pixmaps, title, description); skipping the first two reaches the
    // title.
    ASSERT_TRUE(tip && sd_bus_message_enter_container(tip.get(), 'r', "sa(iiay)ss") > 0);
    sd_bus_message_skip(tip.get(), "sa(iiay)");
    sd_bus_message_read(tip.get(), "s", &tipTitle);
    EXPECT_STREQ(tipTitle, "ゲーム中");

    // ARGB, each pixel's bytes in network order.
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> bytes = iconBytes(&width, &height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    // A 16 × 16 picture at 4 bytes a pixel.
    ASSERT_EQ(bytes.size(), 16u * 16u * 4u);
    // Each pixel is stored with its most significant byte first: alpha 0x80, then 0x11, 0x22, and
    // 0x33 or 0x34.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x80, 0x11, 0x22, 0x33, 0x80, 0x11, 0x22, 0x34}));

    // A new tip reaches the host; without a picture the program's own icon shows.
    qn::TrayRequest changed = sampleRequest();
    changed.tip = "Paused";
    // With no picture, IconPixmap is filled from programIcon().
    changed.icon.clear();
    ASSERT_TRUE(tray.update(changed));
    qn::BusMessageHandle newTip = property("ToolTip", "(sa(iiay)ss)");
    ASSERT_TRUE(newTip && sd_bus_message_enter_container(newTip.get(), 'r', "sa(iiay)ss") > 0);
    sd_bus_message_skip(newTip.get(), "sa(iiay)");
    sd_bus_message_read(newTip.get(), "s", &tipTitle);
    EXPECT_STREQ(tipTitle, "Paused");
    const std::vector<uint8_t> programBytes = iconBytes(&width, &height);
    const std::vector<uint32_t> program = qn::programIcon();
    ASSERT_EQ(programBytes.size(), program.size() * 4);
    // Byte 0 is pixel 0's alpha (bits 24–31); byte 801 is pixel 200's second byte (bits 16–23).
    EXPECT_EQ(programBytes[0], uint8_t(program[0] >> 24));
    EXPECT_EQ(programBytes[4 * 200 + 1], uint8_t(program[200] >> 16));
    // The program's icon is a rounded picture: clear in the corner, opaque inside.
    EXPECT_EQ(program[0] >> 24, 0u);
    // Index 8 × 16 + 8 = 136 is row 8, column 8 at 16 pixels a row.
    EXPECT_EQ(program[8 * 16 + 8] >> 24, 255u);
}

TEST_F(StatusNotifierTest, MenuListsItemsAndReportsTheClickedOne) {
    startWatcher();
    ASSERT_TRUE(tray.update(sampleRequest()));
    startPumping();

    const LayoutNode root = layout();
    // All five request items appear, the separator included.
    ASSERT_EQ(root.children.size(), 5u);
    struct Expected {
        const char* key;
        const char* value;
    };
    // '&' turns into dbusmenu's '_' mnemonic, and a literal '_' is doubled ("Sound_1" becomes
    // "Sound__1"). Checked items get a checkmark toggle with state 1, and an item with children is
    // shown as a submenu.
    const std::vector<std::vector<Expected>> expected = {
        {{"label", "_Open"}, {"enabled", "true"}},
        {{"label", "Off"}, {"enabled", "false"}},
        {{"type", "separator"}},
        {{"label", "Sound__1"}, {"toggle-type", "checkmark"}, {"toggle-state", "1"}},
        {{"label", "_More"}, {"children-display", "submenu"}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        for (const Expected& property : expected[i]) {
            auto found = root.children[i].properties.find(property.key);
            ASSERT_NE(found, root.children[i].properties.end()) << "item " << i << " " << property.key;
            EXPECT_EQ(found->second, property.value) << "item " << i << " " << property.key;
        }
    }
    // An item that is not checked carries no toggle-type at all.
    EXPECT_EQ(root.children[0].properties.count("toggle-type"), 0u);
    ASSERT_EQ(root.children[4].children.size(), 1u);
    EXPECT_EQ(root.children[4].children[0].properties.at("label"), "Deep");

    // Clicks on the open item and the sub-menu's item report their identifiers; a click on the
    // disabled item, the separator or the sub-menu itself reports nothing.
    for (const LayoutNode* item :
         {&root.children[1], &root.children[2], &root.children[4], &root.children[0], &root.children[4].children[0]})
        call("/MenuBar", "com.canonical.dbusmenu", "Event", "isvu", item->id, "clicked", "s", "", 0u);
    // Activate is reported as TrayActivate value 1, and ContextMenu as value 2; the coordinates
    // are not part of the events.
    call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", "ii", 5, 6);
    call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu", "ii", 7, 8);
    // Every call has already received its reply, so all events are posted; stopping the pump
    // leaves posted unchanged while it is read.
    stopPumping();

    const std::vector<qn::Event> got = events();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].type, qn::EventType::MenuCommand);
    EXPECT_EQ(got[0].value, 10);
    EXPECT_EQ(got[1].type, qn::EventType::MenuCommand);
    EXPECT_EQ(got[1].value, 40);
    EXPECT_EQ(got[2].type, qn::EventType::TrayActivate);
    EXPECT_EQ(got[2].value, 1);
    EXPECT_EQ(got[3].type, qn::EventType::TrayActivate);
    EXPECT_EQ(got[3].value, 2);
}

// Each change is announced once, by the signal for what changed; an unchanged request says nothing.
TEST_F(StatusNotifierTest, ChangesAreAnnouncedAndTheNewMenuListed) {
    startWatcher();
    ASSERT_TRUE(tray.update(sampleRequest()));
    std::vector<std::string> signals;
    // A lambda that captures nothing converts to the plain function pointer sd-bus takes. data is
    // the signals vector, and the handler records each signal's member name.
    const sd_bus_message_handler_t record = [](sd_bus_message* m, void* data, sd_bus_error*) {
        static_cast<std::vector<std::string>*>(data)->push_back(sd_bus_message_get_member(m));
        return 0;
    };
    sd_bus_slot* slot = nullptr;
    // The null sender and null member match any signal on /MenuBar in the dbusmenu interface.
    ASSERT_GE(sd_bus_match_signal(host.get(), &slot, nullptr, "/MenuBar", "com.canonical.dbusmenu", nullptr, record,
                                  &signals),
              0);
    // The handle owns the match and removes it at scope end, which lets slot be reused for the
    // second match.
    qn::BusSlotHandle menuMatch(slot);
    ASSERT_GE(sd_bus_match_signal(host.get(), &slot, nullptr, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                  nullptr, record, &signals),
              0);
    qn::BusSlotHandle itemMatch(slot);

    qn::TrayRequest changed = sampleRequest();
    changed.tip = "New tip";
    changed.icon[0] = 0xFFFFFFFFu;
    changed.menu = {menuItem("Only", 1)};
    // This update changes the menu, tip and icon at once; the unchanged repeat that follows emits
    // nothing, and the third update changes only a checked flag, which gives the second
    // LayoutUpdated.
    ASSERT_TRUE(tray.update(changed));
    ASSERT_TRUE(tray.update(changed));
    changed.menu[0].checked = true;
    ASSERT_TRUE(tray.update(changed));
    // With no pump thread running, the host dispatches its signals on this thread: up to 200
    // rounds of at most 10 ms (10'000 µs), stopping at the 5 signals expected.
    for (int i = 0; i < 200 && signals.size() < 5; ++i) {
        sd_bus_process(host.get(), nullptr);
        sd_bus_wait(host.get(), 10'000);
    }
    // A new tip is announced both as NewTitle and as NewToolTip, since the title carries the tip.
    const std::vector<std::string> expected{"LayoutUpdated", "NewTitle", "NewToolTip", "NewIcon", "LayoutUpdated"};
    EXPECT_EQ(signals, expected);

    // Pumping starts only now, so GetLayout is answered; the signals were collected on this thread
    // beforehand.
    startPumping();
    const LayoutNode root = layout();
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].properties.at("label"), "Only");
    // The checked flag from the third update is listed.
    EXPECT_EQ(root.children[0].properties.at("toggle-state"), "1");
}

TEST_F(StatusNotifierTest, RemovingReleasesTheName) {
    startWatcher();
    ASSERT_TRUE(tray.update(sampleRequest()));
    EXPECT_TRUE(PrivateBus::owned(itemName()));
    qn::TrayRequest removal;
    // A default-constructed request removes the item: update returns true, the bus name is
    // released and busName() becomes empty.
    EXPECT_TRUE(tray.update(removal));
    EXPECT_FALSE(PrivateBus::owned(itemName()));
    EXPECT_EQ(tray.busName(), "");
    // Shown again, it registers again.
    ASSERT_TRUE(tray.update(sampleRequest()));
    // The watcher records a second registration instead of merging it with the first.
    EXPECT_EQ(watcher.items().size(), 2u);
}

TEST_F(StatusNotifierTest, WithoutWatcherOrBusThereIsNoTray) {
    // No watcher is running yet, so update fails and no bus name stays claimed.
    EXPECT_FALSE(tray.update(sampleRequest()));
    EXPECT_FALSE(PrivateBus::owned(itemName()));
    startWatcher();
    // The session bus address now points at a socket path that does not exist, so update fails
    // even though a watcher is running.
    ScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quarne-bus");
    EXPECT_FALSE(tray.update(sampleRequest()));
}

}  // namespace

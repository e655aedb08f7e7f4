// A game's tray icon as a desktop's panel sees it, on a session bus of the test's own: the
// script's menu set is what the panel lists, and the item the player clicks reaches the script.
#include <gtest/gtest.h>

#include <fstream>

#include "process_fixture.h"
#include "support/dbus_menu_reader.h"
#include "support/private_bus.h"
#include "support/scoped_variable.h"
#include "support/tray_watcher.h"

namespace {

// The labels of the layout below `node`, depth first, with their menu ids.
void collectLabels(const LayoutNode& node, std::vector<std::pair<std::string, int32_t>>* labels) {
    // Each child's label goes in before its own children's, so the order is depth first; a node
    // without a "label" property, such as the separator, adds nothing, but its children are still
    // visited.
    for (const LayoutNode& child : node.children) {
        const auto label = child.properties.find("label");
        if (label != child.properties.end()) labels->emplace_back(label->second, child.id);
        collectLabels(child, labels);
    }
}

TEST(TrayProcessTest, ThePanelListsTheScriptsMenuAndTheClickedItemReachesIt) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ready()) << "dbus-daemon did not start";
    TrayWatcher watcher;
    // The game's tray item registers with this watcher service, and watcher.items() lists what has
    // registered.
    BusService service("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                       TrayWatcher::kVtable, &watcher);
    ASSERT_TRUE(service.ready());
    // No screen is needed: SDL's window system of its own that shows nothing, asked for by name.
    ScopedVariable driver("SDL_VIDEODRIVER", "dummy");

    // The process id in the folder name keeps runs in parallel apart; remove_all clears what an
    // earlier run with the same id left.
    const fs::path workDir = fs::path(testing::TempDir()) / ("quarne_tray_" + std::to_string(getpid()));
    fs::remove_all(workDir);
    fs::create_directories(workDir / "runtime");
    // The run time keeps its guard there; other tests leave theirs pointing at folders now gone.
    ScopedVariable runtime("XDG_RUNTIME_DIR", (workDir / "runtime").c_str());
    const fs::path picked = workDir / "picked";
    // The script shows the tray with the TRAY/ menu set and checks @menu_choice each frame; 302 is
    // the id it gives Quit, so the "picked" folder exists only if the Quit click reached it.
    std::ofstream(workDir / "main.qns") << "*SYSTEM_START\n"
                                           "menu path=\"TRAY/\" caption=\"tray\" order=1\n"
                                           "menu path=\"TRAY/show\" caption=\"&Show\" order=1 id=301\n"
                                           "menu path=\"TRAY/line\" caption=\"\" order=2\n"
                                           "menu path=\"TRAY/quit\" caption=\"Quit\" order=3 id=302\n"
                                           "tray visible=1 tip=\"Playing\" menu_set=\"TRAY/\"\n"
                                           "loop\n"
                                           "    if @menu_choice == 302\n"
                                           "        file folder=\""
                                        << picked.string()
                                        << "\" make_folder=1\n"
                                           "        quit\n"
                                           "    end\n"
                                           "    wait frames=1\n"
                                           "end\n";
    Started game = start(fs::current_path() / "quarne", {workDir.string(), "--frames", "3000"}, "tray_game");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 20 ms until an item registers, the game exits (waitFor with a zero wait gives -1
    // while it still runs), or 30 seconds pass.
    while (watcher.items().empty() && waitFor(game, std::chrono::milliseconds(0)) == -1 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<std::string> items = watcher.items();
    // The game is stopped before the assertion can end the test, so it does not outlive it; its
    // error output is shown on failure.
    if (items.empty()) stop(game);
    ASSERT_EQ(items.size(), 1u) << readAll(game.errorFile);

    qn::BusHandle panel = PrivateBus::connect();
    ASSERT_TRUE(panel);
    qn::BusError error;
    sd_bus_message* reply = nullptr;
    // GetLayout from the root (parent 0) with depth -1 for the whole tree and no property filter.
    ASSERT_GE(sd_bus_call_method(panel.get(), items[0].c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                 &error.error, &reply, "iias", 0, -1, 0),
              0);
    qn::BusMessageHandle layoutReply(reply);
    uint32_t revision = 0;
    LayoutNode root;
    // The reply holds the revision first and then the layout, so they must be read in that order.
    ASSERT_GE(sd_bus_message_read(reply, "u", &revision), 0);
    ASSERT_GE(readLayout(reply, &root), 0);
    std::vector<std::pair<std::string, int32_t>> labels;
    collectLabels(root, &labels);
    std::vector<std::string> texts;
    for (const auto& [text, id] : labels) texts.push_back(text);
    // The "&Show" caption is expected to show as "_Show".
    EXPECT_EQ(texts, (std::vector<std::string>{"_Show", "Quit"})) << "the separator has no label";

    const auto quit =
        std::find_if(labels.begin(), labels.end(), [](const auto& label) { return label.first == "Quit"; });
    ASSERT_NE(quit, labels.end());
    // Sends the id read from the layout, not one assumed from the script, with a "clicked" event,
    // an empty string as data and a zero timestamp; no reply is read.
    EXPECT_GE(sd_bus_call_method(panel.get(), items[0].c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                                 &error.error, nullptr, "isvu", quit->second, "clicked", "s", "", 0u),
              0);
    const int ended = waitFor(game, std::chrono::seconds(30));
    // -1 means the game still runs after 30 seconds, so it is stopped before the exit code is
    // checked.
    if (ended == -1) stop(game);
    EXPECT_EQ(ended, 0) << readAll(game.errorFile);
    EXPECT_TRUE(fs::exists(picked)) << "the click on Quit reached the script";
    fs::remove_all(workDir);
}

}  // namespace

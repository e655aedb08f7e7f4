// The menu commands, window 0's menu bar, the pop-up menu and the tray command run from
// compiled scripts on the headless backend: the menu tree, the menus the window system is
// given, the choices that reach the scripts, and the errors.
#include "display/menu_commands.h"
#include "display/tray_command.h"
#include "display/window_commands.h"
#include "display/window_procedure.h"
#include "display_fixture.h"

#include <gmock/gmock.h>

#include <cstring>

#include "graphics/layer_state.h"
#include "interp/script_run_fixture.h"

namespace qn {
namespace {

using testing::HasSubstr;

// The game size used both for window 0 in SetUp and for the layer root that start builds after
// boot.
constexpr int kGameWidth = 640;
constexpr int kGameHeight = 480;

// Ends each script with one wait per frame, so later runFrames calls still have a running script
// to step.
constexpr const char* kIdle = "loop\n    wait frames=1\nend\n";

// A menu set "MAIN/": an item, a separator, a hidden item, a checked and disabled item, and a
// sub-menu with one item, given in an order that the order keys put right.
constexpr const char* kMainMenu =
    "menu path=\"MAIN/\" caption=\"main\" order=1\n"
    "menu path=\"MAIN/open\" caption=\"&Open\" order=10 id=101\n"
    "menu path=\"MAIN/line\" caption=\"\" order=20 id=102\n"
    "menu path=\"MAIN/secret\" caption=\"Secret\" order=30 shown=0 id=103\n"
    "menu path=\"MAIN/auto\" caption=\"自動\" order=40 checked=1 enabled=0 id=104\n"
    "menu path=\"MAIN/more/\" caption=\"More\" order=50\n"
    "menu path=\"MAIN/more/quit\" caption=\"Quit\" order=1 id=0x100000069\n"
    "menu path=\"MAIN/first\" caption=\"First\" order=5 id=100\n";

// Each test boots its own script. The hook supplies the window, menu and tray commands to the
// interpreter, and window 0 is made before start, since the menu bar, pop-up and tray all use its
// handle.
class MenuCommandsTest : public ScriptRunTest {
protected:
    void SetUp() override {
        ScriptRunTest::SetUp();
        interp.hooks.bindCommands = [] {
            bindWindowCommands();
            bindMenuCommands();
            bindTrayCommand();
        };
        ASSERT_TRUE(makeMainWindow(kGameWidth, kGameHeight));
        clock->setPrintMessages(false);
    }
    // The script run is torn down before the display records are cleared. Tests that loop over
    // cases call TearDown and then SetUp to get a fresh interpreter, window and menu tree for each
    // case.
    void TearDown() override {
        ScriptRunTest::TearDown();
        display.reset();
    }

    // Boots main.qns from `source` and then builds the layer root at the game size. pictureLayer
    // needs that root in place for paths such as "W0/icon".
    void start(const std::string& source) {
        boot({{"main.qns", source}});
        ASSERT_NE(setUpLayerRoot(kGameWidth, kGameHeight), nullptr);
    }

    // A layer set below "W0" of the given size, every pixel `pixel`.
    void pictureLayer(const char* path, int width, int height, uint32_t pixel) {
        // The copy writes width × height pixels of four bytes each into baseBuffer, so the layer
        // is made at exactly that size: a 16 × 16 layer takes 1024 bytes.
        NodeState* record = createLayerSet(path, width, height, 10);
        ASSERT_NE(record, nullptr);
        std::vector<uint32_t> pixels(size_t(width) * size_t(height), pixel);
        std::memcpy(record->baseBuffer.pixels, pixels.data(), pixels.size() * 4);
    }

    // What the window procedure does with the events waiting.
    void dispatchEvents() {
        // Pop-up choices, tray clicks and menu commands posted on the backend reach the
        // interpreter through handleWindowEvent. Tests therefore call this between showing a menu
        // and running the next frame.
        Event event;
        while (clock->nextEvent(&event)) handleWindowEvent(event);
    }

    const std::vector<MenuItem>& menuBar() { return clock->window(display.windows[0].handle).menuBar; }

    // A path ending in '/' names a group.
    TaskNode* menuNode(const std::string& path) {
        // `path` must not be empty. "MAIN/" looks up the group "MAIN", while "MAIN/open" looks up
        // the leaf of that full name.
        const bool group = path.back() == '/';
        const std::string name = group ? path.substr(0, path.size() - 1) : path;
        return findNode(interp.menuRoot, name, group ? kFindGroup : kFindLeaf);
    }
};

// The fields of a MenuItem that a test checks. Children are compared by count only; their own
// items are checked with a further expectItems call.
struct ItemView {
    std::string caption;
    uint32_t identifier;
    bool enabled;
    bool checked;
    size_t children;
};

// Sizes are asserted first, so the loop never indexes past either vector. Each item's checks are
// labelled with its expected caption.
void expectItems(const std::vector<MenuItem>& items, const std::vector<ItemView>& expected) {
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].caption);
        EXPECT_EQ(items[i].caption, expected[i].caption);
        EXPECT_EQ(items[i].identifier, expected[i].identifier);
        EXPECT_EQ(items[i].enabled, expected[i].enabled);
        EXPECT_EQ(items[i].checked, expected[i].checked);
        EXPECT_EQ(items[i].children.size(), expected[i].children);
    }
}

// The items of kMainMenu as a menu shows them: in order, the hidden one left out.
const std::vector<ItemView> kMainItems = {
    {"First", 100, true, false, 0}, {"&Open", 101, true, false, 0}, {"", 102, false, false, 0},
    {"自動", 104, false, true, 0},  {"More", 0, true, false, 1},
};

// --- the menu tree ---

TEST_F(MenuCommandsTest, OrderTakesTheAssignmentOperatorsAndResortsTheItem) {
    // S/x starts at order 5 in every case: 5+3 = 8, 5-3 = 2, 5*3 = 15 and 5/2 = 2. 5-10 gives 1,
    // while 5*0 gives 0 and dividing by 0 leaves 5.
    const struct {
        const char* change;
        int64_t order;
    } cases[] = {
        {"order=2", 2},   {"order+=3", 8}, {"order-=3", 2}, {"order-=10", 1},
        {"order*=3", 15}, {"order/=2", 2}, {"order/=0", 5}, {"order*=0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // A fresh run per case, so each change starts from order 5 with the previous case's tree
        // gone.
        TearDown();
        SetUp();
        start(std::string("*SYSTEM_START\n"
                          "menu path=\"S/\" caption=\"s\" order=1\n"
                          "menu path=\"S/x\" caption=\"x\" order=5\n"
                          "menu path=\"S/low\" caption=\"low\" order=3\n"
                          "menu path=\"S/high\" caption=\"high\" order=9\n"
                          "menu path=\"S/x\" ") +
              c.change + "\n" + kIdle);
        runFrames(1);
        ASSERT_EQ(reportText(), "");
        EXPECT_EQ(menuNode("S/x")->order, c.order);
        std::vector<std::string> names;
        // The children, read in list order, must already match a stable sort by order key. After
        // the change, S/x therefore sits before or after low (3) and high (9) where its new key
        // puts it.
        for (TaskNode* n = menuNode("S/")->firstChild; n; n = n->nextSibling) names.push_back(n->name);
        std::vector<std::string> sorted = names;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
            return menuNode("S/" + a)->order < menuNode("S/" + b)->order;
        });
        EXPECT_EQ(names, sorted) << "the item moves to its new place";
    }
}

// Fields are merged across the three commands: caption B comes from the second; enabled 0 and id 9
// come from the third; and order 4, shown 1 and checked 1 remain from the first.
TEST_F(MenuCommandsTest, UpdatesChangeOnlyTheFieldsGiven) {
    start(std::string("*SYSTEM_START\n"
                      "menu path=\"a\" caption=\"A\" order=4 shown=1 enabled=1 checked=1 id=7\n"
                      "menu path=\"a\" caption=\"B\"\n"
                      "menu path=\"a\" enabled=0 id=9\n") +
          kIdle);
    runFrames(1);
    ASSERT_EQ(reportText(), "");
    const auto* record = dynamic_cast<MenuRecord*>(menuNode("a")->state.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->caption, "B");
    EXPECT_EQ(menuNode("a")->order, 4);
    EXPECT_EQ(record->shown, 1);
    EXPECT_EQ(record->enabled, 0);
    EXPECT_EQ(record->checked, 1);
    EXPECT_EQ(record->commandId, 9);
}

// Each command fails alone on a fresh run: a new leaf under M/ without a caption, and a new
// top-level item without an order. Both report the message and request quit.
TEST_F(MenuCommandsTest, ANewItemNeedsACaptionAndAnOrder) {
    const struct {
        const char* command;
        const char* expected;
    } cases[] = {
        {"menu path=\"M/item\" order=1", "[M/item]メニュー項目を作成するには\n表示する文字列の指定が必要です。"},
        {"menu path=\"item\" caption=\"x\"", "新しく作成する項目の\n並び順が指定されていません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TearDown();
        SetUp();
        start(std::string("*SYSTEM_START\nmenu path=\"M/\" caption=\"m\" order=1\n") + c.command + "\n" + kIdle);
        runFrames(1);
        EXPECT_THAT(reportText(), HasSubstr(c.expected));
        EXPECT_EQ(interp.quitRequested, 1);
    }
}

// MAIN/ has six direct children. Removing more/ (with quit under it) and open leaves four, the
// hidden secret among them, and deleting a path that does not exist reports nothing.
TEST_F(MenuCommandsTest, DeletingAGroupTakesEverythingBelowIt) {
    start(std::string("*SYSTEM_START\n") + kMainMenu +
          "menu_delete path=\"MAIN/more/\"\n"
          "menu_delete path=\"MAIN/open\"\n"
          "menu_delete path=\"MAIN/nothing\"\n" +
          kIdle);
    runFrames(1);
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(menuNode("MAIN/more/"), nullptr);
    EXPECT_EQ(menuNode("MAIN/more/quit"), nullptr);
    EXPECT_EQ(menuNode("MAIN/open"), nullptr);
    EXPECT_NE(menuNode("MAIN/first"), nullptr);
    EXPECT_EQ(menuNode("MAIN/")->childCount, 4);
}

// Each selector alone, then several at once (the first in the order 3, 5, 6, 4, 7, 8, 2 wins),
// and a missing item (0, or an empty text).
TEST_F(MenuCommandsTest, ReadingAnswersTheFirstSelectorInItsOrder) {
    // Traced from the expected values, the selectors rank exists, shown, enabled, order, checked,
    // then id. n[6] gets 1 from exists, n[7] 0 from shown, n[8] 2 from enabled, n[9] 6 from order
    // and n[10] 3 from checked. For the missing b, n[11] and n[12] drop from 5 to 0, and none goes
    // from "x" to empty.
    start(std::string("global int n[16]\nglobal str caption\nglobal str none = \"x\"\n*SYSTEM_START\n") +
          "menu path=\"a\" caption=\"Alpha\" order=6 shown=0 enabled=2 checked=3 id=44\n"
          "menu_get var=n[0] path=\"a\" exists=1\n"
          "menu_get var=n[1] path=\"a\" order=1\n"
          "menu_get var=n[2] path=\"a\" shown=1\n"
          "menu_get var=n[3] path=\"a\" enabled=1\n"
          "menu_get var=n[4] path=\"a\" checked=1\n"
          "menu_get var=n[5] path=\"a\" id=1\n"
          "menu_get var=caption path=\"a\" caption=1\n"
          "menu_get var=n[6] path=\"a\" id=1 order=1 exists=1\n"
          "menu_get var=n[7] path=\"a\" id=1 order=1 enabled=1 shown=1\n"
          "menu_get var=n[8] path=\"a\" id=1 order=1 enabled=1\n"
          "menu_get var=n[9] path=\"a\" id=1 order=1 checked=1\n"
          "menu_get var=n[10] path=\"a\" id=1 checked=1\n"
          "n[11] = 5\nmenu_get var=n[11] path=\"b\" exists=1\n"
          "n[12] = 5\nmenu_get var=n[12] path=\"b\" order=1\n"
          "menu_get var=none path=\"b\" caption=1\n" +
          kIdle);
    runFrames(1);
    ASSERT_EQ(reportText(), "");
    const int64_t expected[] = {1, 6, 0, 2, 3, 44, 1, 0, 2, 6, 3, 0, 0};
    for (int k = 0; k < 13; ++k) EXPECT_EQ(intVar("n", k), expected[k]) << "n[" << k << "]";
    EXPECT_EQ(textVar("caption"), "Alpha");
    EXPECT_EQ(textVar("none"), "");
}

// --- the menu bar ---

TEST_F(MenuCommandsTest, TheMenuBarShowsTheSetAndGoesWithAnEmptyName) {
    // The bar is set in the first frame and cleared by the empty name in the second. Quit's id
    // 0x100000069 shows as 0x69, the hidden item is left out, and the separator with its empty
    // caption comes out disabled.
    start(std::string("*SYSTEM_START\n") + kMainMenu + "window menu_set=\"MAIN/\"\nwait frames=1\n" +
          "window menu_set=\"\"\n" + kIdle);
    runFrames(1);
    ASSERT_EQ(reportText(), "");
    expectItems(menuBar(), kMainItems);
    ASSERT_EQ(menuBar().size(), kMainItems.size());
    expectItems(menuBar().back().children, {{"Quit", 0x69, true, false, 0}});
    EXPECT_EQ(display.windows[0].menuSetName, "MAIN/");
    runFrames(1);
    EXPECT_TRUE(menuBar().empty());
}

// The error names both the command and the set, and no bar is attached.
TEST_F(MenuCommandsTest, AnUnknownMenuSetIsAnError) {
    start(std::string("*SYSTEM_START\nwindow menu_set=\"NONE/\"\n") + kIdle);
    runFrames(1);
    EXPECT_THAT(reportText(), HasSubstr("[window]コマンドで指定された\n[NONE/]が存在しません。"));
    EXPECT_TRUE(menuBar().empty());
}

// A bar holds 128 menus: itself and 127 sub-menus; with one more it is not attached at all.
TEST_F(MenuCommandsTest, ABarWithTooManySubMenusIsNotAttached) {
    // 127 sub-menus plus the bar itself make 128 menus, and the bar is attached. 128 sub-menus
    // make 129, and the bar stays empty without any report.
    for (const int subMenus : {127, 128}) {
        SCOPED_TRACE(subMenus);
        TearDown();
        SetUp();
        std::string source = "*SYSTEM_START\nmenu path=\"BIG/\" caption=\"big\" order=1\n";
        for (int k = 0; k < subMenus; ++k) {
            const std::string path = "BIG/s" + std::to_string(k) + "/";
            source +=
                "menu path=\"" + path + "\" caption=\"s\" order=1\nmenu path=\"" + path + "x\" caption=\"x\" order=1\n";
        }
        start(source + "window menu_set=\"BIG/\"\n" + kIdle);
        runFrames(1);
        ASSERT_EQ(reportText(), "");
        EXPECT_EQ(menuBar().empty(), subMenus > 127);
    }
}

// In full screen the bar is no part of the window: it shows while the pointer is over the top
// strip, and when it hides the picture is drawn again in full.
TEST_F(MenuCommandsTest, InFullScreenTheBarFollowsThePointer) {
    // Full screen is asked for after the bar is set. Pointer positions below are client
    // coordinates of window 0, turned into screen positions by adding its client origin.
    start(std::string("*SYSTEM_START\n") + kMainMenu + "window menu_set=\"MAIN/\"\nwindow window=0 fullscreen=1\n" +
          kIdle);
    runFrames(1);
    ASSERT_EQ(reportText(), "");
    ASSERT_EQ(display.fullScreen, 1);
    const int handle = display.windows[0].handle;
    int originX = 0, originY = 0;
    clock->clientOrigin(handle, &originX, &originY);
    NodeState* root = layerState(findNode(interp.layerRoot, "W0", kFindGroup));
    ASSERT_NE(root, nullptr);
    // Row by row: y 200 leaves the bar hidden; kMenuBarHeight - 1 shows it; 0 keeps it shown with
    // no redraw; kMenuBarHeight hides it and sets fullRedraw on the W0 state. fullRedraw is
    // cleared before each row, so only that row's redraw is seen.
    const struct {
        int y;
        bool shown;
        bool redrawn;
    } steps[] = {
        {200, false, false},
        {HeadlessBackend::kMenuBarHeight - 1, true, false},
        {0, true, false},
        {HeadlessBackend::kMenuBarHeight, false, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.y);
        root->fullRedraw = 0;
        clock->setPointer(originX + 50, originY + step.y);
        trackFullScreenMenuBar();
        EXPECT_EQ(clock->window(handle).fullScreenMenuBarShown, step.shown);
        EXPECT_EQ(root->fullRedraw != 0, step.redrawn);
    }
}

// --- the pop-up menu ---

TEST_F(MenuCommandsTest, ThePopupShowsOnTheNextFrameAndItsChoiceReachesTheScript) {
    // Frame by frame: show=0 does nothing; show=1 is shown after its frame and answered with the
    // scripted 0x10069; the script reads 0x69 and clears it. The next pop-up gets no scripted
    // choice and is dismissed, giving 0, and NONE/ shows nothing, so two pop-ups are seen in all.
    start(std::string("global int seen[3]\n*SYSTEM_START\n") + kMainMenu +
          "menu_popup path=\"MAIN/\" show=0\nwait frames=1\n"
          "menu_popup path=\"MAIN/\" show=1\nwait frames=1\n"
          "seen[0] = @menu_choice\n@menu_choice = 0\n"
          "menu_popup path=\"MAIN/\" show=1\nwait frames=1\n"
          "seen[1] = @menu_choice\n"
          "menu_popup path=\"NONE/\" show=1\nwait frames=1\n" +
          kIdle);
    int originX = 0, originY = 0;
    clock->clientOrigin(display.windows[0].handle, &originX, &originY);
    // The pointer at client position (30, 40) is where the pop-up opens, reported in the same
    // window-relative coordinates.
    clock->setPointer(originX + 30, originY + 40);

    runFrames(1);
    showRequestedPopupMenu();
    EXPECT_TRUE(clock->popupMenus().empty()) << "switch 0 does nothing";

    clock->scriptPopupChoice(0x10069);  // only the low 16 bits reach the script
    runFrames(1);
    EXPECT_TRUE(clock->popupMenus().empty()) << "the pop-up waits for the end of the frame";
    showRequestedPopupMenu();
    ASSERT_EQ(clock->popupMenus().size(), 1u);
    const HeadlessBackend::ShownPopupMenu& popup = clock->popupMenus()[0];
    EXPECT_EQ(popup.window, display.windows[0].handle);
    EXPECT_EQ(popup.x, 30);
    EXPECT_EQ(popup.y, 40);
    expectItems(popup.menu, kMainItems);
    dispatchEvents();

    runFrames(1);  // dismissed: the choice is 0
    showRequestedPopupMenu();
    dispatchEvents();
    runFrames(2);
    showRequestedPopupMenu();
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(clock->popupMenus().size(), 2u) << "a set that does not exist shows nothing";
    EXPECT_EQ(intVar("seen", 0), 0x69);
    EXPECT_EQ(intVar("seen", 1), 0);
    ASSERT_EQ(menus.tables[kPopupTable].size(), 1u);
    EXPECT_EQ(menus.tables[kPopupTable][0].caption, "MENUSET");
    EXPECT_EQ(menus.tables[kPopupTable][0].identifier, kMenuSetItemId);
}

// --- the tray ---

TEST_F(MenuCommandsTest, TrayTipsAreCutBeforeTheCharacterThatDoesNotFit) {
    // Tips are cut to at most 63 bytes without splitting a two-byte character. 62 'a' plus the
    // kanji would be 64, so the kanji goes whole; 61 'd' plus the kanji is exactly 63, so only the
    // 'e' goes.
    const std::string sixtyTwo(62, 'a');
    const std::string kanji = utf8ToSjis("漢");
    const struct {
        std::string tip;
        std::string expected;
    } cases[] = {
        {"short", "short"},
        {std::string(63, 'b'), std::string(63, 'b')},
        {std::string(70, 'c'), std::string(63, 'c')},
        {sixtyTwo + kanji, sixtyTwo},
        {std::string(61, 'd') + kanji + "e", std::string(61, 'd') + kanji},
    };
    for (const auto& c : cases) EXPECT_EQ(cutTrayTip(c.tip), c.expected) << c.tip;
}

// Frame 2 shows a 16 × 16 icon whose 256 pixels are the layer's. Frame 3's 32 × 32 layer brings a
// message and falls back to the program's icon, keeping tip and menu. Frame 4's missing layer
// stops the command before its tip is applied, and frame 5 hides the icon.
TEST_F(MenuCommandsTest, TheTrayIconTakesASixteenPixelLayerTipAndMenu) {
    start(std::string("*SYSTEM_START\n") + kMainMenu + "wait frames=1\n" + "tray visible=1 tip=\"" +
          std::string(40, 'x') +
          "ゲーム\" icon_layer=\"icon/\" menu_set=\"MAIN/\"\n"
          "wait frames=1\n"
          "tray visible=1 icon_layer=\"big/\"\nwait frames=1\n"
          "tray visible=1 icon_layer=\"nothing/\" tip=\"changed\"\nwait frames=1\n"
          "tray visible=0\n" +
          kIdle);
    runFrames(1);
    // The layers are made after the first frame, once start has built W0, and before the frame
    // that runs the first tray command.
    pictureLayer("W0/icon", 16, 16, 0xFF102030u);
    pictureLayer("W0/big", 32, 32, 0xFF405060u);

    runFrames(1);
    ASSERT_EQ(reportText(), "");
    TrayRequest tray = clock->tray();
    EXPECT_TRUE(tray.shown);
    EXPECT_EQ(tray.tip, std::string(40, 'x') + "ゲーム");
    EXPECT_EQ(tray.icon, std::vector<uint32_t>(256, 0xFF102030u));
    expectItems(tray.menu, kMainItems);

    runFrames(1);
    ASSERT_EQ(clock->messages().size(), 1u);
    EXPECT_EQ(clock->messages()[0].request.text, "ICON ERR.\r\nレイヤサイズが 16x16 ではありません。");
    tray = clock->tray();
    EXPECT_TRUE(tray.shown);
    EXPECT_TRUE(tray.icon.empty()) << "the program's icon";
    EXPECT_EQ(tray.tip, std::string(40, 'x') + "ゲーム") << "the tip stays";
    expectItems(tray.menu, kMainItems);

    runFrames(1);
    EXPECT_EQ(clock->tray().tip, std::string(40, 'x') + "ゲーム") << "a missing layer ends the command";

    runFrames(1);
    EXPECT_FALSE(clock->tray().shown);
    EXPECT_EQ(trayState.added, 0);
}

TEST_F(MenuCommandsTest, TrayClicksBringTheWindowForwardAndOpenTheTrayMenu) {
    start(std::string("global int chosen\n*SYSTEM_START\n") + kMainMenu +
          "tray visible=1 menu_set=\"MAIN/\"\n"
          "loop\n    chosen = @menu_choice\n    wait frames=1\nend\n");
    runFrames(1);
    const int raised = clock->window(display.windows[0].handle).raisedCount;

    // A TrayActivate with 1 in its third field only raises window 0. With 2 it requests the tray
    // menu, which shows at the next showRequestedPopupMenu; its scripted choice 104 reaches chosen
    // a frame later.
    clock->postEvent(Event{EventType::TrayActivate, 0, 1, 0, 0, {}});
    dispatchEvents();
    EXPECT_EQ(clock->window(display.windows[0].handle).raisedCount, raised + 1);
    showRequestedPopupMenu();
    EXPECT_TRUE(clock->popupMenus().empty()) << "a click opens no menu";

    clock->scriptPopupChoice(104);
    clock->postEvent(Event{EventType::TrayActivate, 0, 2, 0, 0, {}});
    dispatchEvents();
    runFrames(1);
    showRequestedPopupMenu();
    ASSERT_EQ(clock->popupMenus().size(), 1u);
    expectItems(clock->popupMenus()[0].menu, kMainItems);
    dispatchEvents();
    runFrames(1);
    EXPECT_EQ(intVar("chosen"), 104);

    // The desktop's own tray menu reports its choice the same way.
    clock->postEvent(Event{EventType::MenuCommand, 0, 101, 0, 0, {}});
    dispatchEvents();
    runFrames(1);
    EXPECT_EQ(intVar("chosen"), 101);

    // Called directly from the test, with no script command, it hides the tray icon.
    removeTrayIcon();
    EXPECT_FALSE(clock->tray().shown);
}

}  // namespace
}  // namespace qn

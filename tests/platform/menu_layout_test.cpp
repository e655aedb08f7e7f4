// Menu layout, hit-testing and keyboard navigation, with every character 10 pixels wide.
#include "platform/menu_layout.h"

#include <gtest/gtest.h>

namespace qn {
namespace {

// The width is the byte count of the shown text times 10, so "File" measures 40.
const TextWidth kTenEach = [](const std::string& text) { return static_cast<int>(text.size()) * 10; };

MenuItem item(const char* caption, uint32_t id = 1, bool enabled = true) {
    MenuItem made;
    made.caption = caption;
    made.identifier = id;
    // An empty caption marks a separator, and it is forced to disabled whatever was passed in.
    made.enabled = enabled && made.caption[0] != '\0';
    return made;
}

// key is the index in the shown text of the character that follows a single '&'. "&&" becomes a
// literal '&' and marks nothing, and a trailing '&' stays as it is. The access key is lower-cased,
// and '!' gets none. For example, in "&&&Go" the "&&" becomes '&' at index 0, then "&G" marks 'G'
// at index 1, which gives access key 'g'.
TEST(MenuLayoutTest, CaptionsLoseTheirAccessKeyMarks) {
    const struct {
        const char* caption;
        const char* shown;
        int key;
        char accessKey;
    } cases[] = {
        {"&File", "File", 0, 'f'},
        {"Save &As", "Save As", 5, 'a'},
        {"R&&D", "R&D", -1, 0},
        {"&&&Go", "&Go", 1, 'g'},
        {"Trailing&", "Trailing&", -1, 0},
        {"&1 Recent", "1 Recent", 0, '1'},
        {"plain", "plain", -1, 0},
        {"&!", "!", 0, 0},
    };
    for (const auto& c : cases) {
        // The 99 proves that shownCaption writes -1 itself when there is no mark.
        int key = 99;
        EXPECT_EQ(shownCaption(c.caption, &key), c.shown) << c.caption;
        EXPECT_EQ(key, c.key) << c.caption;
        EXPECT_EQ(accessKeyOf(c.caption), c.accessKey) << c.caption;
    }
}

TEST(MenuLayoutTest, TheBarPutsItemsSideBySide) {
    const MenuMetrics metrics;
    const MenuLayout bar = layoutMenuBar({item("&File"), item("Edit"), item("&Help")}, metrics, kTenEach);
    ASSERT_EQ(bar.items.size(), 3u);
    const int pad = 2 * metrics.padding;
    EXPECT_EQ(bar.items[0].x, 0);
    // "&File" is shown as "File": 4 × 10 = 40 pixels, plus padding on each side.
    EXPECT_EQ(bar.items[0].width, 40 + pad) << "the '&' takes no room";
    EXPECT_EQ(bar.items[1].x, 40 + pad);
    // Items are laid out left to right with no gap, so the third starts after two widths of 40 +
    // pad each.
    EXPECT_EQ(bar.items[2].x, 80 + 2 * pad);
    EXPECT_EQ(bar.width, 120 + 3 * pad);
    EXPECT_EQ(bar.height, metrics.itemHeight);
    EXPECT_EQ(itemAt(bar, 0, 0), 0);
    // Hit-testing is half-open: the right edge at bar.width and the bottom edge at itemHeight (the
    // next two checks) fall outside.
    EXPECT_EQ(itemAt(bar, 40 + pad, metrics.itemHeight - 1), 1);
    EXPECT_EQ(itemAt(bar, bar.width, 0), -1);
    EXPECT_EQ(itemAt(bar, 5, metrics.itemHeight), -1);
}

TEST(MenuLayoutTest, DropDownsStackItemsAndSeparatorsInsideTheBorder) {
    const MenuMetrics metrics;
    const MenuLayout menu = layoutDropDown({item("Open"), item(""), item("Quit everything")}, metrics, kTenEach);
    ASSERT_EQ(menu.items.size(), 3u);
    // The widest caption, "Quit everything", is 15 × 10 = 150 pixels; each item also gets a mark
    // column and padding on both sides.
    const int itemWidth = 2 * metrics.markWidth + 150 + 2 * metrics.padding;
    for (const Rect& r : menu.items) {
        EXPECT_EQ(r.x, metrics.border);
        EXPECT_EQ(r.width, itemWidth) << "every item is as wide as the widest";
    }
    EXPECT_EQ(menu.items[0].y, metrics.border);
    // A separator takes separatorHeight instead of itemHeight, so the item after it is shifted by
    // that smaller amount.
    EXPECT_EQ(menu.items[1].y, metrics.border + metrics.itemHeight);
    EXPECT_EQ(menu.items[1].height, metrics.separatorHeight);
    EXPECT_EQ(menu.items[2].y, metrics.border + metrics.itemHeight + metrics.separatorHeight);
    EXPECT_EQ(menu.width, itemWidth + 2 * metrics.border);
    EXPECT_EQ(menu.height, 2 * metrics.itemHeight + metrics.separatorHeight + 2 * metrics.border);
    EXPECT_EQ(itemAt(menu, 0, 0), -1) << "the border is no item";
    // itemAt also returns the index of a separator; it is selectable that rules separators out.
    EXPECT_EQ(itemAt(menu, 5, metrics.border + metrics.itemHeight + 1), 1);
}

// The list is: 0 Open, 1 separator, 2 disabled Save, 3 Quit.
TEST(MenuLayoutTest, KeysMovePastSeparatorsAndWrapRound) {
    const std::vector<MenuItem> items = {item("&Open"), item(""), item("&Save", 2, false), item("&Quit")};
    const struct {
        int from;
        int step;
        int expected;
    } cases[] = {
        {-1, 1, 0}, {0, 1, 2}, {2, 1, 3}, {3, 1, 0}, {-1, -1, 3}, {0, -1, 3}, {2, -1, 0},
    };
    // from -1 means nothing is current, so step 1 starts at the first item and step -1 at the
    // last. Separator 1 is skipped both ways (0→2, 2→0), disabled item 2 is still visited, and the
    // ends wrap (3→0, 0→3).
    for (const auto& c : cases) EXPECT_EQ(nextItem(items, c.from, c.step), c.expected) << c.from << " " << c.step;
    // A list with only separators has nothing to reach, just like an empty list.
    EXPECT_EQ(nextItem({item("")}, -1, 1), -1);
    EXPECT_EQ(nextItem({}, -1, 1), -1);
    EXPECT_FALSE(selectable(items[1]));
    EXPECT_FALSE(selectable(items[2])) << "disabled items are passed over by the keys but cannot be chosen";
    EXPECT_TRUE(selectable(items[3]));

    EXPECT_EQ(itemWithAccessKey(items, 'q'), 3);
    // Access keys match without regard to case: 'O' finds "&Open".
    EXPECT_EQ(itemWithAccessKey(items, 'O'), 0);
    EXPECT_EQ(itemWithAccessKey(items, 'x'), -1);
    // Key 0 never matches, even though the separator's access key is also 0.
    EXPECT_EQ(itemWithAccessKey(items, 0), -1);
}

// Below places the menu at anchor.y + anchor.height, and Right at anchor.x + anchor.width. If
// there is no room on the right, the menu is moved left: with Below, 760 + 120 > 800 gives 800 −
// 120 = 680; with Right, it goes to anchor.x − 120 = 480. If there is no room at the bottom, Below
// opens upwards (500 − 200 = 300), while Right is moved up to the screen's edge (600 − 200 = 400).
TEST(MenuLayoutTest, MenusOpenBesideTheirAnchorAndStayOnTheScreen) {
    const Rect screen{0, 0, 800, 600};
    const struct {
        Rect anchor;
        MenuSide side;
        Rect expected;
    } cases[] = {
        {{100, 0, 50, 20}, MenuSide::Below, {100, 20, 120, 200}},      // a drop-down under its title
        {{760, 0, 40, 20}, MenuSide::Below, {680, 20, 120, 200}},      // pushed back from the right edge
        {{300, 500, 0, 0}, MenuSide::Below, {300, 300, 120, 200}},     // a pop-up near the bottom opens upwards
        {{100, 50, 120, 22}, MenuSide::Right, {220, 50, 120, 200}},    // a sub-menu to the right
        {{600, 50, 120, 22}, MenuSide::Right, {480, 50, 120, 200}},    // or to the left when there is no room
        {{100, 550, 120, 22}, MenuSide::Right, {220, 400, 120, 200}},  // moved up to fit
    };
    for (const auto& c : cases) {
        const Rect placed = placeMenu(c.anchor, c.side, 120, 200, screen);
        EXPECT_EQ(placed.x, c.expected.x) << c.anchor.x << "," << c.anchor.y;
        EXPECT_EQ(placed.y, c.expected.y) << c.anchor.x << "," << c.anchor.y;
        EXPECT_EQ(placed.width, 120);
        EXPECT_EQ(placed.height, 200);
    }
}

}  // namespace
}  // namespace qn

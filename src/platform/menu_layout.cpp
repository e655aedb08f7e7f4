/*
 * Works out the geometry and keyboard movement of menus from their items alone. shownCaption drops
 * the '&' markers; accessKeyOf and both layout functions call it, so widths are measured on the
 * text as shown. The rectangles from layoutMenuBar or layoutDropDown feed itemAt for hit tests.
 * placeMenu then puts a laid-out menu on screen beside its anchor.
 */
#include "platform/menu_layout.h"

#include <algorithm>

namespace qn {

std::string shownCaption(const std::string& caption, int* accessKey) {
    std::string shown;
    int key = -1;
    for (size_t i = 0; i < caption.size(); ++i) {
        // A lone '&' at the very end is kept as a literal. "&&" yields one '&' without setting a
        // key, and only the first marker counts: "Save &As" gives "Save As" with key 5.
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != '&' && key < 0) key = static_cast<int>(shown.size());
        }
        shown += caption[i];
    }
    if (accessKey) *accessKey = key;
    return shown;
}

char accessKeyOf(const std::string& caption) {
    int key = -1;
    const std::string shown = shownCaption(caption, &key);
    if (key < 0) return 0;
    const char c = shown[static_cast<size_t>(key)];
    // Only ASCII letters and digits count; punctuation or a byte of a multi-byte UTF-8 character
    // gives 0.
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
    return 0;
}

MenuLayout layoutMenuBar(const std::vector<MenuItem>& items, const MenuMetrics& metrics, const TextWidth& width) {
    MenuLayout layout;
    int x = 0;
    for (const MenuItem& item : items) {
        // Example: a caption 30 pixels wide with padding 8 takes 46 pixels, and the next item
        // starts 46 further right.
        const int w = width(shownCaption(item.caption)) + 2 * metrics.padding;
        layout.items.push_back(Rect{x, 0, w, metrics.itemHeight});
        x += w;
    }
    layout.width = x;
    layout.height = metrics.itemHeight;
    return layout;
}

MenuLayout layoutDropDown(const std::vector<MenuItem>& items, const MenuMetrics& metrics, const TextWidth& width) {
    MenuLayout layout;
    int widest = 0;
    for (const MenuItem& item : items) widest = std::max(widest, width(shownCaption(item.caption)));
    // Example: widest 60, markWidth 18, padding 8 gives 36 + 60 + 16 = 112, and with border 1 the
    // menu is 114 wide.
    const int itemWidth = 2 * metrics.markWidth + widest + 2 * metrics.padding;
    int y = metrics.border;
    for (const MenuItem& item : items) {
        const int h = item.caption.empty() ? metrics.separatorHeight : metrics.itemHeight;
        layout.items.push_back(Rect{metrics.border, y, itemWidth, h});
        y += h;
    }
    layout.width = itemWidth + 2 * metrics.border;
    layout.height = y + metrics.border;
    return layout;
}

int itemAt(const MenuLayout& layout, int x, int y) {
    for (size_t i = 0; i < layout.items.size(); ++i) {
        const Rect& r = layout.items[i];
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return static_cast<int>(i);
    }
    return -1;
}

bool selectable(const MenuItem& item) { return !item.caption.empty() && item.enabled; }

int nextItem(const std::vector<MenuItem>& items, int from, int step) {
    const int count = static_cast<int>(items.size());
    if (count == 0) return -1;
    // Starting at -1 going forward, or at count going back, makes the first step land on item 0 or
    // on the last item.
    int i = from < 0 ? (step > 0 ? -1 : count) : from;
    for (int tries = 0; tries < count; ++tries) {
        // The second modulo keeps a backward step in range: from 0 with step -1 and 4 items, (-1 %
        // 4 + 4) % 4 is 3. Disabled items are not skipped here, only separators.
        i = ((i + step) % count + count) % count;
        if (!items[static_cast<size_t>(i)].caption.empty()) return i;
    }
    return -1;
}

int itemWithAccessKey(const std::vector<MenuItem>& items, char key) {
    if (key >= 'A' && key <= 'Z') key = static_cast<char>(key - 'A' + 'a');
    for (size_t i = 0; i < items.size(); ++i) {
        // A key of 0 never matches, so captions without an access key (accessKeyOf gives 0) are
        // never chosen.
        if (key != 0 && accessKeyOf(items[i].caption) == key) return static_cast<int>(i);
    }
    return -1;
}

Rect placeMenu(const Rect& anchor, MenuSide side, int width, int height, const Rect& screen) {
    Rect menu{0, 0, width, height};
    const int screenRight = screen.x + screen.width;
    const int screenBottom = screen.y + screen.height;
    if (side == MenuSide::Below) {
        menu.x = anchor.x;
        menu.y = anchor.y + anchor.height;
        // It flips above the anchor only when the whole menu fits there; otherwise the clamp below
        // pulls it up.
        if (menu.y + height > screenBottom && anchor.y - height >= screen.y) menu.y = anchor.y - height;
    } else {
        menu.x = anchor.x + anchor.width;
        menu.y = anchor.y;
        if (menu.x + width > screenRight && anchor.x - width >= screen.x) menu.x = anchor.x - width;
    }
    // max is applied after min, so a menu wider than the screen keeps its left edge at screen.x.
    menu.x = std::max(screen.x, std::min(menu.x, screenRight - width));
    menu.y = std::max(screen.y, std::min(menu.y, screenBottom - height));
    return menu;
}

}  // namespace qn

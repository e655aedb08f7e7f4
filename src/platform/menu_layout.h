// Where the items of a menu bar or a drop-down menu lie, which item a point hits, and how the
// keyboard moves through them. The backends that draw their menus themselves share this; it
// knows nothing of how text is drawn beyond the widths it is told.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/menu_model.h"
#include "platform/platform.h"

namespace qn {

struct MenuMetrics {
    int itemHeight = 22;  // a drop-down item, and the menu bar
    int separatorHeight = 7;
    int padding = 8;     // left and right of a caption
    int markWidth = 18;  // the column for check marks and sub-menu arrows
    int border = 1;      // around a drop-down menu
};

// The caption as shown: '&' marks the next character as the access key and is dropped ("&&" is
// one '&'). `accessKey` receives the byte offset of the access key's character in the result,
// or -1 when the caption has none.
std::string shownCaption(const std::string& caption, int* accessKey = nullptr);

// The access key of a caption as a lower-case ASCII letter or digit; 0 when it has none.
char accessKeyOf(const std::string& caption);

// The width in pixels of a text as shown.
using TextWidth = std::function<int(const std::string& text)>;

struct MenuLayout {
    std::vector<Rect> items;  // one per item, relative to the menu's top-left corner
    int width = 0;
    int height = 0;
};

// The bar: items side by side from the left, each as wide as its caption plus padding.
MenuLayout layoutMenuBar(const std::vector<MenuItem>& items, const MenuMetrics& metrics, const TextWidth& width);
// A drop-down: items one below the other inside the border, all as wide as the widest.
MenuLayout layoutDropDown(const std::vector<MenuItem>& items, const MenuMetrics& metrics, const TextWidth& width);

// The item under (x, y), relative to the menu; -1 for none.
int itemAt(const MenuLayout& layout, int x, int y);

// Whether the keyboard and the pointer can choose the item (separators and disabled items
// cannot).
bool selectable(const MenuItem& item);

// The next item from `from` in direction `step` (+1 or -1) that is not a separator, wrapping
// round; `from` -1 starts before the first item (or after the last going back). -1 when none.
int nextItem(const std::vector<MenuItem>& items, int from, int step);

// The first item whose access key is `key` (ASCII, either case), -1 when none.
int itemWithAccessKey(const std::vector<MenuItem>& items, char key);

// Where a menu of `size` opens next to `anchor` (screen pixels): below it (a drop-down from the
// bar) or to its right (a sub-menu), moved back inside `screen`, and flipped to the other side
// when it does not fit.
enum class MenuSide { Below, Right };
Rect placeMenu(const Rect& anchor, MenuSide side, int width, int height, const Rect& screen);

}  // namespace qn

// A menu as the platform layer shows it: the menu bar, pop-up menus and the tray's menu are
// all built from these items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qn {

struct MenuItem {
    std::string caption;      // UTF-8; '&' marks the access key ("&&" is a plain '&'); empty: a separator
    uint32_t identifier = 0;  // reported when the item is chosen
    bool enabled = true;      // separators are never enabled
    bool checked = false;
    std::vector<MenuItem> children;  // a sub-menu when not empty
};

}  // namespace qn

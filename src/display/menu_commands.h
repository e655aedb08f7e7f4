// Menus built from the menu tree "M0": the commands that make, delete and read its items, the
// menu bar of window 0, the pop-up menu and the tray's menu, and the menu commands the player
// chooses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interp/task_tree.h"
#include "platform/menu_model.h"

namespace qn {

// The record of every node of the menu tree. The node's order places the item among its
// siblings; a node with children is a sub-menu.
struct MenuRecord : NodeRecord {
    std::string caption;  // Shift-JIS; empty: a separator
    uint8_t shown = 1;
    int16_t enabled = 1;
    int32_t checked = 0;
    int64_t commandId = 0;  // the low 32 bits are the item's identifier
};

// The three menus the engine shows: the menu bar of window 0, the pop-up menu and the tray's
// menu. A table holds at most 128 menus (its top menu and every sub-menu below it).
constexpr int kMenuBarTable = 0;
constexpr int kPopupTable = 1;
constexpr int kTrayTable = 2;
constexpr int kMenuTableCount = 3;
constexpr int kMenusPerTable = 128;
// The one top item of the pop-up and tray tables, whose sub-menu holds the set's items.
constexpr uint32_t kMenuSetItemId = 1;

struct MenuState {
    std::vector<MenuItem> tables[kMenuTableCount];  // each table's top menu
    int popupRequest = -1;                          // the table whose pop-up the next frame shows; -1: none
    int popupX = 0;                                 // where, in window 0's client area
    int popupY = 0;
    uint8_t fullScreenBarShown = 0;

    void reset() { *this = MenuState{}; }
};

extern MenuState menus;

// The menu items of `node`'s children, in order: hidden items are left out, an empty caption is
// a disabled separator and a child with children of its own a sub-menu; captions become UTF-8.
// `menusLeft` counts the menus the table may still take (one for this one, one per sub-menu);
// false, with the items built so far, when it runs out.
bool buildMenu(const TaskNode* node, int* menusLeft, std::vector<MenuItem>* items);

// The node a menu set's name names, or null (a name without a trailing '/' may name a set too).
TaskNode* findMenuSet(std::string_view name);

// Rebuilds the pop-up or tray table as one item "MENUSET" whose sub-menu holds the set's items;
// false when the set has too many sub-menus.
bool buildMenuSetTable(int table, const TaskNode* set);

// Shows the menu set `setName` as window 0's menu bar, or removes the bar for an empty name.
// An unknown set reports NoSuchItem with `commandName` (-1); a set with too many sub-menus leaves
// the bar off. 0 otherwise.
int attachMenuBar(const std::string& setName, const char* commandName);

// The pop-up of `table` at the pointer, shown by the next frame.
void requestPopupMenu(int table);
// Run by the frame tick after presenting: shows the requested pop-up and hands the choice (0
// when none) to window 0 as a menu command.
void showRequestedPopupMenu();
// Run by the frame tick every frame: in full screen the menu bar shows while the pointer is
// over the top strip, and hides (the picture is then drawn again in full) when it leaves.
void trackFullScreenMenuBar();

// A menu command reached window 0: its identifier (the low 16 bits) becomes the last menu
// command the scripts read.
void menuCommandChosen(uint32_t identifier);

// Slot 62: creates an item (a caption and an order are then required) or changes the fields
// given; the order takes the assignment operators and re-sorts the item.
int setMenuItemCommand();
// Slot 63: with switch 1, the set's items as a pop-up at the pointer on the next frame.
int popupMenuCommand();
// Slot 64: deletes an item, or a group with everything below it.
int deleteMenuItemCommand();
// Slot 65: one field of an item into the variable (0 or "" for a missing item).
int readMenuItemCommand();

void bindMenuCommands();

}  // namespace qn

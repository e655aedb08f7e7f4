/*
 * Keeps script menu items as records on nodes of the menu tree and turns them into the platform's
 * menus. Commands create, change, delete and read items by path. buildMenu walks a node's children
 * into MenuItem lists for the menu bar or popup table, under a budget of menus per table. A popup
 * is only requested by its command and shown later, at the pointer position taken when it was
 * requested.
 */
#include "display/menu_commands.h"

#include <string>

#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "display/window_commands.h"
#include "display/window_procedure.h"
#include "display/window_record.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "interp/system_variables.h"
#include "interp/variables.h"
#include "platform/platform.h"

namespace qn {

MenuState menus;

namespace {

constexpr int kSubtract = 2;
constexpr const char* kMenuSetCaption = "MENUSET";

int64_t value(int k) { return args.argValue[args.position(k)]; }

std::string_view text(int k) {
    const int p = args.position(k);
    return {args.argText[p], args.argTextLength[p]};
}

// Null for a missing node and for a node whose state is not a menu record.
MenuRecord* menuRecord(const TaskNode* node) { return node ? dynamic_cast<MenuRecord*>(node->state.get()) : nullptr; }

struct NamedItem {
    bool ok = false;
    ResolvedPath resolved;
    TaskNode* node = nullptr;
};

// The item a command's path argument names; not ok after the path rules reported.
NamedItem findNamedItem(int argument) {
    NamedItem item;
    item.resolved = resolvePath(text(argument), interp.menuPath, false);
    if (!item.resolved.ok) return item;
    item.ok = true;
    // A missing item still gives ok with a null node, which the set command takes as a request to
    // create it.
    item.node = findNode(interp.menuRoot, item.resolved.path, item.resolved.isGroup ? kFindGroup : kFindLeaf);
    return item;
}

// The order operators; a subtraction never takes the order below 1.
int64_t newOrder(int64_t current) {
    const int p = args.position(command::menu::kOrder);
    const int op = args.argOperator[p];
    const int64_t result = applyOperator(op, current, args.argValue[p]);
    // For example, order 3 minus 5 gives 1; other operators keep whatever result they give.
    return op == kSubtract && result < 1 ? 1 : result;
}

void setFields(MenuRecord& record) {
    if (args.given(command::menu::kCaption)) record.caption = std::string(text(command::menu::kCaption));
    if (args.given(command::menu::kShown)) record.shown = static_cast<uint8_t>(value(command::menu::kShown));
    if (args.given(command::menu::kEnabled)) record.enabled = static_cast<int16_t>(value(command::menu::kEnabled));
    if (args.given(command::menu::kChecked)) record.checked = static_cast<int32_t>(value(command::menu::kChecked));
    if (args.given(command::menu::kId)) record.commandId = value(command::menu::kId);
}

int createMenuItem(const NamedItem& item) {
    const char* path = item.resolved.path.c_str();
    // A new item needs both a caption and an order; its order is the operator applied to 0.
    if (!args.given(command::menu::kCaption))
        return reportScriptError(ErrorCode::MenuItemNeedsText, Severity::Stop, path);
    if (!args.given(command::menu::kOrder)) return reportScriptErrorPlain(ErrorCode::NoOrderForNewItem, Severity::Stop);
    TaskNode* node = createNode(interp.menuRoot, path, item.resolved.isGroup, newOrder(0));
    if (!node) return -1;
    auto record = std::make_unique<MenuRecord>();
    setFields(*record);
    node->state = std::move(record);
    return 0;
}

std::vector<MenuItem>* popupMenuOf(int table) {
    std::vector<MenuItem>& top = menus.tables[table];
    // The popup lists the set's items, held as children of the single top item; an empty table or
    // empty set gives none.
    if (top.empty() || top[0].children.empty()) return nullptr;
    return &top[0].children;
}

// The pointer in window 0's client area.
void pointerInWindow0(int* x, int* y) {
    int originX = 0;
    int originY = 0;
    backend().pointerPosition(x, y);
    // The screen position minus the client origin, so a pointer above the client area has a
    // negative y.
    backend().clientOrigin(display.windows[0].handle, &originX, &originY);
    *x -= originX;
    *y -= originY;
}

// A field of an item as the read command answers it; the caption is the one text.
int64_t readExists(const MenuRecord&, const TaskNode*) { return 1; }
int64_t readOrder(const MenuRecord&, const TaskNode* node) { return node->order; }
int64_t readShown(const MenuRecord& record, const TaskNode*) { return record.shown; }
int64_t readEnabled(const MenuRecord& record, const TaskNode*) { return record.enabled; }
int64_t readChecked(const MenuRecord& record, const TaskNode*) { return record.checked; }
int64_t readCommandId(const MenuRecord& record, const TaskNode*) { return record.commandId; }

struct MenuReading {
    int argument;
    int64_t (*read)(const MenuRecord& record, const TaskNode* node);  // null for the caption
};

// The first selector given in this order is answered.
constexpr MenuReading kMenuReadings[] = {
    {command::menu_get::kExists, readExists},   {command::menu_get::kShown, readShown},
    {command::menu_get::kEnabled, readEnabled}, {command::menu_get::kOrder, readOrder},
    {command::menu_get::kChecked, readChecked}, {command::menu_get::kId, readCommandId},
    {command::menu_get::kCaption, nullptr},
};

}  // namespace

bool buildMenu(const TaskNode* node, int* menusLeft, std::vector<MenuItem>* items) {
    // Each call uses up one menu of the budget. With a budget of 2, the top list takes one and the
    // first sub-menu takes the other. A second sub-menu then finds 0, so its item is still
    // appended with no children and the whole build stops with false.
    if (*menusLeft <= 0) return false;
    *menusLeft -= 1;
    for (const TaskNode* child = node->firstChild; child; child = child->nextSibling) {
        const MenuRecord* record = menuRecord(child);
        // Hidden items, and nodes with no menu record, are left out together with everything under
        // them.
        if (!record || !record->shown) continue;
        MenuItem item;
        // Only the low 32 bits of the command identifier reach the menu.
        item.identifier = static_cast<uint32_t>(record->commandId);
        item.caption = sjisToUtf8(record->caption);
        // An empty caption always disables the item; only a checked value of exactly 1 shows a
        // check.
        item.enabled = record->enabled != 0 && !record->caption.empty();
        item.checked = record->checked == 1;
        const bool subMenu = child->firstChild != nullptr;
        if (subMenu && !buildMenu(child, menusLeft, &item.children)) {
            items->push_back(std::move(item));
            return false;
        }
        items->push_back(std::move(item));
    }
    return true;
}

TaskNode* findMenuSet(std::string_view name) {
    const ResolvedPath resolved = resolvePath(name, interp.menuPath, false);
    if (!resolved.ok || !interp.menuRoot) return nullptr;
    return findNode(interp.menuRoot, resolved.path, resolved.isGroup ? kFindGroup : kFindAny);
}

bool buildMenuSetTable(int table, const TaskNode* set) {
    std::vector<MenuItem>& top = menus.tables[table];
    top.clear();
    MenuItem menuSet;
    menuSet.caption = kMenuSetCaption;
    menuSet.identifier = kMenuSetItemId;
    // One menu is kept back for the top list, which holds only the MENUSET item whose children are
    // the set's items.
    int menusLeft = kMenusPerTable - 1;  // the top menu holds the one item
    const bool built = buildMenu(set, &menusLeft, &menuSet.children);
    top.push_back(std::move(menuSet));
    // The table is kept even when the build ran out of menus; callers check the result before
    // using it.
    return built;
}

int attachMenuBar(const std::string& setName, const char* commandName) {
    std::vector<MenuItem>& bar = menus.tables[kMenuBarTable];
    bar.clear();
    // An empty set name clears the bar.
    if (!setName.empty()) {
        const TaskNode* set = findMenuSet(setName);
        // The bar table is already cleared here, but the window keeps its old bar on this error.
        if (!set) return reportScriptError(ErrorCode::NoSuchItem, Severity::Stop, commandName, setName.c_str());
        int menusLeft = kMenusPerTable;
        // A set too big for the table leaves no bar at all rather than a partial one.
        if (!buildMenu(set, &menusLeft, &bar)) bar.clear();
    }
    const int handle = display.windows[0].handle;
    if (handle) backend().setMenuBar(handle, bar);
    return 0;
}

void requestPopupMenu(int table) {
    menus.popupRequest = table;
    pointerInWindow0(&menus.popupX, &menus.popupY);
}

void showRequestedPopupMenu() {
    if (menus.popupRequest < 0) return;
    const int table = menus.popupRequest;
    // The request is consumed first, so it is shown at most once, even when nothing can be shown.
    menus.popupRequest = -1;
    const int handle = display.windows[0].handle;
    const std::vector<MenuItem>* popup = popupMenuOf(table);
    if (!handle || !popup) return;
    backend().showPopupMenu(handle, *popup, menus.popupX, menus.popupY);
}

void trackFullScreenMenuBar() {
    const int handle = display.windows[0].handle;
    // Acts only in full screen, with window 0 made and a menu bar in the table.
    if (!display.fullScreen || !handle || menus.tables[kMenuBarTable].empty()) return;
    int x = 0;
    int y = 0;
    pointerInWindow0(&x, &y);
    // The bar shows while the pointer is within the bar's height from the top of the client area;
    // the backend is called only when this changes.
    const bool over = y >= 0 && y < backend().menuBarHeight();
    if (over == (menus.fullScreenBarShown != 0)) return;
    menus.fullScreenBarShown = over;
    backend().showFullScreenMenuBar(handle, over);
    if (!over) {
        WindowRecord& window0 = display.windows[0];
        // Hiding the bar marks window 0's root layer group fully dirty, so it is drawn again.
        markFullyDirty(interp.layerRoot ? findNode(interp.layerRoot, window0.rootLayer, kFindGroup) : nullptr);
    }
}

// For example, identifier 0x12345 is stored as 0x2345.
void menuCommandChosen(uint32_t identifier) {
    // A menu command carries its identifier in 16 bits.
    systemVariables.storedIntegers[kLastMenuCommandVariable] = identifier & 0xFFFF;
}

int setMenuItemCommand() {
    if (decodeArguments(command::kMenu) != 0) return -1;
    const NamedItem item = findNamedItem(command::menu::kPath);
    if (!item.ok) return -1;
    if (!item.node) return createMenuItem(item);
    MenuRecord* record = menuRecord(item.node);
    // A node at the path that carries no menu record is left unchanged, without error.
    if (!record) return 0;
    setFields(*record);
    // The current order is the operand, so a subtraction still stops at 1.
    if (args.given(command::menu::kOrder)) setOrder(item.node, newOrder(item.node->order));
    return 0;
}

int popupMenuCommand() {
    if (decodeArguments(command::kMenuPopup) != 0) return -1;
    // Only a show value of 1 acts; a missing set is ignored without error, and a set too big for
    // the popup table is not shown.
    if (value(command::menu_popup::kShow) != 1) return 0;
    const TaskNode* set = findMenuSet(text(command::menu_popup::kPath));
    if (!set) return 0;
    if (buildMenuSetTable(kPopupTable, set)) requestPopupMenu(kPopupTable);
    return 0;
}

int deleteMenuItemCommand() {
    if (decodeArguments(command::kMenuDelete) != 0) return -1;
    const NamedItem item = findNamedItem(command::menu_delete::kPath);
    if (!item.ok) return -1;
    if (!item.node) return 0;
    TaskNode* parent = item.node->parent;
    // Taken out of the parent's index before it is unlinked and destroyed; a missing item is not
    // an error.
    removeFromIndex(parent, item.node);
    unlinkNode(parent, item.node);
    destroyNode(item.node);
    return 0;
}

int readMenuItemCommand() {
    if (decodeArguments(command::kMenuGet) != 0) return -1;
    const NamedItem item = findNamedItem(command::menu_get::kPath);
    if (!item.ok) return -1;
    // A missing item answers 0 to each selector and an empty caption, so the exists selector reads
    // 1 only for an existing menu item.
    const MenuRecord* record = menuRecord(item.node);
    const int p = args.position(command::menu_get::kVar);
    const int32_t variable = args.argVariable[p];
    const int64_t element = args.argElement[p];
    // Only the first selector given, in table order, is written.
    for (const MenuReading& reading : kMenuReadings) {
        if (!args.given(reading.argument)) continue;
        int result;
        if (!reading.read) {
            const std::string_view caption = record ? std::string_view(record->caption) : std::string_view("");
            result = setTextElement(variable, element, caption.data(), static_cast<uint32_t>(caption.size()));
        } else {
            result = setIntElement(variable, element, record ? reading.read(*record, item.node) : 0);
        }
        return result == 0 ? 0 : -1;
    }
    return 0;
}

void bindMenuCommands() {
    bindCommand(command::kMenu, setMenuItemCommand);
    bindCommand(command::kMenuPopup, popupMenuCommand);
    bindCommand(command::kMenuDelete, deleteMenuItemCommand);
    bindCommand(command::kMenuGet, readMenuItemCommand);
}

}  // namespace qn

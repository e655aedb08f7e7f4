/*
 * Implements the tray command and the reactions to the tray icon, keeping the tip, icon and added
 * flag in the shared trayState. trayCommand decodes its arguments, takes the icon from a 16 × 16
 * layer, cuts the tip, rebuilds the tray's menu table, and then sends one request through
 * sendTrayRequest. trayActivated and removeTrayIcon react later from the window side.
 */
#include "display/tray_command.h"

#include <cstring>
#include <string>
#include <string_view>

#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "display/menu_commands.h"
#include "display/present_window.h"
#include "display/window_commands.h"
#include "display/window_record.h"
#include "graphics/layer_state.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "platform/platform.h"

namespace qn {

TrayState trayState;

namespace {

constexpr int kTrayClicked = 1;
constexpr int kTrayMenuAsked = 2;

// Both helpers read the decoded argument arrays at the position of argument k.
int64_t value(int k) { return args.argValue[args.position(k)]; }

std::string_view text(int k) {
    const int p = args.position(k);
    return {args.argText[p], args.argTextLength[p]};
}

// The tray's menu: the items of the set's sub-menu in the tray table.
std::vector<MenuItem> trayMenuItems() {
    const std::vector<MenuItem>& top = menus.tables[kTrayTable];
    // Copies the first item's sub-menu; an empty table gives no items.
    return top.empty() ? std::vector<MenuItem>{} : top[0].children;
}

enum class IconLayer { Missing, Used, Refused, PathError };

// The layer's picture becomes the icon when it is 16 × 16; otherwise the size message and the
// program's icon.
IconLayer takeIconLayer() {
    const ResolvedPath resolved = resolvePath(text(command::tray::kIconLayer), interp.layerPath, false);
    if (!resolved.ok) return IconLayer::PathError;
    // With no layer tree there is no record, so a resolvable path then counts as missing.
    TaskNode* node = interp.layerRoot ? findNode(interp.layerRoot, resolved.path, kFindAny) : nullptr;
    const NodeState* record = node ? layerState(node) : nullptr;
    if (!record) return IconLayer::Missing;
    const CgBuffer& cg = record->baseBuffer;
    // A layer whose buffer has no pixels is refused, just like one of the wrong size.
    if (!cg.pixels || cg.width != kTrayIconSize || cg.height != kTrayIconSize) {
        const std::string size = std::to_string(kTrayIconSize) + "x" + std::to_string(kTrayIconSize);
        const std::string message = utf8ToSjis("ICON ERR.\r\nレイヤサイズが " + size + " ではありません。");
        showMessage("", "%s", message.c_str());
        trayState.icon.clear();
        return IconLayer::Refused;
    }
    // BGRA bytes read as little-endian words are ARGB.
    trayState.icon.assign(size_t(kTrayIconSize) * kTrayIconSize, 0);
    // The check above fixes width and height at kTrayIconSize, so the copy takes one 4-byte word
    // per pixel.
    std::memcpy(trayState.icon.data(), cg.pixels, trayState.icon.size() * 4);
    return IconLayer::Used;
}

void sendTrayRequest(bool shown) {
    TrayRequest request;
    request.shown = shown;
    if (shown) {
        // Tip, icon and menu are sent only with a show request; a removal sends none of them.
        request.tip = sjisToUtf8(trayState.tip);
        request.icon = trayState.icon;
        request.menu = trayMenuItems();
    }
    const bool done = backend().setTrayIcon(request);
    // added is set only when the backend accepted a show request, and cleared after any removal.
    trayState.added = shown && done;
}

}  // namespace

std::string cutTrayTip(const std::string& tip) {
    size_t end = 0;
    // Advances by whole characters. Example: after 62 single-byte characters, a double-byte one
    // would end at 64 > 63, so 62 bytes remain. An empty input gives an empty tip.
    while (end < tip.size()) {
        const size_t next = end + charLength(tip, end);
        if (next > kTrayTipBytes) break;
        end = next;
    }
    return tip.substr(0, end);
}

int trayCommand() {
    if (decodeArguments(command::kTray) != 0) return -1;
    // Cleared on every call, so a command without an icon layer falls back to the program's icon.
    trayState.icon.clear();
    if (args.given(command::tray::kIconLayer)) {
        const IconLayer icon = takeIconLayer();
        if (icon == IconLayer::PathError) return -1;
        // A path that names no layer ends the command without sending anything. A refused layer
        // carries on with the program's icon.
        if (icon == IconLayer::Missing) return 0;
    }
    // The tip persists between calls unless it is given again.
    if (args.given(command::tray::kTip)) trayState.tip = cutTrayTip(std::string(text(command::tray::kTip)));
    if (args.given(command::tray::kMenuSet)) {
        // The table is emptied first, so an unknown set name leaves the tray without a menu.
        menus.tables[kTrayTable].clear();
        if (const TaskNode* set = findMenuSet(text(command::tray::kMenuSet))) buildMenuSetTable(kTrayTable, set);
    }
    // Only 1 shows the icon; any other value removes it.
    sendTrayRequest(value(command::tray::kVisible) == 1);
    return 0;
}

void trayActivated(int how) {
    WindowRecord& window0 = display.windows[0];
    if (!window0.handle) return;
    backend().bringToFront(window0.handle);
    if (how == kTrayClicked) {
        presentWholeWindow(0);
    } else if (how == kTrayMenuAsked) {
        markFullyDirty(interp.layerRoot ? findNode(interp.layerRoot, window0.rootLayer, kFindGroup) : nullptr);
        requestPopupMenu(kTrayTable);
    }
}

void removeTrayIcon() {
    // Sends a removal only for an icon that is in the tray.
    if (trayState.added) sendTrayRequest(false);
}

void bindTrayCommand() { bindCommand(command::kTray, trayCommand); }

}  // namespace qn

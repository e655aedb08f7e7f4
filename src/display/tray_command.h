// The icon in the desktop's notification area (the tray), its tip and its menu, and what a
// click on it does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qn {

// The tip holds 63 bytes; a longer one is cut before the character that would not fit.
constexpr size_t kTrayTipBytes = 63;

struct TrayState {
    std::string tip;             // Shift-JIS
    std::vector<uint32_t> icon;  // 16 × 16 ARGB pixels; empty: the program's icon
    uint8_t added = 0;           // the icon is in the tray

    void reset() { *this = TrayState{}; }
};

extern TrayState trayState;

// `tip` cut to kTrayTipBytes, never inside a double-byte character.
std::string cutTrayTip(const std::string& tip);

// Slot 100: the icon layer (16 × 16, else a message and the program's icon; a path that names
// nothing ends the command), the tip, the tray's menu set, then the switch: 1 adds or changes
// the icon, any other value removes it.
int trayCommand();

// The tray icon was clicked (1: window 0 comes forward and is shown again) or asks for its
// menu (2: window 0 comes forward and the tray's menu pops up at the pointer on the next frame).
void trayActivated(int how);

// Window 0 goes: the icon leaves the tray.
void removeTrayIcon();

void bindTrayCommand();

}  // namespace qn

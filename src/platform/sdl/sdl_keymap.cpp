/*
 * Maps SDL scancodes to Windows virtual-key codes through two constant tables of scancode/code
 * pairs, searched in order, and keeps a Windows-style 256-byte key state. virtualKeyForScancode
 * consults the Num Lock-off keypad table first and the main table second. messageKeyCode and
 * applyKeyState rely on the sided Shift, Control and Alt codes lying in one run from 160 to 165,
 * left before right.
 */
#include "platform/sdl/sdl_keymap.h"

#include <SDL_scancode.h>

#include <span>

namespace qn {

namespace {

// Windows virtual-key codes that have no printable name of their own.
enum VirtualKey : uint8_t {
    // Every value fits in a byte, as KeyPair stores the code in a uint8_t.
    kVkCancel = 3,
    kVkBack = 8,
    kVkTab = 9,
    kVkClear = 12,
    kVkReturn = 13,
    kVkShift = 16,
    kVkControl = 17,
    kVkMenu = 18,
    kVkPause = 19,
    kVkCapital = 20,
    kVkHangul = 21,
    kVkKanji = 25,  // also VK_HANJA
    kVkEscape = 27,
    kVkConvert = 28,
    kVkNonConvert = 29,
    kVkSpace = 32,
    kVkPrior = 33,
    kVkNext = 34,
    kVkEnd = 35,
    kVkHome = 36,
    kVkLeft = 37,
    kVkUp = 38,
    kVkRight = 39,
    kVkDown = 40,
    kVkSelect = 41,
    kVkExecute = 43,
    kVkSnapshot = 44,
    kVkInsert = 45,
    kVkDelete = 46,
    kVkHelp = 47,
    kVkLeftWin = 91,
    kVkRightWin = 92,
    kVkApps = 93,
    kVkSleep = 95,
    // The keypad digits take 96..105; the table adds the digit to this code.
    kVkNumpad0 = 96,
    kVkMultiply = 106,
    kVkAdd = 107,
    kVkSeparator = 108,
    kVkSubtract = 109,
    kVkDecimal = 110,
    kVkDivide = 111,
    // F1..F12 take 112..123 as kVkF1 plus 0..11, and F13..F24 continue straight on at 124..135
    // from kVkF13.
    kVkF1 = 112,
    kVkF13 = 124,
    kVkNumLock = 144,
    kVkScroll = 145,
    // From here to kVkRightMenu the codes come in left/right pairs, even for left and odd for
    // right; messageKeyCode and applyKeyState depend on that layout.
    kVkLeftShift = 160,
    kVkRightShift = 161,
    kVkLeftControl = 162,
    kVkRightControl = 163,
    kVkLeftMenu = 164,
    kVkRightMenu = 165,
    kVkBrowserBack = 166,
    kVkBrowserForward = 167,
    kVkBrowserRefresh = 168,
    kVkBrowserStop = 169,
    kVkBrowserSearch = 170,
    kVkBrowserFavorites = 171,
    kVkBrowserHome = 172,
    kVkVolumeMute = 173,
    kVkVolumeDown = 174,
    kVkVolumeUp = 175,
    kVkMediaNext = 176,
    kVkMediaPrevious = 177,
    kVkMediaStop = 178,
    kVkMediaPlayPause = 179,
    kVkLaunchMail = 180,
    kVkLaunchMediaSelect = 181,
    kVkLaunchApp1 = 182,
    kVkLaunchApp2 = 183,
    kVkOem1 = 186,     // ;:
    kVkOemPlus = 187,  // =+
    kVkOemComma = 188,
    kVkOemMinus = 189,
    kVkOemPeriod = 190,
    kVkOem2 = 191,    // /?
    kVkOem3 = 192,    // `~
    kVkOem4 = 219,    // [{
    kVkOem5 = 220,    // \|
    kVkOem6 = 221,    // ]}
    kVkOem7 = 222,    // '"
    kVkOem102 = 226,  // the extra key beside left Shift
};

// One row of a translation table. Several scancodes share a virtual key, such as the backslash and
// non-US hash keys, so a code cannot be mapped back to a single scancode.
struct KeyPair {
    SDL_Scancode scancode;
    uint8_t virtualKey;
};

// Physical keys named after their place on a US keyboard get the codes Windows gives them with
// the US layout; the extra keys of Japanese keyboards get the codes of the Japanese layout.
constexpr KeyPair kKeyPairs[] = {
    {SDL_SCANCODE_A, 'A'},
    {SDL_SCANCODE_B, 'B'},
    {SDL_SCANCODE_C, 'C'},
    {SDL_SCANCODE_D, 'D'},
    {SDL_SCANCODE_E, 'E'},
    {SDL_SCANCODE_F, 'F'},
    {SDL_SCANCODE_G, 'G'},
    {SDL_SCANCODE_H, 'H'},
    {SDL_SCANCODE_I, 'I'},
    {SDL_SCANCODE_J, 'J'},
    {SDL_SCANCODE_K, 'K'},
    {SDL_SCANCODE_L, 'L'},
    {SDL_SCANCODE_M, 'M'},
    {SDL_SCANCODE_N, 'N'},
    {SDL_SCANCODE_O, 'O'},
    {SDL_SCANCODE_P, 'P'},
    {SDL_SCANCODE_Q, 'Q'},
    {SDL_SCANCODE_R, 'R'},
    {SDL_SCANCODE_S, 'S'},
    {SDL_SCANCODE_T, 'T'},
    {SDL_SCANCODE_U, 'U'},
    {SDL_SCANCODE_V, 'V'},
    {SDL_SCANCODE_W, 'W'},
    {SDL_SCANCODE_X, 'X'},
    {SDL_SCANCODE_Y, 'Y'},
    {SDL_SCANCODE_Z, 'Z'},
    {SDL_SCANCODE_1, '1'},
    {SDL_SCANCODE_2, '2'},
    {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'},
    {SDL_SCANCODE_5, '5'},
    {SDL_SCANCODE_6, '6'},
    {SDL_SCANCODE_7, '7'},
    {SDL_SCANCODE_8, '8'},
    {SDL_SCANCODE_9, '9'},
    {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_RETURN, kVkReturn},
    {SDL_SCANCODE_ESCAPE, kVkEscape},
    {SDL_SCANCODE_BACKSPACE, kVkBack},
    {SDL_SCANCODE_TAB, kVkTab},
    {SDL_SCANCODE_SPACE, kVkSpace},
    {SDL_SCANCODE_MINUS, kVkOemMinus},
    {SDL_SCANCODE_EQUALS, kVkOemPlus},
    {SDL_SCANCODE_LEFTBRACKET, kVkOem4},
    {SDL_SCANCODE_RIGHTBRACKET, kVkOem6},
    {SDL_SCANCODE_BACKSLASH, kVkOem5},
    {SDL_SCANCODE_NONUSHASH, kVkOem5},  // Windows reads it as the same key as the backslash
    {SDL_SCANCODE_SEMICOLON, kVkOem1},
    {SDL_SCANCODE_APOSTROPHE, kVkOem7},
    {SDL_SCANCODE_GRAVE, kVkOem3},
    {SDL_SCANCODE_COMMA, kVkOemComma},
    {SDL_SCANCODE_PERIOD, kVkOemPeriod},
    {SDL_SCANCODE_SLASH, kVkOem2},
    {SDL_SCANCODE_CAPSLOCK, kVkCapital},
    {SDL_SCANCODE_F1, kVkF1 + 0},
    {SDL_SCANCODE_F2, kVkF1 + 1},
    {SDL_SCANCODE_F3, kVkF1 + 2},
    {SDL_SCANCODE_F4, kVkF1 + 3},
    {SDL_SCANCODE_F5, kVkF1 + 4},
    {SDL_SCANCODE_F6, kVkF1 + 5},
    {SDL_SCANCODE_F7, kVkF1 + 6},
    {SDL_SCANCODE_F8, kVkF1 + 7},
    {SDL_SCANCODE_F9, kVkF1 + 8},
    {SDL_SCANCODE_F10, kVkF1 + 9},
    {SDL_SCANCODE_F11, kVkF1 + 10},
    {SDL_SCANCODE_F12, kVkF1 + 11},
    {SDL_SCANCODE_F13, kVkF13 + 0},
    {SDL_SCANCODE_F14, kVkF13 + 1},
    {SDL_SCANCODE_F15, kVkF13 + 2},
    {SDL_SCANCODE_F16, kVkF13 + 3},
    {SDL_SCANCODE_F17, kVkF13 + 4},
    {SDL_SCANCODE_F18, kVkF13 + 5},
    {SDL_SCANCODE_F19, kVkF13 + 6},
    {SDL_SCANCODE_F20, kVkF13 + 7},
    {SDL_SCANCODE_F21, kVkF13 + 8},
    {SDL_SCANCODE_F22, kVkF13 + 9},
    {SDL_SCANCODE_F23, kVkF13 + 10},
    {SDL_SCANCODE_F24, kVkF13 + 11},
    {SDL_SCANCODE_PRINTSCREEN, kVkSnapshot},
    {SDL_SCANCODE_SCROLLLOCK, kVkScroll},
    {SDL_SCANCODE_PAUSE, kVkPause},
    {SDL_SCANCODE_INSERT, kVkInsert},
    {SDL_SCANCODE_HOME, kVkHome},
    {SDL_SCANCODE_PAGEUP, kVkPrior},
    {SDL_SCANCODE_DELETE, kVkDelete},
    {SDL_SCANCODE_END, kVkEnd},
    {SDL_SCANCODE_PAGEDOWN, kVkNext},
    {SDL_SCANCODE_RIGHT, kVkRight},
    {SDL_SCANCODE_LEFT, kVkLeft},
    {SDL_SCANCODE_DOWN, kVkDown},
    {SDL_SCANCODE_UP, kVkUp},
    {SDL_SCANCODE_NUMLOCKCLEAR, kVkNumLock},
    {SDL_SCANCODE_KP_DIVIDE, kVkDivide},
    {SDL_SCANCODE_KP_MULTIPLY, kVkMultiply},
    {SDL_SCANCODE_KP_MINUS, kVkSubtract},
    {SDL_SCANCODE_KP_PLUS, kVkAdd},
    {SDL_SCANCODE_KP_ENTER, kVkReturn},
    {SDL_SCANCODE_KP_1, kVkNumpad0 + 1},
    {SDL_SCANCODE_KP_2, kVkNumpad0 + 2},
    {SDL_SCANCODE_KP_3, kVkNumpad0 + 3},
    {SDL_SCANCODE_KP_4, kVkNumpad0 + 4},
    {SDL_SCANCODE_KP_5, kVkNumpad0 + 5},
    {SDL_SCANCODE_KP_6, kVkNumpad0 + 6},
    {SDL_SCANCODE_KP_7, kVkNumpad0 + 7},
    {SDL_SCANCODE_KP_8, kVkNumpad0 + 8},
    {SDL_SCANCODE_KP_9, kVkNumpad0 + 9},
    {SDL_SCANCODE_KP_0, kVkNumpad0},
    {SDL_SCANCODE_KP_PERIOD, kVkDecimal},
    {SDL_SCANCODE_SEPARATOR, kVkSeparator},
    {SDL_SCANCODE_NONUSBACKSLASH, kVkOem102},
    {SDL_SCANCODE_APPLICATION, kVkApps},
    {SDL_SCANCODE_EXECUTE, kVkExecute},
    {SDL_SCANCODE_HELP, kVkHelp},
    {SDL_SCANCODE_SELECT, kVkSelect},
    {SDL_SCANCODE_CANCEL, kVkCancel},
    {SDL_SCANCODE_CLEAR, kVkClear},
    {SDL_SCANCODE_SLEEP, kVkSleep},
    {SDL_SCANCODE_MUTE, kVkVolumeMute},
    {SDL_SCANCODE_AUDIOMUTE, kVkVolumeMute},
    {SDL_SCANCODE_VOLUMEUP, kVkVolumeUp},
    {SDL_SCANCODE_VOLUMEDOWN, kVkVolumeDown},
    {SDL_SCANCODE_AUDIONEXT, kVkMediaNext},
    {SDL_SCANCODE_AUDIOPREV, kVkMediaPrevious},
    {SDL_SCANCODE_AUDIOSTOP, kVkMediaStop},
    {SDL_SCANCODE_AUDIOPLAY, kVkMediaPlayPause},
    {SDL_SCANCODE_MEDIASELECT, kVkLaunchMediaSelect},
    {SDL_SCANCODE_MAIL, kVkLaunchMail},
    {SDL_SCANCODE_COMPUTER, kVkLaunchApp1},
    {SDL_SCANCODE_CALCULATOR, kVkLaunchApp2},
    {SDL_SCANCODE_APP1, kVkLaunchApp1},
    {SDL_SCANCODE_APP2, kVkLaunchApp2},
    {SDL_SCANCODE_AC_SEARCH, kVkBrowserSearch},
    {SDL_SCANCODE_AC_HOME, kVkBrowserHome},
    {SDL_SCANCODE_AC_BACK, kVkBrowserBack},
    {SDL_SCANCODE_AC_FORWARD, kVkBrowserForward},
    {SDL_SCANCODE_AC_STOP, kVkBrowserStop},
    {SDL_SCANCODE_AC_REFRESH, kVkBrowserRefresh},
    {SDL_SCANCODE_AC_BOOKMARKS, kVkBrowserFavorites},
    {SDL_SCANCODE_INTERNATIONAL1, kVkOem102},      // ろ (\_)
    {SDL_SCANCODE_INTERNATIONAL3, kVkOem5},        // ¥
    {SDL_SCANCODE_INTERNATIONAL4, kVkConvert},     // 変換
    {SDL_SCANCODE_INTERNATIONAL5, kVkNonConvert},  // 無変換
    {SDL_SCANCODE_LANG1, kVkHangul},
    {SDL_SCANCODE_LANG2, kVkKanji},  // Hanja
    {SDL_SCANCODE_LANG5, kVkKanji},  // 半角/全角 where the keyboard reports it as its own key
    {SDL_SCANCODE_LCTRL, kVkLeftControl},
    {SDL_SCANCODE_LSHIFT, kVkLeftShift},
    {SDL_SCANCODE_LALT, kVkLeftMenu},
    {SDL_SCANCODE_LGUI, kVkLeftWin},
    {SDL_SCANCODE_RCTRL, kVkRightControl},
    {SDL_SCANCODE_RSHIFT, kVkRightShift},
    {SDL_SCANCODE_RALT, kVkRightMenu},
    {SDL_SCANCODE_RGUI, kVkRightWin},
};

// The keypad's digit and decimal keys with Num Lock off: the navigation keys printed on them.
constexpr KeyPair kKeypadWithoutNumLock[] = {
    {SDL_SCANCODE_KP_0, kVkInsert}, {SDL_SCANCODE_KP_1, kVkEnd},         {SDL_SCANCODE_KP_2, kVkDown},
    {SDL_SCANCODE_KP_3, kVkNext},   {SDL_SCANCODE_KP_4, kVkLeft},        {SDL_SCANCODE_KP_5, kVkClear},
    {SDL_SCANCODE_KP_6, kVkRight},  {SDL_SCANCODE_KP_7, kVkHome},        {SDL_SCANCODE_KP_8, kVkUp},
    {SDL_SCANCODE_KP_9, kVkPrior},  {SDL_SCANCODE_KP_PERIOD, kVkDelete},
};

// Linear scan that returns the first pair whose scancode matches. It returns 0 when there is no
// entry, which callers read as a key the engine cannot see.
int lookUp(std::span<const KeyPair> pairs, int scancode) {
    for (const KeyPair& pair : pairs) {
        if (pair.scancode == scancode) return pair.virtualKey;
    }
    return 0;
}

}  // namespace

int virtualKeyForScancode(int scancode, bool numLock) {
    // With Num Lock on, the keypad table is skipped entirely. Example: KP_7 with Num Lock off
    // gives kVkHome (36); with it on, the main table gives kVkNumpad0 + 7 = 103. Keypad keys
    // absent from the short table, such as KP_ENTER or KP_PLUS, reach the main table either way.
    int key = numLock ? 0 : lookUp(kKeypadWithoutNumLock, scancode);
    // A zero from the first lookup covers both Num Lock on and scancodes the keypad table lacks.
    return key ? key : lookUp(kKeyPairs, scancode);
}

int messageKeyCode(int virtualKey) {
    // Each left/right pair collapses to one side-less code by halving its offset from 160: 160 and
    // 161 give 16 (Shift), 162 and 163 give 17 (Control), 164 and 165 give 18 (Alt). Every other
    // code, the side-less ones included, passes through unchanged.
    if (virtualKey >= kVkLeftShift && virtualKey <= kVkRightMenu) return kVkShift + (virtualKey - kVkLeftShift) / 2;
    return virtualKey;
}

void applyKeyState(uint8_t keys[256], int virtualKey, bool down) {
    // Masking with 0xFF keeps the index inside the 256 entries for any int passed in. A down key
    // gets 0x80 and the rest of its byte is cleared.
    keys[virtualKey & 0xFF] = down ? 0x80 : 0;
    // Only the six sided modifier codes go on to update a side-less entry.
    if (virtualKey < kVkLeftShift || virtualKey > kVkRightMenu) return;
    // Rounds down to the even, left member of the pair: 161 gives 160 + 0*2 = 160, and 165 gives
    // 160 + 2*2 = 164.
    int left = kVkLeftShift + (virtualKey - kVkLeftShift) / 2 * 2;
    // The side-less entry stays down while either key of the pair is down. Releasing left Shift
    // while right Shift is held leaves keys[16] at 0x80; only when both are up does it drop to 0.
    keys[messageKeyCode(virtualKey)] = (keys[left] | keys[left + 1]) & 0x80;
}

}  // namespace qn

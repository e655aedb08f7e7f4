// The message text: scripts build a message with the text commands (a text line of the script
// compiles to them) and read it back through system variables 122 (the text) and 123 (the kind
// of each character) to draw it themselves.
#pragma once

#include <cstdint>

namespace qn {

constexpr int32_t kMessageTextSize = 8192;

struct MessageText {
    uint8_t resetPending = 1;          // set by the text-end command: the next message starts empty
    char text[kMessageTextSize] = {};  // Shift-JIS, 0-terminated
    // One letter per character of `text`: '1' single-byte, '2' double-byte, and 'E' at the end
    // of each text unit; 0-terminated.
    char kinds[kMessageTextSize] = {};
    int32_t textLength = 0;
    int32_t kindLength = 0;

    void reset() { *this = MessageText{}; }
};

extern MessageText messageText;

// Empties the message when its text-end command asked for it (run before the writing task's
// next turn).
void resetMessageText();

// System variables 122 and 123: the text and the kinds. Assigning replaces the bytes and sets
// the length, so that later appends continue after the new text.
uint32_t readMessageText(int32_t number, int64_t index, char* out);
void writeMessageText(int32_t number, const char* text, uint32_t length);

int textCommand();       // 108
int textValueCommand();  // 112
int textEndCommand();    // 81

}  // namespace qn

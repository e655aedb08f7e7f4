// The tokenizer of the system utility command: splits one line of Shift-JIS text into words,
// quoted strings, operators and punctuation, carrying an open block comment from line to line.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qn {

constexpr size_t kTokenizerTextLimit = 1023;  // bytes of a line that are scanned

// Token kinds.
constexpr int kTokenLineEnd = 0;     // "\r": a line comment, or a line end inside a block comment
constexpr int kTokenIncrement = 11;  // "++"
constexpr int kTokenAddAssign = 12;  // "+="
constexpr int kTokenMulAssign = 14;  // "*="
constexpr int kTokenDivAssign = 15;  // "/="
constexpr int kTokenOther = 16;      // any other single byte
constexpr int kTokenString = 31;     // a quoted string with its quotes
constexpr int kTokenWord = 32;       // a name, number or path
constexpr int kTokenBackslash = 51;  // then '(' 52, ')' 53, ',' 54, '@' 55, '$' 56
constexpr int kTokenHash = 57;       // "#", also standing for "#="
constexpr int kNoTokenKind = -1;     // a closed block comment's text: written, not counted

// One store into the script's arrays, in the order the scan makes them: a token's text goes to
// text element `index`, its kind (unless kNoTokenKind) to kind element `index`.
struct TokenStore {
    uint32_t index;
    std::string_view text;  // into the line, or a constant
    int kind;
};

struct Tokenization {
    std::vector<TokenStore> stores;
    uint32_t count = 0;        // tokens counted
    bool stateWritten = true;  // false when a line comment ended the scan
    int64_t commentState = 0;  // non-zero: inside a block comment at the line's end
};

// Scans `line` (its first kTokenizerTextLimit bytes); `commentState` non-zero starts inside a
// block comment.
Tokenization tokenizeLine(std::string_view line, int64_t commentState);

}  // namespace qn

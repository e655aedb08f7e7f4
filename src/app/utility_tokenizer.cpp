/*
 * Splits one Shift-JIS line into tokens with a small mode machine. run() calls step() until the
 * line ends or a line comment stops the scan, and step() hands the byte at pos_ to the current
 * mode's handler. Normal mode decides what a byte starts. Word, string and blank modes then
 * advance pos_ until a byte ends them, and a word or string is emitted from start_, the first byte
 * of the pending token. Each emit records a TokenStore numbered by the running count. The texts
 * are views into the line, so the caller's text must outlive the result. The block-comment state
 * comes in through the constructor and leaves in result_.commentState.
 */
#include "app/utility_tokenizer.h"

#include "base/shift_jis.h"

namespace qn {

namespace {

constexpr std::string_view kLineEndText = "\r";
// A byte's position in this text gives its kind: '(' is at 1, so it becomes kTokenBackslash + 1 =
// 52.
constexpr std::string_view kPunctuation = "\\(),@$";  // kinds 51 to 56 in this order

enum class Mode : uint8_t { Normal, Word, String, Spaces, Tabs, BlockComment };

bool isAsciiWordByte(uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b == '.';
}

// Double-byte characters and half-width katakana belong to words; 0xC7 and 0xC8 do not.
bool isWordByte(uint8_t b) { return (b >= 0x81 && b <= 0xC6) || (b >= 0xC9 && b <= 0xFC); }

class Scanner {
public:
    Scanner(std::string_view line, int64_t commentState)
        : line_(line.substr(0, kTokenizerTextLimit)), mode_(commentState != 0 ? Mode::BlockComment : Mode::Normal) {
        result_.commentState = commentState;
    }

    Tokenization run() {
        while (pos_ < line_.size() && !ended_) step();
        return std::move(result_);
    }

private:
    uint8_t byteAt(size_t pos) const { return pos < line_.size() ? static_cast<uint8_t>(line_[pos]) : 0; }
    size_t charLengthAt(size_t pos) const { return isLeadByte(byteAt(pos)) ? 2 : 1; }

    void emit(std::string_view text, int kind) {
        result_.stores.push_back({result_.count, text, kind});
        ++result_.count;
    }
    // A token of the bytes from the token start up to `end`; the scan goes on from `end` in
    // normal mode.
    void emitFromStart(size_t end, int kind) {
        emit(line_.substr(start_, end - start_), kind);
        pos_ = start_ = end;
        mode_ = Mode::Normal;
    }
    void emitAt(size_t length, int kind) {
        emit(line_.substr(pos_, length), kind);
        pos_ = start_ = pos_ + length;
    }

    void step() {
        switch (mode_) {
            case Mode::Normal: return normal();
            case Mode::Word: return word();
            case Mode::String: return string();
            case Mode::Spaces: return run(' ');
            case Mode::Tabs: return run('\t');
            case Mode::BlockComment: return blockComment();
        }
    }

    void normal() {
        const uint8_t b = byteAt(pos_);
        const uint8_t next = byteAt(pos_ + 1);
        // '-' may only start a word, since word() does not accept it later: "-5" is one word,
        // while in "a-b" the '-' ends "a" and starts a new word.
        if (isAsciiWordByte(b) || b == '-') {
            mode_ = Mode::Word;
            pos_ += 1;
        } else if (isWordByte(b)) {
            mode_ = Mode::Word;
            pos_ += charLengthAt(pos_);
        } else if (b == '"') {
            mode_ = Mode::String;
            pos_ += 1;
        } else if (b == ' ' || b == '\t') {
            mode_ = b == ' ' ? Mode::Spaces : Mode::Tabs;
            pos_ += 1;
        } else if (b == '/' && next == '/') {
            emit(kLineEndText, kTokenLineEnd);
            // The scan stops here, so the caller leaves the script's comment-state element as it
            // was.
            result_.stateWritten = false;
            ended_ = true;
        } else if (b == '/' && next == '*') {
            // Only the '/' is passed: the '*' is looked at again, so "/*/" is a whole comment.
            mode_ = Mode::BlockComment;
            result_.commentState = 1;
            pos_ += 1;
        } else if (const size_t p = kPunctuation.find(static_cast<char>(b)); p != std::string_view::npos) {
            emitAt(1, kTokenBackslash + static_cast<int>(p));
        } else if (b == '#') {
            emit(line_.substr(pos_, 1), kTokenHash);
            // Only "#" becomes the token's text, but "#=" is passed over whole.
            pos_ = start_ = pos_ + (next == '=' ? 2 : 1);
        } else if (b == '+' && next == '+') {
            emitAt(2, kTokenIncrement);
        } else if ((b == '+' || b == '*' || b == '/') && next == '=') {
            emitAt(2, b == '+' ? kTokenAddAssign : b == '*' ? kTokenMulAssign : kTokenDivAssign);
        } else if (b == ';') {
            // A semicolon makes no token and is only skipped.
            pos_ = start_ = pos_ + 1;
        } else {
            emit(line_.substr(pos_, 1), kTokenOther);
            pos_ = start_ = pos_ + charLengthAt(pos_);
        }
    }

    void word() {
        const uint8_t b = byteAt(pos_);
        // '/' continues a word, so a path such as "a/b.txt" stays one token.
        if (isAsciiWordByte(b) || b == '/') {
            pos_ += 1;
        } else if (isWordByte(b)) {
            pos_ += charLengthAt(pos_);
        } else {
            // The ending byte is not consumed: normal mode reads it next, so "ab(" gives "ab" (32)
            // and then "(" (52).
            emitFromStart(pos_, kTokenWord);
        }
    }

    void string() {
        const uint8_t b = byteAt(pos_);
        // The closing quote, or a '\r' when the string is unclosed, is included in the token:
        // "\"a\"" gives three bytes.
        if (b == '"' || b == '\r') {
            emitFromStart(pos_ + 1, kTokenString);
        } else {
            pos_ += charLengthAt(pos_);
        }
    }

    void run(char blank) {
        if (line_[pos_] == blank) {
            pos_ += 1;
        } else {
            // Blanks make no token; start_ moves to the first non-blank byte, which normal mode
            // then reads as a new token's start.
            start_ = pos_;
            mode_ = Mode::Normal;
        }
    }

    void blockComment() {
        const uint8_t b = byteAt(pos_);
        if (b == '*' && byteAt(pos_ + 1) == '/') {
            // The comment's text lands where the next token's text will go.
            result_.stores.push_back({result_.count, line_.substr(start_, pos_ + 2 - start_), kNoTokenKind});
            result_.commentState = 0;
            pos_ = start_ = pos_ + 2;
            mode_ = Mode::Normal;
        } else if (b == '\r') {
            emit(kLineEndText, kTokenLineEnd);
            // Moving start_ past the '\r' means the text stored when the comment closes holds only
            // the part after the last line end.
            pos_ = start_ = pos_ + 1;
        } else {
            pos_ += 1;
        }
    }

    std::string_view line_;
    Mode mode_;
    size_t pos_ = 0;
    size_t start_ = 0;
    bool ended_ = false;
    Tokenization result_;
};

}  // namespace

Tokenization tokenizeLine(std::string_view line, int64_t commentState) { return Scanner(line, commentState).run(); }

}  // namespace qn

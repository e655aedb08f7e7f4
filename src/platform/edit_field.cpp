/*
 * Keeps an edit box's text as UTF-32 characters, with caret_ and anchor_ as indices into it. UTF-8
 * is decoded and filtered on the way in and encoded on the way out. Every move or edit ends in
 * scrollToCaret, so scrollX_ and firstLine_ follow the caret. Pixel positions come from width_
 * measuring runs of characters from a line's start. goalX_ holds the column that Up and Down aim
 * for across lines.
 */
#include "platform/edit_field.h"

#include <algorithm>

namespace qn {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// What a double click takes as one word: a run of characters of the same kind.
enum class CharKind { Space, Word, Mark, LineEnd };

CharKind kindOf(char32_t c) {
    if (c == U'\n') return CharKind::LineEnd;
    // The ASCII space, tab and U+3000 separate words.
    if (c == U' ' || c == U'\t' || c == 0x3000) return CharKind::Space;
    // Everything from U+0080 upward counts as a word character, so non-ASCII letters and CJK text
    // run together.
    if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == U'_' || c >= 0x80)
        return CharKind::Word;
    return CharKind::Mark;
}

}  // namespace

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        // C0 and C1 could only start overlong forms, and F5 upward could only exceed U+10FFFF; all
        // of these get -1.
        int trail = lead < 0x80                   ? 0
                    : lead >= 0xC2 && lead < 0xE0 ? 1
                    : lead >= 0xE0 && lead < 0xF0 ? 2
                    : lead >= 0xF0 && lead < 0xF5 ? 3
                                                  : -1;
        char32_t c = trail == 0 ? lead : trail == 1 ? lead & 0x1F : trail == 2 ? lead & 0x0F : lead & 0x07;
        size_t next = i + 1;
        for (int k = 0; k < trail; ++k, ++next) {
            if (next >= utf8.size() || (static_cast<uint8_t>(utf8[next]) & 0xC0) != 0x80) {
                trail = -1;
                break;
            }
            // Example: E3 81 82 starts with payload 3, then becomes 3 << 6 | 1 = 0xC1, then 0xC1
            // << 6 | 2 = U+3042.
            c = c << 6 | (static_cast<uint8_t>(utf8[next]) & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        const bool valid = trail >= 0 && !(trail == 2 && c < 0x800) && !(trail == 3 && (c < 0x10000 || c > 0x10FFFF)) &&
                           !(c >= 0xD800 && c < 0xE000);
        out += valid ? c : kReplacement;
        // After a malformed sequence only one byte is skipped, so decoding resumes at the next
        // byte. Example: E3 'A' gives U+FFFD followed by 'A'.
        i = valid ? next : i + 1;
    }
    return out;
}

std::string encodeUtf8(std::u32string_view characters) {
    std::string out;
    // One byte per character is only a lower bound for the output size.
    out.reserve(characters.size());
    for (char32_t c : characters) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Example: U+3042 gives E3, then 0x80 | 1, then 0x80 | 2.
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

EditField::EditField(bool multiLine, int maxLength, int lineHeight, TextWidth width)
    : multiLine_(multiLine),
      maxLength_(maxLength),
      lineHeight_(lineHeight > 0 ? lineHeight : 1),
      width_(std::move(width)) {}

// Line ends become '\n' (a one-line box stops at the first one); other control characters are
// dropped, as an edit control shows none of them.
std::u32string EditField::filtered(std::string_view utf8) const {
    const std::u32string decoded = decodeUtf8(utf8);
    std::u32string out;
    for (size_t i = 0; i < decoded.size(); ++i) {
        char32_t c = decoded[i];
        if (c == U'\r' || c == U'\n') {
            if (!multiLine_) break;
            // "\r\n" and a lone '\r' each become one '\n'. Tab is dropped with the other control
            // characters. Example: "a\r\nb\tc" gives "a\nbc" in a multi-line box.
            if (c == U'\r' && i + 1 < decoded.size() && decoded[i + 1] == U'\n') ++i;
            out += U'\n';
        } else if (c >= 0x20 && c != 0x7F) {
            out += c;
        }
    }
    return out;
}

void EditField::setText(std::string_view utf8) {
    text_ = filtered(utf8);
    composition_.clear();
    // maxLength_ is not applied here, so the text can end up longer than the limit.
    caret_ = anchor_ = dragAnchor_ = 0;
    goalX_ = -1;
    scrollX_ = 0;
    firstLine_ = 0;
}

std::string EditField::text() const { return encodeUtf8(text_); }

std::string EditField::selectedText() const {
    return encodeUtf8(std::u32string_view(text_).substr(selectionStart(), selectionEnd() - selectionStart()));
}

void EditField::eraseSelection() {
    const size_t start = selectionStart();
    text_.erase(start, selectionEnd() - start);
    // No scrolling happens here; each caller calls scrollToCaret itself.
    caret_ = anchor_ = start;
}

bool EditField::insertText(std::string_view utf8) {
    // The composition is cleared even when nothing ends up inserted.
    composition_.clear();
    std::u32string inserted = filtered(utf8);
    if (maxLength_ > 0) {
        const size_t kept = text_.size() - (selectionEnd() - selectionStart());
        // Room is the limit minus what survives the selection's removal. Example: limit 10, text 8
        // and a 3-character selection leave 5 kept and 5 of room. A text already past the limit
        // gives 0.
        const size_t room = kept < size_t(maxLength_) ? size_t(maxLength_) - kept : 0;
        if (inserted.size() > room) inserted.resize(room);
    }
    if (inserted.empty()) {
        // Nothing is inserted, so the selection stays as it was.
        scrollToCaret();
        return false;
    }
    eraseSelection();
    text_.insert(caret_, inserted);
    caret_ = anchor_ = caret_ + inserted.size();
    goalX_ = -1;
    scrollToCaret();
    return true;
}

std::string EditField::cutSelection() {
    std::string cut = selectedText();
    eraseSelection();
    scrollToCaret();
    return cut;
}

void EditField::moveCaret(size_t position, bool extend) {
    // Clamping lets Right at the text's end ask for caret_ + 1 safely.
    caret_ = std::min(position, text_.size());
    if (!extend) anchor_ = caret_;
    scrollToCaret();
}

void EditField::pressKey(EditKey key, bool extend) {
    // Only vertical moves keep the aimed column; any other key makes the next Up or Down measure
    // from the caret again.
    if (key != EditKey::Up && key != EditKey::Down) goalX_ = -1;
    switch (key) {
        case EditKey::Left:
            // Without Shift, a selection collapses to its start.
            moveCaret(hasSelection() && !extend ? selectionStart() : caret_ > 0 ? caret_ - 1 : 0, extend);
            break;
        case EditKey::Right: moveCaret(hasSelection() && !extend ? selectionEnd() : caret_ + 1, extend); break;
        case EditKey::Up:
        case EditKey::Down: {
            if (!multiLine_) break;
            if (goalX_ < 0) goalX_ = widthBetween(lineStart(caret_), caret_);
            const size_t start = lineStart(caret_);
            const size_t end = lineEnd(caret_);
            if (key == EditKey::Up && start == 0) break;
            if (key == EditKey::Down && end == text_.size()) break;
            // For Up, start - 1 is the previous line's '\n', so lineStart of it gives the start of
            // the previous line; for Down, end + 1 is the start of the next line.
            const size_t target = key == EditKey::Up ? lineStart(start - 1) : end + 1;
            // The goal survives short lines. Example: from x = 80, Down onto a 30-pixel line lands
            // at its end, and the next Down aims at 80 again.
            const int goal = goalX_;
            moveCaret(positionInLine(target, goal), extend);
            goalX_ = goal;
            break;
        }
        case EditKey::Home: moveCaret(lineStart(caret_), extend); break;
        case EditKey::End: moveCaret(lineEnd(caret_), extend); break;
        case EditKey::Backspace:
            // Backspace and Delete widen an empty selection by one character and then erase it
            // like any selection.
            if (!hasSelection() && caret_ > 0) anchor_ = caret_ - 1;
            eraseSelection();
            scrollToCaret();
            break;
        case EditKey::Delete:
            if (!hasSelection() && caret_ < text_.size()) anchor_ = caret_ + 1;
            eraseSelection();
            scrollToCaret();
            break;
        case EditKey::SelectAll:
            anchor_ = 0;
            caret_ = text_.size();
            scrollToCaret();
            break;
        case EditKey::NewLine:
            // A new line goes through insertText, so the length limit applies to it.
            if (multiLine_) insertText("\n");
            break;
    }
}

size_t EditField::lineStart(size_t position) const {
    if (!multiLine_) return 0;
    // The search starts before position, so a position sitting on a '\n' still belongs to the line
    // that '\n' ends. Example: in "ab\ncd", position 2 gives 0 and position 3 gives 3.
    const size_t found = position == 0 ? std::u32string::npos : text_.rfind(U'\n', position - 1);
    return found == std::u32string::npos ? 0 : found + 1;
}

size_t EditField::lineEnd(size_t position) const {
    if (!multiLine_) return text_.size();
    const size_t found = text_.find(U'\n', position);
    return found == std::u32string::npos ? text_.size() : found;
}

size_t EditField::lineNumber(size_t position) const {
    // A one-line box keeps no '\n' (filtered stops at the first one), so this is always 0 there.
    return size_t(std::count(text_.begin(), text_.begin() + std::ptrdiff_t(std::min(position, text_.size())), U'\n'));
}

int EditField::widthBetween(size_t from, size_t to) const {
    // An empty or reversed range returns 0 without calling width_.
    return to > from ? width_(std::u32string_view(text_).substr(from, to - from)) : 0;
}

int EditField::caretX() const {
    return widthBetween(lineStart(caret_), caret_) + (composition_.empty() ? 0 : width_(composition_));
}

// The position on the line starting at `start` nearest to `x` (a click past a character's middle
// lands after it).
size_t EditField::positionInLine(size_t start, int x) const {
    const size_t end = lineEnd(start);
    int left = 0;
    for (size_t i = start; i < end; ++i) {
        // Each width is measured from the line's start, so a run measured as a whole counts.
        // Example: at 10 pixels per character, x = 14 is past the first character's middle at 5
        // but short of the second's at 15, so the result is start + 1.
        const int right = widthBetween(start, i + 1);
        if (x < (left + right + 1) / 2) return i;
        left = right;
    }
    return end;
}

size_t EditField::positionAt(int x, int y) const {
    size_t start = 0;
    if (multiLine_) {
        // The row counts from the first visible line, and walking stops at the last line when y
        // lies below the text.
        const int row = y < 0 ? 0 : y / lineHeight_ + int(firstLine_);
        for (int line = 0; line < row; ++line) {
            const size_t end = lineEnd(start);
            if (end == text_.size()) break;
            start = end + 1;
        }
    }
    // x is shifted by scrollX_ to turn view pixels into text pixels. A one-line box ignores y.
    return positionInLine(start, x + scrollX_);
}

void EditField::pressAt(int x, int y, bool extend) {
    goalX_ = -1;
    moveCaret(positionAt(x, y), extend);
    // dragAnchor_ keeps the anchor from the press, so each drag re-selects from there however far
    // earlier drags went.
    dragAnchor_ = anchor_;
}

void EditField::dragTo(int x, int y) {
    anchor_ = dragAnchor_;
    moveCaret(positionAt(x, y), true);
}

void EditField::selectWordAt(int x, int y) {
    goalX_ = -1;
    const size_t at = positionAt(x, y);
    // The character under the pointer; past a line's end, the one before it.
    size_t probe = at < lineEnd(at) || at == 0 ? at : at - 1;
    if (probe >= text_.size() || text_[probe] == U'\n') {
        moveCaret(at, false);
        return;
    }
    const CharKind kind = kindOf(text_[probe]);
    size_t start = probe;
    size_t end = probe + 1;
    while (start > 0 && kindOf(text_[start - 1]) == kind) --start;
    while (end < text_.size() && kindOf(text_[end]) == kind) ++end;
    // Setting dragAnchor_ to the word's start makes a following drag extend from there.
    anchor_ = dragAnchor_ = start;
    caret_ = end;
    scrollToCaret();
}

void EditField::setComposition(std::string_view utf8) {
    // The composition is decoded but not filtered, and it leaves text_ untouched.
    composition_ = decodeUtf8(utf8);
    scrollToCaret();
}

void EditField::setViewSize(int width, int height) {
    viewWidth_ = width;
    viewHeight_ = height;
    scrollToCaret();
}

// The view follows the caret: when it leaves on the right the text moves by a quarter of the view
// beyond it, as an edit control scrolls in steps rather than character by character.
void EditField::scrollToCaret() {
    const int x = caretX();
    if (x < scrollX_)
        scrollX_ = std::max(0, x - viewWidth_ / 4);
    else if (viewWidth_ > 0 && x >= scrollX_ + viewWidth_)
        scrollX_ = x - viewWidth_ + viewWidth_ / 4;
    if (!multiLine_) return;
    const size_t line = lineNumber(caret_);
    const size_t rows = size_t(std::max(1, viewHeight_ / lineHeight_));
    if (line < firstLine_)
        firstLine_ = line;
    else if (line >= firstLine_ + rows)
        firstLine_ = line - rows + 1;
}

}  // namespace qn

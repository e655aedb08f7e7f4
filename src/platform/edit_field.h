// The logic of an edit box apart from its drawing: the text, the caret, the selection, the
// editing keys, the text an input method is composing and the scrolling that keeps the caret in
// view. SDL has no edit control, so the engine draws its own (the script's edit control and the
// edit dialogs) around this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qn {

enum class EditKey : uint8_t { Left, Right, Up, Down, Home, End, Backspace, Delete, SelectAll, NewLine };

class EditField {
public:
    // The width in pixels of a run of characters as the box draws them.
    using TextWidth = std::function<int(std::u32string_view)>;

    // `maxLength` limits what the player types or pastes, in characters (0: no limit); texts
    // set by the program are taken whole, as an edit control takes its window text.
    EditField(bool multiLine, int maxLength, int lineHeight, TextWidth width);

    // Replaces the text (UTF-8; in a multi-line box "\r\n" and "\r" end lines too, a one-line
    // box keeps the first line); the caret goes to the start and the view back to its origin.
    void setText(std::string_view utf8);
    std::string text() const;  // UTF-8, lines ended by '\n'
    const std::u32string& characters() const { return text_; }

    size_t caret() const { return caret_; }
    size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    bool hasSelection() const { return caret_ != anchor_; }
    std::string selectedText() const;

    // Typed, committed or pasted text replaces the selection; what passes the limit is dropped.
    // False when nothing could be inserted.
    bool insertText(std::string_view utf8);
    // Removes the selection and returns it (for Cut).
    std::string cutSelection();
    // Moves the caret (with `extend`, the selection's far end) or edits, as the key does.
    void pressKey(EditKey key, bool extend);

    // The mouse, in pixels from the top-left corner of the text area: a press puts the caret
    // there (with `extend`, selects up to there), a drag selects from the press, a double press
    // selects the word there.
    void pressAt(int x, int y, bool extend);
    void dragTo(int x, int y);
    void selectWordAt(int x, int y);

    // The text an input method is composing, shown at the caret until it is committed (through
    // insertText) or given up (an empty composition). It replaces the selection once committed.
    void setComposition(std::string_view utf8);
    const std::u32string& composition() const { return composition_; }

    // The visible part of the text area; the view scrolls to keep the caret inside it.
    void setViewSize(int width, int height);
    int scrollX() const { return scrollX_; }
    size_t firstVisibleLine() const { return firstLine_; }

    // Lines: the start of the line holding `position`, its end (before its '\n'), its number.
    size_t lineStart(size_t position) const;
    size_t lineEnd(size_t position) const;
    size_t lineNumber(size_t position) const;
    // The caret's place in pixels from the text's origin, the composition included.
    int caretX() const;
    int caretY() const { return int(lineNumber(caret_)) * lineHeight_; }

private:
    size_t positionAt(int x, int y) const;
    size_t positionInLine(size_t start, int x) const;
    int widthBetween(size_t from, size_t to) const;
    void moveCaret(size_t position, bool extend);
    void eraseSelection();
    void scrollToCaret();
    std::u32string filtered(std::string_view utf8) const;

    bool multiLine_;
    int maxLength_;
    int lineHeight_;
    TextWidth width_;
    std::u32string text_;
    std::u32string composition_;
    size_t caret_ = 0;
    size_t anchor_ = 0;  // the other end of the selection
    size_t dragAnchor_ = 0;
    int goalX_ = -1;  // where Up and Down aim, kept across lines; -1: the caret's own x
    int viewWidth_ = 0;
    int viewHeight_ = 0;
    int scrollX_ = 0;
    size_t firstLine_ = 0;
};

// UTF-8 to characters and back; malformed bytes become U+FFFD.
std::u32string decodeUtf8(std::string_view utf8);
std::string encodeUtf8(std::u32string_view characters);

}  // namespace qn

// Drawing of the engine's own edit boxes (the script's edit control and the edit dialogs) and of
// the few other texts the dialogs show, with the machine's fonts, into BGRA pixels.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/edit_field.h"
#include "platform/font_service.h"
#include "platform/platform.h"

namespace qn {

// A picture being drawn: 0xAARRGGBB values (B, G, R, A in memory), top row first.
struct BoxPicture {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;

    void resize(int newWidth, int newHeight);
    void fill(int x, int y, int w, int h, uint32_t colour);
};

class TextPainter {
public:
    explicit TextPainter(int fontHeight);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    int lineHeight() const { return height_; }
    int width(std::u32string_view text);
    EditField::TextWidth widthFunction() {
        return [this](std::u32string_view text) { return width(text); };
    }
    // Draws `text` with its top-left corner at (x, y), cut to the clip rectangle; returns the x
    // where it ends.
    int draw(BoxPicture& picture, std::u32string_view text, int x, int y, uint32_t colour, const Rect& clip);

private:
    int advance(char32_t c);

    GlyphFont* font_ = nullptr;
    int height_ = 0;
    std::vector<uint8_t> cellBits_;
    GlyphCell cell_;
    std::unordered_map<char32_t, int> advances_;
};

// Room between the box's outer edge and its text: the sunken frame and a margin.
constexpr int kEditBoxInset = 3;

// Draws an edit box of the picture's size: a sunken frame around a white field, the visible text
// with its selection (when focused), the composition underlined at the caret, and the caret
// while `caretShown`.
void paintEditBox(BoxPicture& picture, TextPainter& painter, const EditField& field, bool focused, bool caretShown);

// The editing keys of a focused edit box: the arrows, Home, End, Backspace, Delete and, with
// Ctrl, A (select all), C, X and V (copy, cut and paste through the clipboard); Shift extends
// the selection. False for any other key, which the box leaves to its owner.
bool applyEditingKey(EditField& field, const SDL_Keysym& key);

// The caret blinks at Windows' default pace, shown for the first half of each period after an edit.
constexpr uint32_t kCaretBlinkMs = 530;
inline bool caretPhase(uint32_t sinceEdit) { return sinceEdit / kCaretBlinkMs % 2 == 0; }

}  // namespace qn

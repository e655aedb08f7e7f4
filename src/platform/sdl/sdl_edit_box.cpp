/*
 * Paints the edit control's box into a BoxPicture and turns SDL keys into EditField actions.
 * TextPainter opens a glyph font, renders each character into a one-bit cell and caches its
 * advance. paintEditBox fills the field and its sunken frame, then walks the field's lines from
 * the first visible one, drawing text, selection bands, composed text and the caret, all clipped
 * to the inset text area. applyEditingKey maps arrows, Home, End, deletion and Ctrl shortcuts onto
 * the field and the clipboard.
 */
#include "platform/sdl/sdl_edit_box.h"

#include <algorithm>

namespace qn {

namespace {

// The colours of a Windows edit box.
constexpr uint32_t kFieldColour = 0xFFFFFFFFu;
constexpr uint32_t kTextColour = 0xFF000000u;
constexpr uint32_t kShadowColour = 0xFFA0A0A0u;     // the frame's upper and left edges
constexpr uint32_t kHighlightColour = 0xFFFFFFFFu;  // its lower and right edges
constexpr uint32_t kSelectionColour = 0xFF0078D7u;
constexpr uint32_t kSelectedTextColour = 0xFFFFFFFFu;

// The face an edit control gets on a Japanese Windows; without it, the first Japanese family.
GlyphFont* openBoxFont(int height) {
    if (GlyphFont* font = openGlyphFont("ＭＳ ゴシック", height, false)) return font;
    const std::vector<FontFamilyInfo>& families = installedFontFamilies();
    for (const FontFamilyInfo& family : families) {
        if (family.japanese) return openGlyphFont(family.name, height, false);
    }
    return families.empty() ? nullptr : openGlyphFont(families.front().name, height, false);
}

// The overlap of two rectangles, or an empty Rect when they do not meet: {0,0,10,10} and
// {5,5,10,10} give {5,5,5,5}.
Rect intersect(const Rect& a, const Rect& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    return right > left && bottom > top ? Rect{left, top, right - left, bottom - top} : Rect{};
}

}  // namespace

// Negative sizes become 0; every pixel is reset to zero, one element per pixel.
void BoxPicture::resize(int newWidth, int newHeight) {
    width = std::max(0, newWidth);
    height = std::max(0, newHeight);
    pixels.assign(size_t(width) * size_t(height), 0);
}

// The area is clipped to the picture first, so callers may pass parts off its edges: on a picture
// 0 rows high, fill(0, h - 1, w, 1, …) starts at row -1 and draws nothing.
void BoxPicture::fill(int x, int y, int w, int h, uint32_t colour) {
    const Rect area = intersect(Rect{x, y, w, h}, Rect{0, 0, width, height});
    for (int row = area.y; row < area.y + area.height; ++row)
        std::fill_n(pixels.begin() + std::ptrdiff_t(size_t(row) * size_t(width) + size_t(area.x)), area.width, colour);
}

TextPainter::TextPainter(int fontHeight) : font_(openBoxFont(fontHeight)), height_(fontHeight) {
    // The cell is twice the font height wide, rounded up to a multiple of 8 so each row is whole
    // bytes: height 12 gives (24 + 7) / 8 * 8 = 24 columns and a stride of 3 bytes; height 13
    // gives 32 columns, stride 4.
    cell_.width = (fontHeight * 2 + 7) / 8 * 8;
    cell_.height = fontHeight;
    cell_.stride = cell_.width / 8;
    cellBits_.resize(size_t(cell_.stride) * size_t(cell_.height));
    cell_.bits = cellBits_.data();
}

TextPainter::~TextPainter() { closeGlyphFont(font_); }

// Advances are cached per character; the first time, drawGlyph both renders into cell_ and reports
// the width used here.
int TextPainter::advance(char32_t c) {
    auto known = advances_.find(c);
    if (known != advances_.end()) return known->second;
    // Without any font the text takes room all the same, so that the caret still moves.
    const int width = font_ ? drawGlyph(font_, c, cell_) : height_ / 2;
    advances_.emplace(c, width);
    return width;
}

int TextPainter::width(std::u32string_view text) {
    int total = 0;
    for (char32_t c : text) total += advance(c);
    return total;
}

// Returns x after the last character, so callers can draw one piece after another; characters
// wholly outside the bounds are not rendered but still move x by their advance.
int TextPainter::draw(BoxPicture& picture, std::u32string_view text, int x, int y, uint32_t colour, const Rect& clip) {
    const Rect bounds = intersect(clip, Rect{0, 0, picture.width, picture.height});
    for (char32_t c : text) {
        const int step = advance(c);
        if (font_ && x < bounds.x + bounds.width && x + cell_.width > bounds.x) {
            drawGlyph(font_, c, cell_);
            for (int row = 0; row < cell_.height; ++row) {
                const int py = y + row;
                if (py < bounds.y || py >= bounds.y + bounds.height) continue;
                const uint8_t* bits = cell_.bits + size_t(row) * size_t(cell_.stride);
                for (int column = 0; column < cell_.width; ++column) {
                    const int px = x + column;
                    if (px < bounds.x || px >= bounds.x + bounds.width) continue;
                    // The most significant bit of each byte is the leftmost column, and a clear
                    // bit is the one painted.
                    if ((bits[column >> 3] & (0x80 >> (column & 7))) == 0)
                        picture.pixels[size_t(py) * size_t(picture.width) + size_t(px)] = colour;
                }
            }
        }
        x += step;
    }
    return x;
}

void paintEditBox(BoxPicture& picture, TextPainter& painter, const EditField& field, bool focused, bool caretShown) {
    const int w = picture.width;
    const int h = picture.height;
    picture.fill(0, 0, w, h, kFieldColour);
    // The sunken edge: shadow above and left, light below and right.
    picture.fill(0, 0, w, 1, kShadowColour);
    picture.fill(0, 0, 1, h, kShadowColour);
    picture.fill(0, h - 1, w, 1, kHighlightColour);
    picture.fill(w - 1, 0, 1, h, kHighlightColour);

    // The text stays kEditBoxInset pixels inside each edge, clear of the one-pixel frame.
    const Rect textArea{kEditBoxInset, kEditBoxInset, w - 2 * kEditBoxInset, h - 2 * kEditBoxInset};
    const std::u32string& text = field.characters();
    const int lineHeight = painter.lineHeight();
    const size_t caretLine = field.lineNumber(field.caret());
    // A selection is shown only while the control has the focus and no composition is in progress.
    const bool selecting = focused && field.hasSelection() && field.composition().empty();
    // Composed text goes in at the caret, underlined, ahead of the text after it.
    auto drawComposition = [&](int x, int y) {
        if (field.composition().empty()) return x;
        const int end = painter.draw(picture, field.composition(), x, y, kTextColour, textArea);
        const Rect underline = intersect(Rect{x, y + lineHeight - 1, end - x, 1}, textArea);
        picture.fill(underline.x, underline.y, underline.width, underline.height, kTextColour);
        return end;
    };
    int y = textArea.y;
    size_t line = field.firstVisibleLine();
    size_t start = 0;
    // Each line ends at lineEnd, and the next starts one character after it, so the lines above
    // the first visible one are skipped that way.
    for (size_t skipped = 0; skipped < line; ++skipped) start = field.lineEnd(start) + 1;
    // Allowing start to equal the text's size lets the empty line after a final separator be
    // visited, so the caret can show there.
    while (y < textArea.y + textArea.height && start <= text.size()) {
        const size_t end = field.lineEnd(start);
        int x = textArea.x - field.scrollX();
        for (size_t i = start; i < end; ++i) {
            // Composed text goes before the character the caret stands on.
            if (i == field.caret()) x = drawComposition(x, y);
            const std::u32string_view character(&text[i], 1);
            const bool selected = selecting && i >= field.selectionStart() && i < field.selectionEnd();
            if (selected) {
                const int right = x + painter.width(character);
                const Rect band = intersect(Rect{x, y, right - x, lineHeight}, textArea);
                picture.fill(band.x, band.y, band.width, band.height, kSelectionColour);
            }
            x = painter.draw(picture, character, x, y, selected ? kSelectedTextColour : kTextColour, textArea);
        }
        // A caret at the line's end gets the composition after the last character.
        if (end == field.caret()) x = drawComposition(x, y);
        // The caret is a one-pixel column of full line height at caretX, shifted by the same
        // horizontal scroll as the text.
        if (focused && caretShown && line == caretLine) {
            const Rect caret =
                intersect(Rect{textArea.x + field.caretX() - field.scrollX(), y, 1, lineHeight}, textArea);
            picture.fill(caret.x, caret.y, caret.width, caret.height, kTextColour);
        }
        // Stops at the end of the text even if rows remain in the box.
        if (end == text.size()) break;
        start = end + 1;
        ++line;
        y += lineHeight;
    }
}

// True when the key was taken for the field. Shift makes the movement keys extend the selection.
bool applyEditingKey(EditField& field, const SDL_Keysym& key) {
    const bool extend = (key.mod & KMOD_SHIFT) != 0;
    const bool control = (key.mod & KMOD_CTRL) != 0;
    struct Binding {
        SDL_Keycode key;
        EditKey action;
    };
    static constexpr Binding kKeys[] = {
        {SDLK_LEFT, EditKey::Left},           {SDLK_RIGHT, EditKey::Right},   {SDLK_UP, EditKey::Up},
        {SDLK_DOWN, EditKey::Down},           {SDLK_HOME, EditKey::Home},     {SDLK_END, EditKey::End},
        {SDLK_BACKSPACE, EditKey::Backspace}, {SDLK_DELETE, EditKey::Delete},
    };
    for (const Binding& binding : kKeys) {
        if (binding.key != key.sym) continue;
        field.pressKey(binding.action, extend);
        return true;
    }
    // Without Ctrl, other keys are left to the caller.
    if (!control) return false;
    switch (key.sym) {
        case SDLK_a: field.pressKey(EditKey::SelectAll, false); return true;
        // Copy and cut still take the key when nothing is selected.
        case SDLK_c:
            if (field.hasSelection()) SDL_SetClipboardText(field.selectedText().c_str());
            return true;
        case SDLK_x:
            if (field.hasSelection()) SDL_SetClipboardText(field.cutSelection().c_str());
            return true;
        case SDLK_v:
            // The clipboard text SDL hands over is freed once the field has it.
            if (char* held = SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr) {
                field.insertText(held);
                SDL_free(held);
            }
            return true;
        default: return false;
    }
}

}  // namespace qn

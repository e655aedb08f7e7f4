/*
 * Paints menu bars and drop-down menus into a MenuCanvas of ARGB words, drawing the captions glyph
 * by glyph through the font service. The constructor opens the desktop font and derives a glyph
 * cell height and the MenuMetrics from its pixel size. textWidth and paintCaption share one
 * scratch bitmap, cellBits_, into which drawGlyph renders each character before it is copied onto
 * the canvas. Both paint methods first cover the whole canvas, then walk the items alongside the
 * MenuLayout's row rectangles, drawing the highlight, marks and caption of each row.
 */
#include "platform/menu_painter.h"

#include <algorithm>

namespace qn {

namespace {

constexpr uint32_t kMenuFace = 0xFFF0F0F0u;
constexpr uint32_t kMenuText = 0xFF000000u;
constexpr uint32_t kGreyText = 0xFF8C8C8Cu;
constexpr uint32_t kHighlight = 0xFF3875D7u;
constexpr uint32_t kHighlightText = 0xFFFFFFFFu;
constexpr uint32_t kBorder = 0xFF808080u;
constexpr uint32_t kSeparator = 0xFFC0C0C0u;
// Used when the desktop font reports no pixel size; it gives a cell height of 16 (13 * 5 / 4).
constexpr int kFallbackPixelSize = 13;

// The characters of a UTF-8 text; a malformed byte stands for itself.
std::u32string decodeUtf8(const std::string& text) {
    std::u32string characters;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        // The lead byte alone decides the length: 0xF0 and up starts four bytes, 0xE0 three and
        // 0xC0 two; anything lower, a stray continuation byte included, is one character.
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        // A sequence cut off by the end of the text keeps only its lead byte as a character and
        // goes on at the next byte.
        if (extra > 0 && i + size_t(extra) >= text.size()) {
            characters += char32_t(lead);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits: for "é" (0xC3 0xA9) it gives 0xC3 & 0x1F =
        // 0x03, and the loop below makes (0x03 << 6) | 0x29 = 0xE9.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<uint8_t>(text[i + size_t(k)]) & 0x3F);
        characters += c;
        i += size_t(extra) + 1;
    }
    return characters;
}

}  // namespace

void MenuCanvas::resize(int newWidth, int newHeight) {
    // Negative sizes give an empty canvas, and every resize discards the old picture and starts
    // again from the menu face colour.
    width = std::max(newWidth, 0);
    height = std::max(newHeight, 0);
    pixels.assign(size_t(width) * size_t(height), kMenuFace);
}

void MenuCanvas::fill(const Rect& area, uint32_t colour) {
    // Clips the area to the canvas, so callers may pass rectangles partly or wholly outside it: x
    // = -3 with width 10 on a canvas 5 wide fills columns 0 to 4.
    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, width);
    const int bottom = std::min(area.y + area.height, height);
    if (right <= left) return;
    for (int y = top; y < bottom; ++y) std::fill_n(pixels.begin() + y * width + left, right - left, colour);
}

MenuPainter::MenuPainter() {
    DesktopFont desktop = desktopSansFont();
    const int pixelSize = desktop.pixelSize > 0 ? desktop.pixelSize : kFallbackPixelSize;
    // The cell holds the font's ascent and descent, a little taller than its pixel size.
    cellHeight_ = pixelSize * 5 / 4;
    // Without a family name font_ stays null, so textWidth returns 0 and paintCaption draws
    // nothing.
    if (!desktop.family.empty()) font_ = openGlyphFont(desktop.family, cellHeight_, false);
    // With the fallback size, the cell is 16 high, items are 24 pixels tall and the check-mark
    // column is 20 wide.
    metrics_.itemHeight = cellHeight_ + 8;
    metrics_.markWidth = cellHeight_ + 4;
    metrics_.separatorHeight = 7;
    // One glyph cell at one bit per pixel, twice as wide as it is tall and rounded up to whole
    // bytes: a cell of 16 takes 16 rows of 4 bytes.
    cellBits_.assign(size_t(cellHeight_) * size_t((cellHeight_ * 2 + 7) / 8), 0);
}

MenuPainter::~MenuPainter() { closeGlyphFont(font_); }

int MenuPainter::textWidth(const std::string& text) {
    if (!font_) return 0;
    // The byte count of the constructor turned into pixels: (16 * 2 + 7) / 8 * 8 = 32, with a
    // stride of 4 bytes.
    const int cellWidth = (cellHeight_ * 2 + 7) / 8 * 8;
    GlyphCell cell{cellBits_.data(), cellWidth, cellHeight_, cellWidth / 8};
    int width = 0;
    // The width is the sum of drawGlyph's advances; the rendered bits are not used.
    for (char32_t c : decodeUtf8(text)) width += drawGlyph(font_, c, cell);
    return width;
}

void MenuPainter::paintCaption(MenuCanvas& canvas, const std::string& caption, int x, const Rect& row,
                               uint32_t colour) {
    if (!font_) return;
    int accessKey = -1;
    // accessKey is compared below with each character's byte offset in the shown text; -1 matches
    // none.
    const std::string shown = shownCaption(caption, &accessKey);
    const int cellWidth = (cellHeight_ * 2 + 7) / 8 * 8;
    GlyphCell cell{cellBits_.data(), cellWidth, cellHeight_, cellWidth / 8};
    // Centres the cell in the row: a row 24 high with a cell of 16 starts 4 pixels below the row's
    // top.
    const int top = row.y + (row.height - cellHeight_) / 2;
    size_t offset = 0;
    for (char32_t c : decodeUtf8(shown)) {
        const int advance = drawGlyph(font_, c, cell);
        for (int y = 0; y < cellHeight_; ++y) {
            for (int cx = 0; cx < cellWidth; ++cx) {
                // Bits are read most significant first within each byte, and a clear bit is ink.
                // The whole cell width is copied, not only the advance, and each pixel is clipped
                // to the canvas.
                const bool ink = (cell.bits[y * cell.stride + cx / 8] & (0x80 >> (cx % 8))) == 0;
                const int px = x + cx;
                const int py = top + y;
                if (ink && px >= 0 && px < canvas.width && py >= 0 && py < canvas.height)
                    canvas.pixels[size_t(py) * size_t(canvas.width) + size_t(px)] = colour;
            }
        }
        // The underline is one pixel high on the cell's bottom row and as wide as the character's
        // advance.
        if (static_cast<int>(offset) == accessKey) canvas.fill(Rect{x, top + cellHeight_ - 1, advance, 1}, colour);
        // Advances by the character's UTF-8 length so that the offset stays comparable with
        // accessKey.
        offset += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        x += advance;
    }
}

void MenuPainter::paintBar(MenuCanvas& canvas, const std::vector<MenuItem>& items, const MenuLayout& layout,
                           int highlighted) {
    canvas.fill(Rect{0, 0, canvas.width, canvas.height}, kMenuFace);
    // The bar's last row becomes a separator line under it.
    canvas.fill(Rect{0, canvas.height - 1, canvas.width, 1}, kSeparator);
    for (size_t i = 0; i < items.size() && i < layout.items.size(); ++i) {
        const Rect& row = layout.items[i];
        const bool lit = static_cast<int>(i) == highlighted;
        if (lit) canvas.fill(row, kHighlight);
        // The highlight colour wins over grey, so a highlighted disabled item shows white text.
        const uint32_t colour = lit ? kHighlightText : items[i].enabled ? kMenuText : kGreyText;
        paintCaption(canvas, items[i].caption, row.x + metrics_.padding, row, colour);
    }
}

void MenuPainter::paintDropDown(MenuCanvas& canvas, const std::vector<MenuItem>& items, const MenuLayout& layout,
                                int highlighted) {
    // The border colour first covers everything, then the face covers the inside, leaving a frame
    // metrics_.border pixels wide.
    canvas.fill(Rect{0, 0, canvas.width, canvas.height}, kBorder);
    canvas.fill(
        Rect{metrics_.border, metrics_.border, canvas.width - 2 * metrics_.border, canvas.height - 2 * metrics_.border},
        kMenuFace);
    for (size_t i = 0; i < items.size() && i < layout.items.size(); ++i) {
        const MenuItem& item = items[i];
        const Rect& row = layout.items[i];
        // An empty caption marks a separator: a one-pixel line across the middle of the row, 2
        // pixels in from each side, never highlighted.
        if (item.caption.empty()) {
            canvas.fill(Rect{row.x + 2, row.y + row.height / 2, row.width - 4, 1}, kSeparator);
            continue;
        }
        const bool lit = static_cast<int>(i) == highlighted;
        if (lit) canvas.fill(row, kHighlight);
        const uint32_t colour = lit ? kHighlightText : item.enabled ? kMenuText : kGreyText;
        const int mark = metrics_.markWidth;
        const int middle = row.y + row.height / 2;
        if (item.checked) {
            // A tick: a short stroke down to the right, then a long one up.
            const int left = row.x + mark / 4;
            const int lowest = left + mark / 4;  // x of the lowest point of the tick
            // With a mark of 20, five 2×2 dots go down-right from (row.x + 5, middle - 1); then
            // ten go up-right from (row.x + 10, middle + 3) to middle - 6.
            for (int k = 0; k < mark / 4; ++k) canvas.fill(Rect{left + k, middle + k - 1, 2, 2}, colour);
            for (int k = 0; k < mark / 2; ++k) canvas.fill(Rect{lowest + k, middle + mark / 4 - k - 2, 2, 2}, colour);
        }
        // Captions start after the check-mark column whether or not the item is checked, so all
        // items line up.
        paintCaption(canvas, item.caption, row.x + mark + metrics_.padding, row, colour);
        if (!item.children.empty()) {
            // A small triangle pointing right.
            const int tip = row.x + row.width - mark / 3;
            // Four columns end one pixel before tip, with heights 7, 5, 3 and 1, each centred on
            // middle, narrowing to a point.
            for (int k = 0; k < 4; ++k) canvas.fill(Rect{tip - 4 + k, middle - 3 + k, 1, 7 - 2 * k}, colour);
        }
    }
}

}  // namespace qn

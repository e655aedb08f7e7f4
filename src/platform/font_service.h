// The machine's fonts: the installed families, and one character drawn black on white into a
// one-bit cell, as text output into a monochrome bitmap does on Windows. These are system
// services rather than backend ones, so that the headless backend of the tests draws exactly
// the glyphs a player sees.
//
// Names are UTF-8. Games name the Windows Japanese faces; those names are listed too, as
// aliases of the metric-compatible IPA families, whenever those are installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qn {

struct FontFamilyInfo {
    std::string name;
    bool fixedPitch = false;  // every Latin letter and digit has the same advance
    bool japanese = false;    // the font declares the Japanese code page, or covers kana and kanji
};

// Every scalable family fontconfig knows, sorted by name, each alias right after the family it
// stands for. Enumerated on the first call and kept.
const std::vector<FontFamilyInfo>& installedFontFamilies();

// The desktop's font for its own texts (menus): the family fontconfig's default "sans-serif"
// resolves to and its pixel size. Empty when fontconfig names no family that is listed.
struct DesktopFont {
    std::string family;
    int pixelSize = 0;
};
DesktopFont desktopSansFont();

// A family opened at one cell height: the height from the top of the tallest accent to the
// bottom of the lowest descender, as a positive font height asks of Windows.
struct GlyphFont;
// Null when no listed family has this name. `bold` uses the family's bold face, or thickens
// the regular one when it has none.
GlyphFont* openGlyphFont(const std::string& family, int cellHeight, bool bold);
void closeGlyphFont(GlyphFont* font);

// A one-bit picture, most significant bit leftmost, rows top first `stride` bytes apart.
struct GlyphCell {
    uint8_t* bits = nullptr;
    int width = 0;  // a multiple of 8
    int height = 0;
    int stride = 0;  // width / 8
};

// Fills the cell with paper (bits 1) and draws `character` in ink (bits 0) with its pen at the
// top-left corner: the baseline lies the font's ascent below the top. Whatever falls outside
// the cell is cut off; a character the font lacks shows the font's missing-glyph shape.
// Returns the pen advance in pixels. Allocates nothing.
int drawGlyph(GlyphFont* font, char32_t character, const GlyphCell& cell);

}  // namespace qn

// Text drawn into layer CGs character by character. Each character is drawn black on white
// into a one-bit cell (at four times the size when smoothing), then painted into the CG with a
// colour gradient, in one of four orientations, optionally several times at small offsets to
// outline or shadow it. Eight font slots hold the settings; one of them is current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

struct GlyphFont;
struct NodeState;

constexpr int kFontSlotCount = 8;

// Side of the square one-bit cell a slot of glyph width `size` draws into: room for the
// four-times font and its overhang, in whole 32-pixel words.
constexpr int32_t GLYPH_CELL(int32_t size) { return ((4 * size) & ~31) + 64; }

struct FontListEntry {
    std::string faceName;      // Shift-JIS, as scripts name it
    std::string platformName;  // UTF-8, as the font service knows it
    uint8_t proportional = 1;  // 1 variable pitch, 0 fixed pitch
    uint8_t notJapanese = 1;   // 0 for a Japanese font
};

// What the slot's cell and font were made for; both are made again when any of it changes.
struct GlyphObjectsKey {
    int32_t size = -1;
    int32_t height = -1;
    int32_t bold = -1;
    int32_t fontHeight = -1;
    int32_t fontIndex = -1;
    bool operator==(const GlyphObjectsKey&) const = default;
};

struct FontSlot {
    int32_t fontIndex = 0;       // into the font list (the font number − 1)
    uint8_t smooth = 1;          // non-zero: drawn at four times the size and smoothed
    int32_t colour1 = 0xFFFFFF;  // 0xRRGGBB
    int32_t colour2 = 0xFFFFFF;
    uint8_t gradientPattern = 1;  // 0..8
    uint8_t direction = 0;        // quarter turns 0..3; larger values draw upright
    uint8_t inkOnly = 0;          // 1: the paper around the ink is left alone
    int32_t size = 20;            // glyph width in pixels, and the font height
    int32_t height = 20;          // drawn glyph height in pixels
    int32_t bold = 0;

    GlyphObjectsKey builtKey;
    GlyphFont* font = nullptr;
    std::vector<uint8_t> cell;  // GLYPH_CELL(size) square, one bit a pixel, 1 paper, 0 ink
    int32_t cellSide = 0;
};

struct TextDrawingState {
    std::vector<FontListEntry> fonts;
    FontSlot slots[kFontSlotCount];
    int32_t currentSlot = 0;

    FontSlot& current() { return slots[currentSlot]; }
    // Back to no fonts and default slots, with the slots' fonts closed.
    void reset();
};

extern TextDrawingState textDrawing;

// Makes slot `number` current, numbers outside 0..7 taken as the nearest slot.
void selectFontSlot(int64_t number);

// Start-up: lists the machine's fonts and gives every slot the default font.
void setUpTextDrawing();
// The first font named "ＭＳ ゴシック"; failing that the last found of "標準ゴシック",
// "ＭＳ Ｐゴシック", "ＭＳ 明朝" and "標準明朝" (looked up in this order); failing that font 1.
// A list index.
int32_t defaultFontIndex();
// The first list entry named exactly `faceName` (Shift-JIS); -1 when none.
int32_t findFont(std::string_view faceName);

struct GlyphSize {
    int32_t advance = 0;
    int32_t height = 0;
};
// Draws the character at the start of `character` (one byte, or two for a lead byte followed
// by its trail byte; `length` 1 or 2) into the current slot's cell, and measures it. A font that
// cannot be made reports FontNotCreated and measures 0 × 0.
GlyphSize renderGlyph(const char* character, size_t length);

// Paints the current slot's cell into the layer's CG with the box's top-left corner at (x, y),
// when the box fits (see the .cpp for the right-hand edge).
void paintGlyph(NodeState& layer, int64_t x, int64_t y);

// Draws `text` with the current slot, the pen starting at (x, y) and moving right by each
// character's advance. `edge` 1..10 outlines each character that wide, above 10 shadows it by
// edge − 10. Returns the final pen position.
int64_t drawText(std::string_view text, NodeState& layer, int64_t x, int64_t y, int64_t edge);

}  // namespace qn

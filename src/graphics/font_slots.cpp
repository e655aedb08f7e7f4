// The font list, the slots' default font, and drawing one character into a slot's cell.
#include <algorithm>
#include <array>
#include <bit>

#include "base/text_encoding.h"
#include "graphics/text_drawing.h"
#include "interp/errors.h"
#include "platform/font_service.h"

namespace qn {

TextDrawingState textDrawing;

namespace {

// The faces the default font is looked for by, in UTF-8; the list holds Shift-JIS names.
constexpr const char* kFirstChoiceFace = "ＭＳ ゴシック";
constexpr const char* kFallbackFaces[] = {"標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝"};

struct DefaultFaceNames {
    std::string firstChoice;
    std::array<std::string, std::size(kFallbackFaces)> fallbacks;
    DefaultFaceNames() : firstChoice(utf8ToSjis(kFirstChoiceFace)) {
        for (size_t i = 0; i < fallbacks.size(); ++i) fallbacks[i] = utf8ToSjis(kFallbackFaces[i]);
    }
};

const DefaultFaceNames& defaultFaceNames() {
    static const DefaultFaceNames names;
    return names;
}

// The first code point of a UTF-8 text (which the conversion never leaves empty or malformed).
char32_t firstCodePoint(const std::string& utf8) {
    if (utf8.empty()) return U'?';
    const auto lead = static_cast<uint8_t>(utf8[0]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length > utf8.size()) return U'?';
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<uint8_t>(utf8[i]) & 0x3F);
    return code;
}

// The Unicode character of one Shift-JIS character, converted on its first use and remembered
// (a one-byte character and a lead byte with its trail byte both fit in 16 bits, and no two
// collide because lead bytes start at 0x81).
char32_t unicodeOf(const char* character, size_t length) {
    static char32_t remembered[65536];  // the code point + 1; 0 while not yet converted
    const auto lead = static_cast<uint8_t>(character[0]);
    const unsigned code = length == 2 ? (unsigned(lead) << 8) | static_cast<uint8_t>(character[1]) : lead;
    if (remembered[code] == 0) remembered[code] = firstCodePoint(sjisToUtf8(std::string_view(character, length))) + 1;
    return remembered[code] - 1;
}

// Makes the slot's cell and font again when what they were made for changed. False after
// reporting a font that cannot be made.
bool buildGlyphObjects(FontSlot& slot) {
    const int32_t fontHeight = slot.smooth ? 4 * slot.size : slot.size;
    const GlyphObjectsKey key{slot.size, slot.height, slot.bold, fontHeight, slot.fontIndex};
    if (slot.font && key == slot.builtKey) return true;
    closeGlyphFont(slot.font);
    slot.font = nullptr;
    slot.builtKey = {};
    slot.cellSide = GLYPH_CELL(slot.size);
    slot.cell.assign(size_t(slot.cellSide / 8) * slot.cellSide, 0xFF);
    const std::vector<FontListEntry>& fonts = textDrawing.fonts;
    if (slot.fontIndex >= 0 && size_t(slot.fontIndex) < fonts.size()) {
        slot.font = openGlyphFont(fonts[slot.fontIndex].platformName, fontHeight, slot.bold != 0);
    }
    if (!slot.font) {
        reportError(ErrorCode::FontNotCreated, Severity::Stop);
        return false;
    }
    slot.builtKey = key;
    return true;
}

// The rightmost column and the topmost row of the cell that hold ink; 0 for a cell without.
void findInkExtent(const FontSlot& slot, int32_t& rightmost, int32_t& topmost) {
    const int32_t stride = slot.cellSide / 8;
    std::array<uint8_t, GLYPH_CELL(256) / 8> inkInColumns{};  // ink bits set, over all rows
    rightmost = 0;
    topmost = -1;
    for (int32_t row = 0; row < slot.cellSide; ++row) {
        const uint8_t* bits = slot.cell.data() + size_t(row) * stride;
        uint8_t rowInk = 0;
        for (int32_t byte = 0; byte < stride; ++byte) {
            const auto ink = static_cast<uint8_t>(~bits[byte]);
            inkInColumns[byte] |= ink;
            rowInk |= ink;
        }
        if (rowInk && topmost < 0) topmost = row;
    }
    if (topmost < 0) topmost = 0;
    for (int32_t byte = stride - 1; byte >= 0; --byte) {
        if (!inkInColumns[byte]) continue;
        rightmost = byte * 8 + 7 - std::countr_zero(static_cast<unsigned>(inkInColumns[byte]));
        break;
    }
}

}  // namespace

void TextDrawingState::reset() {
    for (FontSlot& slot : slots) closeGlyphFont(slot.font);
    *this = TextDrawingState{};
}

void setUpTextDrawing() {
    textDrawing.reset();
    for (const FontFamilyInfo& family : installedFontFamilies()) {
        FontListEntry entry;
        entry.faceName = utf8ToSjis(family.name);
        entry.platformName = family.name;
        entry.proportional = family.fixedPitch ? 0 : 1;
        entry.notJapanese = family.japanese ? 0 : 1;
        textDrawing.fonts.push_back(std::move(entry));
    }
    const int32_t font = defaultFontIndex();
    for (FontSlot& slot : textDrawing.slots) slot.fontIndex = font;
}

void selectFontSlot(int64_t number) {
    textDrawing.currentSlot = static_cast<int32_t>(std::clamp<int64_t>(number, 0, kFontSlotCount - 1));
}

int32_t findFont(std::string_view faceName) {
    const std::vector<FontListEntry>& fonts = textDrawing.fonts;
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i].faceName == faceName) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t defaultFontIndex() {
    const DefaultFaceNames& names = defaultFaceNames();
    int32_t chosen = findFont(names.firstChoice);
    if (chosen >= 0) return chosen;
    for (const std::string& name : names.fallbacks) {
        if (const int32_t found = findFont(name); found >= 0) chosen = found;
    }
    return chosen >= 0 ? chosen : 0;
}

GlyphSize renderGlyph(const char* character, size_t length) {
    FontSlot& slot = textDrawing.current();
    if (!buildGlyphObjects(slot)) return {};
    const GlyphCell cell{slot.cell.data(), slot.cellSide, slot.cellSide, slot.cellSide / 8};
    drawGlyph(slot.font, unicodeOf(character, length), cell);
    if (textDrawing.fonts[slot.fontIndex].proportional != 1) {
        return {length == 2 ? slot.size : slot.size / 2, slot.height};
    }
    // A proportional character is as wide as its ink plus a 4-pixel gap, and as tall as the
    // cell below its highest ink plus the same, each at most the slot's box.
    int32_t rightmost = 0;
    int32_t topmost = 0;
    findInkExtent(slot, rightmost, topmost);
    const int32_t scale = slot.smooth ? 4 : 1;
    return {std::min(slot.size, rightmost / scale + 4), std::min(slot.height, (slot.cellSide - topmost) / scale + 4)};
}

}  // namespace qn

// Painting a slot's cell into a CG: the gradient, the orientation, smoothing, and the edges.
#include "graphics/text_drawing.h"

#include <array>
#include <bit>
#include <span>
#include <algorithm>
#include <cstring>

#include "base/shift_jis.h"
#include "graphics/layer_state.h"

namespace qn {

namespace {

constexpr int32_t kMaxGlyphSide = 256;  // the largest size and height a slot takes

// Zero bits (ink) in the high [0] and the low [1] four-bit half of each byte: one row of the
// 4 × 4 block behind a smoothed pixel.
constexpr std::array<std::array<uint8_t, 2>, 256> INK_COUNT = [] {
    std::array<std::array<uint8_t, 2>, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        table[byte][0] = static_cast<uint8_t>(4 - std::popcount(byte >> 4));
        table[byte][1] = static_cast<uint8_t>(4 - std::popcount(byte & 0x0Fu));
    }
    return table;
}();

// The alpha of a smoothed pixel whose block holds n ink pixels: min(255, 18·n).
constexpr std::array<uint8_t, 32> COVERAGE_ALPHA = [] {
    std::array<uint8_t, 32> table{};
    for (int n = 0; n < 32; ++n) table[n] = static_cast<uint8_t>(18 * n < 255 ? 18 * n : 255);
    return table;
}();

// Corner colours of each gradient pattern, upright: top left, top right, bottom left, bottom
// right, each colour1, colour2 or their midpoint.
enum CornerColour : uint8_t { kColour1, kColour2, kMidpoint };
constexpr CornerColour kPatternCorners[9][4] = {
    {kColour1, kColour1, kColour1, kColour1},   {kColour1, kColour1, kColour2, kColour2},
    {kColour2, kColour2, kColour1, kColour1},   {kColour1, kColour2, kColour1, kColour2},
    {kColour2, kColour1, kColour2, kColour1},   {kColour1, kMidpoint, kMidpoint, kColour2},
    {kMidpoint, kColour1, kColour2, kMidpoint}, {kColour2, kMidpoint, kMidpoint, kColour1},
    {kMidpoint, kColour2, kColour1, kMidpoint},
};
// The gradient is laid over the upright glyph, which is then turned; so that a pattern looks
// the same on screen in every direction, a turned glyph takes the corners of another pattern.
// Row d−1 gives, for patterns 1..8, the pattern whose corners direction d uses.
constexpr uint8_t kTurnedPatterns[3][8] = {
    {3, 4, 2, 1, 8, 5, 6, 7},
    {2, 1, 4, 3, 7, 8, 5, 6},
    {4, 3, 1, 2, 6, 7, 8, 5},
};

struct Channels {
    int32_t c[3];  // blue, green, red
};

Channels channelsOf(int32_t rgb) { return {{rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF}}; }

// Division by 1..256 as a multiplication: with m = ⌊2^32 / d⌋ + 1 the product n·m / 2^32 exceeds
// n / d by less than n·d / 2^32 / d, which stays below 1/d while |n| < 2^24, so the quotient
// truncates exactly as a division would. Every numerator here is below 2^17.
constexpr std::array<uint64_t, 257> kReciprocals = [] {
    std::array<uint64_t, 257> table{};
    for (uint64_t d = 1; d <= 256; ++d) table[d] = (uint64_t(1) << 32) / d + 1;
    return table;
}();

int32_t divideTruncating(int32_t numerator, int32_t divisor) {
    const uint64_t reciprocal = kReciprocals[divisor];
    return numerator >= 0 ? int32_t((uint64_t(numerator) * reciprocal) >> 32)
                          : -int32_t((uint64_t(-numerator) * reciprocal) >> 32);
}

// `from` + (`to` − `from`)·`step` / `steps` (steps ≤ 255), truncated towards zero; a one-pixel
// side has no steps and keeps `from`.
int32_t interpolate(int32_t from, int32_t to, int32_t step, int32_t steps) {
    return steps > 0 ? from + divideTruncating((to - from) * step, steps) : from;
}

// Where a pixel of the painted box takes its glyph row and column from: the glyph turned by
// `direction` quarter turns clockwise, and stretched back into the same size × height box when
// that is not square.
struct GlyphPoint {
    int32_t row;
    int32_t column;
};
GlyphPoint glyphPointOf(int direction, int32_t x, int32_t y, int32_t size, int32_t height) {
    switch (direction) {
        case 1: return {(size - 1 - x) * height / size, y * size / height};
        case 2: return {height - 1 - y, size - 1 - x};
        case 3: return {x * height / size, (height - 1 - y) * size / height};
        default: return {y, x};
    }
}

// Everything one painting needs, worked out once per glyph.
struct GlyphPainting {
    int32_t size = 0;
    int32_t height = 0;
    int direction = 0;
    bool smooth = false;
    bool inkOnly = false;
    // The cell row each glyph row samples (the first of four when smoothing); null past the
    // cell, where there is no ink.
    std::array<const uint8_t*, kMaxGlyphSide> sampledRows{};
    int32_t cellStride = 0;
    // Left and right edge colour of each glyph row.
    std::array<Channels, kMaxGlyphSide> left{};
    std::array<Channels, kMaxGlyphSide> right{};
};

void prepareColours(const FontSlot& slot, GlyphPainting& painting) {
    const Channels colour1 = channelsOf(slot.colour1);
    const Channels colour2 = channelsOf(slot.colour2);
    Channels midpoint;
    for (int c = 0; c < 3; ++c) midpoint.c[c] = colour1.c[c] + (colour2.c[c] - colour1.c[c]) / 2;
    const Channels* colours[3] = {&colour1, &colour2, &midpoint};

    int pattern = slot.gradientPattern <= 8 ? slot.gradientPattern : 0;
    if (pattern > 0 && painting.direction > 0) pattern = kTurnedPatterns[painting.direction - 1][pattern - 1];
    const CornerColour* corners = kPatternCorners[pattern];
    const Channels& topLeft = *colours[corners[0]];
    const Channels& topRight = *colours[corners[1]];
    const Channels& bottomLeft = *colours[corners[2]];
    const Channels& bottomRight = *colours[corners[3]];
    for (int32_t row = 0; row < painting.height; ++row) {
        for (int c = 0; c < 3; ++c) {
            painting.left[row].c[c] = interpolate(topLeft.c[c], bottomLeft.c[c], row, painting.height - 1);
            painting.right[row].c[c] = interpolate(topRight.c[c], bottomRight.c[c], row, painting.height - 1);
        }
    }
}

// Glyph row i samples cell row 100·i / ⌊100·height / size⌋, which stretches the glyph from its
// font height to the slot height. (A height below a hundredth of the size would make that
// divisor 0; it is taken as 1.)
void prepareRows(const FontSlot& slot, GlyphPainting& painting) {
    const int32_t scale = painting.smooth ? 4 : 1;
    const int32_t divisor = std::max(1, 100 * slot.height / slot.size);
    painting.cellStride = slot.cellSide / 8;
    for (int32_t row = 0; row < painting.height; ++row) {
        const int32_t cellRow = 100 * row / divisor * scale;
        painting.sampledRows[row] =
            cellRow + scale <= slot.cellSide ? slot.cell.data() + size_t(cellRow) * painting.cellStride : nullptr;
    }
}

uint32_t colourAt(const GlyphPainting& painting, GlyphPoint point) {
    const Channels& left = painting.left[point.row];
    const Channels& right = painting.right[point.row];
    uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) {
        colour |= uint32_t(interpolate(left.c[c], right.c[c], point.column, painting.size - 1)) << (8 * c);
    }
    return colour;
}

// Ink pixels behind a smoothed glyph pixel: the column's half-byte in four cell rows.
int inkInBlock(const GlyphPainting& painting, GlyphPoint point) {
    const uint8_t* row = painting.sampledRows[point.row];
    if (!row) return 0;
    const size_t byte = size_t(point.column) >> 1;
    const int half = point.column & 1;
    int ink = 0;
    for (int k = 0; k < 4; ++k) ink += INK_COUNT[row[byte + k * painting.cellStride]][half];
    return ink;
}

bool isInk(const GlyphPainting& painting, GlyphPoint point) {
    const uint8_t* row = painting.sampledRows[point.row];
    return row && ((row[point.column >> 3] >> (7 - (point.column & 7))) & 1) == 0;
}

// A smoothed pixel laid over what the CG holds: coverage a weighs the glyph colour against the
// existing pixel, and the alphas combine as A = dA + w − dA·w/256 − 1 with w = a + 1.
uint32_t layOver(uint32_t existing, uint32_t colour, uint32_t coverage) {
    const int32_t weight = int32_t(coverage) + 1;
    const int32_t alpha = int32_t(existing >> 24);
    const int32_t combined = alpha + weight - ((alpha * weight) >> 8) - 1;
    uint32_t result = uint32_t(combined) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t d = int32_t((existing >> shift) & 0xFF);
        const int32_t c = int32_t((colour >> shift) & 0xFF);
        result |= uint32_t(d + divideTruncating((c - d) * weight, combined + 1)) << shift;
    }
    return result;
}

uint32_t paintedPixel(const GlyphPainting& painting, GlyphPoint point, uint32_t existing) {
    if (painting.smooth) {
        const uint32_t coverage = COVERAGE_ALPHA[inkInBlock(painting, point)];
        // No ink over an opaque pixel changes nothing: the weight is 1 and the alpha stays 255,
        // so each channel moves by (c − d) / 256, which truncates to 0.
        if (painting.inkOnly && coverage == 0 && (existing >> 24) == 0xFF) return existing;
        const uint32_t colour = colourAt(painting, point);
        return painting.inkOnly ? layOver(existing, colour, coverage) : (coverage << 24) | colour;
    }
    if (isInk(painting, point)) return 0xFF000000u | colourAt(painting, point);
    return painting.inkOnly ? existing : 0xFF000000u;
}

}  // namespace

// The box must lie inside the layer, except that its last column may stand on the column just
// past the right edge: a glyph whose box ends there is drawn without that column.
void paintGlyph(NodeState& layer, int64_t x, int64_t y) {
    const FontSlot& slot = textDrawing.current();
    CgBuffer& cg = layer.baseBuffer;
    if (!slot.font || !cg.pixels || slot.size <= 0 || slot.height <= 0) return;
    if (x < 0 || y < 0 || x + slot.size - 1 > cg.width || y + slot.height - 1 >= cg.height) return;
    layer.hasAlpha = 1;

    GlyphPainting painting;
    painting.size = slot.size;
    painting.height = slot.height;
    painting.direction = slot.direction <= 3 ? slot.direction : 0;
    painting.smooth = slot.smooth != 0;
    painting.inkOnly = slot.inkOnly != 0;
    prepareColours(slot, painting);
    prepareRows(slot, painting);

    const int32_t columns = static_cast<int32_t>(std::min<int64_t>(slot.size, cg.width - x));
    for (int32_t boxY = 0; boxY < slot.height; ++boxY) {
        uint8_t* row = cg.pixels + (size_t(y + boxY) * cg.width + size_t(x)) * 4;
        for (int32_t boxX = 0; boxX < columns; ++boxX) {
            const GlyphPoint point = glyphPointOf(painting.direction, boxX, boxY, slot.size, slot.height);
            uint32_t pixel;
            std::memcpy(&pixel, row + size_t(boxX) * 4, 4);
            pixel = paintedPixel(painting, point, pixel);
            std::memcpy(row + size_t(boxX) * 4, &pixel, 4);
        }
    }
}

int64_t drawText(std::string_view text, NodeState& layer, int64_t x, int64_t y, int64_t edge) {
    // An outline paints the glyph right, above, in place, below and finally left; a shadow
    // paints it right, below and finally diagonally, each offset by edge − 10.
    struct Offset {
        int64_t x, y;
    };
    const int64_t shadow = edge - 10;
    const Offset outline[] = {{edge, 0}, {0, -edge}, {0, 0}, {0, edge}, {-edge, 0}};
    const Offset shadowed[] = {{shadow, 0}, {0, shadow}, {shadow, shadow}};
    const Offset once[] = {{0, 0}};
    const std::span<const Offset> offsets = edge >= 1 && edge <= 10 ? std::span<const Offset>(outline)
                                            : edge > 10             ? std::span<const Offset>(shadowed)
                                                                    : std::span<const Offset>(once);
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = charLength(text, pos);
        const GlyphSize glyph = renderGlyph(text.data() + pos, length);
        for (const Offset& offset : offsets) paintGlyph(layer, x + offset.x, y + offset.y);
        x += glyph.advance;
        pos += length;
    }
    return x;
}

}  // namespace qn

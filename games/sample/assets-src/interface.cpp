// The frames the scripts write text into, the menu buttons, the save screen's slots, the click
// cursor, the title's ornament, and the grey rules of the transitions.
#include "pictures.h"

namespace qn::art {

namespace {

// A rounded panel: a vertical gradient inside a thin light border with a glossy top edge.
Canvas panel(int width, int height, float radius, Colour top, Colour bottom, Colour border) {
    Canvas canvas(width, height);
    const float w = float(width);
    const float h = float(height);
    const Box whole{0, 0, width, height};
    canvas.draw(
        whole, [&](float x, float y) { return roundedBoxDistance(x, y, 1, 1, w - 1, h - 1, radius); },
        [&](float, float y) { return mix(top, bottom, y / h); });
    canvas.draw(
        whole,
        [&](float x, float y) { return std::fabs(roundedBoxDistance(x, y, 2, 2, w - 2, h - 2, radius - 1)) - 0.8f; },
        [&](float, float) { return border; });
    canvas.draw(
        whole,
        [&](float x, float y) { return std::fabs(roundedBoxDistance(x, y, 5, 5, w - 5, h - 5, radius - 4)) - 0.5f; },
        [&](float, float y) { return withAlpha(border, border.a * 0.5f * (1 - y / h)); });
    return canvas;
}

}  // namespace

Canvas messageWindow() { return panel(760, 160, 16, hex(0x1C2040, 0.84f), hex(0x0C0E24, 0.9f), hex(0xC8D0FF, 0.55f)); }

Canvas namePlate() { return panel(180, 40, 12, hex(0xE8849A, 0.95f), hex(0xA8506E, 0.95f), hex(0xFFE0EA, 0.8f)); }

Canvas button() { return panel(300, 50, 14, hex(0x262A50, 0.78f), hex(0x141630, 0.84f), hex(0xB8C0F0, 0.5f)); }

Canvas hotButton() {
    Canvas canvas = panel(300, 50, 14, hex(0xF0A070, 0.92f), hex(0xC05A78, 0.92f), hex(0xFFF0D8, 0.9f));
    // A soft sheen across the upper half.
    canvas.draw(
        Box{0, 0, 300, 26}, [](float x, float y) { return roundedBoxDistance(x, y, 8, 4, 292, 24, 10); },
        [](float, float y) { return hex(0xFFFFFF, 0.18f * (1 - y / 26)); }, 3.0f);
    return canvas;
}

// A slot of the save screen: room for a thumbnail of the scene, the date and the line.
Canvas saveSlot() { return panel(362, 140, 14, hex(0x262A50, 0.86f), hex(0x141630, 0.9f), hex(0xB8C0F0, 0.5f)); }

Canvas hotSaveSlot() { return panel(362, 140, 14, hex(0x7A4868, 0.92f), hex(0x3C2044, 0.92f), hex(0xFFE0C8, 0.9f)); }

// A small down-pointing triangle with a halo: "click to go on".
Canvas clickCursor() {
    Canvas canvas(24, 24);
    glow(canvas, 12, 12, 12, hex(0xFFE0B0, 0.5f));
    canvas.draw(
        Box{0, 0, 24, 24},
        [](float x, float y) {
            return polygonDistance(x, y, {{5, 7}, {19, 7}, {12, 18}});
        },
        [](float, float y) { return mix(hex(0xFFFFFF), hex(0xFFC890), clamp01((y - 7) / 11)); });
    return canvas;
}

// A thin line that fades out at both ends, with a diamond at its middle.
Canvas titleOrnament() {
    Canvas canvas(440, 16);
    canvas.draw(
        Box{0, 0, 440, 16}, [](float x, float y) { return segmentDistance(x, y, 10, 8, 430, 8) - 0.8f; },
        [](float x, float) { return hex(0xFFE4C0, 0.9f * (1 - std::fabs(x - 220) / 220)); });
    canvas.draw(
        Box{0, 0, 440, 16},
        [](float x, float y) {
            return polygonDistance(x, y, {{220, 1}, {227, 8}, {220, 15}, {213, 8}});
        },
        [](float, float) { return hex(0xFFE4C0); });
    return canvas;
}

namespace {

template <typename Level>
Canvas rule(Level level) {
    Canvas canvas(kScreenWidth, kScreenHeight);
    canvas.paint([&](float x, float y) {
        const float grey = clamp01(level(x, y));
        return Colour{grey, grey, grey, 1};
    });
    return canvas;
}

}  // namespace

// From the top-left corner to the bottom-right one, along a gently waving front.
Canvas diagonalRule() {
    return rule([](float x, float y) {
        const float along = (x + y + 14 * std::sin(y * 0.03f)) / float(kScreenWidth + kScreenHeight);
        return 1 - along;
    });
}

// A circle opening from the centre.
Canvas irisRule() {
    return rule([](float x, float y) {
        const float dx = x - kScreenWidth / 2.0f;
        const float dy = y - kScreenHeight / 2.0f;
        return 1 - std::hypot(dx, dy) / 500.0f;
    });
}

// Vertical slats that open one after another from left to right.
Canvas blindsRule() {
    return rule([](float x, float) {
        const float slat = std::fmod(x, 50.0f) / 50.0f;
        return 1 - (0.55f * x / kScreenWidth + 0.45f * slat);
    });
}

}  // namespace qn::art

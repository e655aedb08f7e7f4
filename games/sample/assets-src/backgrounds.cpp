// The five backgrounds: the title's night over a small town, a shopping street at dusk, a café,
// a hill under a meteor shower and a rooftop above the city lights.
#include <vector>

#include "pictures.h"

namespace qn::art {

namespace {

// Float copies of the screen size, so that fractions such as y / kHeight and the random positions
// across the width are worked out in float, not in integer division.
constexpr float kWidth = float(kScreenWidth);
constexpr float kHeight = float(kScreenHeight);

// One colour stop of a vertical gradient. A list of stops must be non-empty and sorted by
// ascending `at`, since gradientAt reads front() and back() and stops at the first stop at or
// below t.
struct Stop {
    float at;  // 0 top .. 1 bottom
    Colour colour;
};

// The first stop whose `at` is at or below t picks the pair to blend. For example, with stops at 0
// and 0.42 and t = 0.21, the fraction is 0.21 / 0.42 = 0.5 before smoothstep eases it. Two stops
// with the same `at` never give a zero span: any t they would catch has already returned at the
// earlier stop. Below the last stop the colour stays flat.
Colour gradientAt(const std::vector<Stop>& stops, float t) {
    if (t <= stops.front().at) return stops.front().colour;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            const float span = stops[i].at - stops[i - 1].at;
            return mix(stops[i - 1].colour, stops[i].colour, smoothstep(0, 1, (t - stops[i - 1].at) / span));
        }
    }
    return stops.back().colour;
}

// Fills the whole canvas and ignores x, so stop positions are fractions of the screen height; the
// title's 0.76 stop lies at 0.76 * kHeight.
Canvas sky(const std::vector<Stop>& stops) {
    Canvas canvas(kScreenWidth, kScreenHeight);
    canvas.paint([&](float, float y) { return gradientAt(stops, y / kHeight); });
    return canvas;
}

// Everything below the curve y = surface(x), painted by `paint`.
template <typename Surface, typename Paint>
void fillBelow(Canvas& canvas, Surface surface, Paint paint) {
    // The box must reach up to the highest point of the curve, sampled at pixel centres. The extra
    // row above int(top) keeps the partly covered edge pixels. The distance surface(x) - y is
    // negative below the curve, which is the sign convention every shape in this file follows.
    float top = kHeight;
    for (int x = 0; x < kScreenWidth; ++x) top = std::min(top, surface(float(x) + 0.5f));
    canvas.draw(
        Box{0, int(top) - 1, kScreenWidth, kScreenHeight}, [&](float x, float y) { return surface(x) - y; }, paint);
}

// A flat colour is wrapped in a paint lambda that captures it by reference; this holds only
// because draw runs before the call returns.
template <typename Surface>
void fillBelow(Canvas& canvas, Surface surface, Colour colour) {
    fillBelow(canvas, surface, [&](float, float) { return colour; });
}

// The box is padded beyond the radius, 2 pixels before and 3 after, so that the pixels on the
// circle's edge and those lost when int() truncates still fall inside it.
void dot(Canvas& canvas, float x, float y, float radius, Colour colour) {
    canvas.draw(
        Box{int(x - radius) - 2, int(y - radius) - 2, int(x + radius) + 3, int(y + radius) + 3},
        [&](float px, float py) { return circleDistance(px, py, x, y, radius); }, [&](float, float) { return colour; });
}

// A radius of 0 gives square corners. The box reaches one pixel past the rectangle on each side.
void rectangle(Canvas& canvas, float x0, float y0, float x1, float y1, Colour colour, float radius = 0) {
    canvas.draw(
        Box{int(x0) - 1, int(y0) - 1, int(x1) + 2, int(y1) + 2},
        [&](float x, float y) { return roundedBoxDistance(x, y, x0, y0, x1, y1, radius); },
        [&](float, float) { return colour; });
}

// The distance to the segment minus half the width makes `width` the full stroke thickness. The
// box is padded by the whole width, which is more than the half that is needed.
void line(Canvas& canvas, float ax, float ay, float bx, float by, float width, Colour colour) {
    const Box box{int(std::min(ax, bx) - width) - 2, int(std::min(ay, by) - width) - 2,
                  int(std::max(ax, bx) + width) + 3, int(std::max(ay, by) + width) + 3};
    canvas.draw(
        box, [&](float x, float y) { return segmentDistance(x, y, ax, ay, bx, by) - width / 2; },
        [&](float, float) { return colour; });
}

// Stars thin out towards the horizon; the brightest few get a halo and a four-pointed glint.
void scatterStars(Canvas& canvas, Random& random, int count, float horizon) {
    // Each star takes exactly four random draws, in a fixed order. Changing the count moves every
    // later draw from the same Random. In hillBackground that shifts the grass, which shares the
    // generator.
    for (int i = 0; i < count; ++i) {
        const float x = random.between(0, kWidth);
        // Raising the draw to the power 1.5 pulls stars upward: a draw of 0.5 lands at about 0.35
        // of the horizon height.
        const float y = horizon * std::pow(random.uniform(), 1.5f);
        const float brightness = random.uniform();
        // Alpha falls from full at the top to 0.3 of its value at the horizon.
        const float fade = 1 - 0.7f * y / horizon;
        const Colour colour = mix(hex(0xBFD0FF), hex(0xFFF4D8), random.uniform());
        // The radius runs from 0.5 to 1.6. Because brightness is cubed, most stars stay small.
        dot(canvas, x, y, 0.5f + 1.1f * brightness * brightness * brightness,
            withAlpha(colour, (0.3f + 0.7f * brightness) * fade));
        if (brightness > 0.94f) {
            glow(canvas, x, y, 7, withAlpha(colour, 0.35f * fade));
            line(canvas, x - 6, y, x + 6, y, 0.8f, withAlpha(colour, 0.5f * fade));
            line(canvas, x, y - 6, x, y + 6, 0.8f, withAlpha(colour, 0.5f * fade));
        }
    }
}

// A falling star: a streak that brightens from its tail to its glowing head.
void meteor(Canvas& canvas, float tailX, float tailY, float headX, float headY, float width) {
    // The colour, the halo and the head dot are fixed, so callers choose only the geometry. The
    // tail and the head must differ, because lengthSquared is a divisor.
    const Colour colour = hex(0xFFF6E0);
    const float dx = headX - tailX;
    const float dy = headY - tailY;
    const float lengthSquared = dx * dx + dy * dy;
    const Box box{int(std::min(tailX, headX)) - 4, int(std::min(tailY, headY)) - 4, int(std::max(tailX, headX)) + 5,
                  int(std::max(tailY, headY)) + 5};
    canvas.draw(
        box,
        [&](float x, float y) {
            // t is the point's position along the tail-to-head line, clamped to 0..1. The stroke
            // narrows from full width at the head to 0.2 of it at the tail; a width of 3 gives 0.6
            // at the tail.
            const float t = clamp01(((x - tailX) * dx + (y - tailY) * dy) / lengthSquared);
            return segmentDistance(x, y, tailX, tailY, headX, headY) - width * (0.2f + 0.8f * t) / 2;
        },
        [&](float x, float y) {
            // Alpha is t squared, so the tail fades out faster than in a linear ramp.
            const float t = clamp01(((x - tailX) * dx + (y - tailY) * dy) / lengthSquared);
            return withAlpha(colour, t * t);
        });
    glow(canvas, headX, headY, 10, withAlpha(colour, 0.6f));
    dot(canvas, headX, headY, 1.6f, colour);
}

// A faint river of light across the sky.
void milkyWay(Canvas& canvas, float ax, float ay, float bx, float by, float spread, Colour colour) {
    // Paints the whole canvas. `across` is the signed perpendicular distance from the line through
    // a and b. The alpha is a Gaussian with `spread` as its deviation: at one spread it falls to
    // about 0.61 of colour.a. The points a and b must differ.
    const float dx = bx - ax;
    const float dy = by - ay;
    const float length = std::hypot(dx, dy);
    canvas.paint([&](float x, float y) {
        const float across = ((x - ax) * dy - (y - ay) * dx) / length;
        return withAlpha(colour, colour.a * std::exp(-across * across / (2 * spread * spread)));
    });
}

// A block of a building with a grid of windows, some of them lit.
struct Building {
    // x0 < x1 and top < bottom; y grows downward.
    float x0, x1, top, bottom;
    Colour wall;
};
// Draws the wall first and then the window grid on top of it. Every window uses one random draw,
// so the number of rows and columns decides what later callers of the same Random receive.
void building(Canvas& canvas, Random& random, const Building& b, Colour lit, Colour unlit, float litChance,
              float windowWidth, float windowHeight, float stepX, float stepY) {
    rectangle(canvas, b.x0, b.top, b.x1, b.bottom, b.wall);
    // Worked example on the street: a wall 75 wide, windows 12 wide and a step of 22 give int(63 /
    // 22) = 2 columns. The grid then spans 22 + 12 = 34, leaving a margin of 20.5 on each side. A
    // wall narrower than one window gives no columns.
    const int columns = int((b.x1 - b.x0 - windowWidth) / stepX);
    const float margin = (b.x1 - b.x0 - (float(columns) * stepX + windowWidth - stepX)) / 2;
    // Rows start 0.6 of a step below the roof and stop while a window would come within 4 pixels
    // of the bottom.
    for (float y = b.top + stepY * 0.6f; y + windowHeight < b.bottom - 4; y += stepY) {
        for (int column = 0; column < columns; ++column) {
            const float x = b.x0 + margin + float(column) * stepX;
            const bool on = random.uniform() < litChance;
            rectangle(canvas, x, y, x + windowWidth, y + windowHeight, on ? lit : unlit);
        }
    }
}

// The town on the title's far hills and the skyline behind the rooftop share this: a row of
// blocks of random widths and heights between `lowest` and `highest` roofs.
void skyline(Canvas& canvas, Random& random, float x0, float x1, float lowest, float highest, float bottom, Colour wall,
             Colour lit, Colour unlit, float litChance, float windowSide) {
    // `highest` is the smaller y, the taller roof. Gaps of -6 to 4 let neighbouring blocks overlap
    // by up to 6 pixels. Only the start of a block is checked against x1, so the last block may
    // run past it.
    for (float x = x0; x < x1;) {
        const float width = random.between(30, 75);
        const float top = random.between(highest, lowest);
        // Windows are windowSide wide and 1.3 times as tall, with steps of 2.2 and 2.4 sides. A
        // side of 3 gives 3 × 3.9 windows every 6.6 and 7.2 pixels.
        building(canvas, random, {x, x + width, top, bottom, wall}, lit, unlit, litChance, windowSide,
                 windowSide * 1.3f, windowSide * 2.2f, windowSide * 2.4f);
        x += width + random.between(-6, 4);
    }
}

// The far ridge lies between y 412 and 468, and the near one between 455 and 555, so the near
// hills hide the far ones' lower edge.
float hillsFar(float x) { return 440 + 18 * std::sin(x * 0.008f + 1) + 10 * std::sin(x * 0.021f); }
float hillsNear(float x) { return 505 + 38 * std::sin(x * 0.005f + 2.2f) + 12 * std::sin(x * 0.017f + 0.4f); }

}  // namespace

// Later calls paint over earlier ones, so this order sets what is in front: sky, stars, moon,
// meteor, far hills, town, near hills.
Canvas titleBackground() {
    Canvas canvas =
        sky({{0.0f, hex(0x080C26)}, {0.42f, hex(0x1C1B4A)}, {0.66f, hex(0x4A2C64)}, {0.76f, hex(0xB05878)}});
    Random random(7);
    milkyWay(canvas, 0, 380, 800, 20, 70, hex(0xB8A8FF, 0.10f));
    scatterStars(canvas, random, 260, 450);
    glow(canvas, 640, 110, 130, hex(0xFFE8C0, 0.22f));
    canvas.draw(
        Box{590, 60, 690, 160},
        [](float x, float y) {
            // The crescent is circle one minus circle two. Taking the max with the second distance
            // negated keeps only points inside the first circle and outside the second, which is
            // offset up and to the right.
            return std::max(circleDistance(x, y, 640, 110, 36), -circleDistance(x, y, 654, 98, 32));
        },
        [](float, float) { return hex(0xFFF1D0); });
    meteor(canvas, 150, 70, 300, 150, 3);
    fillBelow(canvas, hillsFar, hex(0x2A2250));
    // The town has its own seeded Random, so changing the star count leaves its blocks as they
    // are.
    Random townRandom(11);
    // The blocks sit between y 405 and 440 with their bases at 470, so the near hills drawn next
    // cover the bases.
    skyline(canvas, townRandom, 575, 790, 440, 405, 470, hex(0x211B42), hex(0xFFD27A, 0.95f), hex(0x2C2452), 0.45f, 3);
    fillBelow(canvas, hillsNear,
              [](float, float y) { return mix(hex(0x221A40), hex(0x0C0820), smoothstep(470, 600, y)); });
    return canvas;
}

// The sun sits at x = 400, the middle the shops, the street stripes and the lantern cord are drawn
// around.
Canvas streetBackground() {
    Canvas canvas =
        sky({{0.0f, hex(0x3A2866)}, {0.32f, hex(0x8A4A8C)}, {0.58f, hex(0xE27C78)}, {0.74f, hex(0xF8B66C)}});
    glow(canvas, 400, 400, 230, hex(0xFFD890, 0.55f));
    dot(canvas, 400, 400, 44, hex(0xFFE6A8));
    Random random(3);
    for (int i = 0; i < 7; ++i) {
        const float cx = random.between(0, kWidth);
        const float cy = random.between(70, 260);
        const float rx = random.between(60, 140);
        canvas.draw(
            Box{int(cx - rx) - 2, int(cy - 14), int(cx + rx) + 2, int(cy + 14)},
            [&](float x, float y) { return ellipseDistance(x, y, cx, cy, rx, 7); },
            [&](float, float y) { return mix(hex(0xFFC6B0, 0.55f), hex(0xB070A0, 0.5f), clamp01((y - cy + 7) / 14)); },
            4);
    }
    // Far blocks in the haze, then the two rows of shops that frame the street.
    for (float x = 0; x < kWidth; x += random.between(40, 80)) {
        // Lower towards the middle, where the sun sets at the end of the street.
        const float low = 380 + 50 * std::exp(-(x - 400) * (x - 400) / 8000);
        // At x = 400 the roof range starts at 430; near the edges it starts at 380. The exp term
        // is what lowers the blocks around the sun.
        rectangle(canvas, x, random.between(low, low + 40), x + random.between(30, 60), 470, hex(0x7A5488, 0.85f));
    }
    const Colour lit = hex(0xFFD080);
    const Colour unlit = hex(0x3C2C50);
    // The left row is laid out rightward from just off-screen; the right row below is laid out
    // leftward from kWidth + 10. Each row has four shops.
    float x = -10;
    for (int i = 0; i < 4; ++i) {
        const float width = random.between(60, 90);
        building(canvas, random, {x, x + width, random.between(150, 260), 480, hex(0x33244A)}, lit, unlit, 0.5f, 12, 16,
                 22, 30);
        x += width;
    }
    x = kWidth + 10;
    for (int i = 0; i < 4; ++i) {
        const float width = random.between(60, 90);
        building(canvas, random, {x - width, x, random.between(150, 260), 480, hex(0x2E2044)}, lit, unlit, 0.5f, 12, 16,
                 22, 30);
        x -= width;
    }
    // The street runs towards the sun.
    canvas.draw(
        Box{0, 460, kScreenWidth, kScreenHeight}, [](float, float y) { return 470 - y; },
        [](float, float y) { return mix(hex(0x5A4058), hex(0x2A1E36), smoothstep(470, 600, y)); });
    for (int i = 0; i < 5; ++i) {
        // For i = 0..4 the stripes sit at 490, 497, 518, 553 and 602. They grow wider and taller
        // and spread apart downward, so the street seems to recede toward the sun.
        const float y = 490 + float(i * i) * 7.0f;
        const float half = 3 + float(i) * 2.5f;
        rectangle(canvas, 400 - half, y, 400 + half, y + 2 + float(i) * 1.5f, hex(0xF0C8A0, 0.6f));
    }
    // A string of paper lanterns across the street, sagging in the middle.
    auto sag = [](float x) { return 150 + 60 * (1 - std::pow((x - 400) / 420, 2.0f)); };
    // The cord is drawn as 4-pixel segments along a parabola that is lowest at x = 400, at y 210,
    // and about 155.6 at x = 0.
    for (float x = 0; x < kWidth; x += 4) line(canvas, x, sag(x), x + 4, sag(x + 4), 1.5f, hex(0x20142A));
    // Lanterns hang every 95 pixels from x = 70, each centred 26 below the cord. The paint blends
    // from red at the rim to pale yellow, by the square of closeness to the centre.
    for (float x = 70; x < kWidth; x += 95) {
        const float y = sag(x) + 26;
        line(canvas, x, sag(x), x, y - 14, 1.2f, hex(0x20142A));
        glow(canvas, x, y, 46, hex(0xFF9A50, 0.45f));
        canvas.draw(
            Box{int(x) - 16, int(y) - 20, int(x) + 17, int(y) + 21},
            [&](float px, float py) { return ellipseDistance(px, py, x, y, 13, 17); },
            [&](float px, float py) {
                const float centre = clamp01(1 - std::hypot(px - x, py - y) / 17);
                return mix(hex(0xD8402C), hex(0xFFE0A0), centre * centre);
            });
        rectangle(canvas, x - 7, y - 19, x + 7, y - 15, hex(0x2A1A20));
        rectangle(canvas, x - 7, y + 15, x + 7, y + 19, hex(0x2A1A20));
    }
    return canvas;
}

Canvas cafeBackground() {
    Canvas canvas(kScreenWidth, kScreenHeight);
    // The sine gives the wallpaper stripes a period of about 29.9 pixels, at only 8% strength.
    canvas.paint([](float x, float y) {
        const Colour wall = mix(hex(0xF2E0C4), hex(0xD8BC98), y / 420);
        // Faint vertical stripes of the wallpaper.
        const float stripe = 0.5f + 0.5f * std::sin(x * 0.21f);
        return mix(wall, hex(0xC8A880), 0.08f * stripe);
    });
    // The window: a dusk sky with the street's roofs, behind a wooden frame.
    const float wx0 = 70;
    const float wy0 = 80;
    const float wx1 = 370;
    const float wy1 = 340;
    canvas.draw(
        Box{int(wx0), int(wy0), int(wx1), int(wy1)},
        [&](float x, float y) { return roundedBoxDistance(x, y, wx0, wy0, wx1, wy1, 0); },
        [&](float, float y) {
            // The pane's gradient runs over the window's own height, not the screen's.
            return gradientAt({{0.0f, hex(0x6A4A9A)}, {0.6f, hex(0xE68A7E)}, {1.0f, hex(0xF8C07A)}},
                              (y - wy0) / (wy1 - wy0));
        });
    Random random(5);
    for (float x = wx0; x < wx1; x += random.between(25, 45)) {
        // Roofs are cut off at the right edge of the pane by min; they start inside it and end at
        // its sill.
        rectangle(canvas, x, random.between(240, 300), std::min(x + random.between(30, 50), wx1), wy1,
                  hex(0x5A3C6A, 0.9f));
    }
    const Colour wood = hex(0x6A4028);
    // The frame bars are 16 wide and centred on each edge. The crossbars below are 8 wide and
    // split the pane into four.
    for (float edge : {wx0, wx1}) rectangle(canvas, edge - 8, wy0 - 8, edge + 8, wy1 + 8, wood);
    for (float edge : {wy0, wy1}) rectangle(canvas, wx0 - 8, edge - 8, wx1 + 8, edge + 8, wood);
    rectangle(canvas, (wx0 + wx1) / 2 - 4, wy0, (wx0 + wx1) / 2 + 4, wy1, wood);
    rectangle(canvas, wx0, (wy0 + wy1) / 2 - 4, wx1, (wy0 + wy1) / 2 + 4, wood);
    rectangle(canvas, wx0 - 16, wy1 + 8, wx1 + 16, wy1 + 20, hex(0x7A4A30), 3);
    // Wainscot with panels, then the floor boards.
    rectangle(canvas, 0, 410, kWidth, 520, hex(0x8A5A3C));
    rectangle(canvas, 0, 404, kWidth, 414, hex(0x6A4028));
    // Panels are 110 wide every 130, placed only while a whole panel still fits.
    for (float x = 20; x + 110 < kWidth; x += 130) rectangle(canvas, x, 428, x + 110, 506, hex(0x7C5034), 4);
    canvas.draw(
        Box{0, 520, kScreenWidth, kScreenHeight}, [](float, float y) { return 520 - y; },
        [](float x, float y) {
            // Board ends are staggered from one row of boards to the next.
            const bool joint = std::fmod(x + std::floor((y - 520) / 20) * 57, 120.0f) < 2;
            const Colour board = mix(hex(0x6A4430), hex(0x442A1C), smoothstep(520, 600, y));
            return joint ? mix(board, hex(0x2C1A10), 0.6f) : board;
        });
    // The seams every 20 pixels line up with the rows used for the joints above.
    for (float y = 540; y < kHeight; y += 20) rectangle(canvas, 0, y, kWidth, y + 1.5f, hex(0x2C1A10, 0.6f));
    // A shelf with cups and a jar on the right wall.
    rectangle(canvas, 470, 250, 740, 262, hex(0x6A4028), 2);
    const uint32_t cups[] = {0xE8E4DC, 0x7AA0B8, 0xE0A070, 0xE8E4DC, 0x9A7AB0};
    for (int i = 0; i < 5; ++i) {
        const float cx = 500 + float(i) * 50;
        rectangle(canvas, cx - 14, 222, cx + 14, 250, hex(cups[i]), 5);
        // Taking |distance| - 2 leaves a ring 4 pixels thick around a circle centred on the cup's
        // right side. The box starts at cx + 10, which trims most of the ring's left half.
        canvas.draw(
            Box{int(cx) + 10, 226, int(cx) + 26, 246},
            [&](float x, float y) { return std::fabs(ellipseDistance(x, y, cx + 14, 236, 8, 8)) - 2; },
            [&](float, float) { return hex(cups[i]); });
    }
    rectangle(canvas, 480, 150, 740, 160, hex(0x6A4028), 2);
    for (int i = 0; i < 4; ++i) {
        const float cx = 510 + float(i) * 62;
        rectangle(canvas, cx - 18, 100, cx + 18, 150, hex(i % 2 ? 0xB8D0C0 : 0xE8D0A0, 0.85f), 8);
        rectangle(canvas, cx - 14, 94, cx + 14, 104, hex(0x8A5A3C), 3);
    }
    // A pendant lamp and its warm light.
    glow(canvas, 430, 100, 260, hex(0xFFD8A0, 0.35f));
    line(canvas, 430, 0, 430, 52, 2, hex(0x3A2A20));
    canvas.draw(
        Box{380, 47, 482, 100},
        [](float x, float y) {
            // A trapezoid 60 wide at the top and 96 at the bottom. The glow drawn after it lights
            // its lower edge.
            return polygonDistance(x, y, {{400, 50}, {460, 50}, {478, 94}, {382, 94}});
        },
        [](float, float y) { return mix(hex(0x3E6A54), hex(0x2A4A3A), (y - 50) / 44); });
    glow(canvas, 430, 98, 40, hex(0xFFF0C0, 0.9f));
    return canvas;
}

Canvas hillBackground() {
    Canvas canvas = sky({{0.0f, hex(0x060A22)}, {0.45f, hex(0x14204E)}, {0.7f, hex(0x2E3A72)}, {0.82f, hex(0x5A4C88)}});
    Random random(21);
    // The same Random serves the stars and later the grass, so any change to the star count moves
    // the grass blades.
    milkyWay(canvas, 0, 120, 800, 330, 80, hex(0xC0C8FF, 0.13f));
    scatterStars(canvas, random, 340, 470);
    meteor(canvas, 420, 40, 560, 110, 3);
    meteor(canvas, 620, 60, 700, 100, 2);
    meteor(canvas, 120, 150, 230, 205, 2.5f);
    meteor(canvas, 300, 20, 350, 45, 1.5f);
    // The hill rises to a crest on the right, where a lone tree stands.
    auto hill = [](float x) { return 420 + 0.0009f * (x - 560) * (x - 560) - 12 * std::sin(x * 0.013f); };
    // A low back ridge, 470 ± 16, is drawn first; the near hill then covers its left part.
    fillBelow(
        canvas, [](float x) { return 470 + 16 * std::sin(x * 0.01f + 0.5f); }, hex(0x1C2048));
    fillBelow(canvas, hill, [](float, float y) { return mix(hex(0x141838), hex(0x070818), smoothstep(420, 600, y)); });
    const Colour tree = hex(0x06061A);
    // hill(600) is 421.44 - 12·sin(7.8), which is about 409.5. The trunk's base at base + 2 sinks
    // into the slope, and the box ends at 413.
    const float base = hill(600);
    canvas.draw(
        Box{570, 300, 640, int(base) + 4},
        [&](float x, float y) {
            return polygonDistance(x, y, {{594, base + 2}, {597, 330}, {603, 330}, {608, base + 2}});
        },
        [&](float, float) { return tree; });
    const float blobs[][3] = {{600, 300, 36}, {570, 315, 26}, {632, 312, 28},
                              {585, 282, 24}, {618, 280, 26}, {600, 262, 20}};
    canvas.draw(
        Box{530, 230, 670, 345},
        [&](float x, float y) {
            // The canopy is the union of the circles: a running min of their distances, starting
            // from a huge value so the first circle always wins.
            float distance = 1e30f;
            for (const auto& b : blobs) distance = std::min(distance, circleDistance(x, y, b[0], b[1], b[2]));
            return distance;
        },
        [&](float, float) { return tree; });
    // Grass blades along the near slope.
    for (float x = 0; x < kWidth; x += random.between(5, 11)) {
        // Blades stand one pixel below the surface, from 5 to 12 tall, with their tips shifted by
        // up to 3 pixels either way.
        const float y = hill(x) + 1;
        const float height = random.between(5, 12);
        const float lean = random.between(-3, 3);
        canvas.draw(
            Box{int(x) - 6, int(y - height) - 2, int(x) + 7, int(y) + 2},
            [&](float px, float py) {
                return polygonDistance(px, py, {{x - 2, y}, {x + lean, y - height}, {x + 2, y}});
            },
            [&](float, float) { return hex(0x0A0C22); });
    }
    return canvas;
}

Canvas rooftopBackground() {
    Canvas canvas = sky({{0.0f, hex(0x0A1232)}, {0.4f, hex(0x1E2A62)}, {0.62f, hex(0x4A3C7C)}, {0.72f, hex(0x8A5A8A)}});
    Random random(33);
    scatterStars(canvas, random, 120, 300);
    meteor(canvas, 520, 60, 640, 120, 2.5f);
    // One Random serves both skylines, so the near row depends on how many draws the far row used.
    Random cityRandom(44);
    skyline(canvas, cityRandom, -20, 820, 380, 300, 470, hex(0x2A2A5A), hex(0xFFE0A0, 0.85f), hex(0x34346A), 0.3f, 4);
    // A radio tower with its warning light.
    canvas.draw(
        Box{176, 180, 226, 400},
        [](float x, float y) {
            return polygonDistance(x, y, {{196, 190}, {206, 190}, {222, 400}, {180, 400}});
        },
        [](float, float) { return hex(0x20204A); });
    glow(canvas, 201, 186, 18, hex(0xFF5050, 0.8f));
    dot(canvas, 201, 186, 3, hex(0xFFB0A0));
    skyline(canvas, cityRandom, -20, 820, 440, 360, 480, hex(0x191A40), hex(0xFFD890, 0.9f), hex(0x222350), 0.35f, 5);
    // The roof: its floor, then the railing along its edge.
    canvas.draw(
        Box{0, 470, kScreenWidth, kScreenHeight}, [](float, float y) { return 478 - y; },
        [](float, float y) { return mix(hex(0x4A4A62), hex(0x24243A), smoothstep(478, 600, y)); });
    // Joints of the floor tiles run towards a vanishing point above the middle of the city.
    for (float x = -300; x < kWidth + 300; x += 70) {
        // Each joint is the line from (x, 478) through the point (400, 300), extended to y 600.
        // For x = 50 it ends near -190. The loop starts 300 pixels beyond each side so that the
        // slanting lines still reach the corners.
        line(canvas, x, 478, 400 + (x - 400) * (600 - 300) / (478 - 300), 600, 1.2f, hex(0x303048));
    }
    // The gaps between cross joints grow from 22 to 32 to 44 pixels toward the viewer.
    for (float y : {492.0f, 514.0f, 546.0f, 590.0f}) rectangle(canvas, 0, y, kWidth, y + 1.2f, hex(0x303048));
    const Colour rail = hex(0x9098B4);
    // Posts stand every 80 pixels from x = 20; the top and middle rails are drawn over them.
    for (float x = 20; x < kWidth; x += 80) rectangle(canvas, x - 3, 420, x + 3, 482, hex(0x6A7090));
    rectangle(canvas, 0, 416, kWidth, 424, rail, 3);
    rectangle(canvas, 0, 450, kWidth, 455, hex(0x7A80A0), 2);
    return canvas;
}

}  // namespace qn::art

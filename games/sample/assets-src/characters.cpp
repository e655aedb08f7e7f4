// The two characters, drawn from the waist up with simple shapes: Mina (ミナ) with long auburn
// hair and a ribbon, Sora (ソラ) with short navy hair and glasses; each calm and smiling.
#include <vector>

#include "pictures.h"

namespace qn::art {

namespace {

// Every coordinate in this file is placed in a sprite of this size, in pixels.
constexpr int kSpriteWidth = 340;
constexpr int kSpriteHeight = 560;
// The horizontal centre line (170) that the face, hair and body are mirrored about.
constexpr float kCentre = kSpriteWidth / 2.0f;
constexpr float kFeather = 1.3f;  // a touch softer than a plain edge: the figures look painted

// Colours and hair style that set one character apart; both characters share the same geometry.
struct Look {
    Colour skin;
    Colour hair;
    Colour hairShine;
    Colour eyes;
    Colour outfit;
    Colour outfitShade;
    Colour inner;  // the shirt under the cardigan or jacket
    // Chooses the long back hair and the longer locks over the cheeks.
    bool longHair;
    float bangsOffset;  // shifts the points of the fringe sideways
};

// The square of side 2·half + 1 around a point: where a small part may draw.
Box near(float cx, float cy, float half) {
    // near(170, 222, 24) gives Box{146, 198, 195, 247}; the +1 keeps the column and row at cx +
    // half and cy + half.
    return Box{int(cx - half), int(cy - half), int(cx + half) + 1, int(cy + half) + 1};
}

// Moves towards the fixed colour 0x1A1020 but keeps the input's alpha; amount 0 returns the colour
// unchanged.
Colour darker(Colour colour, float amount) { return mix(colour, hex(0x1A1020, colour.a), amount); }

// Smooth union: the two shapes melt together over k pixels.
float blend(float a, float b, float k) {
    // h is 1 where both distances are equal and 0 once they differ by k or more. Two shapes
    // meeting at distance 0 with k 24 give 0 − 6, so the joint swells six pixels outwards.
    const float h = std::max(k - std::fabs(a - b), 0.0f) / k;
    return std::min(a, b) - h * h * k / 4;
}

// A shape with a dark rim two pixels wide, like an inked drawing.
template <typename Shape, typename Paint>
void inked(Canvas& canvas, Box box, Shape shape, Paint paint, Colour rim) {
    // The rim is the shape grown by two pixels and drawn first; the shape is then painted over it,
    // so only the two-pixel ring stays dark. In the other order the rim would cover the fill.
    canvas.draw(
        box, [&](float x, float y) { return shape(x, y) - 2; }, [&](float, float) { return rim; }, kFeather);
    canvas.draw(box, shape, paint, kFeather);
}

template <typename Shape>
void solid(Canvas& canvas, Box box, Shape shape, Colour colour, float feather = kFeather) {
    canvas.draw(
        box, shape, [&](float, float) { return colour; }, feather);
}

// An arc of an ellipse's outline, `width` thick, kept where `keep` is at most 0.
template <typename Keep>
void arc(Canvas& canvas, float cx, float cy, float rx, float ry, float width, Colour colour, Keep keep) {
    // The ellipse's bounds are padded by three or four pixels to hold half the stroke width and
    // the edge. Taking the max with keep intersects the stroke band with the region where keep is
    // at most 0.
    solid(
        canvas, Box{int(cx - rx) - 3, int(cy - ry) - 3, int(cx + rx) + 4, int(cy + ry) + 4},
        [&](float x, float y) {
            return std::max(std::fabs(ellipseDistance(x, y, cx, cy, rx, ry)) - width / 2, keep(x, y));
        },
        colour, 1.0f);
}

float faceDistance(float x, float y) {
    // A wide head ellipse and a smaller, lower jaw ellipse are melted together over 24 pixels into
    // one face outline.
    return blend(ellipseDistance(x, y, kCentre, 204, 72, 80), ellipseDistance(x, y, kCentre, 246, 50, 46), 24);
}

float torsoDistance(float x, float y) {
    // The lowest corners sit at y 580, below the 560-pixel sprite, so the torso runs off the
    // bottom edge. Subtracting 6 grows the polygon by six pixels and rounds its corners.
    return polygonDistance(x, y,
                           {{30, 580},
                            {36, 446},
                            {50, 394},
                            {82, 360},
                            {136, 334},
                            {204, 334},
                            {258, 360},
                            {290, 394},
                            {304, 446},
                            {310, 580}}) -
           6;
}

// Points of the fringe hang down every 30 pixels between short rises.
float fringeEdge(float x, float offset) {
    // The fabs mirrors the pattern about x = 95 − offset, and phase repeats 0..1 every 30 pixels.
    const float phase = std::fmod(std::fabs(x - 95 + offset) / 30.0f, 1.0f);
    // A triangle wave: phase 0 gives y 166 and phase 0.5 gives 190. With offset 0, x = 110 gives
    // phase 0.5, so the fringe hangs to 190 there, and x = 95 gives 166.
    return 166 + 24 * (1 - std::fabs(phase * 2 - 1));
}

void drawBackHair(Canvas& canvas, const Look& look) {
    const Colour rim = darker(look.hair, 0.5f);
    // Long hair merges the head ellipse with a tall rounded box reaching y 470, and darkens
    // towards the bottom.
    if (look.longHair) {
        inked(
            canvas, Box{62, 84, 278, 482},
            [](float x, float y) {
                return blend(ellipseDistance(x, y, kCentre, 196, 98, 104),
                             roundedBoxDistance(x, y, 72, 196, 268, 470, 56), 30);
            },
            [&](float, float y) { return mix(look.hair, darker(look.hair, 0.35f), smoothstep(250, 480, y)); }, rim);
    } else {
        inked(
            canvas, Box{66, 86, 274, 304},
            [](float x, float y) { return ellipseDistance(x, y, kCentre, 196, 96, 102); },
            [&](float, float) { return darker(look.hair, 0.15f); }, rim);
    }
}

// Called after the back hair, so the torso and neck cover it.
void drawBody(Canvas& canvas, const Look& look, bool hood) {
    const Colour rim = darker(look.outfit, 0.55f);
    if (hood) {
        // The hood is drawn before the torso, so only the part above the shoulders stays visible.
        inked(
            canvas, Box{80, 300, 260, 372},
            [](float x, float y) { return ellipseDistance(x, y, kCentre, 336, 86, 30); },
            [&](float, float) { return look.outfitShade; }, rim);
    }
    inked(
        canvas, Box{16, 322, 324, 560}, torsoDistance,
        [&](float x, float y) {
            // Light from the upper left.
            const float shade = smoothstep(330, 560, y) * 0.5f + smoothstep(80, 300, x) * 0.3f;
            return mix(look.outfit, look.outfitShade, shade);
        },
        rim);
    // Where the arms meet the body.
    for (float side : {-1.0f, 1.0f}) {
        solid(
            canvas, Box{70, 400, 270, 560},
            [&](float x, float y) {
                return segmentDistance(x, y, kCentre + side * 86, 410, kCentre + side * 96, 560) - 1.2f;
            },
            withAlpha(look.outfitShade, 0.9f), 1.0f);
    }
    // The shirt shows in a V under the neck.
    inked(
        canvas, Box{130, 330, 210, 410},
        [](float x, float y) {
            // The triangle shares its top corners with the torso's shoulders at (136, 334) and
            // (204, 334).
            return polygonDistance(x, y, {{136, 334}, {204, 334}, {170, 404}});
        },
        [&](float, float) { return look.inner; }, darker(look.inner, 0.4f));
    // The neck, a little shaded under the chin.
    const Colour neckShade = darker(look.skin, 0.18f);
    // The neck is drawn after the shirt, so it covers the V's top. Its colour runs from neckShade
    // above y 280 to plain skin below y 330.
    inked(
        canvas, Box{144, 256, 196, 352},
        [](float x, float y) { return roundedBoxDistance(x, y, 150, 262, 190, 346, 12); },
        [&](float, float y) { return mix(neckShade, look.skin, smoothstep(280, 330, y)); }, darker(look.skin, 0.45f));
}

void drawFace(Canvas& canvas, const Look& look, bool smiling) {
    const Colour rim = darker(look.skin, 0.45f);
    for (float side : {-1.0f, 1.0f}) {
        // Ears come before the face, so the face covers their inner halves.
        inked(
            canvas, near(kCentre + side * 72, 222, 24),
            [&](float x, float y) { return ellipseDistance(x, y, kCentre + side * 72, 222, 10, 17); },
            [&](float, float) { return darker(look.skin, 0.08f); }, rim);
    }
    inked(
        canvas, Box{90, 116, 250, 300}, faceDistance, [&](float, float) { return look.skin; }, rim);

    const Colour line = hex(0x2A1818);
    for (float side : {-1.0f, 1.0f}) {
        const float ex = kCentre + side * 31;
        const float ey = 222;
        if (smiling) {
            // A closed, smiling eye: the ellipse's top sits at ey − 3, and only the part above ey
            // + 5 is kept, giving an upturned curve.
            arc(canvas, ex, ey + 8, 14, 11, 3.2f, line, [&](float, float y) { return y - (ey + 5); });
        } else {
            // The open eye is built in layers, each covering the last: white, iris, a lighter
            // lower gradient, pupil and two highlights.
            solid(
                canvas, near(ex, ey, 26), [&](float x, float y) { return ellipseDistance(x, y, ex, ey, 14, 17); },
                hex(0xFFFFFF), 1.0f);
            solid(
                canvas, near(ex, ey, 26), [&](float x, float y) { return ellipseDistance(x, y, ex, ey + 1, 12, 16); },
                mix(darker(look.eyes, 0.5f), look.eyes, 0.6f), 1.0f);
            // A feather of 3 blurs this inner iris edge into the ring drawn beneath it.
            canvas.draw(
                near(ex, ey, 26), [&](float x, float y) { return ellipseDistance(x, y, ex, ey + 4, 9.5f, 10.5f); },
                [&](float, float y) {
                    return mix(look.eyes, mix(look.eyes, hex(0xFFFFFF), 0.35f), smoothstep(ey, ey + 12, y));
                },
                3.0f);
            solid(
                canvas, near(ex, ey, 26), [&](float x, float y) { return ellipseDistance(x, y, ex, ey + 2, 5, 7.5f); },
                hex(0x1A1018), 1.0f);
            solid(
                canvas, near(ex, ey, 26), [&](float x, float y) { return circleDistance(x, y, ex - 4, ey - 5, 3.6f); },
                hex(0xFFFFFF), 1.0f);
            solid(
                canvas, near(ex, ey, 26), [&](float x, float y) { return circleDistance(x, y, ex + 4, ey + 6, 1.6f); },
                hex(0xFFFFFF, 0.9f), 1.0f);
            // The upper lid, heavier towards the outer corner.
            arc(canvas, ex, ey + 5, 17, 21, 3.4f, line,
                [&](float x, float y) { return std::max(y - (ey - 7), std::fabs(x - ex) - 17); });
            solid(
                canvas, near(ex, ey, 26),
                [&](float x, float y) {
                    // side flips the lash flick to the outer corner: ex − 14 for the left eye and
                    // ex + 14 for the right.
                    return segmentDistance(x, y, ex + side * 14, ey - 9, ex + side * 20, ey - 13) - 1.5f;
                },
                line, 1.0f);
        }
        // Brows, raised a little in a smile.
        const float by = smiling ? 190 : 194;
        // The brow ellipse's top lies at by, and only its top three pixels, within 12 pixels
        // sideways of ex, survive.
        arc(canvas, ex, by + 20, 16, 20, 2.2f, darker(look.hair, 0.3f),
            [&](float x, float y) { return std::max(y - (by + 3), std::fabs(x - ex) - 12); });
        // A feather of 8 makes the blush a soft patch; the box clips its faint outskirts.
        canvas.draw(
            Box{int(ex) - 20, int(ey) + 16, int(ex) + 21, int(ey) + 40},
            [&](float x, float y) { return ellipseDistance(x, y, ex + side * 4, ey + 28, 14, 6); },
            [&](float, float) { return hex(0xFF8080, smiling ? 0.5f : 0.32f); }, 8.0f);
    }
    solid(
        canvas, near(170, 247, 8), [](float x, float y) { return segmentDistance(x, y, 171, 244, 169, 250) - 1.0f; },
        withAlpha(darker(look.skin, 0.4f), 0.6f), 1.0f);
    if (smiling) {
        // The max with 264 − y keeps only the lower half of the ellipse, an open mouth that turns
        // redder lower down.
        inked(
            canvas, near(kCentre, 264, 20),
            [](float x, float y) { return std::max(ellipseDistance(x, y, kCentre, 264, 13, 12), 264 - y); },
            [](float, float y) { return mix(hex(0xA83040), hex(0xE07080), smoothstep(268, 276, y)); }, hex(0x702028));
    } else {
        // Keeping y ≥ 265 leaves the bottom of a small ellipse, which ends at y 268: a gentle
        // closed-mouth curve.
        arc(canvas, kCentre, 262, 10, 6, 2.2f, hex(0x9A4A48), [](float, float y) { return 265 - y; });
    }
}

// Drawn after the face, so the fringe and locks cover the forehead and cheeks.
void drawFrontHair(Canvas& canvas, const Look& look) {
    const Colour rim = darker(look.hair, 0.5f);
    auto shine = [&](float x, float y) {
        // A pale band around the crown, as light catches glossy hair.
        const float u = (x - kCentre) / 70;
        const float v = (y - 176) / 58;
        const float ring = std::sqrt(u * u + v * v);
        // The band peaks where the scaled radius is 1 and falls to about 37% once ring is off by
        // about 0.077. smoothstep(176, 120, y) keeps the band only above y 176 and gives it full
        // strength above y 120.
        const float band = std::exp(-(ring - 1) * (ring - 1) / 0.006f) * smoothstep(176, 120, y);
        return mix(look.hair, look.hairShine, 0.7f * band);
    };
    // Locks of hair over the cheeks, tapering to a point.
    const float tip = look.longHair ? 380 : 290;
    for (float side : {-1.0f, 1.0f}) {
        const float x0 = kCentre + side * 76;
        inked(
            canvas, Box{int(x0) - 24, 160, int(x0) + 25, int(tip) + 6},
            [&](float x, float y) {
                // A tapering lock between x0 − 14 and x0 + 14, ending at a point at y tip. It is
                // grown by 3 pixels to soften its corners.
                return polygonDistance(x, y,
                                       {{x0 - 14, 170},
                                        {x0 + 14, 170},
                                        {x0 + 13, 240},
                                        {x0 + 2, tip},
                                        {x0 - 6, tip - 20},
                                        {x0 - 13, 240}}) -
                       3;
            },
            [&](float, float y) { return mix(look.hair, darker(look.hair, 0.25f), smoothstep(200, tip, y)); }, rim);
    }
    inked(
        canvas, Box{70, 88, 270, 200},
        [&](float x, float y) {
            // The max cuts the head ellipse to the part above fringeEdge, which gives the fringe
            // its pointed lower edge.
            return std::max(ellipseDistance(x, y, kCentre, 180, 92, 84), y - fringeEdge(x, look.bangsOffset));
        },
        shine, rim);
}

void drawRibbon(Canvas& canvas) {
    const Colour red = hex(0xE04860);
    const Colour rim = darker(red, 0.5f);
    for (float side : {-1.0f, 1.0f}) {
        // Two triangles meet at the knot point (236, 132); the knot circle drawn afterwards hides
        // where they join.
        inked(
            canvas, near(236, 132, 40),
            [&](float x, float y) {
                return polygonDistance(x, y, {{236, 132}, {236 + side * 30, 112}, {236 + side * 26, 150}});
            },
            [&](float, float y) { return mix(red, darker(red, 0.3f), smoothstep(110, 150, y)); }, rim);
    }
    inked(
        canvas, near(236, 132, 40), [](float x, float y) { return circleDistance(x, y, 236, 132, 8); },
        [&](float, float) { return darker(red, 0.1f); }, rim);
}

void drawGlasses(Canvas& canvas) {
    const Colour frame = hex(0x2C2C44);
    for (float side : {-1.0f, 1.0f}) {
        const float ex = kCentre + side * 31;
        // A faint 12% white lens tint goes first, so the frame is drawn over its edge.
        solid(
            canvas, near(ex, 222, 28),
            [&](float x, float y) { return roundedBoxDistance(x, y, ex - 21, 203, ex + 21, 241, 12); },
            hex(0xFFFFFF, 0.12f), 1.0f);
        solid(
            canvas, near(ex, 222, 28),
            [&](float x, float y) {
                // Taking the absolute distance turns the rounded box into a hollow ring 2.8 pixels
                // wide.
                return std::fabs(roundedBoxDistance(x, y, ex - 21, 203, ex + 21, 241, 12)) - 1.4f;
            },
            frame, 1.0f);
    }
    solid(
        canvas, near(170, 216, 16), [](float x, float y) { return segmentDistance(x, y, 158, 216, 182, 216) - 1.4f; },
        frame, 1.0f);
}

// A tie under the collar.
void drawBow(Canvas& canvas) {
    const Colour bow = hex(0xC83048);
    for (float side : {-1.0f, 1.0f}) {
        // The two tails meet at (170, 372) under the knot drawn after them.
        inked(
            canvas, near(170, 372, 30),
            [&](float x, float y) {
                return polygonDistance(x, y, {{170, 372}, {170 + side * 22, 360}, {170 + side * 22, 386}});
            },
            [&](float, float) { return bow; }, darker(bow, 0.5f));
    }
    inked(
        canvas, near(170, 372, 30), [](float x, float y) { return circleDistance(x, y, 170, 372, 5); },
        [&](float, float) { return darker(bow, 0.15f); }, darker(bow, 0.5f));
}

// A zip line down the jacket.
void drawZip(Canvas& canvas) {
    // A 2.4-pixel line from the shirt's V down past the sprite's bottom edge.
    solid(
        canvas, Box{164, 400, 178, 560},
        [](float x, float y) { return segmentDistance(x, y, 170, 404, 172, 560) - 1.2f; }, hex(0x1E4E54), 1.0f);
}

// Fields follow Look's order: skin, hair, shine, eyes, outfit, shade, shirt, long hair and fringe
// offset.
const Look kMina{
    hex(0xFCE2D0), hex(0xA04A34), hex(0xF0A080), hex(0xB0642A), hex(0xEC7E6C), hex(0xB8525A), hex(0xFFF8F0), true, 0};
// A fringe offset of 12 shifts the points of the fringe sideways, away from where the other look's
// points fall.
const Look kSora{
    hex(0xF6DCCA), hex(0x2E3C6A), hex(0x8A9CD8), hex(0x3A70B0), hex(0x3E9AA0), hex(0x276670), hex(0xE4E8EE), false, 12};

Canvas mina(bool smiling) {
    // The call order sets the layering: each step paints over everything drawn before it.
    Canvas canvas(kSpriteWidth, kSpriteHeight);
    drawBackHair(canvas, kMina);
    drawBody(canvas, kMina, false);
    drawBow(canvas);
    drawFace(canvas, kMina, smiling);
    drawFrontHair(canvas, kMina);
    drawRibbon(canvas);
    return canvas;
}

Canvas sora(bool smiling) {
    Canvas canvas(kSpriteWidth, kSpriteHeight);
    drawBackHair(canvas, kSora);
    drawBody(canvas, kSora, true);
    // The zip goes after the body, and the glasses go after the front hair, so the fringe cannot
    // hide the frames.
    drawZip(canvas);
    drawFace(canvas, kSora, smiling);
    drawFrontHair(canvas, kSora);
    drawGlasses(canvas);
    return canvas;
}

}  // namespace

// Each sprite is redrawn from scratch on every call; the flag only switches the eyes, brows, blush
// and mouth.
Canvas minaSprite() { return mina(false); }
Canvas minaSmileSprite() { return mina(true); }
Canvas soraSprite() { return sora(false); }
Canvas soraSmileSprite() { return sora(true); }

}  // namespace qn::art

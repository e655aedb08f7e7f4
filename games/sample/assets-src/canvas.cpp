/*
 * Paints pictures into a float canvas and saves them as PNG. Shapes are signed-distance functions:
 * negative inside, zero on the outline, in pixels. A caller builds a Canvas and passes draw a box,
 * a shape and a paint function. draw clips the box, turns the shape's distance at each pixel
 * centre into a coverage value, and hands the paint colour to blend, which lays it over the stored
 * straight-alpha colour. save then rounds every channel to a byte and writes the rows out.
 */
#include "canvas.h"

#include "platform/png_writer.h"

namespace qn::art {

Colour hex(uint32_t rgb, float alpha) {
    // Each channel is one byte of the low 24 bits scaled to 0..1, and any higher bits are masked
    // away; 0xFF8000 gives r 1, g about 0.502 and b 0.
    return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f, alpha};
}

Colour mix(Colour from, Colour to, float t) {
    // t is not clamped, so a t outside 0..1 extrapolates past either end.
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

Colour withAlpha(Colour colour, float alpha) {
    colour.a = alpha;
    return colour;
}

float clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

float smoothstep(float edge0, float edge1, float value) {
    // Swapped edges give a curve that falls as value rises; smoothstep(0, 10, 5) gives t 0.5, so
    // the result is 0.5.
    const float t = clamp01((value - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

Canvas::Canvas(int width, int height, Colour fill)
    : width_(width), height_(height), pixels_(size_t(width) * size_t(height), fill) {}

// Straight-alpha "over": the result's alpha is the union of both, and its colour the mix of
// both colours weighted by how much each contributes to that alpha.
void Canvas::blend(int x, int y, Colour colour, float coverage) {
    Colour& target = at(x, y);
    // Coverage scales the paint's own opacity, so a half-covered pixel gets half of its alpha.
    const float top = clamp01(colour.a * coverage);
    const float below = target.a * (1 - top);
    const float alpha = top + below;
    // When both alphas are zero there is no colour to weight and the division below would be by
    // zero, so the pixel is left as it was. For example, top 0.5 over an opaque pixel gives below
    // 0.5 and alpha 1, so the two colours are averaged evenly.
    if (alpha <= 0) return;
    target.r = (colour.r * top + target.r * below) / alpha;
    target.g = (colour.g * top + target.g * below) / alpha;
    target.b = (colour.b * top + target.b * below) / alpha;
    target.a = alpha;
}

// Clipping only shrinks the box; a box wholly off the canvas ends with x0 >= x1 or y0 >= y1, and
// draw's loops then run no times.
void Canvas::clip(Box& box) const {
    box.x0 = std::max(box.x0, 0);
    box.y0 = std::max(box.y0, 0);
    box.x1 = std::min(box.x1, width_);
    box.y1 = std::min(box.y1, height_);
}

bool Canvas::save(const std::string& path) const {
    // The engine's byte order: blue, green, red, alpha.
    std::vector<uint8_t> bytes(pixels_.size() * 4);
    // Rounds to the nearest byte, clamping first so colours pushed past 0..1 by mix do not wrap.
    auto byte = [](float value) { return uint8_t(std::lround(clamp01(value) * 255.0f)); };
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const Colour& c = pixels_[i];
        bytes[4 * i + 0] = byte(c.b);
        bytes[4 * i + 1] = byte(c.g);
        bytes[4 * i + 2] = byte(c.r);
        bytes[4 * i + 3] = byte(c.a);
    }
    // Rows are packed with no padding, so the stride is four bytes per pixel of the width.
    return writePng(path, PictureView{bytes.data(), width_, height_, width_ * 4});
}

float circleDistance(float x, float y, float cx, float cy, float radius) { return std::hypot(x - cx, y - cy) - radius; }

// The distance in the circle the ellipse is stretched from, scaled back by the shorter radius.
float ellipseDistance(float x, float y, float cx, float cy, float rx, float ry) {
    const float u = (x - cx) / rx;
    const float v = (y - cy) / ry;
    // With rx 10 and ry 5, a point 20 pixels right of the centre gives u 2 and a distance of (2 −
    // 1) × 5 = 5, where the true distance is 10.
    return (std::sqrt(u * u + v * v) - 1) * std::min(rx, ry);
}

float roundedBoxDistance(float x, float y, float x0, float y0, float x1, float y1, float radius) {
    // The box is shrunk by the radius on every side, measured as a sharp rectangle, and grown back
    // by subtracting the radius, which rounds the corners.
    const float hx = (x1 - x0) / 2 - radius;
    const float hy = (y1 - y0) / 2 - radius;
    const float qx = std::fabs(x - (x0 + x1) / 2) - hx;
    const float qy = std::fabs(y - (y0 + y1) / 2) - hy;
    // Only the axes on which the point lies beyond the inner half-size add to the outside part;
    // inside, the nearer side's negative gap is used.
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float segmentDistance(float x, float y, float ax, float ay, float bx, float by) {
    const float px = x - ax;
    const float py = y - ay;
    const float dx = bx - ax;
    const float dy = by - ay;
    // t is the point's projection along the segment, clamped so that points beyond either end
    // measure to that end.
    const float t = clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
    return std::hypot(px - dx * t, py - dy * t);
}

// The nearest edge gives the distance; the sign flips each time a ray to the left crosses an
// edge, which tells inside from outside for any simple polygon.
float polygonDistance(float x, float y, std::initializer_list<Point> points) {
    float nearest = 1e30f;
    bool inside = false;
    // Starting from the last point makes the first edge run from the last point back to the first,
    // which closes the outline.
    const Point* previous = points.end() - 1;
    for (const Point& point : points) {
        const Point& a = point;
        const Point& b = *previous;
        nearest = std::min(nearest, segmentDistance(x, y, a.x, a.y, b.x, b.y));
        // The edge must straddle the horizontal line through y, and its crossing x must lie right
        // of the point; an odd count of such crossings means inside.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        previous = &point;
    }
    return inside ? -nearest : nearest;
}

void glow(Canvas& canvas, float cx, float cy, float radius, Colour colour) {
    // The +2 covers the truncation of the int casts and the edge feather, so the outermost pixels
    // that get coverage stay inside the box.
    const Box box{int(cx - radius), int(cy - radius), int(cx + radius) + 2, int(cy + radius) + 2};
    canvas.draw(
        box, [&](float x, float y) { return circleDistance(x, y, cx, cy, radius); },
        [&](float x, float y) {
            // Fade drops linearly from 1 at the centre to 0 at the radius; squaring it thins the
            // light faster towards the rim.
            const float fade = 1 - clamp01(std::hypot(x - cx, y - cy) / radius);
            return withAlpha(colour, colour.a * fade * fade);
        });
}

}  // namespace qn::art

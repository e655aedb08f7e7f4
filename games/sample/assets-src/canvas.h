// A small painting kit for the sample game's pictures: a canvas of straight-alpha colours,
// shapes given as signed distances (negative inside, in pixels) so that every edge is
// anti-aliased by its own distance, and the "over" rule to lay paint on what is there.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "random.h"

namespace qn::art {

// Channels 0..1, not premultiplied, as the engine's pictures store them.
struct Colour {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
};

// 0xRRGGBB with an opacity.
Colour hex(uint32_t rgb, float alpha = 1);
Colour mix(Colour from, Colour to, float t);
Colour withAlpha(Colour colour, float alpha);

float clamp01(float value);
float smoothstep(float edge0, float edge1, float value);

// Pixel rows y0..y1−1 and columns x0..x1−1 a shape may touch; the canvas clips it.
struct Box {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

class Canvas {
public:
    Canvas(int width, int height, Colour fill = {0, 0, 0, 0});

    int width() const { return width_; }
    int height() const { return height_; }
    Colour& at(int x, int y) { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
    const Colour& at(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }

    // Lays `colour` over the pixel with the given coverage (0..1).
    void blend(int x, int y, Colour colour, float coverage);

    // Paints every pixel of the box that the shape covers: coverage is 1 inside, 0 outside and
    // falls across the edge over `feather` pixels. Shape and paint are called with the pixel's
    // centre.
    template <typename Shape, typename Paint>
    void draw(Box box, Shape shape, Paint paint, float feather = 1.0f) {
        clip(box);
        for (int y = box.y0; y < box.y1; ++y) {
            for (int x = box.x0; x < box.x1; ++x) {
                const float px = float(x) + 0.5f;
                const float py = float(y) + 0.5f;
                const float coverage = clamp01(0.5f - shape(px, py) / feather);
                if (coverage > 0) blend(x, y, paint(px, py), coverage);
            }
        }
    }
    template <typename Paint>
    void paint(Paint paint) {
        draw(
            Box{0, 0, width_, height_}, [](float, float) { return -1.0f; }, paint);
    }

    // Writes the picture as PNG; false when the file could not be written.
    bool save(const std::string& path) const;

private:
    void clip(Box& box) const;

    int width_;
    int height_;
    std::vector<Colour> pixels_;
};

// Signed distances of the basic shapes.
float circleDistance(float x, float y, float cx, float cy, float radius);
// Close to the true distance near the outline, which is all the anti-aliasing needs.
float ellipseDistance(float x, float y, float cx, float cy, float rx, float ry);
float roundedBoxDistance(float x, float y, float x0, float y0, float x1, float y1, float radius);
float segmentDistance(float x, float y, float ax, float ay, float bx, float by);

struct Point {
    float x;
    float y;
};
// Any simple polygon, by the winding of its edges. The points live on the caller's stack:
// shapes are measured once a pixel, so nothing may allocate.
float polygonDistance(float x, float y, std::initializer_list<Point> points);

// A soft round light: opaque `colour` at the centre fading to nothing at `radius`.
void glow(Canvas& canvas, float cx, float cy, float radius, Colour colour);

}  // namespace qn::art

/*
 * Renders the program's icon at tray size from a scene drawn on a 64-unit square. sample finds the
 * colour of one point: it tests the point against each shape from back to front and blends each
 * hit over what is already below it. programIcon averages 4 × 4 such points per pixel and packs
 * the result as ARGB. inRoundedRect and inHills are pure point tests, in units, with y growing
 * downward.
 */
#include "platform/desktop/program_icon.h"

#include <algorithm>
#include <cmath>

#include "platform/platform.h"

namespace qn {

namespace {

// The icon is drawn on a 64-unit square, as its scalable original; each pixel averages 4 × 4
// samples of it.
constexpr int kUnits = 64;
constexpr int kSamples = 4;

struct Colour {
    double r, g, b, a;
};

// The point is clamped into the rectangle shrunk by the radius. Along a straight edge that leaves
// no offset; near a corner it leaves the distance to the corner's centre. Example: with radius 10
// at (2, 2), the point (3, 3) is 9 units from (12, 12) each way, and 162 > 100, so it is outside.
bool inRoundedRect(double x, double y, double left, double top, double right, double bottom, double radius) {
    if (x < left || x > right || y < top || y > bottom) return false;
    const double dx = x - std::clamp(x, left + radius, right - radius);
    const double dy = y - std::clamp(y, top + radius, bottom - radius);
    return dx * dx + dy * dy <= radius * radius;
}

// The hills: below the ridge through these points, down to the text window.
bool inHills(double x, double y) {
    constexpr double kRidge[][2] = {{2, 42}, {18, 30}, {30, 38}, {42, 28}, {62, 40}};
    if (x < 2 || x > 62 || y > 52) return false;
    for (size_t i = 1; i < std::size(kRidge); ++i) {
        if (x > kRidge[i][0]) continue;
        // The ridge height is interpolated within the first segment whose end is at or past x.
        // Example: x = 24 lies between (18, 30) and (30, 38), so t = 0.5 and the ridge is at y =
        // 34; y from 34 to 52 is then hill.
        const double t = (x - kRidge[i - 1][0]) / (kRidge[i][0] - kRidge[i - 1][0]);
        return y >= kRidge[i - 1][1] + t * (kRidge[i][1] - kRidge[i - 1][1]);
    }
    return false;
}

Colour over(Colour below, Colour above) {
    const double a = above.a;
    return {below.r + (above.r - below.r) * a, below.g + (above.g - below.g) * a, below.b + (above.b - below.b) * a,
            below.a + (1 - below.a) * a};
}

Colour sample(double x, double y) {
    constexpr Colour kNight{0x2b, 0x2f, 0x6b, 1};
    constexpr Colour kDusk{0xe0, 0x7a, 0x5f, 1};
    Colour c{0, 0, 0, 0};
    if (!inRoundedRect(x, y, 2, 2, 62, 62, 10)) return c;
    const double t = (y - 2) / 60;
    c = {kNight.r + (kDusk.r - kNight.r) * t, kNight.g + (kDusk.g - kNight.g) * t, kNight.b + (kDusk.b - kNight.b) * t,
         1};
    if ((x - 44) * (x - 44) + (y - 20) * (y - 20) <= 49) c = over(c, {0xf6, 0xe7, 0xb4, 1});
    if (inHills(x, y)) c = over(c, {0x3d, 0x2c, 0x4e, 1});
    if (inRoundedRect(x, y, 7, 40, 57, 57, 4)) c = over(c, {0xff, 0xff, 0xff, 0.9});
    if (inRoundedRect(x, y, 12, 45, 42, 47.5, 1.2) || inRoundedRect(x, y, 12, 50, 34, 52.5, 1.2)) c = over(c, kNight);
    return c;
}

}  // namespace

std::vector<uint32_t> programIcon() {
    std::vector<uint32_t> pixels;
    const double unitsPerPixel = double(kUnits) / kTrayIconSize;
    for (int row = 0; row < kTrayIconSize; ++row) {
        for (int column = 0; column < kTrayIconSize; ++column) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Colour c = sample((column + (sx + 0.5) / kSamples) * unitsPerPixel,
                                            (row + (sy + 0.5) / kSamples) * unitsPerPixel);
                    // Colours weighted by their coverage, so that the rounded edges do not darken.
                    r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
                }
            }
            // Each channel is divided by the summed coverage rather than by the sample count, so a
            // partly covered edge pixel keeps its full colour. A pixel with no coverage gets zero.
            const auto channel = [a](double sum) { return a > 0 ? uint32_t(std::lround(sum / a)) : 0u; };
            const uint32_t alpha = uint32_t(std::lround(a * 255 / (kSamples * kSamples)));
            pixels.push_back(alpha << 24 | channel(r) << 16 | channel(g) << 8 | channel(b));
        }
    }
    return pixels;
}

}  // namespace qn

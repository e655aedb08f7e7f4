#include "graphics/rotate_layer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/layer_edits.h"

namespace qn {

namespace {

// The value of π the turn is computed with.
constexpr double kRotationPi = 3.1415926535;

struct Turn {
    const CgBuffer* source;
    CgBuffer* target;
    int degrees;  // 1..359, not 180
    int method;
};

inline const uint8_t* sourcePixel(const CgBuffer& cg, int64_t x, int64_t y) {
    return cg.pixels + (size_t(y) * size_t(cg.width) + size_t(x)) * 4;
}
inline bool insidePicture(const CgBuffer& cg, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < cg.width && y < cg.height;
}

// The four-neighbour mix of one byte: along x in the upper and the lower row, then along y,
// each step truncated with an arithmetic shift.
inline uint8_t mixFour(int p00, int p10, int p01, int p11, int64_t fx, int64_t fy) {
    const int64_t top = p00 + (((p10 - p00) * fx) >> 8);
    const int64_t bottom = p01 + (((p11 - p01) * fx) >> 8);
    return static_cast<uint8_t>(top + (((bottom - top) * fy) >> 8));
}

// Target pixel (x, y) reads the source at the 16.16 position
//   X = (cx << 16) + C·(x − cx) − S·(y − cy),  Y = (cy << 16) + S·(x − cx) + C·(y − cy)
// with C = trunc(65536·cos θ), S = trunc(65536·sin θ); X and Y step by C and S along a row.
void turn(const Turn& turn) {
    const CgBuffer& source = *turn.source;
    const CgBuffer& target = *turn.target;
    const double radians = turn.degrees * kRotationPi / 180.0;
    const auto C = static_cast<int64_t>(65536.0 * std::cos(radians));
    const auto S = static_cast<int64_t>(65536.0 * std::sin(radians));
    const int64_t cx = source.width / 2;
    const int64_t cy = source.height / 2;
    // At a right angle the mix would only blur; those turns take the nearest pixel.
    const bool fourNeighbour = turn.method == kRotateFourNeighbour && turn.degrees != 90 && turn.degrees != 270;
    for (int y = 0; y < target.height; ++y) {
        int64_t X = (cx << 16) - C * cx - S * (y - cy);
        int64_t Y = (cy << 16) - S * cx + C * (y - cy);
        uint8_t* out = target.pixels + size_t(y) * size_t(target.width) * 4;
        for (int x = 0; x < target.width; ++x, X += C, Y += S, out += 4) {
            if (!fourNeighbour) {
                const int64_t sx = turn.method == kRotateNearestTruncated ? X / 65536 : X >> 16;
                const int64_t sy = turn.method == kRotateNearestTruncated ? Y / 65536 : Y >> 16;
                if (insidePicture(source, sx, sy)) {
                    std::memcpy(out, sourcePixel(source, sx, sy), 4);
                } else {
                    std::memset(out, 0, 4);
                }
                continue;
            }
            const int64_t x0 = X >> 16, y0 = Y >> 16;
            const int64_t x1 = (X + std::abs(C)) >> 16, y1 = (Y + std::abs(S)) >> 16;
            if (!insidePicture(source, x0, y0) || !insidePicture(source, x1, y1)) {
                std::memset(out, 0, 4);
                continue;
            }
            const int64_t fx = (X >> 8) & 255, fy = (Y >> 8) & 255;
            const uint8_t* p00 = sourcePixel(source, x0, y0);
            const uint8_t* p10 = sourcePixel(source, x1, y0);
            const uint8_t* p01 = sourcePixel(source, x0, y1);
            const uint8_t* p11 = sourcePixel(source, x1, y1);
            for (int c = 0; c < 4; ++c) out[c] = mixFour(p00[c], p10[c], p01[c], p11[c], fx, fy);
        }
    }
}

void halfTurn(const CgBuffer& source, CgBuffer& target) {
    const auto* in = reinterpret_cast<const uint32_t*>(source.pixels);
    auto* out = reinterpret_cast<uint32_t*>(target.pixels);
    const size_t count = size_t(source.width) * size_t(source.height);
    for (size_t i = 0; i < count; ++i) out[i] = in[count - 1 - i];
}

}  // namespace

int rotateLayer(int method, TaskNode* source, TaskNode* destination, int64_t degrees) {
    if (method != kRotateNearest && method != kRotateNearestTruncated && method != kRotateFourNeighbour) return 0;
    NodeState* from = source ? layerState(source) : nullptr;
    if (!from || !from->baseBuffer.pixels || (destination && !layerState(destination))) return 0;
    const CgBuffer& picture = from->baseBuffer;
    CgBuffer turned;
    if (allocateCg(&turned, picture.width, picture.height) != 0) return -1;

    const int angle = static_cast<int>((degrees % 360 + 360) % 360);
    if (angle == 0) {
        std::memcpy(turned.pixels, picture.pixels, size_t(picture.width) * size_t(picture.height) * 4);
    } else if (angle == 180) {
        halfTurn(picture, turned);
    } else {
        turn(Turn{&picture, &turned, angle, method});
    }
    const uint8_t hasAlpha = degrees % 180 == 0 ? from->hasAlpha : 1;
    TaskNode* result = resultLayer(source, destination);
    replaceLayerCg(result, turned);
    layerState(result)->hasAlpha = hasAlpha;
    return 0;
}

}  // namespace qn

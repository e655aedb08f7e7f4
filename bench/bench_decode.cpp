// PNG decoding through the engine's plug-in against libpng: a 1920 × 1080 RGBA picture of the
// kind a game shows (sky, hills, a sun, a translucent message window with lines of glyph-like
// marks, transparent corners), written here by libpng's simplified writer. The engine's path is
// the PNG decoder with libqnpng.so from beside this program; libpng's is its simplified reader
// into the same blue, green, red, alpha order. Times are the best of several runs. Prints last:
//   png_decode ratio_vs_libpng=R

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "best_time.h"
#include "graphics/decode_png.h"
#include "platform/platform.h"
#include "resource/codec_libraries.h"
#include "value_noise.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRuns = 15;

uint8_t clampByte(double value) { return uint8_t(std::clamp(value, 0.0, 255.0)); }

// Red, green, blue, alpha rows, as libpng's writer takes them.
std::vector<uint8_t> paintScene() {
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    const double sunX = kWidth * 0.72, sunY = kHeight * 0.28, sunRadius = 110;
    const int windowTop = kHeight - 300, windowLeft = 80, windowRight = kWidth - 80, windowBottom = kHeight - 40;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* pixel = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
            const double t = double(y) / kHeight;
            double r = 70 + 120 * t, g = 120 + 80 * t, b = 230 - 60 * t;
            // The sun with a soft rim.
            const double sun = std::hypot(x - sunX, y - sunY);
            if (sun < sunRadius + 12) {
                const double k = std::clamp((sunRadius + 12 - sun) / 12, 0.0, 1.0);
                r += (255 - r) * k, g += (235 - g) * k, b += (170 - b) * k;
            }
            // Two ranges of hills, shaded by depth.
            const double far = kHeight * 0.62 - 60 * std::sin(x * 0.004) - 25 * std::sin(x * 0.011 + 1.3);
            const double near = kHeight * 0.78 - 50 * std::sin(x * 0.0027 + 2.0) - 15 * std::sin(x * 0.019);
            if (y > far) r = 60 + (y - far) * 0.1, g = 110 + (y - far) * 0.15, b = 90;
            if (y > near) r = 40 + (y - near) * 0.2, g = 85 + (y - near) * 0.25, b = 50 + (y - near) * 0.05;
            uint8_t alpha = 255;
            // The message window: translucent, with a light frame and lines of marks for text.
            if (y >= windowTop && y < windowBottom && x >= windowLeft && x < windowRight) {
                const bool frame =
                    y < windowTop + 4 || y >= windowBottom - 4 || x < windowLeft + 4 || x >= windowRight - 4;
                const int line = (y - windowTop - 40) / 56, inLine = (y - windowTop - 40) % 56;
                const bool mark = line >= 0 && line < 4 && inLine < 36 && x > windowLeft + 60 &&
                                  x < windowRight - 200 && ((x - windowLeft) / 40 + line) % 9 != 0 &&
                                  (x - windowLeft) % 40 < 34 && ((x * 7 + y * 3) / 5) % 3 != 0;
                if (frame)
                    r = g = b = 235, alpha = 240;
                else if (mark)
                    r = g = b = 250, alpha = 255;
                else
                    r = 20, g = 24, b = 48, alpha = 170;
            }
            // Rounded transparent corners, as a window picture's mask has.
            const int cornerX = std::min(x, kWidth - 1 - x), cornerY = std::min(y, kHeight - 1 - y);
            if (cornerX < 24 && cornerY < 24 && std::hypot(24 - cornerX, 24 - cornerY) > 24) alpha = 0;
            const double texture = 28 * (smoothNoise(x, y, 96) - 0.5) + 10 * (smoothNoise(x, y, 3) - 0.5);
            if (alpha == 255) r += texture, g += texture, b += texture * 0.8;
            pixel[0] = clampByte(r), pixel[1] = clampByte(g), pixel[2] = clampByte(b), pixel[3] = alpha;
        }
    }
    return rgba;
}

std::vector<uint8_t> writePng(const std::vector<uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> file(size);
    if (!png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    file.resize(size);
    return file;
}

bool readWithLibpng(const std::vector<uint8_t>& file, std::vector<uint8_t>& bgra) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
    image.format = PNG_FORMAT_BGRA;
    return png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr) != 0;
}

}  // namespace

int main() {
    const std::string path = qn::executablePath();
    qn::bindCodecLibraries(path.substr(0, path.rfind('/') + 1));
    if (!qn::codecs.png.preload) {
        std::fprintf(stderr, "libqnpng.so is not built beside this program\n");
        return 1;
    }
    const std::vector<uint8_t> file = writePng(paintScene());
    std::vector<uint8_t> reference(size_t(kWidth) * kHeight * 4);
    qn::DecodedImage ours;
    if (file.empty() || !readWithLibpng(file, reference) || qn::decodePng(file.data(), file.size(), ours) != 0 ||
        std::memcmp(ours.cg.pixels, reference.data(), reference.size()) != 0) {
        std::fprintf(stderr, "the two decoders disagree\n");
        return 1;
    }

    // The CG is reused between runs, as a layer's buffer is.
    const double ourSeconds = bestSeconds(kRuns, [&] { qn::decodePng(file.data(), file.size(), ours); });
    const double libpngSeconds = bestSeconds(kRuns, [&] { readWithLibpng(file, reference); });
    qn::releaseCg(&ours.cg);
    std::printf("png_decode_1080p file_bytes=%zu ours_ms=%.2f libpng_ms=%.2f\n", file.size(), ourSeconds * 1e3,
                libpngSeconds * 1e3);
    std::printf("png_decode ratio_vs_libpng=%.2f\n", ourSeconds / libpngSeconds);
    return 0;
}

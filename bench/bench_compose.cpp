// The compositor's hot path against pixman and memcpy: a 1920 × 1080 layer blended onto an
// opaque 1920 × 1080 picture, row by row on the worker pool, as the composition walk does it.
// Prints the opaque layer at opacity 128 (against pixman's OVER through a solid mask of alpha
// 128), then, last, the alpha-carrying layer at opacity 256 (every source alpha in 1..254,
// against pixman's OVER of the same pixels premultiplied):
//   compose_fade_1080p ratio_vs_pixman=R ratio_vs_memcpy=M workers2_speedup=S
//   compose_alpha_1080p ratio_vs_pixman=R ratio_vs_memcpy=M workers2_speedup=S
// Times are the best of several runs; the speed-up is one worker's time over two workers'.

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "best_time.h"
#include "graphics/blend_tables.h"
#include "graphics/cg_buffer.h"
#include "graphics/compose.h"
#include "graphics/worker_pool.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRuns = 30;

struct Rows {
    qn::BlendRow routine;
    uint8_t* dst;
    const uint8_t* src;
    int alpha;
};

void blendBand(int worker, void* context) {
    const Rows& rows = *static_cast<const Rows*>(context);
    const qn::RowBand band = qn::rowBand(worker, qn::workerCount(), kHeight);
    for (int32_t row = band.first; row < band.end; ++row) {
        const size_t offset = size_t(row) * kWidth * 4;
        rows.routine(rows.dst + offset, rows.src + offset, nullptr, kWidth, rows.alpha);
    }
}

// Our time with one and with two workers.
void timeOurs(int kind, int alpha, uint8_t* dst, const uint8_t* src, double& oneWorker, double& twoWorkers) {
    const qn::BlendRow routine = qn::activeKernels().blendRoutines(kind)[qn::blendVariant(kind, alpha)];
    Rows rows{routine, dst, src, alpha};
    qn::startWorkers(1);
    oneWorker = bestSeconds(kRuns, [&] { qn::runOnWorkers(blendBand, &rows); });
    qn::startWorkers(2);
    twoWorkers = bestSeconds(kRuns, [&] { qn::runOnWorkers(blendBand, &rows); });
    qn::stopWorkers();
}

void report(const char* name, double ours, double twoWorkers, double pixman, double copy) {
    std::printf("%s ours_ms=%.3f pixman_ms=%.3f memcpy_ms=%.3f\n", name, ours * 1e3, pixman * 1e3, copy * 1e3);
    std::printf("%s ratio_vs_pixman=%.2f ratio_vs_memcpy=%.2f workers2_speedup=%.2f\n", name, ours / pixman,
                ours / copy, ours / twoWorkers);
}

}  // namespace

int main() {
    qn::selectKernels(true);
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    std::vector<uint8_t> destination(bytes + kWidth * 4 + 4), layer(bytes + kWidth * 4 + 4), premultiplied(bytes);
    std::mt19937 random(7);
    for (size_t i = 0; i < bytes; i += 4) {
        const uint32_t colour = random();
        std::memcpy(&destination[i], &colour, 4);
        destination[i + 3] = 255;
        const uint32_t pixel = random();
        std::memcpy(&layer[i], &pixel, 4);
        layer[i + 3] = static_cast<uint8_t>(1 + random() % 254);
        for (int k = 0; k < 3; ++k) premultiplied[i + k] = static_cast<uint8_t>(layer[i + k] * layer[i + 3] / 255);
        premultiplied[i + 3] = layer[i + 3];
    }
    std::vector<uint8_t> pixmanTarget(destination.begin(), destination.begin() + bytes);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                                      reinterpret_cast<uint32_t*>(pixmanTarget.data()), kWidth * 4);
    pixman_image_t* alphaSource = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t*>(premultiplied.data()), kWidth * 4);
    pixman_image_t* opaqueSource = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                                            reinterpret_cast<uint32_t*>(layer.data()), kWidth * 4);
    const pixman_color_t half = {0, 0, 0, 0x8080};
    pixman_image_t* halfMask = pixman_image_create_solid_fill(&half);

    std::vector<uint8_t> copyTarget(bytes);
    const double copy = bestSeconds(kRuns, [&] { std::memcpy(copyTarget.data(), layer.data(), bytes); });

    double one = 0, two = 0;
    timeOurs(qn::JOB_BLEND_OPAQUE, 128, destination.data(), layer.data(), one, two);
    const double pixmanFade = bestSeconds(kRuns, [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, opaqueSource, halfMask, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    });
    report("compose_fade_1080p", one, two, pixmanFade, copy);

    timeOurs(qn::JOB_BLEND_ALPHA, 256, destination.data(), layer.data(), one, two);
    const double pixmanAlpha = bestSeconds(kRuns, [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, alphaSource, nullptr, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    });
    report("compose_alpha_1080p", one, two, pixmanAlpha, copy);

    pixman_image_unref(halfMask);
    pixman_image_unref(opaqueSource);
    pixman_image_unref(alphaSource);
    pixman_image_unref(target);
    return 0;
}

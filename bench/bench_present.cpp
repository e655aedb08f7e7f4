// Presentation's scaling against pixman: a 1280 × 720 picture shown at 1920 × 1080 with the
// sharpened bilinear scaler, on one and on two workers, against pixman's bilinear filter
// (PIXMAN_OP_SRC through a scaling transform) on one thread. Prints the times, then, last:
//   bilinear_720p_to_1080p ratio_vs_pixman=R workers2_speedup=S
// R is our one-worker time over pixman's, S our one-worker time over our two-worker time; each
// time is the best of several runs.

#include <pixman.h>

#include <cstdio>
#include <random>

#include "best_time.h"
#include "display/scale_picture.h"
#include "graphics/cg_buffer.h"
#include "graphics/worker_pool.h"

namespace {

constexpr int kSourceWidth = 1280;
constexpr int kSourceHeight = 720;
constexpr int kTargetWidth = 1920;
constexpr int kTargetHeight = 1080;
constexpr int kRuns = 30;

// Our time with `workers` workers; the tables are built by a first call outside the timing, as
// every frame after the first finds them built.
double timeOurs(int workers, const qn::CgBuffer& source, qn::CgBuffer& target, qn::BilinearTables& tables) {
    qn::startWorkers(workers);
    qn::scaleBilinear(source, target, tables, true, true);
    const double seconds = bestSeconds(kRuns, [&] { qn::scaleBilinear(source, target, tables, true, true); });
    qn::stopWorkers();
    return seconds;
}

}  // namespace

int main() {
    qn::CgBuffer source, target, pixmanTarget;
    if (qn::allocateCg(&source, kSourceWidth, kSourceHeight) < 0 ||
        qn::allocateCg(&target, kTargetWidth, kTargetHeight) < 0 ||
        qn::allocateCg(&pixmanTarget, kTargetWidth, kTargetHeight) < 0)
        return 1;
    // Smooth gradients with noise on top, alpha varied over the whole range.
    std::mt19937 random(5);
    for (int y = 0; y < kSourceHeight; ++y) {
        for (int x = 0; x < kSourceWidth; ++x) {
            uint8_t* pixel = source.pixels + 4 * (y * kSourceWidth + x);
            pixel[0] = static_cast<uint8_t>(x / 5 + random() % 32);
            pixel[1] = static_cast<uint8_t>(y / 3 + random() % 32);
            pixel[2] = static_cast<uint8_t>((x + y) / 8 + random() % 32);
            pixel[3] = static_cast<uint8_t>(random());
        }
    }

    qn::BilinearTables tables;
    const double one = timeOurs(1, source, target, tables);
    const double two = timeOurs(2, source, target, tables);

    pixman_image_t* pixmanSource = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, kSourceWidth, kSourceHeight, reinterpret_cast<uint32_t*>(source.pixels), source.stride());
    pixman_image_t* pixmanDestination =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kTargetWidth, kTargetHeight,
                                 reinterpret_cast<uint32_t*>(pixmanTarget.pixels), pixmanTarget.stride());
    // The transform maps destination coordinates to source ones.
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(double(kSourceWidth) / kTargetWidth),
                                pixman_double_to_fixed(double(kSourceHeight) / kTargetHeight));
    pixman_image_set_transform(pixmanSource, &scale);
    pixman_image_set_filter(pixmanSource, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const double pixman = bestSeconds(kRuns, [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, pixmanSource, nullptr, pixmanDestination, 0, 0, 0, 0, 0, 0,
                                 kTargetWidth, kTargetHeight);
    });
    pixman_image_unref(pixmanDestination);
    pixman_image_unref(pixmanSource);

    std::printf("bilinear_720p_to_1080p ours_ms=%.3f ours_workers2_ms=%.3f pixman_ms=%.3f\n", one * 1e3, two * 1e3,
                pixman * 1e3);
    std::printf("bilinear_720p_to_1080p ratio_vs_pixman=%.2f workers2_speedup=%.2f\n", one / pixman, one / two);
    qn::releaseCg(&pixmanTarget);
    qn::releaseCg(&target);
    qn::releaseCg(&source);
    return 0;
}

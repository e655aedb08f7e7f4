// Every vector kernel set gives the portable set's bytes, for every kind, mode and variant,
// over random rows whose lengths do and do not fill whole registers.
#include "graphics/blend_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/blend_tables.h"

namespace qn {
namespace {

// Pairs a label used in failure messages with the kernel table under test.
struct KernelSet {
    const char* name;
    const BlendKernels* set;
};

// Lists only the sets this build and processor can run: sse2 when sse2Kernels() returns non-null,
// and avx2 only on x86-64 when the CPU reports AVX2 and avx2Kernels() is non-null.
std::vector<KernelSet> vectorSets() {
    std::vector<KernelSet> sets;
    if (sse2Kernels()) sets.push_back({"sse2", sse2Kernels()});
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2") && avx2Kernels()) sets.push_back({"avx2", avx2Kernels()});
#endif
    return sets;
}

TEST(BlendKernelsTest, VectorSetsMatchThePortableSet) {
    buildBlendTables();
    const std::vector<KernelSet> sets = vectorSets();
    if (sets.empty()) GTEST_SKIP() << "no vector kernel set on this processor";
    // A fixed seed makes every run use the same bytes, so a failure can be reproduced.
    std::mt19937 random(12345);
    auto bytes = [&](std::vector<uint8_t>& row) {
        for (uint8_t& b : row) b = static_cast<uint8_t>(random());
    };
    // The lengths sit on both sides of 4, 8 and 16 pixels, so the whole-register loops and the
    // leftover tails both run.
    const int lengths[] = {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 301};
    // The opacities cover both ends, 0 and 256, and the values on either side of 128, where the
    // scalar mode-0 formula changes branch.
    const int alphas[] = {0, 1, 64, 127, 128, 129, 200, 255, 256};
    for (const KernelSet& set : sets) {
        // The loop relies on the blend kinds being consecutive numbers from JOB_BLEND_OPAQUE to
        // JOB_BLEND_ALPHA_RULE.
        for (int kind = JOB_BLEND_OPAQUE; kind <= JOB_BLEND_ALPHA_RULE; ++kind) {
            // A soft rule table with partial weights makes the rule kinds do real mixing rather
            // than keeping or copying pixels.
            buildRuleTable(200, 120, 40);
            // The slot number is mode * 2 + variant, which is how the failure message splits it
            // back up.
            for (int slot = 0; slot < BLEND_ROUTINES_PER_KIND; ++slot) {
                for (int length : lengths) {
                    for (int alpha : alphas) {
                        // Each buffer holds one pixel more than length; that extra pixel is random
                        // and identical in both copies, so a write past the row shows up as a
                        // mismatch.
                        std::vector<uint8_t> dst(size_t(length) * 4 + 4), src(dst.size()), rule(dst.size());
                        bytes(dst);
                        bytes(src);
                        bytes(rule);
                        std::vector<uint8_t> expected = dst;
                        scalarKernels().blendRoutines(kind)[slot](expected.data(), src.data(), rule.data(), length,
                                                                  alpha);
                        set.set->blendRoutines(kind)[slot](dst.data(), src.data(), rule.data(), length, alpha);
                        // The ASSERT stops at the first mismatch so that one bad routine does not
                        // flood the output.
                        ASSERT_EQ(dst, expected) << set.name << " kind " << kind << " mode " << slot / 2 << " variant "
                                                 << slot % 2 << " length " << length << " alpha " << alpha;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace qn

// Frame pacing against the real clock: 600 frames at 60 frames per second. The average
// period must stay within 0.5 % of 1000/60 ms; the last line prints the error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/frame_tick.h"
#include "interp/frame_state.h"
#include "platform/headless/headless.h"

namespace {

constexpr int kFrames = 600;
double measuredErrorPercent = 0;

void BM_PaceFrame60(benchmark::State& state) {
    for (auto _ : state) {
        qn::frame.reset();
        qn::frame.framesPerSecond = 60;
        qn::resetFramePacing();
        qn::paceFrame();  // the first wait starts the rhythm
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) qn::paceFrame();
        std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        double averageMs = elapsed.count() / kFrames;
        double idealMs = 1000.0 / 60.0;
        measuredErrorPercent = std::fabs(averageMs - idealMs) / idealMs * 100.0;
        state.SetIterationTime(elapsed.count() / 1000.0);
        state.counters["average_period_ms"] = averageMs;
    }
}
BENCHMARK(BM_PaceFrame60)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qn::installBackend(std::make_unique<qn::HeadlessBackend>(false));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("pacing_error_percent=%.3f\n", measuredErrorPercent);
    return 0;
}

// The benchmarks' timing: the best of several runs, which is the least disturbed by whatever
// else the machine does.
#pragma once

#include <algorithm>
#include <chrono>

template <typename Work>
double bestSeconds(int runs, Work&& work) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

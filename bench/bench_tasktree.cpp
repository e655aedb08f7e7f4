// Name lookup in a group of 4096 leaves: findNode through the key index against
// std::unordered_map<std::string, TaskNode*>::find with the same names.
//
// Both get the same ready-made std::string per lookup: the map's find(const std::string&)
// (no key construction), and findNode's string_view form, which does all of its own work
// (walking the path "G/<name>", hashing, searching the bucket, comparing the name). The
// C-string form of findNode, which first measures the string, is shown for information.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "interp/task_tree.h"

namespace qn {
namespace {

constexpr int kLeaves = kMaxIndexedChildren;

struct Fixture {
    TaskNode* root = nullptr;
    std::vector<std::string> paths;    // "G/<name>" for findNode
    std::vector<std::string> mapKeys;  // the same paths for the map
    std::unordered_map<std::string, TaskNode*> map;

    Fixture() {
        // Names of the kinds and lengths scripts use, looked up in a scattered order.
        static const char* const kPrefixes[] = {"bg", "chara_", "msg", "effect_layer_", "voice", "btn_"};
        root = createRoot();
        createNode(root, "G", true, 0);
        std::vector<std::string> names;
        for (int i = 0; i < kLeaves; ++i) {
            names.push_back("G/" + std::string(kPrefixes[i % 6]) + std::to_string(i * 37 + 11));
            TaskNode* node = createNode(root, names.back().c_str(), false, i);
            map.emplace(names.back(), node);
        }
        std::mt19937 random(2024);
        std::shuffle(names.begin(), names.end(), random);
        paths = names;
        mapKeys = names;
    }
    ~Fixture() { destroyNode(root); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_findNode(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        TaskNode* node = findNode(f.root, f.paths[i], kFindLeaf);
        benchmark::DoNotOptimize(node);
        i = (i + 1) & (kLeaves - 1);
    }
}
BENCHMARK(BM_findNode);

void BM_findNodeCString(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        TaskNode* node = findNode(f.root, f.paths[i].c_str(), kFindLeaf);
        benchmark::DoNotOptimize(node);
        i = (i + 1) & (kLeaves - 1);
    }
}
BENCHMARK(BM_findNodeCString);

void BM_unorderedMapFind(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        auto it = f.map.find(f.mapKeys[i]);
        benchmark::DoNotOptimize(it);
        i = (i + 1) & (kLeaves - 1);
    }
}
BENCHMARK(BM_unorderedMapFind);

// Keeps the console output and remembers each benchmark's time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace
}  // namespace qn

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qn::fixture();  // build the tree and the map before timing
    qn::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.times["BM_findNode"];
    const double baseline = reporter.times["BM_unorderedMapFind"];
    benchmark::Shutdown();
    std::cout << std::flush;
    std::printf("findNode_4096 ratio_vs_unordered_map=%.3f\n", baseline > 0 ? ours / baseline : 0.0);
    return 0;
}

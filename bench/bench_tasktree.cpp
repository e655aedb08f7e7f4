// Name lookup among 4096 leaves: findNode through the key index against
// std::unordered_map<std::string, TaskNode*>::find with the same names.
//
// The leaves sit directly in the group given to findNode, as tasks sit under the task root and
// sounds under the sound root, so the path is the name itself. Both sides get the same
// ready-made std::string per lookup: the map's find(const std::string&) constructs nothing,
// and findNode's string_view form does all of its own work (looking for '/', hashing,
// searching the bucket, comparing the name). Shown for information only: the C-string form,
// which first measures the string, and a path one group deeper ("G/<name>", as layer paths
// below "W0" are).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "interp/task_tree.h"

namespace qn {
namespace {

constexpr int kLeaves = kMaxIndexedChildren;

struct Fixture {
    TaskNode* root = nullptr;      // the group holding the leaves
    TaskNode* deepRoot = nullptr;  // holds the group "G" with the same leaves
    std::vector<std::string> names;
    std::vector<std::string> deepPaths;
    std::unordered_map<std::string, TaskNode*> map;

    Fixture() {
        // Names of the kinds and lengths scripts use.
        static const char* const kPrefixes[] = {"bg", "chara_", "msg", "effect_layer_", "voice", "btn_"};
        for (int i = 0; i < kLeaves; ++i) names.push_back(kPrefixes[i % 6] + std::to_string(i * 37 + 11));
        // Each structure is built in one go, as a game fills a group. The map takes its memory
        // first, so that the nodes' allocations cannot scatter it.
        for (int i = 0; i < kLeaves; ++i) map.emplace(names[i], nullptr);
        root = createRoot();
        for (int i = 0; i < kLeaves; ++i) map[names[i]] = createNode(root, names[i].c_str(), false, i);
        deepRoot = createRoot();
        createNode(deepRoot, "G", true, 0);
        for (int i = 0; i < kLeaves; ++i) createNode(deepRoot, ("G/" + names[i]).c_str(), false, i);
        // Looked up in a scattered order.
        std::mt19937 random(2024);
        std::shuffle(names.begin(), names.end(), random);
        for (const std::string& name : names) deepPaths.push_back("G/" + name);
    }
    ~Fixture() {
        destroyNode(root);
        destroyNode(deepRoot);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Looks the names up one after the other, in their scattered order, with `find(fixture, i)`.
template <typename Find>
void lookUpInTurn(benchmark::State& state, Find find) {
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(find(f, i));
        i = (i + 1) & (kLeaves - 1);
    }
}

void BM_findNode(benchmark::State& state) {
    lookUpInTurn(state, [](Fixture& f, size_t i) { return findNode(f.root, f.names[i], kFindLeaf); });
}
BENCHMARK(BM_findNode)->Repetitions(9);

void BM_unorderedMapFind(benchmark::State& state) {
    lookUpInTurn(state, [](Fixture& f, size_t i) { return f.map.find(f.names[i]); });
}
BENCHMARK(BM_unorderedMapFind)->Repetitions(9);

void BM_findNodeCString(benchmark::State& state) {
    lookUpInTurn(state, [](Fixture& f, size_t i) { return findNode(f.root, f.names[i].c_str(), kFindLeaf); });
}
BENCHMARK(BM_findNodeCString);

void BM_findNodeOneGroupDeeper(benchmark::State& state) {
    lookUpInTurn(state, [](Fixture& f, size_t i) { return findNode(f.deepRoot, f.deepPaths[i], kFindLeaf); });
}
BENCHMARK(BM_findNodeOneGroupDeeper);

// Keeps the console output and remembers each benchmark's time per iteration: the median over
// its repetitions when it has them, which a passing disturbance of a shared machine does not
// move.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, no colour codes
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !medians.count(run.run_name.function_name))) {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
            if (median) medians.insert(run.run_name.function_name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

}  // namespace
}  // namespace qn

int main(int argc, char** argv) {
    // The repetitions of both sides are interleaved so that each side meets the same load of a
    // shared machine; flags given on the command line still win.
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    qn::fixture();  // build the trees and the map before timing
    qn::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ours = reporter.times["BM_findNode"];
    const double baseline = reporter.times["BM_unorderedMapFind"];
    std::cout << std::flush;
    std::printf("findNode_4096 ratio_vs_unordered_map=%.3f\n", baseline > 0 ? ours / baseline : 0.0);
    return 0;
}

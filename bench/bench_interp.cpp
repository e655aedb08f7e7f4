// The interpreter's hot path against Lua 5.4: the same loop of 10,000,000 iterations (integer
// arithmetic, an array element assignment and a condition) compiled by qncom and run by the
// interpreter, and run by the `lua5.4` program. Prints, last, interp_loop ratio_vs_lua=R (our
// time / Lua's; best of three runs each).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "compiler/compiler.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "interp/script_commands.h"
#include "interp/script_files.h"
#include "interp/variables.h"
#include "platform/headless/headless.h"

namespace fs = std::filesystem;

namespace {

// The iteration count is written into both scripts, so the two loops run the same number of times.
constexpr int kIterations = 10000000;
constexpr int kRuns = 3;

// Declares i, then sum, then a 100-element array. *SYSTEM_START holds the loop, and quit ends the
// run, which runOnce checks for.
const std::string kScript =
    "global int i\nglobal int sum\nglobal int arr[100]\n"
    "*SYSTEM_START\n"
    "loop " +
    std::to_string(kIterations) +
    "\n"
    "    sum = sum + i * 3 - i / 7\n"
    "    arr[i % 100] = sum\n"
    "    if sum > 1000000\n"
    "        sum = sum - 1000000\n"
    "    end\n"
    "    i++\n"
    "end\n"
    "quit\n";

// Uses // so that i / 7 is integer division, as in the interpreter's script. Lua times its own
// loop with os.clock, which leaves its start-up out, and prints the seconds followed by sum.
const std::string kLua =
    "local arr = {}\n"
    "for k = 0, 99 do arr[k] = 0 end\n"
    "local i, sum = 0, 0\n"
    "local start = os.clock()\n"
    "for n = 1, " +
    std::to_string(kIterations) +
    " do\n"
    "    sum = sum + i * 3 - i // 7\n"
    "    arr[i % 100] = sum\n"
    "    if sum > 1000000 then sum = sum - 1000000 end\n"
    "    i = i + 1\n"
    "end\n"
    "print(os.clock() - start, sum)\n";

// Compiled output lives in memory, keyed "qnbin\\" plus the file name, and is served to the
// interpreter by serve.
std::map<std::string, std::string> compiledFiles;

// Returns -1 for an unknown name; otherwise it copies the bytes and returns 0.
int serve(const char* name, std::string& bytes) {
    auto found = compiledFiles.find(name);
    if (found == compiledFiles.end()) return -1;
    bytes = found->second;
    return 0;
}

bool compileProject() {
    // The temporary directory is removed before the result is checked, so nothing is left behind
    // on failure.
    const fs::path dir = fs::temp_directory_path() / ("bench_interp_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "main.qns") << kScript;
    qn::qncom::CompileResult result = qn::qncom::compileProject(dir.string());
    fs::remove_all(dir);
    if (!result.ok()) return false;
    for (const qn::qncom::OutputFile& file : result.files)
        compiledFiles["qnbin\\" + file.name].assign(file.bytes.begin(), file.bytes.end());
    return true;
}

// One boot and the pass that runs the whole loop; the seconds of that pass, or -1.
double runOnce(int64_t& sum) {
    // Resets these three global states on every call, so each run boots from scratch. The hooks
    // are set after the resets.
    qn::interp.reset();
    qn::scriptFiles.reset();
    qn::variables.reset();
    qn::interp.hooks.readFile = serve;
    qn::errors.readFile = serve;
    // Booting is outside the timed span; only the task-tree pass that runs the loop is measured.
    if (qn::createStartupTrees() != 0 || qn::bootSystemTask() != 0) return -1;
    const auto start = std::chrono::steady_clock::now();
    qn::runTaskTree(qn::interp.taskRoot);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Reads element 0 of the variable one past kFirstUserVariable, the script's second global.
    sum = qn::getIntElement(qn::kFirstUserVariable + 1, 0);
    // The time counts only if the script reached quit.
    return qn::interp.quitRequested ? seconds : -1;
}

double luaSeconds(int64_t& sum) {
    const fs::path script = fs::temp_directory_path() / ("bench_interp_" + std::to_string(getpid()) + ".lua");
    std::ofstream(script) << kLua;
    const std::string command = "lua5.4 " + script.string();
    // Runs lua5.4 through a shell pipe and parses its single output line. If it cannot start or
    // prints something else, the time is -1 and the sum stays 0.
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = -1;
    long long luaSum = 0;
    if (pipe) {
        if (std::fscanf(pipe, "%lf %lld", &seconds, &luaSum) != 2) seconds = -1;
        pclose(pipe);
    }
    fs::remove(script);
    sum = luaSum;
    return seconds;
}

}  // namespace

int main() {
    qn::installBackend(std::make_unique<qn::HeadlessBackend>());
    qn::errors.showDialog = [](const std::string&, const std::string& text) {
        std::fprintf(stderr, "%s\n", text.c_str());
    };
    if (!compileProject()) {
        std::fprintf(stderr, "the benchmark's script did not compile\n");
        return 1;
    }
    double ours = 1e9;
    double lua = 1e9;
    int64_t oursSum = 0;
    int64_t luaSum = 0;
    // Runs alternate between the interpreter and Lua, keeping the best time of each.
    for (int run = 0; run < kRuns; ++run) {
        const double seconds = runOnce(oursSum);
        if (seconds < 0) {
            std::fprintf(stderr, "the interpreter did not run the loop to its end\n");
            return 1;
        }
        ours = std::min(ours, seconds);
        const double luaRun = luaSeconds(luaSum);
        if (luaRun <= 0) {
            std::fprintf(stderr, "lua5.4 did not run (install Debian's lua5.4)\n");
            return 1;
        }
        lua = std::min(lua, luaRun);
    }
    // A mismatch is reported but the ratio is still printed; the exit status is then 1.
    if (oursSum != luaSum)
        std::fprintf(stderr, "results differ: ours %lld, Lua %lld\n", static_cast<long long>(oursSum),
                     static_cast<long long>(luaSum));
    std::printf("interp_ns_per_iteration=%.1f lua_ns_per_iteration=%.1f\n", ours * 1e9 / kIterations,
                lua * 1e9 / kIterations);
    std::printf("interp_loop ratio_vs_lua=%.2f\n", ours / lua);
    return oursSum == luaSum ? 0 : 1;
}

// Compiles a generated project of 200,000 lines and reports the compiler's speed. The mix of
// lines follows a typical visual novel: message text, layer and sound commands, assignments,
// conditions, loops, labels and calls. Prints, last, qncom_lines_per_second=N.

#include "compiler/compiler.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Forty scripts of 5,000 block lines each: 200 blocks of 25 lines per script, plus two lines for
// each subroutine and eight header lines in the first script, give 200,088 lines in total.
constexpr int kScripts = 40;
constexpr int kLinesPerScript = 5000;

// One block of 25 lines; `n` makes names unique.
void writeBlock(std::string& out, int script, int n) {
    // Script and block number together make each `*scene_` label unique across the whole project,
    // not just within one file.
    std::string id = std::to_string(script) + "_" + std::to_string(n);
    out += "*scene_" + id + "\n";
    out += "layer path=\"bg\" file=\"bg/room" + std::to_string(n % 7) + "\" order=10 alpha=256 x=0 y=0\n";
    // `n % 256` keeps the alpha value within 0 to 255.
    out += "layer path=\"chara/a\" file=\"ch/alice\" x+=4 y=120 alpha=" + std::to_string(n % 256) + "\n";
    out += "// the heroine speaks\n";
    out += "「こんにちは。今日はいい天気ですね。」\n";
    out += "Alice looks out of the window for a while, then turns around.\n";
    out += "score = score + " + std::to_string(n % 13) + " * 2 - (bonus / 3)\n";
    // `n % 16` keeps the index inside `flags[16]`, which the first script declares.
    out += "if score > 100 && flags[" + std::to_string(n % 16) + "] == 0\n";
    out += "    flags[" + std::to_string(n % 16) + "] = 1\n";
    out += "    「その時、{name}は気付いた。」\n";
    out += "elif score < 0\n";
    out += "    score = 0\n";
    out += "else\n";
    out += "    bonus += 1\n";
    out += "end\n";
    out += "loop 3\n";
    out += "    wait frames=1\n";
    out += "    total = total + @loop_counter\n";
    out += "end\n";
    out += "sound path=\"bgm\" file=\"bgm/theme\" play=1 volume=200 fade=500\n";
    // This calls the subroutine defined at the top of the same script, with an integer, a real and
    // a string argument.
    out += "call *sub_" + std::to_string(script) + "(" + std::to_string(n) + ", 0.5, \"x\")\n";
    out += "ratio = ratio * 1.01 + 0.5\n";
    out += "message = \"chapter \" + str(score)\n";
    out += "\n";
    out += "wait ms=100\n";
}

}  // namespace

int main() {
    // The process id in the folder name keeps concurrent runs from writing into the same project.
    fs::path project = fs::temp_directory_path() / ("bench_qncom_" + std::to_string(::getpid()));
    fs::create_directories(project);
    int lines = 0;
    for (int script = 0; script < kScripts; ++script) {
        std::string text;
        // The globals and `*SYSTEM_START` appear only in the first script; the other 39 scripts
        // use them without declaring them.
        if (script == 0)
            text +=
                "global int score\nglobal int bonus\nglobal int total\nglobal int flags[16]\nglobal real ratio = 1.0\n"
                "global str name = \"アリス\"\nglobal str message\n*SYSTEM_START\n";
        text += "*sub_" + std::to_string(script) + "\nreturn @param_int[1] * 2\n";
        // With a bound of 4,990, `n` runs from 0 to 199 (199 × 25 = 4,975 passes, 200 × 25 = 5,000
        // does not), which gives 200 blocks.
        for (int n = 0; n * 25 < kLinesPerScript - 10; ++n) writeBlock(text, script, n);
        // The line count comes from the generated text, so it includes the header and subroutine
        // lines.
        for (char c : text) lines += c == '\n';
        char name[32];
        // `%03d` yields names from script000.qns to script039.qns.
        std::snprintf(name, sizeof name, "script%03d.qns", script);
        std::ofstream(project / name, std::ios::binary) << text;
    }

    // Baseline: reading the same files and counting their lines.
    auto start = std::chrono::steady_clock::now();
    size_t counted = 0;
    for (const auto& entry : fs::directory_iterator(project)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (char c : text) counted += c == '\n';
    }
    double readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    double best = 1e9;
    // Only the fastest of five compiles counts, which damps noise from other load on the machine.
    for (int run = 0; run < 5; ++run) {
        start = std::chrono::steady_clock::now();
        qn::qncom::CompileResult result = qn::qncom::compileProject(project.string());
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result.ok()) {
            std::fputs(result.state->diagnostics.render(result.state->files).substr(0, 2000).c_str(), stderr);
            return 1;
        }
        best = std::min(best, seconds);
    }
    fs::remove_all(project);
    std::printf("lines=%d read_only_seconds=%.4f compile_seconds=%.4f compile_vs_read=%.1f\n", lines, readSeconds, best,
                best / readSeconds);
    // For example, 200,088 lines with a best time of 0.1 s prints 2000880.
    std::printf("qncom_lines_per_second=%.0f\n", lines / best);
    (void)counted;
    return 0;
}

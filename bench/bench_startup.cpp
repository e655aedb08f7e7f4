// Start-up and memory of the packed sample game, measured on the real run time as a player
// starts it. Prints, last:
//   peak_rss_mib=M                     the largest resident size of a headless play-through
//   startup_to_first_frame_ms median=T `quarne --headless --frames 1` from start to exit, the
//                                      median of 20 runs (an upper bound of the time to the
//                                      first frame: it includes shutdown)
// Arguments: [GAMEDIR [PLAYSCRIPT]], by default the packed sample and its play-through.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kStarts = 20;

struct Run {
    bool ok = false;
    double milliseconds = 0;
    long peakKiB = 0;
};

Run runQuarne(const fs::path& quarne, const std::vector<std::string>& arguments) {
    Run run;
    std::vector<char*> argv{const_cast<char*>(quarne.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, quarne.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path bin = fs::absolute(argv[0]).parent_path();
    const fs::path quarne = bin / "quarne";
    const std::string source = argc > 1 ? argv[1] : QN_SAMPLE_RELEASE_DIR;
    const std::string play = argc > 2 ? argv[2] : QN_SAMPLE_PLAY_SCRIPT;
    if (!fs::exists(fs::path(source) / "data.qpf")) {
        std::fprintf(stderr, "bench_startup: no packed game in %s (build the target sample_release)\n", source.c_str());
        return 1;
    }
    // The play saves: it runs in a copy, so that the game a player starts has no saves.
    const fs::path copy = fs::temp_directory_path() / ("bench_startup_" + std::to_string(getpid()));
    fs::remove_all(copy);
    fs::copy(source, copy, fs::copy_options::recursive);
    const std::string game = copy.string();
    struct RemoveCopy {
        fs::path path;
        ~RemoveCopy() { fs::remove_all(path); }
    } removeCopy{copy};

    const Run playThrough =
        runQuarne(quarne, {game, "--headless", "--virtual-clock", "--frames", "100000", "--play", play});
    if (!playThrough.ok) {
        std::fprintf(stderr, "bench_startup: the play-through of %s did not end cleanly\n", game.c_str());
        return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < kStarts; ++i) {
        const Run start = runQuarne(quarne, {game, "--headless", "--frames", "1"});
        if (!start.ok) {
            std::fprintf(stderr, "bench_startup: quarne --headless --frames 1 %s failed\n", game.c_str());
            return 1;
        }
        times.push_back(start.milliseconds);
    }
    std::sort(times.begin(), times.end());
    const double median = (times[kStarts / 2 - 1] + times[kStarts / 2]) / 2;
    std::printf("startup_runs fastest_ms=%.1f slowest_ms=%.1f\n", times.front(), times.back());
    std::printf("peak_rss_mib=%.1f\n", double(playThrough.peakKiB) / 1024.0);
    std::printf("startup_to_first_frame_ms median=%.1f\n", median);
    return 0;
}

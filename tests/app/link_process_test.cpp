// Development mode as processes: games compiled through the link on the way in, started
// together, ended while their compiler works, and the guards that keep one game running once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "base/exit_codes.h"
#include "game_folder_fixture.h"
#include "picture_files.h"

namespace {

using namespace std::chrono_literals;

class LinkProcessTest : public GameFolderTest {
protected:
    // A game whose compiler writes its process id to `compilerPidFile()` and then works for a
    // minute.
    fs::path writeGameWithSlowCompiler(const std::string& name) {
        const fs::path game = writeGame(name);
        writeCompiler(game, "echo $$ > '" + compilerPidFile().string() + "'\nexec sleep 60");
        return game;
    }
    fs::path compilerPidFile() const { return root / "compiler.pid"; }

    // The process id of the slow compiler once it runs; -1 when it has not started in time.
    pid_t waitForSlowCompiler() {
        for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
            pid_t pid = -1;
            if (std::ifstream(compilerPidFile()) >> pid) return pid;
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    // Whether `pid` still runs (a process that ended but was not yet reaped does not).
    static bool running(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return false;
        const size_t state = text.rfind(')') + 2;
        return state < text.size() && text[state] != 'Z' && text[state] != 'X';
    }
    static bool endsSoon(pid_t pid) {
        for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
            if (!running(pid)) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

// Each run has link blocks of its own: two games started at the same moment both compile
// their own sources and play.
TEST_F(LinkProcessTest, DifferentGamesStartedTogetherBothRun) {
    const int widths[] = {320, 400};
    fs::path games[2];
    for (int i = 0; i < 2; ++i) {
        games[i] = writeGame("game" + std::to_string(i));
        std::ofstream(games[i] / "qnproject.ini") << "width = " << widths[i] << "\nheight = 200\n";
    }
    for (int round = 0; round < 20; ++round) {
        Started runs[2];
        fs::path shots[2];
        for (int i = 0; i < 2; ++i) {
            shots[i] = root / ("shot" + std::to_string(i) + ".png");
            fs::remove(shots[i]);
            runs[i] = start(quarne,
                            {games[i].string(), "--headless", "--virtual-clock", "--frames", "10", "--screenshot",
                             shots[i].string()},
                            "together" + std::to_string(i));
        }
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(waitFor(runs[i], 30s), 0) << "round " << round << ", game " << i << "\n"
                                                << readAll(runs[i].errorFile);
            EXPECT_EQ(readPng(shots[i]).width, widths[i]) << "round " << round << ": each game plays its own sources";
            EXPECT_TRUE(linkBlocksOf(runs[i].pid).empty()) << "the link's blocks are removed after use";
        }
    }
    EXPECT_TRUE(fs::is_empty(runtimeDir)) << "guard files are removed when released";
}

// A second start of the same game, also through another path to its folder, brings the
// running copy forward and ends normally.
TEST_F(LinkProcessTest, SameGameThroughAnotherPathIsStillOneGame) {
    const fs::path game = writeGame("game");
    const fs::path link = root / "link";
    fs::create_directory_symlink(game, link);
    Started first = start(quarne, {game.string(), "--headless"}, "first");
    // The first copy runs once it holds its instance guard beside the start-up guard.
    auto holdsInstanceGuard = [&] {
        for (const auto& entry : fs::directory_iterator(runtimeDir))
            if (entry.path().filename() != "quarne1.lock") return true;
        return false;
    };
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !holdsInstanceGuard() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);

    for (const fs::path& path : {game, link, link / "."}) {
        Started second = start(quarne, {path.string(), "--headless"}, "second");
        EXPECT_EQ(waitFor(second, 10s), qn::kExitNormal) << path;
        stop(second);
    }
    EXPECT_EQ(waitFor(first, 200ms), -1) << "the first copy keeps running";
    stop(first);
}

// A termination request while the compiler works ends the compiler and removes the link's
// blocks and the guard files before the run ends with the signal's code. (SIGINT is handled
// alike; it is not sent here because a shell starts background jobs with SIGINT ignored.)
TEST_F(LinkProcessTest, TerminationWhileTheCompilerWorksLeavesNothingBehind) {
    Started run = start(quarne, {writeGameWithSlowCompiler("game").string(), "--headless"}, "terminated");
    const pid_t compiler = waitForSlowCompiler();
    ASSERT_GT(compiler, 0) << readAll(run.errorFile);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(waitFor(run, 10s), qn::kExitSignalBase + SIGTERM);
    EXPECT_FALSE(running(compiler)) << "the compiler is ended";
    EXPECT_TRUE(linkBlocksOf(run.pid).empty());
    EXPECT_TRUE(fs::is_empty(runtimeDir)) << "the guard files are removed";
    stop(run);
}

// Killed outright, the run time cannot clean up: its compiler still ends with it, and the next
// development-mode run removes the blocks it left.
TEST_F(LinkProcessTest, KilledWhileTheCompilerWorks) {
    Started run = start(quarne, {writeGameWithSlowCompiler("game").string(), "--headless"}, "killed");
    const pid_t compiler = waitForSlowCompiler();
    ASSERT_GT(compiler, 0) << readAll(run.errorFile);
    kill(run.pid, SIGKILL);
    waitFor(run, 10s);
    EXPECT_TRUE(endsSoon(compiler)) << "the compiler does not outlive the run time";
    EXPECT_FALSE(linkBlocksOf(run.pid).empty()) << "left behind by the killed run";

    Started next =
        start(quarne, {writeGame("next").string(), "--headless", "--virtual-clock", "--frames", "5"}, "next");
    EXPECT_EQ(waitFor(next, 30s), qn::kExitNormal) << readAll(next.errorFile);
    EXPECT_TRUE(linkBlocksOf(run.pid).empty()) << "removed by the next run";
}

// The wait for the compiler sleeps in real time even when the game's clock is virtual.
TEST_F(LinkProcessTest, WaitingForTheCompilerDoesNotSpin) {
    const fs::path game = writeGame("game");
    writeCompiler(game, "sleep 3");  // then ends without compiling
    Started run = start(quarne, {game.string(), "--headless", "--virtual-clock"}, "waits");
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(run.pid, &status, 0, &usage), run.pid);
    EXPECT_EQ(WEXITSTATUS(status), qn::kExitCompileFailed);
    const double cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Polling without sleeping took most of a processor for the whole wait.
    EXPECT_LT(cpuSeconds, 1.0) << "three seconds of waiting";
}

TEST_F(LinkProcessTest, StaleCompiledFilesInTheGameFolderAreReported) {
    const fs::path game = writeGame("game");
    fs::create_directories(game / "qnbin");
    std::ofstream(game / "qnbin" / "old.qbn") << "left by an earlier compile";
    fs::last_write_time(game / "qnbin" / "old.qbn", fs::last_write_time(game / "main.qns") - 1h);
    Started run = start(quarne, {game.string(), "--headless", "--virtual-clock", "--frames", "5"}, "stale");
    EXPECT_EQ(waitFor(run, 30s), qn::kExitNormal);
    const std::string messages = readAll(run.errorFile);
    EXPECT_NE(messages.find("quarne: warning: " + (game / "qnbin").string() +
                            "/ holds compiled files older than the sources"),
              std::string::npos)
        << messages;
}

// What the compiler warns of reaches the author of a game played from its sources, as `qncom`
// prints it.
TEST_F(LinkProcessTest, CompilerWarningsReachStandardError) {
    const fs::path game = writeGame("game", "*SYSTEM_START\n*never_used\nloop\n    wait frames=1\nend\n");
    Started run = start(quarne, {game.string(), "--headless", "--virtual-clock", "--frames", "5"}, "warnings");
    EXPECT_EQ(waitFor(run, 30s), qn::kExitNormal);
    const std::string messages = readAll(run.errorFile);
    EXPECT_NE(messages.find("main.qns:2:2: warning: label 'never_used' is never used"), std::string::npos) << messages;
}

}  // namespace

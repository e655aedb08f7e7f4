// Child processes and the naming of shared memory: what the compiler link
// is built on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

using namespace std::chrono_literals;

// Waits up to five seconds for the child to end.
bool endsSoon(qn::ChildProcess& child) {
    // Polls every 5 ms instead of blocking, so a child that never ends fails the test after the
    // deadline instead of hanging it.
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
        if (qn::childEnded(&child)) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST(ChildProcessTest, EndsAreReportedWithTheirCodeOrSignal) {
    struct Case {
        const char* script;
        int exitCode;
        int signal;
    };
    // A child killed by a signal reports exitCode -1 and the signal number. The last case checks
    // that HOME is replaced by the given value and that QN_GIVEN is added.
    const Case cases[] = {
        {"exit 0", 0, 0},
        {"exit 3", 3, 0},
        {"kill -SEGV $$", -1, SIGSEGV},
        {"test \"$QN_GIVEN\" = given && test \"$HOME\" = elsewhere", 0, 0},  // the added environment, replacing
    };
    for (const Case& c : cases) {
        qn::ChildProcess child;
        ASSERT_TRUE(qn::spawnProcess("/bin/sh", {"-c", c.script}, {"QN_GIVEN=given", "HOME=elsewhere"}, &child));
        ASSERT_TRUE(endsSoon(child)) << c.script;
        EXPECT_EQ(child.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(child.signal, c.signal) << c.script;
    }
    qn::ChildProcess missing;
    // A program that cannot be started makes spawnProcess return false.
    EXPECT_FALSE(qn::spawnProcess("/no/such/program", {}, {}, &missing));

    qn::ChildProcess working;
    ASSERT_TRUE(qn::spawnProcess("/bin/sleep", {"60"}, {}, &working));
    EXPECT_FALSE(qn::childEnded(&working));
    // Right after endChild, childEnded already reports the end, with no polling.
    qn::endChild(&working);
    EXPECT_TRUE(qn::childEnded(&working));
}

// A child never outlives the program that started it, however that program ends.
TEST(ChildProcessTest, ChildEndsWithItsParent) {
    // The pipe carries the grandchild's pid from the forked process back to this one.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    // The forked process starts a long sleep and then exits at once, so the sleep loses its parent
    // while it is still running.
    pid_t parent = fork();
    if (parent == 0) {
        qn::ChildProcess child;
        if (!qn::spawnProcess("/bin/sleep", {"60"}, {}, &child)) _exit(1);
        ssize_t written = write(report[1], &child.pid, sizeof child.pid);
        (void)written;
        _exit(0);  // ends without ending or waiting for its child
    }
    close(report[1]);
    int child = -1;
    // A full sizeof read means the forked process did start its child; on _exit(1) nothing is
    // written, and read returns 0 at the pipe's end.
    ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    close(report[0]);
    // Reaps the forked process, so its death has happened before the grandchild is checked.
    waitpid(parent, nullptr, 0);
    // Ended: gone, or a zombie waiting for the process that adopted it.
    auto running = [child] {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return false;
        // The command name sits in parentheses and may itself contain ')'. Searching from the
        // right and skipping ") " reaches the state letter. A missing /proc entry fails getline
        // and counts as not running.
        const char state = text[text.rfind(')') + 2];
        return state != 'Z' && state != 'X';
    };
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(running());
}

TEST(SharedMemoryTest, BlocksOfEndedProcessesAreRemoved) {
    const std::string name = "/qn_test_block_" + std::to_string(getpid());
    // Forks a child that exits at once and reaps it, so its pid names a process that has ended.
    pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string ownName = qn::nameForThisProcess(name);
    // Block names get "." and the pid of the process that made them.
    EXPECT_EQ(ownName, name + "." + std::to_string(getpid()));
    const std::string endedName = name + "." + std::to_string(ended);
    // This name has a different prefix before the dot, so it must not be treated as one of
    // `name`'s blocks.
    const std::string otherName = name + "x." + std::to_string(ended);  // another block's name
    for (const std::string& block : {ownName, endedName, otherName}) {
        int fd = shm_open(block.c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(fd, 0) << block;
        close(fd);
    }
    qn::removeOrphanedSharedMemory(name);
    // The names begin with '/', which joins directly onto /dev/shm.
    EXPECT_TRUE(std::filesystem::exists("/dev/shm" + ownName)) << "this process still runs";
    EXPECT_FALSE(std::filesystem::exists("/dev/shm" + endedName));
    EXPECT_TRUE(std::filesystem::exists("/dev/shm" + otherName));
    // The ended process's block is already gone, so only the other two are unlinked.
    for (const std::string& block : {ownName, otherName}) shm_unlink(block.c_str());
}

}  // namespace

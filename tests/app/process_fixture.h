// Running programs from the tests: started without a shell, standard error kept in a file,
// waited for with a deadline.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

struct Started {
    pid_t pid = -1;
    std::string errorFile;
};

// `passedFd`, when given, is open in the program as descriptor 3.
inline Started start(const fs::path& program, const std::vector<std::string>& arguments, const std::string& name,
                     int passedFd = -1) {
    Started started;
    started.errorFile = testing::TempDir() + name + ".stderr";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, started.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (passedFd >= 0) posix_spawn_file_actions_adddup2(&actions, passedFd, 3);
    if (posix_spawn(&started.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) started.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_GT(started.pid, 0) << "could not start " << program;
    return started;
}

// The exit code, or -1 when the process is still running after `timeout`.
inline int waitFor(const Started& started, std::chrono::milliseconds timeout) {
    if (started.pid <= 0) return -2;  // never started: waiting for any child would be wrong
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (waitpid(started.pid, &status, WNOHANG) == started.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

inline void stop(const Started& started) {
    // A pid of -1 would signal every process the user owns.
    if (started.pid <= 0) return;
    kill(started.pid, SIGKILL);
    waitpid(started.pid, nullptr, 0);
}

inline std::string readAll(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

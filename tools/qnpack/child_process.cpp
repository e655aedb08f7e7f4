/*
 * Starts another program without a shell through posix_spawnp, passing on this process's
 * environment, and waits for it to end. The exit code comes back as is; a failed start, a failed
 * wait or a death by signal gives -1. onPath checks each PATH folder for an executable file of
 * that name.
 */
#include "child_process.h"

#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "console.h"

extern char** environ;

namespace qn::qnpack {

int runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // What qnpack printed so far must come before what the program prints.
    std::fflush(stdout);
    pid_t child = -1;
    // posix_spawnp returns the error number itself rather than setting errno, so the message is
    // built from `failed`.
    const int failed = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (failed != 0) {
        complain("cannot start '%s': %s", program.c_str(), std::strerror(failed));
        return -1;
    }
    int status = 0;
    // A wait interrupted by a signal (EINTR) is tried again; any other failure gives -1.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            complain("cannot wait for '%s': %s", program.c_str(), std::strerror(errno));
            return -1;
        }
    }
    // A child that exits with 3 gives 3; one killed by signal 9 gives -1.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    complain("'%s' ended by signal %d", program.c_str(), WTERMSIG(status));
    return -1;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry is the current folder.
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

}  // namespace qn::qnpack

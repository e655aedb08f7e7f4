#include "child_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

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
    const int failed = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (failed != 0) {
        complain("cannot start '%s': %s", program.c_str(), std::strerror(failed));
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            complain("cannot wait for '%s': %s", program.c_str(), std::strerror(errno));
            return -1;
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    complain("'%s' ended by signal %d", program.c_str(), WTERMSIG(status));
    return -1;
}

}  // namespace qn::qnpack

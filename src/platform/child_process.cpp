#include "platform/platform.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace qn {

bool spawnProcess(const std::string& path, const std::vector<std::string>& arguments, ChildProcess* child)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    child->pid = pid;
    return true;
}

bool childEnded(ChildProcess* child, int* exitCode)
{
    if (child->pid <= 0) return true;
    int status = 0;
    pid_t result = waitpid(child->pid, &status, WNOHANG);
    if (result == 0) return false;
    if (exitCode) *exitCode = result > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    child->pid = -1;
    return true;
}

}  // namespace qn

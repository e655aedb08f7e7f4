#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qn {

namespace {

std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The inherited environment with `added` (NAME=value) in place of entries of the same names.
std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        size_t nameLength = equals ? static_cast<size_t>(equals - *entry) + 1 : std::strlen(*entry);
        bool replaced = false;
        for (const std::string& entryAdded : added)
            replaced = replaced || entryAdded.compare(0, nameLength, *entry, nameLength) == 0;
        if (!replaced) entries.push_back(*entry);
    }
    entries.insert(entries.end(), added.begin(), added.end());
    return entries;
}

}  // namespace

// fork and exec rather than posix_spawn: only the forked child can ask to be ended with the
// thread that started it, so that a program killed while it waits leaves no orphan behind.
// Between fork and exec the child calls only async-signal-safe functions.
bool spawnProcess(const std::string& path, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, ChildProcess* child) {
    std::vector<std::string> argvTexts{path};
    argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = pointersTo(argvTexts);
    std::vector<std::string> envTexts = environmentWith(environment);
    std::vector<char*> envp = pointersTo(envTexts);

    // The child reports a failed exec through this pipe; a successful exec closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);  // the parent ended before the request was made
        execve(path.c_str(), argv.data(), envp.data());
        int error = errno;
        ssize_t written = write(report[1], &error, sizeof error);
        (void)written;
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t got;
    do got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        waitpid(pid, nullptr, 0);
        return false;
    }
    *child = ChildProcess{};
    child->pid = pid;
    return true;
}

bool childEnded(ChildProcess* child) {
    if (child->pid <= 0) return true;
    int status = 0;
    pid_t result = waitpid(child->pid, &status, WNOHANG);
    if (result == 0) return false;
    if (result > 0 && WIFEXITED(status)) child->exitCode = WEXITSTATUS(status);
    if (result > 0 && WIFSIGNALED(status)) child->signal = WTERMSIG(status);
    child->pid = -1;
    return true;
}

void endChild(ChildProcess* child) {
    if (child->pid <= 0) return;
    kill(child->pid, SIGKILL);
    int status = 0;
    while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {}
    child->signal = SIGKILL;
    child->pid = -1;
}

}  // namespace qn

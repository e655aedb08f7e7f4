// The program the desktop opens a file with: xdg-mime names the file's type and the desktop
// entry chosen for that type; the entry's Exec line names the program. Opening a file starts
// that program (or the file itself when it is executable) without a shell.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace qn {

namespace {

int waitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

// Starts `argv` (no shell); with `wait` returns once it has ended, otherwise a thread of its own
// collects its end so that no finished child stays behind.
bool runProgram(const std::vector<std::string>& argv, bool wait) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, arguments.data(), environ) != 0) return false;
    if (wait)
        waitForExit(pid);
    else
        std::thread([pid] { waitForExit(pid); }).detach();
    return true;
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool programOutput(const std::vector<std::string>& argv, std::string* output) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, arguments.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    output->clear();
    bool succeeded = false;
    if (started) {
        char buffer[512];
        for (;;) {
            ssize_t got = read(ends[0], buffer, sizeof buffer);
            if (got > 0)
                output->append(buffer, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
        const int status = waitForExit(pid);
        succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    close(ends[0]);
    if (!succeeded) output->clear();
    while (!output->empty() && (output->back() == '\n' || output->back() == '\r')) output->pop_back();
    return succeeded;
}

namespace {

// What a program wrote to its standard output; empty when it did not succeed.
std::string outputOf(const std::vector<std::string>& argv) {
    std::string output;
    programOutput(argv, &output);
    return output;
}

// The folders that hold desktop entries, most personal first.
std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders{dataDir() + "/applications/"};
    const char* shared = std::getenv("XDG_DATA_DIRS");
    std::string list = shared && *shared ? shared : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) folders.push_back(list.substr(start, end - start) + "/applications/");
        start = end + 1;
    }
    return folders;
}

}  // namespace

std::vector<std::string> commandLineWords(const std::string& value) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == '\\' && quoted && i + 1 < value.size()) {
            word += value[++i];
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

namespace {

// The program of a desktop entry's Exec line; a leading "env NAME=value …" is skipped.
std::string entryProgram(const std::string& entryPath) {
    FILE* file = std::fopen(entryPath.c_str(), "r");
    if (!file) return {};
    std::string exec;
    bool inMainGroup = false;
    char line[4096];
    while (std::fgets(line, sizeof line, file)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (!text.empty() && text[0] == '[')
            inMainGroup = text == "[Desktop Entry]";
        else if (inMainGroup && text.compare(0, 5, "Exec=") == 0)
            exec = text.substr(5);
        if (!exec.empty()) break;
    }
    std::fclose(file);
    std::vector<std::string> words = commandLineWords(exec);
    size_t first = 0;
    if (first < words.size() && words[first] == "env") {
        for (++first; first < words.size() && words[first].find('=') != std::string::npos; ++first) {}
    }
    return first < words.size() ? words[first] : std::string{};
}

}  // namespace

std::string associatedProgram(const std::string& path) {
    std::string type = outputOf({"xdg-mime", "query", "filetype", path});
    if (type.empty()) return {};
    std::string entry = outputOf({"xdg-mime", "query", "default", type});
    if (entry.empty() || entry.find('/') != std::string::npos) return {};
    for (const std::string& folder : applicationFolders()) {
        std::string program = entryProgram(folder + entry);
        if (!program.empty()) return program;
    }
    return {};
}

bool openWithProgram(const std::string& path, const std::string& parameters, bool wait) {
    if (path.empty()) return false;
    std::vector<std::string> argv{path};
    if (isExecutableFile(path)) {
        for (std::string& word : commandLineWords(parameters)) argv.push_back(std::move(word));
        return runProgram(argv, wait);
    }
    // xdg-open hands the file over and ends at once; to wait for the program that shows it, the
    // program is started directly.
    std::string program = wait ? associatedProgram(path) : std::string{};
    argv.insert(argv.begin(), program.empty() ? std::string("xdg-open") : program);
    return runProgram(argv, wait);
}

}  // namespace qn

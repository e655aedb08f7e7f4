// Folders, machine figures, files and programs on a POSIX system.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/platform.h"

// The environment handed to posix_spawnp in startProgram, so a started program inherits this
// process's variables.
extern char** environ;

namespace qn {

namespace {

// An unset variable and one set to the empty string both give the fallback, so HOME="" makes
// homeDir return "/tmp".
std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string homeDir() { return environmentOr("HOME", "/tmp"); }

// The documents folder as xdg-user-dirs records it: a line XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string documentsFromUserDirs() {
    // A missing user-dirs.dirs gives the empty string, which documentsDir takes as no answer.
    FILE* file = std::fopen((configDir() + "/user-dirs.dirs").c_str(), "r");
    if (!file) return {};
    std::string result;
    char line[1024];
    const std::string prefix = "XDG_DOCUMENTS_DIR=\"";
    while (std::fgets(line, sizeof line, file)) {
        std::string text(line);
        // Only a line that starts exactly with the prefix counts, so an indented or commented line
        // is skipped; the first match wins.
        if (text.compare(0, prefix.size(), prefix) != 0) continue;
        std::string value = text.substr(prefix.size());
        // With no closing quote, find gives npos and the whole rest of the line, newline included,
        // is kept.
        value = value.substr(0, value.find('"'));
        // Only a leading $HOME is expanded: "$HOME/Docs" becomes homeDir() + "/Docs", and other
        // variables stay literal.
        if (value.compare(0, 5, "$HOME") == 0) value = homeDir() + value.substr(5);
        result = value;
        break;
    }
    std::fclose(file);
    return result;
}

}  // namespace

std::string executablePath() {
    char path[PATH_MAX];
    // readlink does not terminate the text, hence the explicit length; a failure or an empty link
    // gives the empty string.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    return std::string(path, static_cast<size_t>(length));
}

std::string dataDir() { return environmentOr("XDG_DATA_HOME", homeDir() + "/.local/share"); }

std::string configDir() { return environmentOr("XDG_CONFIG_HOME", homeDir() + "/.config"); }

std::string documentsDir() {
    // The environment variable wins over user-dirs.dirs, which wins over ~/Documents.
    if (const char* value = std::getenv("XDG_DOCUMENTS_DIR"); value && *value) return value;
    std::string fromUserDirs = documentsFromUserDirs();
    return fromUserDirs.empty() ? homeDir() + "/Documents" : fromUserDirs;
}

int processorCount() {
    unsigned count = std::thread::hardware_concurrency();
    // hardware_concurrency reports 0 when the count is unknown; callers always get at least 1.
    return count == 0 ? 1 : static_cast<int>(count);
}

uint32_t uptimeMilliseconds() {
    timespec now{};
    // CLOCK_BOOTTIME keeps counting while the machine sleeps; the monotonic clock is the same
    // count without the time asleep, for kernels that lack the former.
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
    // The cast keeps the low 32 bits, so the count wraps after 2^32 ms, about 49.7 days of uptime.
    return static_cast<uint32_t>(milliseconds);
}

MemoryFigures memoryFigures() {
    MemoryFigures figures;
    struct sysinfo info {};
    // When sysinfo fails, both figures keep the values MemoryFigures starts with.
    if (sysinfo(&info) == 0) {
        // sysinfo counts in units of mem_unit bytes; widening to 64 bits before multiplying keeps
        // the product from overflowing.
        figures.totalBytes = uint64_t{info.totalram} * info.mem_unit;
        // Available means free plus buffer memory; the page cache is not counted.
        figures.availableBytes = (uint64_t{info.freeram} + info.bufferram) * info.mem_unit;
    }
    return figures;
}

uint64_t threadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

bool startProgram(const std::string& path, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH when path has no slash. The child's pid is dropped and it is not
    // waited for here, so true only means the spawn call succeeded.
    return posix_spawnp(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

bool fileExists(const std::string& path) {
    struct stat info {};
    // stat follows symlinks; a directory, FIFO or device gives false.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::FILE* openRegularFile(const std::string& path) {
    // Opening without blocking: a FIFO would otherwise wait for a writer before the type test.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // F_SETFL 0 clears O_NONBLOCK after the type test, so reads through the FILE block normally;
    // O_CLOEXEC is a descriptor flag and stays. A failure at any step closes the descriptor.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    // On success the FILE owns the descriptor and fclose closes it.
    if (!file) close(fd);
    return file;
}

uint64_t fileSize(const std::string& path) {
    struct stat info {};
    // A missing path reads as size 0, the same as an empty file.
    if (stat(path.c_str(), &info) != 0) return 0;
    return static_cast<uint64_t>(info.st_size);
}

bool readFileAt(const std::string& path, uint64_t offset, void* out, size_t size) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A single pread: a short read, end of file included, gives false, while a size of 0 succeeds.
    ssize_t got = pread(fd, out, size, static_cast<off_t>(offset));
    close(fd);
    return got == static_cast<ssize_t>(size);
}

bool folderWritable(const std::string& dir) {
    std::string pattern = dir;
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    pattern += ".qnwriteXXXXXX";
    // mkstemp fills in the six X's in place and creates the file exclusively, so a failure means
    // the folder took no new file.
    int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    bool written = write(fd, "", 0) == 0;
    close(fd);
    // The probe is removed even when the write failed; true needs both the removal and the write.
    return unlink(pattern.c_str()) == 0 && written;
}

bool freeDiskBytes(const std::string& path, uint64_t* bytes) {
    struct statvfs info;
    if (statvfs(path.c_str(), &info) != 0) return false;
    *bytes = uint64_t{info.f_bavail} * info.f_frsize;
    return true;
}

// This tests the effective uid, so a setuid-root program counts as administrator.
bool runningAsAdministrator() { return geteuid() == 0; }

bool changeDirectory(const std::string& dir) { return chdir(dir.c_str()) == 0; }

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace qn

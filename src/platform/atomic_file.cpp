#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace qn {

namespace {

std::atomic<int64_t> injectedFailureOffset{-1};
std::atomic<uint32_t> temporaryCounter{0};

bool failed(std::string* why, const char* step, int error) {
    if (why) *why = std::string(step) + ": " + std::strerror(error);
    return false;
}

// The folder part of `path` ("." for a bare name), for the temporary file and the folder sync.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name of its own in the target's folder, hidden, that no other writer picks: the process id
// and a counter. Opened exclusively, so a leftover of a killed process is never written into.
int createTemporary(const std::string& path, std::string& temporary) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (;;) {
        temporary = folder + "." + name + "." + std::to_string(getpid()) + "." +
                    std::to_string(temporaryCounter.fetch_add(1)) + ".tmp";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

// Writes everything, going on after short writes and interrupted calls; the seam cuts the
// write off at its offset with the error a full disk gives.
bool writeAll(int fd, const uint8_t* bytes, size_t size, int& error) {
    const int64_t limit = injectedFailureOffset.load();
    size_t done = 0;
    while (done < size) {
        size_t chunk = size - done;
        if (limit >= 0) {
            if (done >= static_cast<uint64_t>(limit)) {
                error = ENOSPC;
                return false;
            }
            chunk = std::min<size_t>(chunk, static_cast<uint64_t>(limit) - done);
        }
        const ssize_t written = write(fd, bytes + done, chunk);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    if (limit >= 0 && static_cast<uint64_t>(limit) <= size) {
        // The seam at exactly the end: the data fit, the flush fails.
        error = ENOSPC;
        return false;
    }
    return true;
}

void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string* why) {
    std::string temporary;
    const int fd = createTemporary(path, temporary);
    if (fd < 0) return failed(why, "create", errno);
    int error = 0;
    const char* step = "write";
    bool ok = writeAll(fd, static_cast<const uint8_t*>(data), size, error);
    if (ok && fsync(fd) != 0) ok = false, error = errno, step = "fsync";
    if (close(fd) != 0 && ok) ok = false, error = errno, step = "close";
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false, error = errno, step = "rename";
    if (!ok) {
        unlink(temporary.c_str());
        return failed(why, step, error);
    }
    syncFolder(folderOf(path));
    return true;
}

void failAtomicWritesAt(int64_t byteOffset) { injectedFailureOffset = byteOffset; }

}  // namespace qn

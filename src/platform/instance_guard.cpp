// Named single-instance guards and the request that brings the first copy's window forward.
//
// A guard is an exclusive flock on a file named after the guard in a folder of the user's own:
// $XDG_RUNTIME_DIR, or /tmp/quarne-UID when that is not set, so that one user's guards never
// stand in another user's way. The lock goes away with the process, however it ends; the file
// is removed by the holder when it lets go. The holder of the instance guard listens on an
// abstract Unix socket named after the same guard; a second copy connects to it to ask for the
// window to come forward.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/murmur_hash.h"
#include "platform/platform.h"

namespace qn {

struct InstanceGuard {
    int fd = -1;
    std::string path;
};

namespace {

int listenSocket = -1;

GuardResult failed(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return GuardResult::Failed;
}

std::string systemError(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// The folder of the user's guards; empty (with the reason) when there is none to use.
std::string guardFolder(std::string* reason) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return runtime;
    const uid_t user = getuid();
    const std::string folder = "/tmp/quarne-" + std::to_string(user);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *reason = systemError("cannot create", folder, errno);
        return {};
    }
    // Anyone can create this name in /tmp first: use it only when it is the user's own folder.
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        *reason = systemError("cannot read", folder, errno);
        return {};
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != user) {
        *reason = folder + " is not a folder of this user's own";
        return {};
    }
    return folder;
}

bool sameFile(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Guard names are paths with `:` for separators; they stay readable as file names but can
// exceed what a socket address holds, so the socket takes a hash of the name.
sockaddr_un socketAddress(const std::string& name, socklen_t* length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    char text[80];
    int written = std::snprintf(text, sizeof text, "quarne-%u-%08x%08x", unsigned(getuid()),
                                murmurHash2(name.data(), name.size()), murmurHash2(name.data(), name.size() / 2));
    // sun_path[0] = 0 puts the name in the abstract namespace: nothing to clean up on disk.
    std::memcpy(address.sun_path + 1, text, static_cast<size_t>(written));
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + written);
    return address;
}

}  // namespace

GuardResult acquireGuard(const std::string& name, InstanceGuard** guard, std::string* reason) {
    *guard = nullptr;
    std::string why;
    const std::string folder = guardFolder(&why);
    if (folder.empty()) return failed(reason, why);
    const std::string path = folder + "/" + name + ".lock";
    // A holder removes its file while it still holds the lock. A copy that opened the file just
    // before that may then lock a file that no longer has a name, which guards nothing: the lock
    // counts only when the path still names the locked file.
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return failed(reason, systemError("cannot open", path, errno));
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            close(fd);
            if (error == EWOULDBLOCK) return GuardResult::AlreadyHeld;
            return failed(reason, systemError("cannot lock", path, error));
        }
        if (sameFile(fd, path)) {
            *guard = new InstanceGuard{fd, path};
            return GuardResult::Acquired;
        }
        close(fd);
    }
    return failed(reason, "cannot lock " + path + ": it keeps being replaced");
}

void releaseGuard(InstanceGuard* guard) {
    if (!guard) return;
    unlink(guard->path.c_str());  // still held: no other copy holds this file
    close(guard->fd);             // closing the only descriptor drops the lock
    delete guard;
}

bool listenForBringToFront(const std::string& name) {
    stopListeningForBringToFront();
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    socklen_t length = 0;
    sockaddr_un address = socketAddress(name, &length);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return false;
    }
    listenSocket = fd;
    return true;
}

bool pollBringToFront() {
    if (listenSocket < 0) return false;
    bool requested = false;
    for (;;) {
        int client = accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) break;
        requested = true;
        close(client);
    }
    return requested;
}

void stopListeningForBringToFront() {
    if (listenSocket >= 0) close(listenSocket);
    listenSocket = -1;
}

bool requestBringToFront(const std::string& name) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    socklen_t length = 0;
    sockaddr_un address = socketAddress(name, &length);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    close(fd);
    return connected;
}

}  // namespace qn

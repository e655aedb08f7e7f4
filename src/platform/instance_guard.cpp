// Named single-instance guards and the request that brings the first copy's window forward.
//
// A guard is an exclusive flock on a file named after the guard under $XDG_RUNTIME_DIR (or
// /tmp): the lock goes away with the process, however it ends. The holder of the instance
// guard listens on an abstract Unix socket named after the same guard; a second copy connects
// to it to ask for the window to come forward.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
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
};

namespace {

int listenSocket = -1;

std::string guardFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime ? runtime : "/tmp";
}

// Guard names are paths with `:` for separators; they stay readable as file names but can
// exceed what a socket address holds, so the socket takes a hash of the name.
sockaddr_un socketAddress(const std::string& name, socklen_t* length) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    char text[80];
    int written = std::snprintf(text, sizeof text, "quarne-%u-%08x%08x", unsigned(getuid()),
                                murmurHash2(name.data(), name.size()),
                                murmurHash2(name.data(), name.size() / 2));
    // sun_path[0] = 0 puts the name in the abstract namespace: nothing to clean up on disk.
    std::memcpy(address.sun_path + 1, text, static_cast<size_t>(written));
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + written);
    return address;
}

}  // namespace

GuardResult acquireGuard(const std::string& name, InstanceGuard** guard) {
    *guard = nullptr;
    std::string path = guardFolder() + "/" + name + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return GuardResult::Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? GuardResult::AlreadyHeld : GuardResult::Failed;
    }
    *guard = new InstanceGuard{fd};
    return GuardResult::Acquired;
}

void releaseGuard(InstanceGuard* guard) {
    if (!guard) return;
    close(guard->fd);  // closing the only descriptor drops the lock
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

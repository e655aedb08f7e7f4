#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qn {

bool createSharedMemory(const std::string& name, size_t size, SharedMemory* memory) {
    // A block of this name left by a run that crashed would hold stale data: start afresh.
    shm_unlink(name.c_str());
    int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd < 0) return false;
    void* mapped = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0)
        mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) {
        shm_unlink(name.c_str());
        return false;
    }
    memory->bytes = static_cast<uint8_t*>(mapped);
    memory->size = size;
    memory->name = name;
    return true;
}

void releaseSharedMemory(SharedMemory* memory) {
    if (memory->bytes) munmap(memory->bytes, memory->size);
    if (!memory->name.empty()) shm_unlink(memory->name.c_str());
    *memory = SharedMemory{};
}

std::string nameForThisProcess(const std::string& name) { return name + "." + std::to_string(getpid()); }

// Named blocks live in /dev/shm until they are removed, and a process killed outright cannot
// remove its own: the blocks named for processes that no longer exist are removed here.
void removeOrphanedSharedMemory(const std::string& name) {
    const std::string stem = (name.starts_with("/") ? name.substr(1) : name) + ".";
    DIR* folder = opendir("/dev/shm");
    if (!folder) return;
    while (const dirent* entry = readdir(folder)) {
        const char* found = entry->d_name;
        if (std::strncmp(found, stem.c_str(), stem.size()) != 0) continue;
        const char* digits = found + stem.size();
        char* end = nullptr;
        long pid = std::strtol(digits, &end, 10);
        if (end == digits || *end != '\0' || pid <= 0) continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) shm_unlink((std::string("/") + found).c_str());
    }
    closedir(folder);
}

}  // namespace qn

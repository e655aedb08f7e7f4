#include "platform/platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qn {

bool createSharedMemory(const std::string& name, size_t size, SharedMemory* memory)
{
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

void releaseSharedMemory(SharedMemory* memory)
{
    if (memory->bytes) munmap(memory->bytes, memory->size);
    if (!memory->name.empty()) shm_unlink(memory->name.c_str());
    *memory = SharedMemory{};
}

}  // namespace qn

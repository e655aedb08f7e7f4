/*
 * Runs the compiler for a run time that is waiting on it and hands over the result through two
 * POSIX shared-memory blocks. The link block supplies the project folder. The compiler writes the
 * file count, data size and outcome into it, then publishes the compiled flag. It then waits until
 * the run time has created a data block of that size and set the opened flag, and copies each
 * output file into that block. It returns 0 on success, 1 when compilation failed, and 2 when a
 * block cannot be opened or the run time has gone.
 */
#include "compiler/compiler_link.h"

#include "base/little_endian.h"
#include "compiler/compiler.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qn::qncom {
namespace {

// Maps an existing named block and unmaps it on destruction; a failed open leaves it empty.
struct SharedBlock {
    uint8_t* bytes = nullptr;
    size_t size = 0;

    bool open(const char* name, size_t length) {
        int fd = shm_open(name, O_RDWR, 0);
        if (fd < 0) return false;
        void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // The descriptor can be closed once the block is mapped, because the mapping stays valid.
        close(fd);
        if (mapped == MAP_FAILED) return false;
        bytes = static_cast<uint8_t*>(mapped);
        size = length;
        return true;
    }
    ~SharedBlock() {
        if (bytes) munmap(bytes, size);
    }
};

// The release store pairs with the acquire load in observe, so every write made before publishing
// is visible to a reader that sees the new value.
void publish(uint8_t* field, uint32_t value) {
    __atomic_store_n(reinterpret_cast<uint32_t*>(field), value, __ATOMIC_RELEASE);
}
uint32_t observe(const uint8_t* field) {
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(field), __ATOMIC_ACQUIRE);
}

// The block name the run time gave in `variable`, else the fixed one.
const char* blockName(const char* variable, const char* fixedName) {
    const char* given = std::getenv(variable);
    // An unset or empty variable falls back to the fixed name.
    return given && *given ? given : fixedName;
}

}  // namespace

int runCompilerLink(const std::function<void(const std::string&)>& showError) {
    const char* linkName = blockName(kLinkBlockVariable, kLinkBlockName);
    const char* dataName = blockName(kLinkDataVariable, kLinkDataName);
    SharedBlock link;
    if (!link.open(linkName, kLinkBlockSize)) {
        std::fprintf(stderr, "qncom: no run time is waiting for the compiler (shared block %s is missing)\n", linkName);
        return 2;
    }
    // The extra zero byte terminates the folder even when the field is full.
    char folder[kLinkFolderBytes + 1] = {};
    std::memcpy(folder, link.bytes + kLinkFolder, kLinkFolderBytes);
    CompileResult result = compileProject(folder);

    uint32_t dataSize = 0;
    for (const OutputFile& file : result.files)
        dataSize += static_cast<uint32_t>(4 + std::strlen("qnbin\\") + file.name.size() + 1 + 4 + file.bytes.size());
    writeU32(link.bytes + kLinkFileCount, static_cast<uint32_t>(result.files.size()));
    writeU32(link.bytes + kLinkDataSize, dataSize);
    // Everything is written before publishing, so the run time sees all of it once it observes the
    // compiled flag at 1.
    link.bytes[kLinkSucceeded] = result.ok() ? 1 : 0;
    publish(link.bytes + kLinkCompiled, 1);
    // Warnings reach the author too: the run time's standard error is the compiler's.
    const std::string report = result.state->diagnostics.render(result.state->files);
    std::fputs(report.c_str(), stderr);
    if (!result.ok()) showError(report);

    // The run time creates the data block of the announced size, then says so.
    pid_t parent = getppid();
    // Polls every 10 ms; a change of parent process id means the run time has exited.
    while (observe(link.bytes + kLinkDataOpened) != 1) {
        if (getppid() != parent) return 2;  // the run time has gone
        usleep(10000);
    }
    // Even with nothing to send, the compiler waits for the opened flag before it returns.
    if (result.files.empty()) return result.ok() ? 0 : 1;
    SharedBlock data;
    if (!data.open(dataName, dataSize)) {
        std::fprintf(stderr, "qncom: cannot open the shared data block %s\n", dataName);
        return 2;
    }
    uint8_t* at = data.bytes;
    for (const OutputFile& file : result.files) {
        std::string name = "qnbin\\" + file.name;
        // The length counts the name's terminating zero, matching the size computed above.
        writeU32(at, static_cast<uint32_t>(name.size() + 1));
        std::memcpy(at + 4, name.c_str(), name.size() + 1);
        at += 4 + name.size() + 1;
        writeU32(at, static_cast<uint32_t>(file.bytes.size()));
        std::memcpy(at + 4, file.bytes.data(), file.bytes.size());
        at += 4 + file.bytes.size();
    }
    return 0;
}

}  // namespace qn::qncom

#include "devlink/compiler_link.h"

#include "base/little_endian.h"
#include "base/text_encoding.h"
#include "interp/errors.h"
#include "platform/platform.h"
#include "resource/file_pipeline.h"

#include <cstdlib>
#include <cstring>

namespace qn {
namespace {

constexpr uint32_t kFormatNumber = 555;
constexpr size_t kPathOffset = 132;
constexpr size_t kPathBytes = 260;

void linkMessage(const char* utf8) { showMessage("", "%s", utf8ToSjis(utf8).c_str()); }

uint32_t observe(const uint8_t* field) { return __atomic_load_n(reinterpret_cast<const uint32_t*>(field), __ATOMIC_ACQUIRE); }

// Builds the linked-file list from the private copy of the data block. Records that do not fit
// the block end the list: a broken compiler cannot make the engine read past it.
void takeLinkedFiles(const uint8_t* data, size_t size, uint32_t count)
{
    pipeline.linkedBlock = std::make_unique<uint8_t[]>(size);
    std::memcpy(pipeline.linkedBlock.get(), data, size);
    const uint8_t* block = pipeline.linkedBlock.get();
    pipeline.linkedFiles.clear();
    size_t at = 0;
    for (uint32_t i = 0; i < count && at + 4 <= size; ++i) {
        uint32_t nameLength = readU32(block + at);
        if (nameLength == 0 || nameLength > size - at - 4 || block[at + 4 + nameLength - 1] != 0) break;
        const char* name = reinterpret_cast<const char*>(block + at + 4);
        at += 4 + nameLength;
        if (at + 4 > size) break;
        uint32_t dataSize = readU32(block + at);
        if (dataSize > size - at - 4) break;
        pipeline.linkedFiles.push_back({name, dataSize, block + at + 4});
        at += 4 + dataSize;
    }
}

}  // namespace

std::string findCompiler(const CompilerLinkRequest& request)
{
    for (const char* candidate : {"system/QNCom/QNCom.exe", "system/QNCom/QNCom"})
        if (fileExists(request.gameDir + candidate)) return request.gameDir + candidate;
    if (fileExists(request.runtimeDir + "qncom")) return request.runtimeDir + "qncom";
    return {};
}

int startCompilerLink(const CompilerLinkRequest& request, std::string& projectDir)
{
    std::string compiler = findCompiler(request);
    if (compiler.empty()) {
        errors.caption = "License Information";
        reportErrorPlain(100000, 1);
        return 1;
    }
    SharedMemory link;
    if (!createSharedMemory(kLinkBlockName, kLinkBlockSize, &link)) {
        linkMessage("QUARNEコンパイラとデータ通信が出来ませんでした。");
        return -1;
    }
    writeU32(link.bytes + 128, kFormatNumber);
    std::strncpy(reinterpret_cast<char*>(link.bytes + kPathOffset), request.gameDir.c_str(), kPathBytes - 1);

    if (request.withoutDialogs) setenv(kNoDialogsVariable, "1", 1);
    ChildProcess child;
    if (!spawnProcess(compiler, {"qn"}, &child)) {
        releaseSharedMemory(&link);
        linkMessage("QUARNEコンパイラを起動できませんでした。");
        return 1;
    }
    backend().sleepMs(10);

    int exitCode = 0;
    while (observe(link.bytes) != 1) {
        if (childEnded(&child, &exitCode)) {
            releaseSharedMemory(&link);
            return 1;
        }
        backend().sleepMs(10);
    }
    uint32_t count = readU32(link.bytes + 16);
    uint32_t size = readU32(link.bytes + 20);
    if (size == 0) size = 16;
    SharedMemory data;
    if (!createSharedMemory(kLinkDataName, size, &data)) {
        releaseSharedMemory(&link);
        linkMessage("QUARNEコンパイラとデータ通信が出来ませんでした。");
        return -1;
    }
    __atomic_store_n(reinterpret_cast<uint32_t*>(link.bytes + 4), 1u, __ATOMIC_RELEASE);
    while (!childEnded(&child, &exitCode)) backend().sleepMs(10);

    if (count > 0) takeLinkedFiles(data.bytes, size, count);
    char folder[kPathBytes + 1] = {};
    std::memcpy(folder, link.bytes + kPathOffset, kPathBytes);
    projectDir = folder;
    uint8_t result = link.bytes[12];
    releaseSharedMemory(&data);
    releaseSharedMemory(&link);
    if (result != 1) return 1;
    if (!projectDir.empty() && projectDir.back() != '/') projectDir += '/';
    changeDirectory(projectDir);
    return 0;
}

}  // namespace qn

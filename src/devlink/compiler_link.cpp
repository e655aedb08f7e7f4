#include "devlink/compiler_link.h"

#include "base/exit_codes.h"
#include "base/format_version.h"
#include "base/little_endian.h"
#include "base/text_encoding.h"
#include "interp/errors.h"
#include "platform/platform.h"
#include "resource/file_pipeline.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace qn {
namespace {

void linkMessage(const char* utf8) { showMessage("", "%s", utf8ToSjis(utf8).c_str()); }

uint32_t observe(const uint8_t* field) {
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(field), __ATOMIC_ACQUIRE);
}

// The link polls in real time: a virtual clock's sleep does not wait, and would make the poll
// spin for as long as the compiler works.
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// What the link holds while it runs; whatever way it ends, the compiler does not outlive it
// and the blocks' names are removed.
struct LinkSession {
    SharedMemory link;
    SharedMemory data;
    ChildProcess compiler;
    ~LinkSession() {
        endChild(&compiler);
        releaseSharedMemory(&data);
        releaseSharedMemory(&link);
    }
};

enum class WaitEnd { Done, CompilerEnded, Interrupted };

// Polls until `done` holds, the compiler ends or a termination signal arrives.
template <typename Done>
WaitEnd waitFor(ChildProcess& compiler, Done done) {
    for (;;) {
        if (interruptSignal() != 0) return WaitEnd::Interrupted;
        if (done()) return WaitEnd::Done;
        if (childEnded(&compiler)) return WaitEnd::CompilerEnded;
        pause();
    }
}

int endWith(ExitCode code) {
    noteFailure(code);
    return 1;
}

int communicationFailed() {
    linkMessage("QUARNEコンパイラとデータ通信が出来ませんでした。");
    noteFailure(kExitStartFailed);
    return -1;
}

int interrupted() { return endWith(static_cast<ExitCode>(kExitSignalBase + interruptSignal())); }

// A compiler that crashed hands over nothing worth running, and cannot say so itself.
int compilerKilled(const std::string& compiler, int signal) {
    std::fprintf(stderr,
                 "quarne: the compiler %s was ended by signal %d (%s) before it finished; the game was not started\n",
                 compiler.c_str(), signal, strsignal(signal));
    return endWith(kExitCompileFailed);
}

// Builds the linked-file list from the private copy of the data block. Records that do not fit
// the block end the list: a broken compiler cannot make the engine read past it.
void takeLinkedFiles(const uint8_t* data, size_t size, uint32_t count) {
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

int runLink(const CompilerLinkRequest& request, const std::string& compiler, std::string& projectDir) {
    // The blocks are named for this run, so that games started together do not meet; the
    // compiler learns the names from its environment.
    const std::string linkName = nameForThisProcess(kLinkBlockName);
    const std::string dataName = nameForThisProcess(kLinkDataName);
    LinkSession session;
    if (!createSharedMemory(linkName, kLinkBlockSize, &session.link)) return communicationFailed();
    uint8_t* link = session.link.bytes;
    writeU32(link + kLinkFormat, kFormatVersion);
    std::strncpy(reinterpret_cast<char*>(link + kLinkFolder), request.gameDir.c_str(), kLinkFolderBytes - 1);

    std::vector<std::string> environment{std::string(kLinkBlockVariable) + "=" + linkName,
                                         std::string(kLinkDataVariable) + "=" + dataName};
    if (request.withoutDialogs) environment.push_back(std::string(kNoDialogsVariable) + "=1");
    if (!spawnProcess(compiler, {"qn"}, environment, &session.compiler)) {
        linkMessage("QUARNEコンパイラを起動できませんでした。");
        return endWith(kExitCompileFailed);
    }
    pause();

    switch (waitFor(session.compiler, [&] { return observe(link + kLinkCompiled) == 1; })) {
        case WaitEnd::Interrupted: return interrupted();
        case WaitEnd::CompilerEnded:
            // Ended before it finished: quietly when it chose to (its own messages say why).
            if (session.compiler.signal != 0) return compilerKilled(compiler, session.compiler.signal);
            return endWith(kExitCompileFailed);
        case WaitEnd::Done: break;
    }
    uint32_t count = readU32(link + kLinkFileCount);
    uint32_t size = readU32(link + kLinkDataSize);
    if (size == 0) size = 16;
    if (!createSharedMemory(dataName, size, &session.data)) return communicationFailed();
    __atomic_store_n(reinterpret_cast<uint32_t*>(link + kLinkDataOpened), 1u, __ATOMIC_RELEASE);
    if (waitFor(session.compiler, [&] { return childEnded(&session.compiler); }) == WaitEnd::Interrupted)
        return interrupted();
    if (session.compiler.signal != 0) return compilerKilled(compiler, session.compiler.signal);

    if (count > 0) takeLinkedFiles(session.data.bytes, size, count);
    char folder[kLinkFolderBytes + 1] = {};
    std::memcpy(folder, link + kLinkFolder, kLinkFolderBytes);
    projectDir = folder;
    if (link[kLinkSucceeded] != 1) return endWith(kExitCompileFailed);
    if (!projectDir.empty() && projectDir.back() != '/') projectDir += '/';
    changeDirectory(projectDir);
    return 0;
}

}  // namespace

std::string findCompiler(const CompilerLinkRequest& request) {
    for (const char* candidate : {"system/QNCom/QNCom.exe", "system/QNCom/QNCom"})
        if (fileExists(request.gameDir + candidate)) return request.gameDir + candidate;
    if (fileExists(request.runtimeDir + "qncom")) return request.runtimeDir + "qncom";
    return {};
}

int startCompilerLink(const CompilerLinkRequest& request, std::string& projectDir) {
    std::string compiler = findCompiler(request);
    if (compiler.empty()) {
        noteFailure(kExitCompileFailed);
        errors.caption = "License Information";
        reportErrorPlain(ErrorCode::LicenceNotices, Severity::Stop);
        return 1;
    }
    // Blocks of runs that were killed outright while they waited for their compiler.
    removeOrphanedSharedMemory(kLinkBlockName);
    removeOrphanedSharedMemory(kLinkDataName);
    // An interrupt while the compiler works ends the compiler and removes the blocks before the
    // run ends.
    return runLink(request, compiler, projectDir);
}

}  // namespace qn

// `qncom qn` driven from the run time's side of the link: the test creates the shared blocks,
// starts the compiler, answers it, and reads the compiled files it hands over.

#include "compiler/compiler_link.h"

#include "base/little_endian.h"
#include "qncom/compiler/project_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace qn::qncom::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough for a slow machine, short enough that a compiler which never answers fails the
// test instead of hanging it.
constexpr auto kPatience = 30s;

// One named shared block as the run time makes it: created empty, zeroed, unlinked again when
// the test ends however it ends.
class SharedBlock {
public:
    SharedBlock(const char* name, size_t size) : name_(name), size_(size) {
        shm_unlink(name);  // left behind by an interrupted run
        int fd = shm_open(name, O_CREAT | O_EXCL | O_RDWR, 0600);
        if (fd < 0) return;
        if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
            void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (mapped != MAP_FAILED) bytes_ = static_cast<uint8_t*>(mapped);
        }
        close(fd);
        if (bytes_) std::memset(bytes_, 0, size);
    }
    ~SharedBlock() {
        if (bytes_) munmap(bytes_, size_);
        shm_unlink(name_);
    }
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    uint8_t* bytes() const { return bytes_; }
    std::atomic_ref<uint32_t> word(size_t offset) const {
        return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(bytes_ + offset));
    }

private:
    const char* name_;
    size_t size_;
    uint8_t* bytes_ = nullptr;
};

// `qncom qn`, its standard error going to `logPath`, with `added` (NAME=value) in its
// environment. Without a display variable, a failed compilation cannot open a message box
// that would wait for someone to close it.
class CompilerProcess {
public:
    CompilerProcess(const std::string& logPath, std::vector<std::string> added) {
        std::vector<char*> environment;
        for (char** variable = environ; *variable; ++variable)
            if (!std::string_view(*variable).starts_with("DISPLAY=") &&
                !std::string_view(*variable).starts_with("WAYLAND_DISPLAY="))
                environment.push_back(*variable);
        added_ = std::move(added);
        for (std::string& variable : added_) environment.push_back(variable.data());
        environment.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        char* argv[] = {const_cast<char*>(QNCOM_PATH), const_cast<char*>("qn"), nullptr};
        if (posix_spawn(&pid_, QNCOM_PATH, &actions, nullptr, argv, environment.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CompilerProcess() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    CompilerProcess(const CompilerProcess&) = delete;
    CompilerProcess& operator=(const CompilerProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // False once the process has ended (its exit code is then kept).
    bool running() {
        if (pid_ <= 0 || exitCode_ != kRunning) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }

    // The exit code, or -1 when the process did not end in time.
    int waitForExit() {
        for (auto deadline = Clock::now() + kPatience; running() && Clock::now() < deadline;)
            std::this_thread::sleep_for(10ms);
        return running() ? -1 : exitCode_;
    }

private:
    static constexpr int kRunning = -1000;
    std::vector<std::string> added_;
    pid_t pid_ = -1;
    int exitCode_ = kRunning;
};

struct LinkOutcome {
    bool announced = false;  // the compiler set offset 0 to 1
    uint8_t result = 0;
    uint32_t fileCount = 0;
    uint32_t dataSize = 0;
    std::map<std::string, std::vector<uint8_t>> files;  // as the records name them
    std::string recordError;                            // why the data block could not be read, if it could not
    std::string folderAfter;
    int exitCode = -1;
    std::string log;
};

// The records of the data block: name length (with the NUL), name, data size, data.
std::string parseRecords(const uint8_t* data, uint32_t size, uint32_t count,
                         std::map<std::string, std::vector<uint8_t>>& files) {
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 4) return "record " + std::to_string(i) + " has no name length";
        uint32_t nameLength = readU32(data + at);
        if (nameLength == 0 || size - at - 4 < nameLength)
            return "record " + std::to_string(i) + " name runs past the block";
        const char* name = reinterpret_cast<const char*>(data + at + 4);
        if (name[nameLength - 1] != '\0') return "record " + std::to_string(i) + " name is not NUL-terminated";
        at += 4 + nameLength;
        if (size - at < 4) return "record " + std::to_string(i) + " has no data size";
        uint32_t dataLength = readU32(data + at);
        if (size - at - 4 < dataLength) return "record " + std::to_string(i) + " data runs past the block";
        files[std::string(name, nameLength - 1)].assign(data + at + 4, data + at + 4 + dataLength);
        at += 4 + dataLength;
    }
    return at == size ? "" : "the records end at " + std::to_string(at) + " of " + std::to_string(size) + " bytes";
}

// The blocks' names: the fixed ones when the run time tells the compiler nothing.
struct BlockNames {
    std::string link = kLinkBlockName;
    std::string data = kLinkDataName;
    bool told = false;  // given to the compiler in its environment
};

// Plays the run time's part: link block with the version and the folder, start the compiler,
// wait for its announcement, make the data block, let it fill it, and read it.
LinkOutcome runLink(const std::string& projectFolder, const std::string& logPath, const BlockNames& names = {}) {
    LinkOutcome outcome;
    SharedBlock link(names.link.c_str(), kLinkBlockSize);
    if (!link.bytes()) {
        ADD_FAILURE() << "cannot create " << names.link << ": " << std::strerror(errno);
        return outcome;
    }
    writeU32(link.bytes() + 128, 555);
    std::memcpy(link.bytes() + 132, projectFolder.c_str(), projectFolder.size() + 1);

    std::vector<std::string> environment;
    if (names.told)
        environment = {std::string(kLinkBlockVariable) + "=" + names.link,
                       std::string(kLinkDataVariable) + "=" + names.data};
    CompilerProcess compiler(logPath, environment);
    if (!compiler.started()) {
        ADD_FAILURE() << "cannot start " << QNCOM_PATH;
        return outcome;
    }
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline && compiler.running();) {
        if (link.word(0).load() == 1) {
            outcome.announced = true;
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    if (!outcome.announced) outcome.announced = link.word(0).load() == 1;
    if (outcome.announced) {
        outcome.result = link.bytes()[12];
        outcome.fileCount = readU32(link.bytes() + 16);
        outcome.dataSize = readU32(link.bytes() + 20);
        SharedBlock data(names.data.c_str(), outcome.dataSize ? outcome.dataSize : 16);
        if (!data.bytes()) {
            ADD_FAILURE() << "cannot create " << names.data << ": " << std::strerror(errno);
            return outcome;
        }
        link.word(4).store(1);
        outcome.exitCode = compiler.waitForExit();
        if (outcome.exitCode == 0 && outcome.dataSize)
            outcome.recordError = parseRecords(data.bytes(), outcome.dataSize, outcome.fileCount, outcome.files);
    } else {
        outcome.exitCode = compiler.waitForExit();
    }
    outcome.folderAfter = reinterpret_cast<const char*>(link.bytes() + 132);
    std::ifstream log(logPath, std::ios::binary);
    outcome.log.assign(std::istreambuf_iterator<char>(log), {});
    return outcome;
}

// Told nothing, the compiler uses the fixed names; told names, it uses those.
TEST(CompilerLinkTest, HandsOverWhatTheCompilerBuilds) {
    TempProject project;
    project.write("main.qns", "*SYSTEM_START\nglobal int score = 5\ncall *scene\n");
    project.write("scenes/one.qns", "*scene\nこんにちは、{score}。\nreturn\n");
    project.write("qnproject.ini", "title = Link\nwidth = 800\nheight = 600\n");
    TempProject scratch;
    CompileResult expected = project.compile();
    ASSERT_TRUE(expected.ok()) << renderedDiagnostics(expected);
    std::map<std::string, std::vector<uint8_t>> expectedFiles;
    for (const OutputFile& file : expected.files) expectedFiles["qnbin\\" + file.name] = file.bytes;

    const std::string own = "." + std::to_string(getpid());
    for (const BlockNames& names : {BlockNames{}, BlockNames{kLinkBlockName + own, kLinkDataName + own, true}}) {
        LinkOutcome outcome = runLink(project.dir().string(), (scratch.dir() / "qncom.log").string(), names);
        ASSERT_TRUE(outcome.announced) << names.link << ": exit code " << outcome.exitCode << "\n" << outcome.log;
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.fileCount, expected.files.size());
        EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
        EXPECT_EQ(outcome.recordError, "");
        EXPECT_EQ(outcome.files, expectedFiles) << names.link;
        EXPECT_EQ(outcome.folderAfter, project.dir().string());
        EXPECT_EQ(outcome.log, "");
    }
    EXPECT_FALSE(std::filesystem::exists(project.dir() / "qnbin")) << "the link hands files over; it writes none";
}

TEST(CompilerLinkTest, FailedCompilationTellsTheRunTimeNotToStart) {
    TempProject project;
    project.write("main.qns", "*SYSTEM_START\nlayer alpha=1\n");
    TempProject scratch;
    std::string report = renderedDiagnostics(project.compile());

    LinkOutcome outcome = runLink(project.dir().string(), (scratch.dir() / "qncom.log").string());
    ASSERT_TRUE(outcome.announced) << "exit code " << outcome.exitCode << "\n" << outcome.log;
    EXPECT_NE(outcome.result, 1);
    EXPECT_EQ(outcome.fileCount, 0u);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.folderAfter, project.dir().string());
    EXPECT_TRUE(outcome.log.starts_with(report)) << outcome.log;
    EXPECT_NE(report, "");
}

}  // namespace
}  // namespace qn::qncom::testing

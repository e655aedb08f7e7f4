// The run time in a real window: an X server without a screen (Xvfb) for the SDL backend to
// open its windows on, and the X screen read back with xwd to see what the window shows.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>

#include "picture_files.h"
#include "process_fixture.h"
#include "support/scoped_variable.h"

// Where a program of that name is on PATH; empty when there is none.
inline std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        fs::path candidate = fs::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

inline uint32_t bigEndian32(const std::string& bytes, size_t offset) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline uint32_t bigEndian16(const std::string& bytes, size_t offset) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
    return uint32_t(p[0]) << 8 | p[1];
}

// An xwd dump of a 24-bit screen: a header of big-endian 32-bit fields, the window name, the
// colour map (12 bytes an entry), then the pixels, 3 or 4 bytes each in the byte order the
// header names. A DirectColor screen maps each channel through the colour map.
inline Picture readXwd(const std::string& path) {
    Picture picture;
    const std::string bytes = readAll(path);
    if (bytes.size() < 100) return picture;
    const uint32_t headerSize = bigEndian32(bytes, 0);
    const uint32_t width = bigEndian32(bytes, 16);
    const uint32_t height = bigEndian32(bytes, 20);
    const uint32_t byteOrder = bigEndian32(bytes, 28);  // 0: least significant byte first
    const uint32_t step = bigEndian32(bytes, 44) / 8;
    const uint32_t bytesPerLine = bigEndian32(bytes, 48);
    const bool directColour = bigEndian32(bytes, 52) == 5;
    const uint32_t colours = bigEndian32(bytes, 76);
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    if ((step != 3 && step != 4) || (directColour && colours < 256) ||
        start + size_t(bytesPerLine) * height > bytes.size())
        return picture;
    // Entry i of the colour map: red, green and blue at bytes 4, 6 and 8, 16 bits each.
    auto mapped = [&](uint32_t index, int channel) {
        return directColour ? bigEndian16(bytes, headerSize + index * 12 + 4 + size_t(channel) * 2) >> 8 : index;
    };
    picture = Picture(int(width), int(height));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p =
                reinterpret_cast<const uint8_t*>(bytes.data() + start + size_t(y) * bytesPerLine + x * step);
            const uint32_t blue = byteOrder == 0 ? p[0] : p[step - 1];
            const uint32_t green = byteOrder == 0 ? p[1] : p[step - 2];
            const uint32_t red = byteOrder == 0 ? p[2] : p[step - 3];
            picture.at(int(x), int(y)) = 0xFF000000u | mapped(red, 0) << 16 | mapped(green, 1) << 8 | mapped(blue, 2);
        }
    }
    return picture;
}

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1200;

// The pixels of a window's picture that the screen shows otherwise. Without a window manager
// the window has no frame and stands centred on the screen.
inline int differingOnScreen(const Picture& presented, const Picture& screen) {
    const int left = kScreenWidth / 2 - presented.width / 2;
    const int top = kScreenHeight / 2 - presented.height / 2;
    int differing = 0;
    for (int y = 0; y < presented.height; ++y) {
        for (int x = 0; x < presented.width; ++x) differing += presented.at(x, y) != screen.at(left + x, top + y);
    }
    return differing;
}

// The first line written to `fd` (without its end), or "" when the writer closes it first or
// `timeout` passes.
inline std::string readReadyLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1) return "";
        if (c == '\n') return line;
        line += c;
    }
    return "";
}

// Starts Xvfb on a free display for the test and points DISPLAY at it; `workDir` is a folder
// of the test's own, removed afterwards.
class XvfbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = findProgram("Xvfb");
        xwd = findProgram("xwd");
        if (xvfb.empty() || xwd.empty()) GTEST_SKIP() << "Xvfb and xwd are needed (./test installs them)";
        workDir = fs::path(testing::TempDir()) / ("quarne_window_" + std::to_string(getpid()));
        fs::create_directories(workDir / "runtime");
        setForTest("XDG_RUNTIME_DIR", (workDir / "runtime").c_str());
        // Xvfb picks a display nobody holds and writes its number to the pipe once it takes
        // connections: a socket file alone appears before the server is ready.
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        server = start(xvfb,
                       {"-displayfd", "3", "-screen", "0",
                        std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-nolisten", "tcp"},
                       "xvfb", ready[1]);
        close(ready[1]);
        const std::string number = readReadyLine(ready[0], std::chrono::seconds(60));
        close(ready[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << readAll(server.errorFile);
        display = std::stoi(number);
        const std::string name = ":" + number;
        setForTest("DISPLAY", name.c_str());
        setForTest("SDL_VIDEODRIVER", nullptr);
        // In the sanitizer build, the system's display libraries (the session bus client under
        // SDL) keep blocks to the end that no stack we can read explains: leaks are checked in
        // every headless run instead.
        const char* options = std::getenv("ASAN_OPTIONS");
        setForTest("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str());
    }

    void TearDown() override {
        stop(server);
        if (!workDir.empty()) fs::remove_all(workDir);
        // The tests after this one see the environment as it was: a display left behind that
        // no longer exists would send SDL and the session bus after it.
        while (!changedVariables.empty()) changedVariables.pop_back();
    }

    // What the X screen shows now; an empty picture when it cannot be read, which fails the test
    // unless `mayFail` (a window that comes or goes at that moment can make the read fail).
    Picture readScreen(bool mayFail = false) {
        const std::string dump = (workDir / "screen.xwd").string();
        fs::remove(dump);
        Started reader =
            start(xwd, {"-root", "-silent", "-display", ":" + std::to_string(display), "-out", dump}, "xwd");
        const int ended = waitFor(reader, std::chrono::seconds(20));
        if (ended == -1) stop(reader);
        if (!mayFail) {
            EXPECT_EQ(ended, 0) << readAll(reader.errorFile);
        }
        return ended == 0 ? readXwd(dump) : Picture{};
    }

    std::string xwd;
    fs::path workDir;
    int display = -1;
    Started server;
    std::vector<std::unique_ptr<ScopedVariable>> changedVariables;

    void setForTest(const char* name, const char* value) {
        changedVariables.push_back(std::make_unique<ScopedVariable>(name, value));
    }
};

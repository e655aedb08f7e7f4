// The system information report of start-up, as a trace sink receives it on the headless backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/system_info.h"
#include "engine_fixture.h"
#include "base/trace.h"

namespace {

// Global so that the sink, a lambda with no captures, can reach it; SetUp clears it for each test.
std::vector<std::string> traced;

class SystemInfoTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder = std::filesystem::path(testing::TempDir()) / ("quarne_sysinfo_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        workingDir = std::filesystem::current_path();
        // writeSystemInfo works with info.txt in the current folder. The test folder is made
        // current here, and TearDown puts the old folder back before removing it.
        std::filesystem::current_path(folder);
        traced.clear();
        qn::trace.sink = [](const std::string& line) { traced.push_back(line); };
    }
    void TearDown() override {
        qn::trace.reset();
        std::filesystem::current_path(workingDir);
        std::filesystem::remove_all(folder);
        EngineTest::TearDown();
    }

    // Checks each traced line, in order, against one pattern (the whole line must match).
    void expectLines(const std::vector<std::string>& patterns) {
        // The count is asserted first, so the loop below never indexes past the traced lines.
        ASSERT_EQ(traced.size(), patterns.size()) << testing::PrintToString(traced);
        for (size_t i = 0; i < patterns.size(); ++i)
            EXPECT_TRUE(std::regex_match(traced[i], std::regex(patterns[i]))) << i << ": " << traced[i];
    }

    std::filesystem::path folder;
    std::filesystem::path workingDir;
};

// "▼" in Shift-JIS.
const std::string kMarker = "\x81\xa5";

TEST_F(SystemInfoTest, ReportsTheMachineInOrderAndDeletesAStaleInfoFile) {
    std::ofstream("info.txt") << "from an older run\n";
    headless->setDesktopMode(qn::DisplayMode{1600, 900, 24, 75});
    // The 8-bit mode is dropped from the report, and the two kept modes are numbered 1 and 2 as in
    // the monitor's list.
    headless->setDisplayModes({{640, 480, 8, 60}, {800, 600, 16, 60}, {1920, 1080, 32, 144}});
    qn::writeSystemInfo();
    EXPECT_FALSE(std::filesystem::exists("info.txt"));
    expectLines({
        "OS_VER = 255",
        "CPU_NAME = .*",
        "CPU_MMX = [01]",
        "CPU_SSE = [01]",
        "CPU_SSE2 = [01]",
        "CPU_CORENUM = [1-9][0-9]*",
        "CPU_COREUSE = [1-9][0-9]*",
        "DirectX_VER = 9",
        "MEM_TOTAL = [1-9][0-9]* MB",
        "MEM_AVAIL = [0-9]+ MB",
        "SCREEN = 1600 x 900 x 24 bit \\(75Hz\\)",
        "ADMIN = [01]",
        "VIDEO",
        kMarker + " Name: HEADLESS-1 \\[[0-9]+x[0-9]+ at 0,0\\] attached, primary",
        "SOUND\\[OUTPUT\\]",
        kMarker + " Name: Headless Audio, 2, Stereo, 44\\.1kHz\\(16-bit\\)",
        "SOUND\\[INPUT\\]",
        "DISPLAYMODE",
        // The 8-bit mode is left out; the numbers are those of the monitor's list.
        "\\[  1\\] 800x 600 16 bit \\(60 Hz\\)",
        "\\[  2\\]1920x1080 32 bit \\(144 Hz\\)",
    });
}

TEST_F(SystemInfoTest, MachineWithoutSoundGivesTheHeadersAlone) {
    headless->withoutAudio();
    headless->setDisplayModes({});
    qn::writeSystemInfo();
    // At least four lines must exist, so the three-line tail cannot take up the whole report. With
    // no audio device and no display modes, the report ends with the three headers alone.
    ASSERT_GE(traced.size(), 4u);
    const std::vector<std::string> tail(traced.end() - 3, traced.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"SOUND[OUTPUT]", "SOUND[INPUT]", "DISPLAYMODE"}));
}

// reset removes the sink: nothing is reported, yet the stale file is still deleted.
TEST_F(SystemInfoTest, StaleInfoFileIsDeletedEvenWithoutASink) {
    qn::trace.reset();
    std::ofstream("info.txt") << "from an older run\n";
    qn::writeSystemInfo();
    EXPECT_FALSE(std::filesystem::exists("info.txt"));
}

}  // namespace

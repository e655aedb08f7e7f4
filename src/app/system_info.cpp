/*
 * Builds the start-up system report as trace lines. writeSystemInfo first removes any old info.txt
 * from the current folder, then, only when a trace sink is installed, traces in this order: the
 * machine figures, each monitor, the output and then the input sound devices, and the display
 * modes of monitor 0. Processor name, flags and memory come from /proc files read through
 * procField. The OS code and the core and worker counts are the figures start-up already stored in
 * app, and everything else is asked of the platform backend.
 */
#include "app/system_info.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "base/text_encoding.h"
#include "base/trace.h"
#include "platform/platform.h"

namespace qn {

namespace {

// The renderer interface the report names; the engine draws as that version's renderer does.
constexpr int kDirectXVersion = 9;
// Caps how many display modes traceDisplayModes walks, however long the backend's list is.
constexpr int kMaxDisplayModes = 10000;
// The platform layer converts any sample format, so every device plays the best one listed.
constexpr const char* kBestSoundFormat = "44.1kHz(16-bit)";

// The value after "KEY<spaces/tabs>:" of the first line of a /proc file that starts with `key`.
std::string procField(const char* path, const std::string& key) {
    // A file that cannot be opened yields no lines, so the result is then empty.
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // A longer key that shares the prefix, such as "model name2" for the key "model name", is
        // rejected by the next test, because its first non-blank character after the key is not
        // the colon.
        if (line.compare(0, key.size(), key) != 0) continue;
        const size_t colon = line.find(':', key.size());
        if (colon == std::string::npos || line.find_first_not_of(" \t", key.size()) != colon) continue;
        // Only the first matching line counts; the value starts after the blanks that follow the
        // colon, and a colon with nothing after it gives an empty string.
        const size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

std::string cpuName() { return procField("/proc/cpuinfo", "model name"); }

// Matches whole words of the space-separated flags list, so asking for "sse" does not match
// "sse2".
bool cpuHasFlag(const std::string& flags, const std::string& name) {
    std::istringstream words(flags);
    std::string word;
    while (words >> word)
        if (word == name) return true;
    return false;
}

// A /proc/meminfo figure ("... kB") in MiB; 0 when missing.
unsigned memoryMiB(const char* key) {
    // strtoull reads the leading digits and stops at " kB"; an empty value parses as 0. For
    // example, "16384256 kB" gives 16384256 / 1024 = 16000 MiB, the remainder dropped.
    const std::string value = procField("/proc/meminfo", key);
    return static_cast<unsigned>(std::strtoull(value.c_str(), nullptr, 10) / 1024);
}

void traceMachine() {
    const std::string flags = procField("/proc/cpuinfo", "flags");
    traceLine("OS_VER = %d", app.osVersionCode);
    traceLine("CPU_NAME = %s", cpuName().c_str());
    traceLine("CPU_MMX = %d", cpuHasFlag(flags, "mmx") ? 1 : 0);
    traceLine("CPU_SSE = %d", cpuHasFlag(flags, "sse") ? 1 : 0);
    traceLine("CPU_SSE2 = %d", cpuHasFlag(flags, "sse2") ? 1 : 0);
    traceLine("CPU_CORENUM = %d", app.processorCount);
    traceLine("CPU_COREUSE = %d", app.workerCount);
    traceLine("DirectX_VER = %d", kDirectXVersion);
    traceLine("MEM_TOTAL = %u MB", memoryMiB("MemTotal"));
    traceLine("MEM_AVAIL = %u MB", memoryMiB("MemAvailable"));
    // The desktop mode is asked of the backend again, so the refresh is printed as reported, even
    // under 60, unlike app.desktopRefresh, where start-up turns that case into -1.
    const DisplayMode desktop = backend().desktopMode();
    traceLine("SCREEN = %d x %d x %d bit (%dHz)", desktop.width, desktop.height, desktop.bits, desktop.refresh);
    traceLine("ADMIN = %d", runningAsAdministrator() ? 1 : 0);
}

// "\x81\xa5" is "▼" in Shift-JIS, the text encoding of every trace line.
void traceMonitors() {
    traceLine("VIDEO");
    const int count = backend().monitorCount();
    for (int i = 0; i < count; ++i) {
        const MonitorInfo monitor = backend().monitorInfo(i);
        const std::string bounds = std::to_string(monitor.bounds.width) + "x" + std::to_string(monitor.bounds.height) +
                                   " at " + std::to_string(monitor.bounds.x) + "," + std::to_string(monitor.bounds.y);
        // Bounds are written as WxH at X,Y; every monitor is written as attached, and only index 0
        // is marked primary.
        traceLine(
            "\x81\xa5"
            " Name: %s [%s] %s%s",
            utf8ToSjis(monitor.name).c_str(), bounds.c_str(), "attached", i == 0 ? ", primary" : "");
    }
}

void traceSoundDevices(const char* header, bool input) {
    traceLine("%s", header);
    // A device with one channel is written as Mono and any other channel count as Stereo; every
    // device gets the same format text.
    for (const AudioDevice& device : backend().audioDevices(input))
        traceLine(
            "\x81\xa5"
            " Name: %s, %d, %s, %s",
            utf8ToSjis(device.name).c_str(), device.channels, device.channels == 1 ? "Mono" : "Stereo",
            kBestSoundFormat);
}

void traceDisplayModes() {
    traceLine("DISPLAYMODE");
    const std::vector<DisplayMode> modes = backend().displayModes(0);
    // The printed index is the position in the full list, so modes of 8 bits or fewer, which are
    // skipped, leave gaps in the numbering.
    const int count =
        static_cast<int>(modes.size()) < kMaxDisplayModes ? static_cast<int>(modes.size()) : kMaxDisplayModes;
    for (int i = 0; i < count; ++i) {
        const DisplayMode& mode = modes[static_cast<size_t>(i)];
        if (mode.bits > 8)
            traceLine("[%3d]%4dx%4d %2d bit (%d Hz)", i, mode.width, mode.height, mode.bits, mode.refresh);
    }
}

}  // namespace

void writeSystemInfo() {
    std::error_code ignored;
    // The error code absorbs any failure, so a missing or undeletable file does not stop the
    // report.
    std::filesystem::remove("info.txt", ignored);
    if (!trace.sink) return;  // nobody listens: spare the readers
    traceMachine();
    traceMonitors();
    traceSoundDevices("SOUND[OUTPUT]", false);
    traceSoundDevices("SOUND[INPUT]", true);
    traceDisplayModes();
}

}  // namespace qn

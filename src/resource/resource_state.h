// What the resource subsystem needs to know about the process and the game. Start-up fills
// it (the resource code sits below the application and cannot read its state directly).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qn {

struct ResourceSettings {
    std::string exeDir;          // the game folder, ending in '/'
    std::string executablePath;  // the running executable (packaged mode reads the archive from it)
    bool packagedMode = false;
    uint64_t packageOffset = 0;  // packaged mode: where the appended archive starts in the executable

    // From qnbin/qncfg.qbn once it is read: loose files before archives while the game is
    // unpacked (A) or packed (B); the suffix orders tried for names given without one.
    uint8_t looseFirstUnpacked = 0;
    uint8_t looseFirstPacked = 0;
    std::array<uint8_t, 8> imageOrder{};
    std::array<uint8_t, 4> soundOrder{};

    void reset() { *this = ResourceSettings{}; }
};

extern ResourceSettings resourceSettings;

}  // namespace qn

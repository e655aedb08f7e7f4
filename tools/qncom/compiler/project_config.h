// The project configuration file "qnproject.ini": screen, title and loader settings that the
// compiler writes into qnbin/qncfg.qbn.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qn::qncom {

inline constexpr const char* kProjectConfigName = "qnproject.ini";

struct ProjectConfig {
    int32_t width = 640;
    int32_t height = 480;
    int32_t displayOption = 0;
    std::array<uint8_t, 8> imageOrder{1, 2, 3, 4, 5, 6, 0, 0};  // png bmp jpg gif psb webp
    std::array<uint8_t, 4> soundOrder{1, 2, 0, 0};              // ogg wav
    int32_t frameThread = 0;
    int32_t development = 1;
    int32_t sound = 1;
    int32_t resizable = 0;
    int32_t frame = 1;
    int32_t looseFirstUnpacked = 1;
    int32_t looseFirstPacked = 0;
    int32_t version = 0;
    std::string title = "QUARNE";  // UTF-8 here, Shift-JIS in the file
};

class Diagnostics;
struct SourceFile;

// Parses `key = value` lines; reports unknown keys and bad values against `fileIndex`.
ProjectConfig parseProjectConfig(const SourceFile& file, int fileIndex, Diagnostics& diagnostics);

}  // namespace qn::qncom

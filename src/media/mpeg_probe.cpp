/*
 * Reads the first five bytes of a loose game file and classifies the MPEG pack header that it
 * starts with.
 */
#include "media/mpeg_probe.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "resource/loose_files.h"

namespace qn {

int32_t probeMpegFile(std::string_view scriptName) {
    const std::string path = findLooseFile(scriptName);
    if (path.empty()) return 0;
    std::FILE* file = openRegularFile(path);
    if (!file) return 0;
    unsigned char head[5] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // 00 00 01 BA is the MPEG pack start code. The fifth byte's top bits tell MPEG-1 (0010) from
    // MPEG-2 (01).
    const bool packStart = got == sizeof head && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA;
    if (packStart && (head[4] >> 4) == 0x2) return 1;
    if (packStart && (head[4] >> 6) == 0x1) return 2;
    return 255;
}

}  // namespace qn

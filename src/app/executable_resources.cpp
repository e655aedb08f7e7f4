#include "app/executable_resources.h"

#include <cstring>

#include "base/little_endian.h"
#include "platform/platform.h"

// Kept in a section of its own so the archive tool can find it by name in the file; read
// through a volatile pointer because the bytes on disk change after linking.
extern "C" __attribute__((section(".qn_res"), used, aligned(4)))
const volatile uint8_t qnResourceSection[8] = {4, 0, 0, 0, 0, 0, 0, 0};

namespace qn {

ExecutableResources executableResources() {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = qnResourceSection[i];
    return ExecutableResources{readU32(bytes), readU32(bytes + 4)};
}

PackageHeader readPackageHeader(const std::string& executable, uint32_t builtSize) {
    PackageHeader header;
    uint64_t size = fileSize(executable);
    uint8_t bytes[12];
    if (size <= builtSize || !readFileAt(executable, builtSize, bytes, sizeof bytes)) return header;
    header.screenSaver = readU32(bytes + 8) != 0;
    header.packaged = builtSize != kUnbuiltSize && std::memcmp(bytes, "QNER", 4) == 0;
    if (header.packaged) header.archiveValue = readU32(bytes + 4);
    return header;
}

}  // namespace qn

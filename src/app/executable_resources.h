// Values the archive tool patches into the run time's executable: the section ".qn_res" holds
// two little-endian uint32 values, the size of the executable as built (4 while no package has
// been appended) and the compiled-files value.
#pragma once

#include <cstdint>
#include <string>

namespace qn {

constexpr const char* kResourceSectionName = ".qn_res";
constexpr uint32_t kUnbuiltSize = 4;

struct ExecutableResources {
    uint32_t builtSize = kUnbuiltSize;
    uint32_t binValue = 0;
};

ExecutableResources executableResources();

// What the header behind the built size says: packaged mode, the value handed to the pack
// archives, and the screen-saver flag.
struct PackageHeader {
    bool packaged = false;
    bool screenSaver = false;
    uint32_t archiveValue = 0;
};

PackageHeader readPackageHeader(const std::string& executable, uint32_t builtSize);

}  // namespace qn

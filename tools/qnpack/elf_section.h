// Finding a named section in an ELF executable, to patch the values the run time keeps there.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qn::qnpack {

struct SectionPlace {
    uint64_t offset = 0;  // in the file
    uint64_t size = 0;
};

// False when the bytes are not a little-endian ELF file or hold no such section with contents
// in the file.
bool findElfSection(std::span<const uint8_t> file, std::string_view name, SectionPlace& place);

}  // namespace qn::qnpack

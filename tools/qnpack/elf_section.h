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

// How many bytes from the start of an ELF file findElfSection needs: up to the end of the
// section header table, which linkers place after the sections. `header` is the file's first
// bytes (at least 64); 0 when they are not a little-endian ELF header.
uint64_t elfSectionTableEnd(std::span<const uint8_t> header);

// False when the bytes are not a little-endian ELF file or hold no such section with contents
// in the file.
bool findElfSection(std::span<const uint8_t> file, std::string_view name, SectionPlace& place);

}  // namespace qn::qnpack

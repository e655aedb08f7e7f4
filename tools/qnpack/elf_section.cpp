#include "elf_section.h"

#include <cstring>

#include "base/little_endian.h"

namespace qn::qnpack {

namespace {

// Where the fields this search needs sit in the file header and in a section header, for
// 32-bit and 64-bit ELF files; `wide` fields are 8 bytes in the 64-bit form, 4 in the other.
struct ElfLayout {
    size_t sectionTable;       // e_shoff (wide)
    size_t sectionEntrySize;   // e_shentsize
    size_t sectionCount;       // e_shnum
    size_t nameSectionIndex;   // e_shstrndx
    size_t sectionHeaderSize;  // the smallest valid e_shentsize
    size_t sectionOffset;      // sh_offset (wide)
    size_t sectionSize;        // sh_size (wide)
    bool wide;
};
constexpr ElfLayout kElf32{0x20, 0x2E, 0x30, 0x32, 40, 0x10, 0x14, false};
constexpr ElfLayout kElf64{0x28, 0x3A, 0x3C, 0x3E, 64, 0x18, 0x20, true};

constexpr size_t kClassByte = 4;     // 1: 32-bit, 2: 64-bit
constexpr size_t kDataByte = 5;      // 1: little-endian
constexpr size_t kHeaderBytes = 64;  // enough for either file header
constexpr size_t kNameField = 0;     // sh_name: offset into the section-name table
constexpr size_t kTypeField = 4;     // sh_type
constexpr uint32_t kNoBits = 8;      // SHT_NOBITS: occupies no space in the file

uint64_t readWide(const uint8_t* p, bool wide) { return wide ? readU64(p) : readU32(p); }

const ElfLayout* layoutOf(std::span<const uint8_t> file) {
    if (file.size() < kHeaderBytes ||
        std::memcmp(file.data(),
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        file[kDataByte] != 1)
        return nullptr;
    if (file[kClassByte] == 1) return &kElf32;
    return file[kClassByte] == 2 ? &kElf64 : nullptr;
}

}  // namespace

uint64_t elfSectionTableEnd(std::span<const uint8_t> header) {
    const ElfLayout* layout = layoutOf(header);
    if (!layout) return 0;
    const uint8_t* bytes = header.data();
    return readWide(bytes + layout->sectionTable, layout->wide) +
           uint64_t{readU16(bytes + layout->sectionCount)} * readU16(bytes + layout->sectionEntrySize);
}

bool findElfSection(std::span<const uint8_t> file, std::string_view name, SectionPlace& place) {
    const ElfLayout* found = layoutOf(file);
    if (!found) return false;
    const ElfLayout& layout = *found;
    const uint8_t* bytes = file.data();
    uint64_t table = readWide(bytes + layout.sectionTable, layout.wide);
    uint64_t entrySize = readU16(bytes + layout.sectionEntrySize);
    uint64_t count = readU16(bytes + layout.sectionCount);
    uint64_t namesIndex = readU16(bytes + layout.nameSectionIndex);
    if (entrySize < layout.sectionHeaderSize || namesIndex >= count || table > file.size() ||
        count * entrySize > file.size() - table)
        return false;

    auto header = [&](uint64_t index) { return bytes + table + index * entrySize; };
    uint64_t namesOffset = readWide(header(namesIndex) + layout.sectionOffset, layout.wide);
    uint64_t namesSize = readWide(header(namesIndex) + layout.sectionSize, layout.wide);
    if (namesOffset > file.size() || namesSize > file.size() - namesOffset) return false;
    std::string_view names(reinterpret_cast<const char*>(bytes + namesOffset), namesSize);

    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* section = header(i);
        uint32_t nameAt = readU32(section + kNameField);
        if (nameAt >= names.size()) continue;
        std::string_view sectionName = names.substr(nameAt);
        sectionName = sectionName.substr(0, sectionName.find('\0'));
        if (sectionName != name || readU32(section + kTypeField) == kNoBits) continue;
        place.offset = readWide(section + layout.sectionOffset, layout.wide);
        place.size = readWide(section + layout.sectionSize, layout.wide);
        return place.offset <= file.size() && place.size <= file.size() - place.offset;
    }
    return false;
}

}  // namespace qn::qnpack

#include "base/script_key.h"

#include "base/crc32.h"
#include "base/format_version.h"

#include <cstring>
#include <string>

namespace qn {

std::array<uint8_t, 4> scriptKey() {
    const std::string text = std::string(kScriptKeyPrefix) + std::to_string(kFormatVersion);
    uint32_t crc = crc32(0, text.data(), text.size());
    return {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
            static_cast<uint8_t>(crc)};
}

void scrambleSection(std::span<uint8_t> section, const std::array<uint8_t, 4>& key) {
    // Four bytes at a time: the key repeats every four bytes, so one 32-bit word covers it.
    uint32_t word;
    std::memcpy(&word, key.data(), 4);
    size_t i = 0;
    for (; i + 4 <= section.size(); i += 4) {
        uint32_t value;
        std::memcpy(&value, section.data() + i, 4);
        value ^= word;
        std::memcpy(section.data() + i, &value, 4);
    }
    for (; i < section.size(); ++i) section[i] ^= key[i % 4];
}

}  // namespace qn

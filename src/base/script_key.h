// The key that scrambles the four sections of a compiled script. The compiler and the run
// time both derive it from the same text, this prefix followed by the format number, so
// changing either invalidates every compiled game.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qn {

inline constexpr std::string_view kScriptKeyPrefix = "QUARNE script sections, ";

// The CRC-32 of the key text, most significant byte first.
std::array<uint8_t, 4> scriptKey();

// Scrambles or descrambles (the same operation) one section in place: byte i is XOR-ed with
// key byte i mod 4, i counted from the start of the section.
void scrambleSection(std::span<uint8_t> section, const std::array<uint8_t, 4>& key);

}  // namespace qn

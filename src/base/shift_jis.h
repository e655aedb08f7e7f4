// Scanning of Shift-JIS byte strings. A lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it
// form one double-byte character; that second byte may be any value from 0x40 up, including
// '\\' (0x5C), 'A'-'Z' and '|'. Every search for a separator or a letter therefore walks the
// text character by character so that it never stops on such a trail byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qn {

constexpr bool isLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Byte length of the character that starts at `pos` (< text.size()): 2 for a lead byte,
// 1 otherwise. A lead byte in the last position has no trail byte and counts as one byte,
// so a walk never steps past the end of the text.
inline size_t charLength(std::string_view text, size_t pos) {
    return isLeadByte(static_cast<uint8_t>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

// Position of the first single-byte character `c` at or after `from` (which must be the start
// of a character), or npos. The trail byte of a double-byte character never matches.
size_t findChar(std::string_view text, char c, size_t from = 0);

// Position of the last single-byte character `c`, or npos. Shift-JIS cannot be read backwards,
// so this walks the whole text from the start.
size_t findLastChar(std::string_view text, char c);

// Replaces every single-byte character `from` by `to`, leaving double-byte characters whole
// (turning '\\' into '/' and back in paths).
void replaceChar(std::span<char> text, char from, char to);

// Equal without regard to the case of ASCII letters, byte by byte (for names that are not
// Shift-JIS text: machine paths, suffixes, scrambled bytes).
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);
// Equal without regard to ASCII letter case, where both bytes of a double-byte character must
// match exactly (its trail byte may look like a letter).
bool sjisEqualIgnoringCase(std::string_view a, std::string_view b);

// Lower-cases the ASCII letters A-Z and skips both bytes of each double-byte character, so
// that the trail byte of, say, 0x82 0x41 keeps its value.
void foldPathCaseInPlace(std::span<char> path);
std::string foldPathCase(std::string_view path);

}  // namespace qn

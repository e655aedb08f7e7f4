// Character-level transforms of Shift-JIS texts: counting and cutting by characters (a
// double-byte character counts once), conversion between the single-byte forms (ASCII and
// half-width katakana) and their double-byte JIS X 0208 forms, and letter case including the
// full-width Latin letters.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace qn {

// Number of characters in `text`.
size_t sjisCharCount(std::string_view text);

// Byte offset at which character `index` starts; text.size() when the text has no more
// characters than that.
size_t sjisCharOffset(std::string_view text, size_t index);

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a character boundary
// (a cut never leaves a lead byte without its trail byte).
size_t sjisFitLength(std::string_view text, size_t maxBytes);

// `count` characters from character `start` (what lies beyond the end is simply absent).
std::string sjisSubstring(std::string_view text, size_t start, size_t count);
// The text without `count` characters from character `start`.
std::string sjisRemove(std::string_view text, size_t start, size_t count);

// Printable ASCII and half-width katakana to their double-byte forms. A half-width kana
// followed by the voiced (0xDE) or semi-voiced (0xDF) mark becomes the one combined kana where
// JIS X 0208 has it (0xB6 0xDE → ガ); other characters are copied.
std::string sjisToWide(std::string_view text);
// The reverse: each double-byte character that is the wide form of a single-byte character (or
// of a kana with its mark) becomes that form again; other characters are copied.
std::string sjisToNarrow(std::string_view text);

enum class LetterCase { upper, lower };
// Changes the case of the ASCII letters, and with `wideLetters` also of the full-width Latin
// letters (0x82 0x60-0x79 upper, 0x82 0x81-0x9A lower). Double-byte characters are never
// mistaken for ASCII through their trail bytes.
void changeLetterCase(std::span<char> text, LetterCase letterCase, bool wideLetters);

}  // namespace qn

/*
 * Walks Shift-JIS byte strings one character at a time with charLength, so searches, replacements,
 * case folding and comparisons touch only single-byte characters and never the trail byte of a
 * double-byte one.
 */
#include "base/shift_jis.h"

namespace qn {

size_t findChar(std::string_view text, char c, size_t from) {
    // Stepping by charLength skips trail bytes: for the bytes 0x82 0x5C, searching for '\\' from 0
    // returns npos.
    for (size_t pos = from; pos < text.size(); pos += charLength(text, pos)) {
        if (text[pos] == c) return pos;
    }
    return std::string_view::npos;
}

size_t findLastChar(std::string_view text, char c) {
    size_t found = std::string_view::npos;
    for (size_t pos = 0; pos < text.size(); pos += charLength(text, pos)) {
        // Each later match overwrites found, so the last one wins and the walk cannot stop early.
        if (text[pos] == c) found = pos;
    }
    return found;
}

void replaceChar(std::span<char> text, char from, char to) {
    std::string_view view(text.data(), text.size());
    for (size_t pos = 0; pos < view.size(); pos += charLength(view, pos)) {
        if (text[pos] == from) text[pos] = to;
    }
}

void foldPathCaseInPlace(std::span<char> path) {
    std::string_view view(path.data(), path.size());
    for (size_t pos = 0; pos < view.size(); pos += charLength(view, pos)) {
        if (path[pos] >= 'A' && path[pos] <= 'Z') path[pos] = static_cast<char>(path[pos] + ('a' - 'A'));
    }
}

std::string foldPathCase(std::string_view path) {
    std::string folded(path);
    foldPathCaseInPlace(folded);
    return folded;
}

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool sjisEqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t pos = 0; pos < a.size();) {
        const size_t length = charLength(a, pos);
        if (length == 2) {
            // Only a's lead byte sets the length; if b differs at that byte, the first comparison
            // already fails. Example: 0x82 0x41 against 0x82 0x61 is unequal here, though
            // equalIgnoringAsciiCase calls them equal.
            if (a[pos] != b[pos] || a[pos + 1] != b[pos + 1]) return false;
        } else if (lowerAscii(a[pos]) != lowerAscii(b[pos])) {
            return false;
        }
        pos += length;
    }
    return true;
}

}  // namespace qn

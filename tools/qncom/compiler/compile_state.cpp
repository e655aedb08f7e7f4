/*
 * Implements CompileState's name lookups and the text helpers the compiler's checks and messages
 * use. A variable lookup tries the file's own locals before the globals. Constants are searched
 * through the files listed as visible from that file. closestKnownName gathers all of these names
 * into one sorted list for closestName, which ranks them with editDistance. toShiftJis and
 * findUnencodable convert through one iconv converter that lives for the whole run.
 */
#include "compiler/compile_state.h"

#include <iconv.h>

#include <algorithm>
#include <unordered_set>

namespace qn::qncom {

// A negative or out-of-range file skips the locals and searches only the globals; a local hides a
// global of the same name. The pointer points into `variables`, so it stays valid only until that
// vector reallocates.
const Variable* CompileState::findVariable(int file, std::string_view name) const {
    if (file >= 0 && file < static_cast<int>(localVariables.size())) {
        auto local = localVariables[file].find(name);
        if (local != localVariables[file].end()) return &variables[local->second];
    }
    auto global = globalVariables.find(name);
    return global == globalVariables.end() ? nullptr : &variables[global->second];
}

const Value* CompileState::findConstant(int file, std::string_view name) const {
    // Files are tried in the order of visibleConstantFiles[file], so the first listed file that
    // defines the name wins.
    if (file < 0 || file >= static_cast<int>(visibleConstantFiles.size())) return nullptr;
    for (int visible : visibleConstantFiles[file]) {
        auto found = constants[visible].find(name);
        if (found != constants[visible].end()) return &found->second;
    }
    return nullptr;
}

std::string_view CompileState::closestKnownName(int file, std::string_view name) const {
    std::vector<std::string_view> names;
    for (const auto& [known, index] : globalVariables) names.push_back(known);
    if (file >= 0 && file < static_cast<int>(localVariables.size()))
        for (const auto& [known, index] : localVariables[file]) names.push_back(known);
    if (file >= 0 && file < static_cast<int>(visibleConstantFiles.size()))
        for (int visible : visibleConstantFiles[file])
            for (const auto& [known, value] : constants[visible]) names.push_back(known);
    std::sort(names.begin(), names.end());  // the same hint whatever the hash order
    // closestName replaces its best only on a strictly smaller distance, so after the sort, ties
    // go to the alphabetically first name, and duplicate names change nothing.
    return closestName(name, names);
}

bool isKeyword(std::string_view word) {
    // The set is built once, on the first call.
    static const std::unordered_set<std::string_view> keywords = {
        "if",   "elif",   "else",  "end",     "loop",   "while", "break", "next", "leave", "redo", "jump",
        "call", "return", "const", "include", "global", "local", "keep",  "int",  "real",  "str",  "num",
    };
    return keywords.count(word) != 0;
}

bool toShiftJis(std::string_view utf8, std::string& sjis) {
    // Pure ASCII is copied unchanged, without touching iconv.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        sjis.assign(utf8);
        return true;
    }
    // One converter for the whole run: opening iconv costs far more than a conversion.
    static iconv_t converter = iconv_open("CP932", "UTF-8");
    // A failed open is kept too, so every later non-ASCII conversion returns false without
    // retrying.
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    // Calling with null input resets the shared converter's shift state, which an earlier failed
    // call may have left behind.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // Each UTF-8 byte gives at most one output byte here, because a 2 to 4 byte character becomes
    // at most 2 Shift-JIS bytes and ASCII maps one to one. The buffer therefore cannot run out.
    sjis.resize(utf8.size() * 2 + 4);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* out = sjis.data();
    size_t outLeft = sjis.size();
    // Characters with no CP932 form and malformed UTF-8 both end here; sjis then holds partial
    // output.
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return false;
    sjis.resize(sjis.size() - outLeft);
    return true;
}

// Keeps a single row of the table: row[j] is the distance between a's first i bytes and b's first
// j bytes, and diagonal holds the previous row's row[j-1]. The comparison is by byte, so a
// multi-byte character counts as several edits. For example, "cat" and "cart" give 1.
int editDistance(std::string_view a, std::string_view b) {
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            int above = row[j];
            // The three candidates are deletion, insertion and substitution, where a substitution
            // costs nothing when the bytes are equal.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Converts each non-ASCII character on its own, so the offset returned is that of the first
// character that fails.
size_t findUnencodable(std::string_view utf8, std::string_view* character) {
    std::string ignored;
    for (size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte sets the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
        // otherwise four. A stray continuation byte is treated as a two-byte lead. The min keeps a
        // truncated sequence inside the string, where toShiftJis then fails on it.
        size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        length = std::min(length, utf8.size() - i);
        if (b >= 0x80 && !toShiftJis(utf8.substr(i, length), ignored)) {
            if (character) *character = utf8.substr(i, length);
            return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

std::string quotedName(std::string_view name) {
    std::string text;
    text.reserve(name.size() + 2);
    text.push_back('\'');
    text.append(name);
    text.push_back('\'');
    return text;
}

}  // namespace qn::qncom

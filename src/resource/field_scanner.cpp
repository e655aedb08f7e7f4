/*
 * Walks a text's bytes once, reporting each comma-separated field and each line end to two
 * callbacks; readFields and countFields share that walk and differ only in what they do at those
 * callbacks. readFields scans a copy with CR LF appended so that the last line ends like the
 * others. It then compares each line end's position with the original size, so that the appended
 * end is never taken for an extra empty line.
 */
#include "resource/field_scanner.h"

#include "base/shift_jis.h"

namespace qn {

namespace {

// fieldText cuts every stored field to this many bytes.
constexpr size_t kMaxFieldBytes = 4095;

// empty stays true until a byte other than a space, tab or quote appears; hasSeparator is set by
// the line's first comma outside quotes.
struct LineState {
    bool empty = true;
    bool hasSeparator = false;
};

// Walks `bytes`, calling onSeparator(field) at each separating comma and
// onLineEnd(field, line, lineEndPosition) at each line end; `field` runs from the field's start
// (past leading spaces and tabs) to the comma or line end.
template <typename OnSeparator, typename OnLineEnd>
void walkFields(std::string_view bytes, OnSeparator onSeparator, OnLineEnd onLineEnd) {
    bool doubleQuoted = false;
    bool singleQuoted = false;
    LineState line;
    size_t fieldStart = 0;
    bool fieldStarted = false;
    size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            // CR LF is taken as one line end: in "a\r\nb" the end at 1 moves the walk to 3.
            const size_t next = c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? i + 2 : i + 1;
            onLineEnd(bytes.substr(fieldStart, i - fieldStart), line, i);
            doubleQuoted = false;
            line = LineState{};
            fieldStart = next;
            fieldStarted = false;
            i = next;
            continue;
        }
        // Advancing by whole characters means a double-byte character's second byte is never
        // tested on its own.
        const size_t length = charLength(bytes, i);
        if (c == ',' && !doubleQuoted && !singleQuoted) {
            onSeparator(bytes.substr(fieldStart, i - fieldStart));
            line.hasSeparator = true;
            line.empty = false;
            fieldStart = i + 1;
            fieldStarted = false;
        } else if (c == ' ' || c == '\t') {
            // Until a field has other content, each space or tab moves its start past itself;
            // spaces after content stay in the field.
            if (!fieldStarted) fieldStart = i + 1;
        } else {
            if (c == '"')
                doubleQuoted = !doubleQuoted;
            else if (c == '\'')
                singleQuoted = !singleQuoted;
            else
                line.empty = false;
            fieldStarted = true;
        }
        i += length;
    }
}

std::string fieldText(std::string_view field) { return std::string(field.substr(0, kMaxFieldBytes)); }

}  // namespace

std::vector<std::string> readFields(std::string_view file) {
    std::string bytes(file);
    bytes += "\r\n";
    std::vector<std::string> fields;
    walkFields(
        bytes, [&](std::string_view field) { fields.push_back(fieldText(field)); },
        [&](std::string_view field, const LineState& line, size_t lineEnd) {
            if (line.hasSeparator)
                fields.push_back(fieldText(field));
            else if (line.empty && lineEnd < file.size())
                fields.emplace_back();
        });
    return fields;
}

int64_t countFields(std::string_view file) {
    int64_t count = 0;
    walkFields(
        file, [&](std::string_view) { ++count; },
        [&](std::string_view, const LineState& line, size_t) {
            if (!line.empty) ++count;
        });
    return count;
}

}  // namespace qn

/*
 * Prepares loaded source text and renders diagnostics against it. prepareSource must run before
 * line() or render, since both read the lineStarts it builds; it also strips a UTF-8 byte order
 * mark and reports the first malformed byte. Diagnostics collects errors and warnings in any
 * order, and render prints them sorted by position, each with its source line and a caret.
 */
#include "compiler/source_files.h"

#include <algorithm>
#include <tuple>

namespace qn::qncom {
namespace {

// Length of the UTF-8 sequence starting at `p`, or 0 when it is malformed.
size_t utf8Length(const unsigned char* p, const unsigned char* end) {
    unsigned char b = p[0];
    // The lead byte gives the length: E3 (1110 0011) starts a 3-byte sequence. C0 and C1 are
    // refused, as are sequences cut short by end and those with a continuation byte outside
    // 80..BF.
    size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (length == 0 || (b >= 0xC0 && b < 0xC2) || static_cast<size_t>(end - p) < length) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return length;
}

// Width of the code point starting at `p` in a terminal: CJK and full-width forms take two.
int displayWidth(const unsigned char* p, size_t length) {
    if (length < 3) return 1;
    // Only 3-byte sequences are decoded; 4-byte ones are taken as 0x20000 and so count as wide. E3
    // 81 82 gives 0x3042, which lies inside 2E80..A4CF, so its width is 2.
    uint32_t code = length == 3 ? ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F) : 0x20000;
    bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                (code >= 0xFF00 && code <= 0xFF60) || (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x20000;
    return wide ? 2 : 1;
}

}  // namespace

std::string_view SourceFile::line(int number) const {
    // number is 1-based and must lie from 1 to lineCount().
    size_t begin = lineStarts[number - 1];
    size_t end = number < lineCount() ? lineStarts[number] : text.size();
    std::string_view line(text.data() + begin, end - begin);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

int64_t prepareSource(SourceFile& file) {
    if (file.text.starts_with("\xEF\xBB\xBF")) file.text.erase(0, 3);
    file.lineStarts.clear();
    file.lineStarts.push_back(0);
    const auto* begin = reinterpret_cast<const unsigned char*>(file.text.data());
    const auto* end = begin + file.text.size();
    int64_t invalid = -1;
    for (const unsigned char* p = begin; p < end;) {
        if (*p < 0x80) {
            // A newline that ends the text starts no new line, so "a\n" has one line.
            if (*p == '\n' && p + 1 < end) file.lineStarts.push_back(static_cast<uint32_t>(p + 1 - begin));
            ++p;
            continue;
        }
        size_t length = utf8Length(p, end);
        if (length == 0) {
            // Only the first offset is kept; the scan steps one byte at a time so that later lines
            // are still indexed.
            if (invalid < 0) invalid = p - begin;
            length = 1;
        }
        p += length;
    }
    return invalid;
}

void Diagnostics::error(int file, int line, int column, std::string message) {
    list_.push_back({Severity::Error, file, line, column, std::move(message)});
    // Only errors count toward errors_.
    ++errors_;
}

void Diagnostics::warning(int file, int line, int column, std::string message) {
    list_.push_back({Severity::Warning, file, line, column, std::move(message)});
}

std::string Diagnostics::render(const std::deque<SourceFile>& files) const {
    std::vector<const Diagnostic*> ordered;
    for (const Diagnostic& d : list_) ordered.push_back(&d);
    // Stable, so diagnostics at the same position keep the order in which they were reported.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Diagnostic* a, const Diagnostic* b) {
        return std::tie(a->file, a->line, a->column) < std::tie(b->file, b->line, b->column);
    });
    std::string out;
    for (const Diagnostic* d : ordered) {
        const char* kind = d->severity == Severity::Error ? "error" : "warning";
        if (d->file < 0 || d->line == 0) {
            out += (d->file < 0 ? std::string("qncom") : files[d->file].path) + ": " + kind + ": " + d->message + "\n";
            continue;
        }
        std::string_view line = files[d->file].line(d->line);
        // Clamped so that a column past the end puts the caret after the last character.
        size_t column = std::min<size_t>(d->column, line.size());
        // Characters before the column give the column number; the caret line copies tabs
        // and pads wide characters with two spaces so that it lines up under the source.
        int characters = 0;
        std::string caret;
        const auto* p = reinterpret_cast<const unsigned char*>(line.data());
        for (size_t i = 0; i < column;) {
            // A malformed byte counts as one character. Column 3 on the line あa (E3 81 82 61)
            // gives characters 1, printed column 2, and a caret line of two spaces followed by ^.
            size_t length = std::max<size_t>(1, utf8Length(p + i, p + line.size()));
            caret.append(p[i] == '\t' ? "\t" : std::string(displayWidth(p + i, length), ' '));
            ++characters;
            i += length;
        }
        out += files[d->file].path + ":" + std::to_string(d->line) + ":" + std::to_string(characters + 1) + ": " +
               kind + ": " + d->message + "\n";
        out.append(line).append("\n").append(caret).append("^\n");
    }
    return out;
}

}  // namespace qn::qncom

// Walks a source file line by line, telling statement lines from text lines and removing
// comments from statements.
//
// A line is a statement when it starts with a keyword, a command name, a label (`*name`) or
// a system variable, or when its first word is followed by an assignment operator or `[`.
// Every other non-blank line is message text; a line starting with `\` is always text.
#pragma once

#include "compiler/source_files.h"

#include <string>
#include <string_view>

namespace qn::qncom {

enum class LineKind : uint8_t { Blank, Text, Statement };

struct SourceLine {
    int number = 0;
    LineKind kind = LineKind::Blank;
    std::string_view text;  // the whole line; comments blanked out in statements
    size_t start = 0;       // first byte of the content (after indentation and a text `\`)
};

class LineReader {
public:
    explicit LineReader(const SourceFile& file) : file_(file) {}
    bool next(SourceLine& line);

private:
    LineKind classify(std::string_view text, size_t start) const;
    std::string_view stripComments(std::string_view text, size_t start);

    const SourceFile& file_;
    int number_ = 0;
    bool inBlockComment_ = false;
    std::string buffer_;
};

bool isStatementWord(std::string_view word);

// The note for a lexer error at `column` of a statement that starts at `start`: when the
// line starts with a keyword or a command name and the error is a character that no statement
// uses, the line is likely prose ("next morning, we left early."). Empty otherwise.
std::string statementWordNote(std::string_view line, size_t start, size_t column);

}  // namespace qn::qncom

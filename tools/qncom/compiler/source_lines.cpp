/*
 * Splits a source file into classified lines for the compiler. LineReader::next walks the lines in
 * order and carries an open block comment from one line to the next. It tells blank, text and
 * statement lines apart through classify and the shared statement-word set. Statement lines have
 * their comments blanked by stripComments, whose scratch buffer can back the returned text, so a
 * line's text may be overwritten by a later call of next. statementWordNote uses the same word set
 * to explain lexer errors on lines that only look like statements.
 */
#include "compiler/source_lines.h"

#include "compiler/compile_state.h"
#include "compiler/lexer.h"

#include <unordered_set>

namespace qn::qncom {

bool isStatementWord(std::string_view word) {
    // Built once, on first use, from the command definitions plus the fixed keyword list; later
    // calls are a hash lookup.
    static const std::unordered_set<std::string_view> words = [] {
        std::unordered_set<std::string_view> names;
        for (const definitions::CommandDefinition& command : definitions::commandDefinitions())
            names.insert(command.name);
        for (std::string_view keyword :
             {"if",   "elif",   "else",  "end",     "loop",   "while", "break", "next", "leave", "redo", "jump",
              "call", "return", "const", "include", "global", "local", "keep",  "int",  "real",  "str",  "num"})
            names.insert(keyword);
        return names;
    }();
    return words.count(word) != 0;
}

std::string statementWordNote(std::string_view line, size_t start, size_t column) {
    // Malformed numbers and texts are mistakes in code.
    if (column < line.size() && (line[column] == '"' || (line[column] >= '0' && line[column] <= '9'))) return {};
    size_t end = start;
    while (end < line.size() && isIdentifierChar(line[end])) ++end;
    std::string_view word = line.substr(start, end - start);
    if (!isStatementWord(word)) return {};
    return std::string("; the line starts with the ") + (isKeyword(word) ? "keyword '" : "command '") +
           std::string(word) + "', so it is read as a statement (a \\ at its start makes it text)";
}

bool LineReader::next(SourceLine& line) {
    if (number_ >= file_.lineCount()) return false;
    ++number_;
    line = SourceLine{};
    line.number = number_;
    std::string_view text = file_.line(number_);
    size_t start = 0;
    if (inBlockComment_) {
        size_t close = text.find("*/");
        if (close == std::string_view::npos) {
            line.text = text;
            return true;
        }
        inBlockComment_ = false;
        start = close + 2;
    }
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    line.text = text;
    line.start = start;
    // Only indentation, or nothing at all, is left, so the line stays Blank.
    if (start >= text.size()) return true;
    // A leading backslash forces text, and the content begins after it, so `\if ...` shows a line
    // that starts with 'if'.
    if (text[start] == '\\') {
        line.kind = LineKind::Text;
        line.start = start + 1;
        return true;
    }
    line.kind = classify(text, start);
    if (line.kind == LineKind::Statement) {
        line.text = stripComments(text, start);
        size_t first = start;
        while (first < line.text.size() && (line.text[first] == ' ' || line.text[first] == '\t')) ++first;
        // A statement with nothing left after its comments are blanked, such as a line holding
        // only `// note`, becomes Blank.
        if (first >= line.text.size()) line.kind = LineKind::Blank;
    }
    return true;
}

LineKind LineReader::classify(std::string_view text, size_t start) const {
    char c = text[start];
    // A '/' start counts as a statement so that comment-only lines go through stripComments and
    // end up Blank.
    if (c == '*' || c == '@' || c == '/') return LineKind::Statement;
    if (!isIdentifierStart(c)) return LineKind::Text;
    size_t end = start;
    while (end < text.size() && isIdentifierChar(text[end])) ++end;
    if (isStatementWord(text.substr(start, end - start))) return LineKind::Statement;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    // A lone word that is not a statement word is text, e.g. 'Yes'.
    if (end >= text.size()) return LineKind::Text;
    std::string_view rest = text.substr(end, 2);
    // Examples: `x = 1`, `x[2] = 0` and `x++` are statements, while `a == b` stays text.
    if (rest[0] == '[' || (rest[0] == '=' && rest != "==") || rest == "++" || rest == "--") return LineKind::Statement;
    if (rest.size() == 2 && rest[1] == '=' && std::string_view("+-*/%&|^").find(rest[0]) != std::string_view::npos)
        return LineKind::Statement;
    return LineKind::Text;
}

std::string_view LineReader::stripComments(std::string_view text, size_t start) {
    bool copied = false;
    bool inString = false;
    for (size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '/' || i + 1 >= text.size()) continue;
        if (text[i + 1] == '/') return copied ? std::string_view(buffer_).substr(0, i) : text.substr(0, i);
        if (text[i + 1] != '*') continue;
        // The copy is made only at the first block comment, and the comment is overwritten with
        // spaces so later tokens keep their columns.
        if (!copied) {
            buffer_.assign(text);
            copied = true;
        }
        size_t close = text.find("*/", i + 2);
        size_t stop = close == std::string_view::npos ? text.size() : close + 2;
        for (size_t k = i; k < stop; ++k) buffer_[k] = ' ';  // keep the columns of what follows
        if (close == std::string_view::npos) {
            inBlockComment_ = true;
            break;
        }
        // Scanning continues right after the closed comment, in the blanked copy.
        i = stop - 1;
        text = buffer_;
    }
    return copied ? std::string_view(buffer_) : text;
}

}  // namespace qn::qncom

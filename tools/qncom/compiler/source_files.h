// The source files of a project and the diagnostics reported against them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qn::qncom {

struct SourceFile {
    std::string path;  // relative to the project folder, '/' separators, as shown in messages
    std::string text;  // UTF-8 without byte-order mark
    std::vector<uint32_t> lineStarts;
    bool isInclude = false;
    bool isUtf8 = true;
    int scriptNumber = -1;

    int lineCount() const { return static_cast<int>(lineStarts.size()); }
    std::string_view line(int number) const;  // 1-based, without the line end
};

// Splits the text into lines; returns the byte offset of the first byte that is not valid
// UTF-8, or -1.
int64_t prepareSource(SourceFile& file);

enum class Severity : uint8_t { Error, Warning };

struct Diagnostic {
    Severity severity;
    int file;    // index into the project's files, -1 for the project as a whole
    int line;    // 1-based, 0 when none
    int column;  // byte offset in the line, 0-based
    std::string message;
};

class Diagnostics {
public:
    void error(int file, int line, int column, std::string message);
    void warning(int file, int line, int column, std::string message);
    int errorCount() const { return errors_; }
    int warningCount() const { return static_cast<int>(list_.size()) - errors_; }
    const std::vector<Diagnostic>& list() const { return list_; }

    // Drops every diagnostic that `keep` does not accept.
    template <typename Keep>
    void keepOnly(Keep keep) {
        std::erase_if(list_, [&](const Diagnostic& d) { return !keep(d); });
        errors_ = static_cast<int>(std::count_if(list_.begin(), list_.end(),
                                                 [](const Diagnostic& d) { return d.severity == Severity::Error; }));
    }

    // `file:line:column: error: message`, the line and a caret under the column, in source
    // order. Columns count characters, as editors do.
    std::string render(const std::deque<SourceFile>& files) const;

private:
    std::vector<Diagnostic> list_;
    int errors_ = 0;
};

}  // namespace qn::qncom

/*
 * Makes a new project by writing each starter file built into the program under the target folder.
 * Before a file is written, the lines of qnproject.ini and theme.qnh that hold the title and
 * screen size are replaced with the chosen values. parseProjectSize checks a WIDTHxHEIGHT text
 * against the kit's limits and stores it in the options. createNewProject checks the title,
 * refuses a folder that exists and is not empty, and then writes the files; on the first failure
 * it removes what was written. Both functions return an empty string on success and a message on
 * failure.
 */
#include "new_project.h"

#include "base/text_encoding.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace qn::qncom {
namespace {

namespace fs = std::filesystem;

// The kit lays its screens out from the screen size; below this its text no longer fits.
constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 360;
// Upper bound for each side: 8192x8192 passes, while 8193x720 is refused.
constexpr int kMaximumSize = 8192;

// A line of a starter file that the options replace: the first line of `file` that starts
// with `prefix` becomes the prefix followed by the value.
struct ReplacedLine {
    std::string_view file;
    std::string_view prefix;
    std::string value;
};

// Wraps the text in double quotes and puts a backslash before each quote and each backslash, so
// the title Say "hi" becomes "Say \"hi\"" in theme.qnh.
std::string quotedScriptText(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Applies, in order, only the rules whose file equals path. Each rule walks the line starts until
// one begins with its prefix, and only that first line is replaced, up to but not including its
// '\n'. A rule whose prefix starts no line leaves the text as it was.
std::string withReplacedLines(std::string_view path, std::string text, const ReplacedLine* lines, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const ReplacedLine& line = lines[i];
        if (line.file != path) continue;
        size_t start = 0;
        // A line matches only when the prefix sits at its very start; a prefix that appears
        // further into a line is not found.
        while (start < text.size() && text.compare(start, line.prefix.size(), line.prefix) != 0) {
            size_t end = text.find('\n', start);
            start = end == std::string::npos ? text.size() : end + 1;
        }
        if (start == text.size()) continue;
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // For example, with the prefix "width = " and the value "1920", the line "width = 1280"
        // becomes "width = 1920".
        text.replace(start, end - start, std::string(line.prefix) + line.value);
    }
    return text;
}

// Returns an empty string for a usable title. The checks run in order: empty, control characters,
// Shift-JIS form, then length.
std::string titleProblem(const std::string& title) {
    if (title.empty()) return "the title is empty";
    for (unsigned char c : title) {
        // The bytes are checked one by one; bytes from 0x80 up, which make up UTF-8 sequences,
        // pass here and are judged by the round trip below.
        if (c < 0x20 || c == 0x7F) return "the title cannot hold control characters or line feeds";
    }
    const std::string sjis = utf8ToSjis(title);
    // A character with no Shift-JIS form does not survive the conversion there and back, so the
    // result differs from the title.
    if (sjisToUtf8(sjis) != title) return "the title has a character that Shift-JIS cannot represent";
    // The limit counts Shift-JIS bytes, not UTF-8 bytes.
    if (sjis.size() > 128) return "the title is at most 128 bytes in Shift-JIS";
    return "";
}

}  // namespace

// Splits at the first 'x' and requires from_chars to consume each side completely: "1280x720"
// gives 1280 and 720, while "1280X720", "1280x720x" and " 1280x720" are refused.
std::string parseProjectSize(const std::string& text, NewProjectOptions& options) {
    const size_t x = text.find('x');
    int width = 0, height = 0;
    const char* end = text.data() + text.size();
    // The x == 0 and trailing-x tests are needed: from_chars on an empty range leaves ptr at its
    // start, which is also that range's end, so "x720" and "1280x" would otherwise pass.
    if (x == std::string::npos || std::from_chars(text.data(), text.data() + x, width).ptr != text.data() + x ||
        std::from_chars(text.data() + x + 1, end, height).ptr != end || x == 0 || x + 1 == text.size())
        return "--size takes WIDTHxHEIGHT, such as 1280x720, not '" + text + "'";
    // A side too long for int makes from_chars report out of range and leave the value at 0 while
    // still consuming the digits, so "99999999999x720" is refused here as below the minimum.
    if (width < kMinimumWidth || height < kMinimumHeight || width > kMaximumSize || height > kMaximumSize)
        return "--size " + text + " is outside what the starter kit lays out (" + std::to_string(kMinimumWidth) + "x" +
               std::to_string(kMinimumHeight) + " to " + std::to_string(kMaximumSize) + "x" +
               std::to_string(kMaximumSize) + ")";
    // The options change only after both sides have passed.
    options.width = width;
    options.height = height;
    return "";
}

std::string createNewProject(const NewProjectOptions& options) {
    // The title is checked before anything on disk is touched.
    if (std::string why = titleProblem(options.title); !why.empty()) return why;
    const fs::path folder = options.folder;
    std::error_code error;
    // The error_code overloads report failures through error instead of throwing; a folder that
    // exists must be an empty folder.
    const bool existed = fs::exists(folder, error);
    if (existed) {
        if (!fs::is_directory(folder, error)) return "'" + options.folder + "' exists and is not a folder";
        if (!fs::is_empty(folder, error))
            return "'" + options.folder + "' is not empty; a new project needs a new or empty folder";
    }
    // The folder was missing or empty: on a failure, whatever was written goes again.
    auto undo = [&] {
        if (!existed) {
            fs::remove_all(folder, error);
            return;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            fs::remove_all(entry.path(), error);
    };

    // The title goes into qnproject.ini as it is and into theme.qnh as a quoted script string; the
    // width and height go into both as decimal numbers.
    const ReplacedLine lines[] = {
        {"qnproject.ini", "title = ", options.title},
        {"qnproject.ini", "width = ", std::to_string(options.width)},
        {"qnproject.ini", "height = ", std::to_string(options.height)},
        {"theme.qnh", "const GAME_TITLE = ", quotedScriptText(options.title)},
        {"theme.qnh", "const SCREEN_W = ", std::to_string(options.width)},
        {"theme.qnh", "const SCREEN_H = ", std::to_string(options.height)},
    };
    for (size_t i = 0; i < kStarterFileCount; ++i) {
        const StarterFile& file = kStarterFiles[i];
        const fs::path path = folder / file.path;
        // create_directories sets or clears the shared error code on each call, so the test after
        // writing sees the result for this file's folders.
        fs::create_directories(path.parent_path(), error);
        // The embedded bytes are copied into a string and given any replacements for this path
        // before being written in binary mode.
        const std::string text = withReplacedLines(
            file.path, std::string(reinterpret_cast<const char*>(file.bytes), file.size), lines, std::size(lines));
        std::ofstream out(path, std::ios::binary);
        out << text;
        // A failed folder creation or a failed write undoes everything first; the filesystem's
        // message is added only when error was set.
        if (error || !out.flush()) {
            const std::string why = error ? ": " + error.message() : "";
            undo();
            return "cannot write '" + path.string() + "'" + why;
        }
    }
    return "";
}

}  // namespace qn::qncom

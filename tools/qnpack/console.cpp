/*
 * Prints errors and reports, and draws one progress line on standard error that is shared by every
 * Progress. complain() and report() first end that line with a newline, so their text starts on a
 * line of its own.
 */
#include "console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

namespace qn::qnpack {

namespace {

constexpr size_t kProgressFiles = 200;
// 16u << 20 is 16777216 bytes, 16 MiB; only a run above this size or above 200 files draws the
// line.
constexpr uint64_t kProgressBytes = 16u << 20;

// The progress line on standard error, while one is being drawn.
struct ProgressLine {
    bool open = false;
    size_t width = 0;
};
ProgressLine progressLine;

void endProgressLine() {
    if (!progressLine.open) return;
    std::fputc('\n', stderr);
    // Resetting the width to 0 leaves the next line nothing to cover.
    progressLine = ProgressLine{};
}

}  // namespace

void complain(const char* format, ...) {
    endProgressLine();
    std::fputs("qnpack: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

void report(const char* format, ...) {
    endProgressLine();
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

Progress::Progress(size_t fileCount, uint64_t byteCount)
    : total(fileCount), shown(isatty(STDERR_FILENO) && (fileCount > kProgressFiles || byteCount > kProgressBytes)) {}

Progress::~Progress() { endProgressLine(); }

void Progress::step(const std::string& name) {
    ++done;
    if (!shown) return;
    // The '\r' returns to the start of the line, so each step overwrites the one before it.
    int printed = std::fprintf(stderr, "\r[%zu/%zu] %s", done, total, name.c_str());
    // A shorter line than the one before must cover what that one left on the screen.
    size_t width = printed > 0 ? static_cast<size_t>(printed) : 0;
    if (width < progressLine.width) std::fprintf(stderr, "%*s", static_cast<int>(progressLine.width - width), "");
    progressLine.open = true;
    progressLine.width = width;
}

}  // namespace qn::qnpack

// What qnpack tells its user: errors as "qnpack: ..." on standard error, and a progress line
// for long runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qn::qnpack {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

void complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports on standard output (the verify results); like complain(), they start on a line of
// their own when a progress line is showing.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "\r[n/total] name" on standard error, shown only for runs of more than 200 files or 16 MiB,
// where the wait is long enough to be worth watching, and only when standard error is a
// terminal: in a log, each step would be a line of its own.
struct Progress {
    size_t total = 0;
    size_t done = 0;
    bool shown = false;

    Progress(size_t fileCount, uint64_t byteCount);
    ~Progress();  // ends the line
    void step(const std::string& name);
};

}  // namespace qn::qnpack

// The debug log: the lines scripts write to "debuglog.txt", a banner with the local time before
// the first entry of each run, and a warning once a run has written 10 MB.
//
// The log lies in the game folder; an installed game whose folder the player cannot write keeps
// it in the save folder instead.
#pragma once

#include <cstdint>
#include <string>

namespace qn {

constexpr char kDebugLogName[] = "debuglog.txt";
constexpr int64_t kDebugLogBudget = 10485760;  // bytes a run appends before every entry warns

struct DebugLogState {
    bool firstWrite = true;     // the banner is still to be written
    int64_t bytesAppended = 0;  // by the script's entries in this run
    std::string folder;         // where the log lies, chosen at its first use; ends in '/'

    // As at process start.
    void reset() { *this = DebugLogState{}; }
};

extern DebugLogState debugLog;

// Appends one entry (Shift-JIS, printf rules) to `fileName` in the log's folder. The first entry
// of the run writes the banner first, after deleting the old file when `clearFirst` is set; when
// `remainingBudget` is 0 or less the warning follows the entry and is shown in a message box.
// Returns the number of bytes this call appended. A file that cannot be opened is skipped.
int64_t writeLogEntry(const char* fileName, bool clearFirst, int64_t remainingBudget, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Deletes the debug log.
void deleteLog();

// The folder the log lies in: the game folder, or the save folder when the game folder cannot be
// written.
const std::string& debugLogFolder();

}  // namespace qn

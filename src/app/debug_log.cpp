/*
 * Script debug entries are written to a log file whose folder is chosen once and cached in
 * debugLog. Each entry is formatted printf-style and appended by opening the file in append mode
 * under app.processLock, so writers on other threads do not interleave. The first entry of a run
 * is preceded by a banner with the local date and time. The bytes written are returned to the
 * caller and not added to debugLog.bytesAppended here.
 */
#include "app/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "app/app_state.h"
#include "base/text_encoding.h"
#include "interp/errors.h"
#include "platform/platform.h"
#include "resource/configuration.h"

namespace qn {

DebugLogState debugLog;

namespace {

constexpr char kBanner[] =
    "//----------------------------------------------------------------------------\n"
    "//■%02d/%02d/%02d time=%02d:%02d:%02d\n"
    "//----------------------------------------------------------------------------";
constexpr char kBudgetWarning[] =
    "log が 10MB を超えました。\n\nこのまま続けていくと動作が遅くなっていく可能性があります。\n\n"
    "\t\t\t\t\t\t\t\t\t%s を削除していただくか、\n別の場所に待避させてください。";

// The length is measured on a copy because vsnprintf consumes a va_list. The second call is given
// size + 1 so its terminator lands in the string's own terminator slot. An error or an empty
// result gives "".
std::string formatted(const char* format, va_list arguments) {
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

std::string formatted(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatted(format, arguments);
    va_end(arguments);
    return text;
}

// Appends `text` and a line feed under the process-wide lock; the bytes written.
int64_t append(const std::string& path, const std::string& text) {
    std::lock_guard<std::mutex> lock(app.processLock);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    // If the file cannot be opened, nothing is written and 0 bytes are counted.
    if (!file) return 0;
    // The count includes the line feed, so the entry "abc" returns 4.
    const size_t written = std::fwrite(text.data(), 1, text.size(), file) + std::fwrite("\n", 1, 1, file);
    std::fclose(file);
    return static_cast<int64_t>(written);
}

void removeLog(const std::string& path) {
    std::lock_guard<std::mutex> lock(app.processLock);
    std::remove(path.c_str());
}

std::string banner() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so % 100 leaves two year digits and + 1 gives
    // the month from 1 to 12.
    return formatted(utf8ToSjis(kBanner).c_str(), local.tm_year % 100, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

}  // namespace

const std::string& debugLogFolder() {
    // Chosen on the first call only. The game folder is used unless it cannot be written and a
    // save folder is configured. Errors from creating the save folder are ignored.
    if (debugLog.folder.empty()) {
        debugLog.folder = app.exeDir;
        if (!folderWritable(app.exeDir) && !configuration.saveFolder.folder.empty()) {
            std::error_code ignored;
            std::filesystem::create_directories(configuration.saveFolder.folder, ignored);
            debugLog.folder = configuration.saveFolder.folder;
        }
        if (!debugLog.folder.empty() && debugLog.folder.back() != '/') debugLog.folder += '/';
    }
    return debugLog.folder;
}

int64_t writeLogEntry(const char* fileName, bool clearFirst, int64_t remainingBudget, const char* format, ...) {
    const std::string path = debugLogFolder() + fileName;
    int64_t appended = 0;
    // `clearFirst` matters only on the run's first entry; later calls never delete the file.
    if (debugLog.firstWrite) {
        if (clearFirst) removeLog(path);
        appended += append(path, banner());
        debugLog.firstWrite = false;
    }
    va_list arguments;
    va_start(arguments, format);
    appended += append(path, formatted(format, arguments));
    va_end(arguments);
    // Every call made at or past the budget adds the warning and shows the box again. The
    // warning's bytes are included in the returned count.
    if (remainingBudget <= 0) {
        const std::string warning = formatted(utf8ToSjis(kBudgetWarning).c_str(), fileName);
        appended += append(path, warning);
        showMessage("", "%s", warning.c_str());
    }
    return appended;
}

// Deletes the file in the log's folder, and choosing that folder first if no entry has done so
// yet.
void deleteLog() { removeLog(debugLogFolder() + kDebugLogName); }

}  // namespace qn

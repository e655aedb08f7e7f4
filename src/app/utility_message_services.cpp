// System utility services: message boxes, and the lines scripts write to the debug log.
#include "app/debug_log.h"
#include "app/system_utility_command.h"
#include "interp/errors.h"

namespace qn {

namespace {

int showText(const UtilityCall& call) {
    showMessage("", "= %.*s", static_cast<int>(call.text1.size()), call.text1.data());
    return 0;
}

// Services that once existed answer with a box saying they are gone.
int showDeleted(const UtilityCall& call) {
    showMessage("", "COM:%u Deleted.", call.number);
    return 0;
}

int deleteDebugLog(const UtilityCall&) {
    deleteLog();
    return 0;
}

int writeDebugLog(const UtilityCall& call) {
    debugLog.bytesAppended += writeLogEntry(kDebugLogName, true, kDebugLogBudget - debugLog.bytesAppended, "%.*s",
                                            static_cast<int>(call.text1.size()), call.text1.data());
    return 0;
}

constexpr UtilityEntry kMessageServices[] = {
    {2, showText}, {10, showDeleted}, {30, showDeleted}, {31, showDeleted}, {51, deleteDebugLog}, {52, writeDebugLog},
};

}  // namespace

std::span<const UtilityEntry> messageUtilityServices() { return kMessageServices; }

}  // namespace qn

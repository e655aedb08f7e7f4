// Slot 116, the system utility command: one command whose numeric sub-command reaches the
// operating-system services no other command covers. Each family of sub-commands lives in a
// file of its own and hands the command a table of services.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

// The decoded arguments of one call. Texts are Shift-JIS, as the script wrote them.
struct UtilityCall {
    uint32_t number = 0;
    bool hasResult = false;
    int32_t resultVariable = 0;
    int64_t resultElement = 0;
    std::string_view text1, text2;
    int64_t value1 = 0, value2 = 0, value3 = 0, value4 = 0;

    // Store into the result element by the variable rules (a text into a numeric variable, or a
    // number into a text one, reports TypeMismatch); without a result argument nothing is stored.
    // 0, or -1 after a report.
    int storeInt(int64_t value) const;
    int storeReal(double value) const;
    int storeText(std::string_view text) const;
};

// A service returns 0, or -1 after a report (which ends the script's turn).
using UtilityService = int (*)(const UtilityCall&);

struct UtilityEntry {
    uint32_t number;
    UtilityService service;
};

// The families of services.
std::span<const UtilityEntry> coreUtilityServices();
std::span<const UtilityEntry> messageUtilityServices();   // message boxes and the debug log
std::span<const UtilityEntry> switchUtilityServices();    // engine switches, window 0, the script pause
std::span<const UtilityEntry> fileUtilityServices();      // files, folders, the folder listing, free space
std::span<const UtilityEntry> registryUtilityServices();  // deleting registry values and keys
std::span<const UtilityEntry> textUtilityServices();      // the tokenizer and text lengths
std::span<const UtilityEntry> desktopUtilityServices();   // the administrator test, web addresses, folders
std::span<const UtilityEntry> dialogUtilityServices();    // save-file and folder dialogs

// What the services keep between calls; it starts afresh when the command is bound.
struct SystemUtilityState {
    std::vector<std::string> listing;  // the last folder listing, Shift-JIS names
    bool scriptPaused = false;
    uint32_t scriptPauseStart = 0;  // clock value when the script pause began

    void reset() { *this = SystemUtilityState{}; }
};

extern SystemUtilityState systemUtility;

// Installs the reader of the folder listing's system variable.
void installListingVariable();
std::span<const UtilityEntry> editUtilityServices();  // the edit control and the edit dialog

// Runs sub-command `call.number`; an unknown number does nothing and succeeds.
int runUtilityService(const UtilityCall& call);

void bindSystemUtilityCommand();

}  // namespace qn

/*
 * Fills the system-variable table with readers that compute machine and process figures at the
 * moment a script reads them. installMachineVariables stores one reader per numbered entry:
 * integer readers for most numbers and a text reader for the five folders. The values come from
 * the app and configuration state that start-up filled, and memory comes from the system at each
 * read. Readers shared by a range of numbers pick their value by the offset from the range's first
 * number.
 */
#include "app/machine_variables.h"

#include "app/app_state.h"
#include "base/text_encoding.h"
#include "interp/system_variables.h"
#include "platform/platform.h"
#include "resource/configuration.h"

namespace qn {

namespace {

constexpr int32_t kOsVersion = 2;
constexpr int32_t kSoundEnabled = 4;
constexpr int32_t kTotalMemory = 5;
constexpr int32_t kMemoryLoad = 6;
constexpr int32_t kAvailableMemory = 7;
constexpr int32_t kGameFolderReadOnly = 9;
constexpr int32_t kExecutableFolder = 103;
constexpr int32_t kDocumentsFolder = 107;
constexpr int32_t kSaveFolderKind = 112;
constexpr int32_t kDesktopBits = 114;
constexpr int32_t kDesktopHeight = 116;
constexpr int32_t kSettingsSwitch = 121;

int64_t readOsVersion(int32_t, int64_t) { return app.osVersionCode; }

// Memory figures as the system reports them now: the total, the share in use in percent, and
// what is still available.
int64_t readMemory(int32_t number, int64_t) {
    const MemoryFigures memory = memoryFigures();
    // Available is clamped to the total so that the subtraction below cannot wrap around in
    // unsigned arithmetic.
    const uint64_t available = memory.availableBytes < memory.totalBytes ? memory.availableBytes : memory.totalBytes;
    switch (number) {
        case kTotalMemory: return static_cast<int64_t>(memory.totalBytes);
        case kMemoryLoad:
            if (memory.totalBytes == 0) return 0;
            // Percent in use, rounded down: with 8 GiB total and 2 GiB available, (8 − 2) × 100 /
            // 8 gives 75.
            return static_cast<int64_t>((memory.totalBytes - available) * 100 / memory.totalBytes);
        // Number 7 lands here.
        default: return static_cast<int64_t>(available);
    }
}

int64_t readSoundEnabled(int32_t, int64_t) { return configuration.project.soundMode; }
int64_t readGameFolderReadOnly(int32_t, int64_t) { return app.projectReadOnly; }
int64_t readSaveFolderKind(int32_t, int64_t) { return configuration.saveFolder.mode; }
int64_t readSettingsSwitch(int32_t, int64_t) { return configuration.engine.scriptSwitch; }

int64_t readDesktop(int32_t number, int64_t) {
    const int32_t values[] = {app.desktopBits, app.desktopWidth, app.desktopHeight};
    // Only numbers 114 to 116 are in range: 114 gives the bit depth, 115 the width and 116 the
    // height.
    return values[number - kDesktopBits];
}

// The folders in the machine's form, as Shift-JIS texts: the game folder, the project folder,
// the save folder, the application-data folder and the documents folder.
uint32_t readFolder(int32_t number, int64_t, char* out) {
    const std::string* folders[] = {&app.exeDir, &app.projectDir, &configuration.saveFolder.folder, &app.appDataDir,
                                    &app.documentsDir};
    // Number 103 maps to the first folder in the array and 107 to the last, in the array's order.
    std::string text = utf8ToSjis(*folders[number - kExecutableFolder]);
    // Longer texts are cut to kMaxTextLength bytes, so out must hold kMaxTextLength plus one byte
    // for the terminator; the returned length does not count it.
    if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
    text.copy(out, text.size());
    out[text.size()] = '\0';
    return static_cast<uint32_t>(text.size());
}

}  // namespace

void installMachineVariables() {
    SystemVariableEntry* entries = systemVariables.entries;
    entries[kOsVersion].readInt = readOsVersion;
    for (int32_t number = kTotalMemory; number <= kAvailableMemory; ++number) entries[number].readInt = readMemory;
    entries[kSoundEnabled].readInt = readSoundEnabled;
    entries[kGameFolderReadOnly].readInt = readGameFolderReadOnly;
    for (int32_t number = kExecutableFolder; number <= kDocumentsFolder; ++number)
        entries[number].readText = readFolder;
    entries[kSaveFolderKind].readInt = readSaveFolderKind;
    for (int32_t number = kDesktopBits; number <= kDesktopHeight; ++number) entries[number].readInt = readDesktop;
    entries[kSettingsSwitch].readInt = readSettingsSwitch;
}

}  // namespace qn

/*
 * Builds and serves the table of system variables. reset clears every entry, then fills it from
 * row tables: the integers the interpreter computes itself, the key counter, press and code rows,
 * and the stored integers. It then adds a few real and text readers and finally the script-state
 * variables. systemInt, systemReal and systemText find the entry by number and call the reader for
 * the requested type. Numbers out of range, or entries without that reader, give 0, 0.0 or the
 * empty text. Key variables turn their number and index into one of the key codes, then read or
 * write the input state at that code.
 */
#include "interp/system_variables.h"

#include <cstring>
#include <ctime>

#include "base/format_version.h"
#include "interp/frame_state.h"
#include "interp/input_state.h"
#include "interp/run_loop.h"
#include "interp/script_timers.h"
#include "platform/platform.h"

namespace qn {

// Its constructor runs reset, so the entries are filled before any script reads them.
SystemVariableState systemVariables;

namespace {

constexpr int64_t kAlwaysNineHundredNinetyNine = 999;
constexpr double kPi = 3.141592653589793;

// Date and time fields in the order scripts index them: year, month, day, day of the week
// (0 Sunday), hour, minute, second, millisecond.
constexpr int kDateFields = 8;

// field must lie in 0 to 7; readDate checks this before calling. tm fields are converted to script
// form: tm_mon 0 becomes month 1, and tm_year is counted from 1900.
int64_t dateField(const std::tm& time, int milliseconds, int64_t field) {
    const int64_t fields[kDateFields] = {time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_wday,
                                         time.tm_hour,        time.tm_min,     time.tm_sec,  milliseconds};
    return fields[field];
}

// Indices 0 to 7 read the current local time. Indices 8 to 15 read the same fields of the start-up
// time, with milliseconds reading 0 there. Any other index, or 8 to 15 with no start time set,
// reads 0.
int64_t readDate(int32_t, int64_t index) {
    if (index >= 0 && index < kDateFields) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::tm local{};
        localtime_r(&now.tv_sec, &local);
        // Dividing tv_nsec by 1000000 turns nanoseconds into milliseconds, 0 to 999.
        return dateField(local, static_cast<int>(now.tv_nsec / 1000000), index);
    }
    if (index >= kDateFields && index < 2 * kDateFields && systemVariables.startTime)
        return dateField(*systemVariables.startTime, 0, index - kDateFields);
    return 0;
}

// The backend clock is passed as now, so a running timer reads the clock minus its base, and a
// stopped one its frozen value.
int64_t timerValue(int timer) { return scriptTimers.value(timer, backend().ticks()); }

// Index 0 is the raw clock; indices 1 to 4 are script timers 0 to 3; any other index reads 0.
int64_t readTicks(int32_t, int64_t index) {
    if (index == 0) return backend().ticks();
    if (index >= 1 && index <= kScriptTimers) return timerValue(static_cast<int>(index - 1));
    return 0;
}

int64_t readTimerZero(int32_t, int64_t) { return timerValue(0); }
double readPi(int32_t, int64_t) { return kPi; }
int64_t readDevelopmentMode(int32_t, int64_t) { return interp.developmentMode; }
int64_t readArgumentCount(int32_t, int64_t) { return systemVariables.argCount; }
int64_t readNineHundredNinetyNine(int32_t, int64_t) { return kAlwaysNineHundredNinetyNine; }
int64_t readFormatVersion(int32_t, int64_t) { return kFormatVersion; }
int64_t readFrameCounter(int32_t, int64_t) { return static_cast<int64_t>(frame.frameCounter); }
int64_t readPassCounter(int32_t, int64_t) { return static_cast<int64_t>(interp.passCounter); }

// Truncates to kMaxTextLength bytes and always adds a terminator, returning the length stored.
uint32_t copyText(const char* text, size_t length, char* out) {
    if (length > kMaxTextLength) length = kMaxTextLength;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return static_cast<uint32_t>(length);
}

uint32_t readArgument(int32_t, int64_t index, char* out) {
    // The bound is the nine slots of kArgumentCount, not argCount; while args is unset, every
    // index reads empty.
    if (!systemVariables.args || index < 0 || index >= kArgumentCount) return copyText("", 0, out);
    const std::string& argument = systemVariables.args[index];
    return copyText(argument.data(), argument.size(), out);
}

// The indirect variables receive the resolved reference: the variable and its element.
int64_t readIndirectInt(int32_t, int64_t reference) {
    // The index passed here is already the resolved reference; referenceVariable and
    // referenceElement split it into a variable and an element.
    return getIntElement(referenceVariable(reference), referenceElement(reference));
}
double readIndirectReal(int32_t, int64_t reference) {
    return getRealElement(referenceVariable(reference), referenceElement(reference));
}
uint32_t readIndirectText(int32_t, int64_t reference, char* out) {
    uint32_t length = 0;
    const char* text = getTextElement(referenceVariable(reference), referenceElement(reference), &length);
    return copyText(text, length, out);
}
int64_t readIndirectType(int32_t, int64_t reference) {
    const int32_t variable = referenceVariable(reference);
    // Only defined user variables report their type; system numbers and undefined variables give
    // kTypeUndefined.
    return variables.isDefinedUser(variable) ? variables[variable].type : kTypeUndefined;
}

// Key codes. Joystick j's codes start at 384 + 36·j: up, down, left, right, then its 32
// buttons from offset 4. The arithmetic wraps instead of overflowing on absurd indices; a code
// outside the 1024 key codes reads as 0.
int64_t joystickDirectionCode(int64_t joystick, int32_t direction) {
    // Example: joystick 1, direction 2 (left) gives 384 + 36 + 2 = 422. Unsigned arithmetic makes
    // an absurd joystick number wrap, and the result then fails isKeyCode.
    return static_cast<int64_t>(static_cast<uint64_t>(kJoystickBase) +
                                kJoystickCodes * static_cast<uint64_t>(joystick) + static_cast<uint64_t>(direction));
}

// Button i mod 32 + 1 of joystick i / 32 (both divisions truncate toward zero).
int64_t joystickButtonCode(int64_t button) {
    // Example: button 33 gives 384 + 4 + 36 + 1 = 425, the second button of joystick 1. A negative
    // index gives a negative remainder and usually a code that reads 0.
    return static_cast<int64_t>(static_cast<uint64_t>(kJoystickBase + 4) +
                                kJoystickCodes * static_cast<uint64_t>(button / 32) +
                                static_cast<uint64_t>(button % 32));
}

// Every reader and writer checks this before indexing the input arrays with a code.
bool isKeyCode(int64_t code) { return code >= 0 && code < kKeyCodes; }

// The rows of key variables: the first number of each row and how its members find their key.
constexpr int32_t kKeyCounterByCode = 144;
// Rows 147 to 275, 281 to 408 and 415 to 542 index key positions by their offset from the row's
// first number; the joystick rows have four numbers, up, down, left and right.
constexpr int32_t kKeyCounterByPosition = 147;
constexpr int32_t kJoystickCounter = 276;
constexpr int32_t kJoystickButtonCounter = 280;
constexpr int32_t kKeyPressesByPosition = 281;
constexpr int32_t kJoystickPresses = 410;
constexpr int32_t kJoystickButtonPresses = 414;
constexpr int32_t kKeyCodeByPosition = 415;
constexpr int32_t kJoystickCode = 543;
constexpr int32_t kJoystickButtonCode = 547;

using KeyCodeOf = int64_t (*)(int32_t number, int64_t index);

int64_t codeGiven(int32_t, int64_t index) { return index; }
template <int32_t First>
int64_t codeAtPosition(int32_t number, int64_t) {
    // The element index is ignored: 150 in the row starting at 147 maps position 3 through
    // keyTable to a code.
    return systemVariables.keyTable[number - First];
}
template <int32_t First>
int64_t joystickDirection(int32_t number, int64_t index) {
    // The variable's number picks the direction, and the element index picks the joystick.
    return joystickDirectionCode(index, number - First);
}
int64_t joystickButton(int32_t, int64_t index) { return joystickButtonCode(index); }

template <KeyCodeOf Code>
int64_t readCounter(int32_t number, int64_t index) {
    const int64_t code = Code(number, index);
    return isKeyCode(code) ? input.keyCounter[code] : 0;
}
template <KeyCodeOf Code>
int64_t readPresses(int32_t number, int64_t index) {
    const int64_t code = Code(number, index);
    return isKeyCode(code) ? static_cast<int64_t>(input.keyPresses[code]) : 0;
}
template <KeyCodeOf Code>
int64_t readCode(int32_t number, int64_t index) {
    return Code(number, index);
}

// A key's counter can only be given a value of its own sign: positive while it is down,
// negative while it is up; anything else stores 0.
template <KeyCodeOf Code>
void writeCounter(int32_t number, int64_t index, int64_t value) {
    const int64_t code = Code(number, index);
    if (!isKeyCode(code)) return;
    // Bit 0x80 of keyDown marks a held key. Example: while held, 5 is stored and -5 becomes 0;
    // while released, -5 is stored and 5 becomes 0.
    const bool down = (input.keyDown[code] & 0x80) != 0;
    input.keyCounter[code] = (down ? value > 0 : value < 0) ? value : 0;
}
template <KeyCodeOf Code>
void writePresses(int32_t number, int64_t index, int64_t value) {
    const int64_t code = Code(number, index);
    // The value is stored unchanged, so a negative value becomes a large unsigned count.
    if (isKeyCode(code)) input.keyPresses[code] = static_cast<uint64_t>(value);
}

struct KeyRow {
    int32_t first;
    int32_t last;
    SystemIntReader read;
    SystemIntWriter write;
};

// Each row gives its consecutive numbers one reader and writer. The three code rows have a null
// writer, so scripts cannot assign them.
constexpr KeyRow kKeyRows[] = {
    {kKeyCounterByCode, kKeyCounterByCode, readCounter<codeGiven>, writeCounter<codeGiven>},
    {kKeyCounterByPosition, kJoystickCounter - 1, readCounter<codeAtPosition<kKeyCounterByPosition>>,
     writeCounter<codeAtPosition<kKeyCounterByPosition>>},
    {kJoystickCounter, kJoystickCounter + 3, readCounter<joystickDirection<kJoystickCounter>>,
     writeCounter<joystickDirection<kJoystickCounter>>},
    {kJoystickButtonCounter, kJoystickButtonCounter, readCounter<joystickButton>, writeCounter<joystickButton>},
    {kKeyPressesByPosition, 408, readPresses<codeAtPosition<kKeyPressesByPosition>>,
     writePresses<codeAtPosition<kKeyPressesByPosition>>},
    {kJoystickPresses, kJoystickPresses + 3, readPresses<joystickDirection<kJoystickPresses>>,
     writePresses<joystickDirection<kJoystickPresses>>},
    {kJoystickButtonPresses, kJoystickButtonPresses, readPresses<joystickButton>, writePresses<joystickButton>},
    {kKeyCodeByPosition, kJoystickCode - 1, readCode<codeAtPosition<kKeyCodeByPosition>>, nullptr},
    {kJoystickCode, kJoystickCode + 3, readCode<joystickDirection<kJoystickCode>>, nullptr},
    {kJoystickButtonCode, kJoystickButtonCode, readCode<joystickButton>, nullptr},
};

// The index is ignored: each stored integer is a single value, kept under its own variable number.
int64_t readStored(int32_t number, int64_t) { return systemVariables.storedIntegers[number]; }
void writeStored(int32_t number, int64_t, int64_t value) { systemVariables.storedIntegers[number] = value; }

struct IntRow {
    int32_t first;
    int32_t last;
    SystemIntReader read;
};

// The integer system variables the interpreter computes itself.
constexpr IntRow kIntRows[] = {
    {0, 0, readDate},
    {1, 1, readTicks},
    {11, 11, readDevelopmentMode},
    {13, 13, readArgumentCount},
    {49, 49, readNineHundredNinetyNine},
    {kIndirectInt, kIndirectInt, readIndirectInt},
    {kIndirectType, kIndirectType, readIndirectType},
    {108, 108, readFormatVersion},
    {109, 109, readFrameCounter},
    {110, 110, readPassCounter},
    {111, 111, readTimerZero},
};

}  // namespace

void SystemVariableState::reset() {
    // Clearing every entry also drops the hooks other layers installed, so after a reset those
    // layers' values read as 0 until reinstalled.
    for (SystemVariableEntry& entry : entries) entry = SystemVariableEntry{};
    for (const IntRow& row : kIntRows) {
        for (int32_t number = row.first; number <= row.last; ++number) entries[number].readInt = row.read;
    }
    for (const KeyRow& row : kKeyRows) {
        for (int32_t number = row.first; number <= row.last; ++number) {
            entries[number].readInt = row.read;
            entries[number].writeInt = row.write;
        }
    }
    // Only these eight slots are zeroed here; the other storedIntegers slots have no reader and so
    // are never read.
    for (int32_t number : kStoredIntegers) {
        entries[number].readInt = readStored;
        entries[number].writeInt = writeStored;
        storedIntegers[number] = 0;
    }
    entries[10].readReal = readPi;
    entries[kIndirectReal].readReal = readIndirectReal;
    entries[12].readText = readArgument;
    entries[kIndirectText].readText = readIndirectText;
    // The identity table: position p holds code p until the command definitions replace it.
    for (int position = 0; position < kKeyTableSize; ++position) keyTable[position] = static_cast<uint8_t>(position);
    startTime = nullptr;
    args = nullptr;
    argCount = 0;
    // Runs last, so for any number it shares with the rows above, its assignments override theirs.
    installScriptStateVariables(*this);
}

int64_t systemInt(int32_t number, int64_t index) {
    // Numbers from kFirstUserVariable up are user variables; they are not in this table and read 0
    // here.
    if (number < 0 || number >= kFirstUserVariable) return 0;
    SystemIntReader read = systemVariables.entries[number].readInt;
    return read ? read(number, index) : 0;
}

double systemReal(int32_t number, int64_t index) {
    if (number < 0 || number >= kFirstUserVariable) return 0.0;
    SystemRealReader read = systemVariables.entries[number].readReal;
    return read ? read(number, index) : 0.0;
}

uint32_t systemText(int32_t number, int64_t index, char* out) {
    // The same range check applies, but on failure the empty text is written, so out always ends
    // up holding a terminated string.
    SystemTextReader read =
        number >= 0 && number < kFirstUserVariable ? systemVariables.entries[number].readText : nullptr;
    if (read) return read(number, index, out);
    out[0] = '\0';
    return 0;
}

}  // namespace qn

#include "interp/system_variables.h"

#include <cstring>
#include <ctime>

#include "interp/frame_state.h"
#include "interp/input_state.h"
#include "interp/run_loop.h"
#include "interp/script_timers.h"
#include "platform/platform.h"

namespace qn {

SystemVariableState systemVariables;

namespace {

constexpr int64_t kScriptFormatVersion = 555;
constexpr int64_t kAlwaysNineHundredNinetyNine = 999;
constexpr double kPi = 3.141592653589793;

// Date and time fields in the order scripts index them: year, month, day, day of the week
// (0 Sunday), hour, minute, second, millisecond.
constexpr int kDateFields = 8;

int64_t dateField(const std::tm& time, int milliseconds, int64_t field) {
    const int64_t fields[kDateFields] = {time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_wday,
                                         time.tm_hour,        time.tm_min,     time.tm_sec,  milliseconds};
    return fields[field];
}

int64_t readDate(int32_t, int64_t index) {
    if (index >= 0 && index < kDateFields) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::tm local{};
        localtime_r(&now.tv_sec, &local);
        return dateField(local, static_cast<int>(now.tv_nsec / 1000000), index);
    }
    if (index >= kDateFields && index < 2 * kDateFields && systemVariables.startTime)
        return dateField(*systemVariables.startTime, 0, index - kDateFields);
    return 0;
}

// Milliseconds a script timer has counted: the clock wraps at 32 bits, and so does the
// difference.
int64_t timerValue(int timer) { return static_cast<uint32_t>(backend().ticks() - scriptTimers.base[timer]); }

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
int64_t readFormatVersion(int32_t, int64_t) { return kScriptFormatVersion; }
int64_t readFrameCounter(int32_t, int64_t) { return static_cast<int64_t>(frame.frameCounter); }
int64_t readPassCounter(int32_t, int64_t) { return static_cast<int64_t>(interp.passCounter); }

uint32_t copyText(const char* text, size_t length, char* out) {
    if (length > kMaxTextLength) length = kMaxTextLength;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return static_cast<uint32_t>(length);
}

uint32_t readArgument(int32_t, int64_t index, char* out) {
    if (!systemVariables.args || index < 0 || index >= kArgumentCount) return copyText("", 0, out);
    const std::string& argument = systemVariables.args[index];
    return copyText(argument.data(), argument.size(), out);
}

// The indirect variables receive the resolved reference: the variable and its element.
int64_t readIndirectInt(int32_t, int64_t reference) {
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
    return variables.isDefinedUser(variable) ? variables[variable].type : kTypeUndefined;
}

// Key codes. Joystick j's codes start at 384 + 36·j: up, down, left, right, then its 32
// buttons from offset 4. The arithmetic wraps instead of overflowing on absurd indices; a code
// outside the 1024 key codes reads as 0.
int64_t joystickDirectionCode(int64_t joystick, int32_t direction) {
    return static_cast<int64_t>(static_cast<uint64_t>(kJoystickBase) +
                                kJoystickCodes * static_cast<uint64_t>(joystick) + static_cast<uint64_t>(direction));
}

// Button i mod 32 + 1 of joystick i / 32 (both divisions truncate toward zero).
int64_t joystickButtonCode(int64_t button) {
    return static_cast<int64_t>(static_cast<uint64_t>(kJoystickBase + 4) +
                                kJoystickCodes * static_cast<uint64_t>(button / 32) + static_cast<uint64_t>(button % 32));
}

int64_t counterOf(int64_t code) { return code >= 0 && code < kKeyCodes ? input.keyCounter[code] : 0; }
int64_t pressesOf(int64_t code) {
    return code >= 0 && code < kKeyCodes ? static_cast<int64_t>(input.keyPresses[code]) : 0;
}

// The rows of key variables: the first number of each row and what its members read.
constexpr int32_t kKeyCounterByCode = 144;
constexpr int32_t kKeyCounterByPosition = 147;
constexpr int32_t kJoystickCounter = 276;
constexpr int32_t kJoystickButtonCounter = 280;
constexpr int32_t kKeyPressesByPosition = 281;
constexpr int32_t kJoystickPresses = 410;
constexpr int32_t kJoystickButtonPresses = 414;
constexpr int32_t kKeyCodeByPosition = 415;
constexpr int32_t kJoystickCode = 543;
constexpr int32_t kJoystickButtonCode = 547;

int64_t readKeyCounterByCode(int32_t, int64_t index) { return counterOf(index); }
int64_t readKeyCounterByPosition(int32_t number, int64_t) {
    return counterOf(systemVariables.keyTable[number - kKeyCounterByPosition]);
}
int64_t readJoystickCounter(int32_t number, int64_t index) {
    return counterOf(joystickDirectionCode(index, number - kJoystickCounter));
}
int64_t readJoystickButtonCounter(int32_t, int64_t index) { return counterOf(joystickButtonCode(index)); }
int64_t readKeyPressesByPosition(int32_t number, int64_t) {
    return pressesOf(systemVariables.keyTable[number - kKeyPressesByPosition]);
}
int64_t readJoystickPresses(int32_t number, int64_t index) {
    return pressesOf(joystickDirectionCode(index, number - kJoystickPresses));
}
int64_t readJoystickButtonPresses(int32_t, int64_t index) { return pressesOf(joystickButtonCode(index)); }
int64_t readKeyCodeByPosition(int32_t number, int64_t) {
    return systemVariables.keyTable[number - kKeyCodeByPosition];
}
int64_t readJoystickCode(int32_t number, int64_t index) { return joystickDirectionCode(index, number - kJoystickCode); }
int64_t readJoystickButtonCode(int32_t, int64_t index) { return joystickButtonCode(index); }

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
    {kKeyCounterByCode, kKeyCounterByCode, readKeyCounterByCode},
    {kKeyCounterByPosition, kJoystickCounter - 1, readKeyCounterByPosition},
    {kJoystickCounter, kJoystickCounter + 3, readJoystickCounter},
    {kJoystickButtonCounter, kJoystickButtonCounter, readJoystickButtonCounter},
    {kKeyPressesByPosition, 408, readKeyPressesByPosition},
    {kJoystickPresses, kJoystickPresses + 3, readJoystickPresses},
    {kJoystickButtonPresses, kJoystickButtonPresses, readJoystickButtonPresses},
    {kKeyCodeByPosition, kJoystickCode - 1, readKeyCodeByPosition},
    {kJoystickCode, kJoystickCode + 3, readJoystickCode},
    {kJoystickButtonCode, kJoystickButtonCode, readJoystickButtonCode},
};

}  // namespace

void SystemVariableState::reset() {
    for (SystemVariableReaders& entry : readers) entry = SystemVariableReaders{};
    for (const IntRow& row : kIntRows) {
        for (int32_t number = row.first; number <= row.last; ++number) readers[number].readInt = row.read;
    }
    readers[10].readReal = readPi;
    readers[kIndirectReal].readReal = readIndirectReal;
    readers[12].readText = readArgument;
    readers[kIndirectText].readText = readIndirectText;
    for (int position = 0; position < kKeyTableSize; ++position) keyTable[position] = static_cast<uint8_t>(position);
    startTime = nullptr;
    args = nullptr;
    argCount = 0;
}

int64_t systemInt(int32_t number, int64_t index) {
    if (number < 0 || number >= kFirstUserVariable) return 0;
    SystemIntReader read = systemVariables.readers[number].readInt;
    return read ? read(number, index) : 0;
}

double systemReal(int32_t number, int64_t index) {
    if (number < 0 || number >= kFirstUserVariable) return 0.0;
    SystemRealReader read = systemVariables.readers[number].readReal;
    return read ? read(number, index) : 0.0;
}

uint32_t systemText(int32_t number, int64_t index, char* out) {
    SystemTextReader read =
        number >= 0 && number < kFirstUserVariable ? systemVariables.readers[number].readText : nullptr;
    if (read) return read(number, index, out);
    out[0] = '\0';
    return 0;
}

}  // namespace qn

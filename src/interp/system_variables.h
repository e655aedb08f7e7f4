// System variables (numbers below 1000): values computed when a script reads them. Each number
// has a table entry with a reader per type, and a writer for the few that scripts may assign;
// the type a script reads is the one its variable record carries. An entry without the reader
// reads as 0, 0.0 or the empty text, one without a writer refuses assignment: the layers above
// the interpreter install the readers and writers of the values they own (windows, sound,
// menus) into `systemVariables.entries`.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "interp/variables.h"

namespace qn {

constexpr int kKeyTableSize = 256;
constexpr int kArgumentCount = 9;

// `number` is the system variable's number, `index` the element index written in the script
// (for the indirect variables 50, 51, 52 and 70 the resolved reference value).
using SystemIntReader = int64_t (*)(int32_t number, int64_t index);
using SystemRealReader = double (*)(int32_t number, int64_t index);
// Writes at most 4095 bytes and a terminator into `out` (kTextBufferSize bytes); returns the
// length.
using SystemTextReader = uint32_t (*)(int32_t number, int64_t index, char* out);

// Writers store a value unchanged (the assignment applies its operator first where one is
// allowed).
using SystemIntWriter = void (*)(int32_t number, int64_t index, int64_t value);
using SystemRealWriter = void (*)(int32_t number, int64_t index, double value);
using SystemTextWriter = void (*)(int32_t number, const char* text, uint32_t length);

struct SystemVariableEntry {
    SystemIntReader readInt = nullptr;
    SystemRealReader readReal = nullptr;
    SystemTextReader readText = nullptr;
    SystemIntWriter writeInt = nullptr;
    SystemRealWriter writeReal = nullptr;
    SystemTextWriter writeText = nullptr;
    // The operators of assignment apply (the call parameters); other writers only take a value.
    uint8_t takesOperators = 0;
};

// Numbers whose values other parts of the engine keep here: the folder listing size, the window
// requests, the last menu command and the window values 145 and 146.
constexpr int32_t kStoredIntegers[] = {15, 117, 118, 119, 120, 132, 145, 146};

struct SystemVariableState {
    SystemVariableEntry entries[kFirstUserVariable];
    int64_t storedIntegers[kFirstUserVariable] = {};

    // Key code of each key position, as the command definitions give it; until they are loaded
    // every position holds its own code.
    uint8_t keyTable[kKeyTableSize];

    // Set by the start-up code: local time at start-up, and the command-line argument copies
    // (entries 0 to 8) with their count.
    const std::tm* startTime = nullptr;
    const std::string* args = nullptr;
    int32_t argCount = 0;

    SystemVariableState() { reset(); }
    // Installs the interpreter's own readers and the identity key table; hooks are cleared.
    void reset();
};

extern SystemVariableState systemVariables;

// Installs the readers and writers of the values the interpreter's script state keeps (loop
// counter, call parameters and return values, task parameters, the message text, task and
// tree paths).
void installScriptStateVariables(SystemVariableState& state);

int64_t systemInt(int32_t number, int64_t index);
double systemReal(int32_t number, int64_t index);
uint32_t systemText(int32_t number, int64_t index, char* out);

// The system variables that reach another variable through a reference.
constexpr int32_t kIndirectInt = 50;
constexpr int32_t kIndirectReal = 51;
constexpr int32_t kIndirectText = 52;
constexpr int32_t kIndirectType = 70;

constexpr bool isIndirectVariable(int32_t number) {
    return (number >= kIndirectInt && number <= kIndirectText) || number == kIndirectType;
}

}  // namespace qn

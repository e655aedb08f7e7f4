// System variables (numbers below 1000): values computed when a script reads them. Each number
// has a table entry with a reader per type; the type a script reads is the one its variable
// record carries. An entry without the reader reads as 0, 0.0 or the empty text: the layers
// above the interpreter install the readers of the values they own (paths, windows, sound,
// menus, call frames) into `systemVariables.readers`.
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

struct SystemVariableReaders {
    SystemIntReader readInt = nullptr;
    SystemRealReader readReal = nullptr;
    SystemTextReader readText = nullptr;
};

struct SystemVariableState {
    SystemVariableReaders readers[kFirstUserVariable];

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

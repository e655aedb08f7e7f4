// The argument decoder: evaluates the current command's argument records by the value types
// the command definitions give, checks them against their check codes, and leaves the results
// in engine-wide tables indexed by record position.
#pragma once

#include <cstdint>

namespace qn {

constexpr int kArgumentNumbers = 256;    // argument numbers a command may define (one byte)
constexpr int kArgumentPositions = 256;  // records a command may carry (one byte), 1-based
constexpr int kArgumentTextSize = 4096;

struct ArgumentTables {
    uint8_t argSlotOf[kArgumentNumbers] = {};  // record position supplying argument k; 0: not given
    uint8_t argCount = 0;
    int32_t argId[kArgumentPositions] = {};
    int32_t argMode[kArgumentPositions] = {};
    uint8_t argOperator[kArgumentPositions] = {};
    int32_t argLength[kArgumentPositions] = {};
    int32_t argOffset[kArgumentPositions] = {};
    int64_t argValue[kArgumentPositions] = {};
    char* argText[kArgumentPositions] = {};  // allocated on first use and kept
    uint32_t argTextLength[kArgumentPositions] = {};
    const uint8_t* argCode[kArgumentPositions] = {};
    int32_t argVariable[kArgumentPositions] = {};
    int64_t argElement[kArgumentPositions] = {};
    uint8_t argVariableNamed[kArgumentPositions] = {};
    // The game screen of window 0, for the coordinate check codes; set by start-up.
    int32_t gameWidth = 640;
    int32_t gameHeight = 480;

    // Position of argument k, 0 when it was not given.
    int position(int k) const { return k >= 0 && k < kArgumentNumbers ? argSlotOf[k] : 0; }
    bool given(int k) const { return position(k) != 0; }

    ArgumentTables() = default;
    ArgumentTables(const ArgumentTables&) = delete;
    ArgumentTables& operator=(const ArgumentTables&) = delete;
    ~ArgumentTables() { reset(); }
    void reset();  // frees the text buffers and clears everything
};

extern ArgumentTables args;

// Decodes the arguments of `interp.currentCommand` of `interp.currentContext` with the
// definitions of command `command`. 0, or -1 after a failed check was reported (quitting).
int decodeArguments(int command);
// The same, except that text arguments are always evaluated in mode 3 (the call command).
int decodeCallArguments(int command);

// Operators written with an argument: 0 set, 1 add, 2 subtract, 3 multiply, 4 divide (a zero
// divisor leaves the value unchanged). Arithmetic wraps at 64 bits.
int64_t applyOperator(int op, int64_t current, int64_t operand);
// Subtract, multiply and divide are raised to `minimum` when below it.
int64_t applyOperatorMin(int op, int64_t current, int64_t operand, int64_t minimum);
// Set is not limited; add is lowered to `maximum`; subtract raised to `minimum`; multiply and
// divide kept within both.
int64_t applyOperatorRange(int op, int64_t current, int64_t operand, int64_t minimum, int64_t maximum);

}  // namespace qn

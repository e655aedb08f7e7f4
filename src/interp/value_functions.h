// The value-function command (mathematical functions, random integers, CRC-32 and integer
// formulas written as text) and the depth-placement command, with the arithmetic of both
// available on its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {

// Formula texts are read from a 1024-byte work buffer: only their first 1023 bytes count.
constexpr size_t kFormulaTextLimit = 1023;

// Elements the depth placement reads from the integer array (0 to 7) and from the real array
// (0 to 30), and the four it writes into the real array from element 31 on.
constexpr int kDepthIntInputs = 8;
constexpr int kDepthRealInputs = 31;
constexpr int kDepthOutputs = 4;
constexpr int kDepthFirstOutput = 31;

// Slot 60: the first function argument given selects the function; the result goes to the
// variable element of argument 0.
int valueFunctionsCommand();
// Slot 61: reads the integer array of argument 0 and the real array of argument 1 and writes
// the placement into the real array's elements 31 to 34.
int depthPlacementCommand();

// The value of an integer formula: decimal numbers, + - * / % and parentheses, an optional sign
// before the first term, evaluated in wrapping 64-bit arithmetic. Blanks and tabs are skipped; a
// line feed ends the formula, and whatever follows the formula is ignored. Division or remainder
// by 0 leaves the left value as it is. A text longer than kFormulaTextLimit bytes is read up to
// that limit (as if cut when copied into the work buffer).
int64_t readIntegerFormula(const char* text, size_t length);

// A random integer from `a` to `b`, both included, in either order: lo + (next output mod the
// width hi - lo + 1). The output is below 2^32, so a range wider than that only reaches lo + 2^32
// - 1. The width is taken modulo 2^64: ranges too wide for a signed 64-bit width (the widest is
// the whole int64 range, whose width wraps to 0) give lo + output, never a division by 0.
int64_t randomBetween(int64_t a, int64_t b);

// The depth placement over plain arrays: `ints` are elements 0 to 7 of the integer array,
// `reals` elements 0 to 30 of the real array; `out` receives the values of elements 31 to 34.
void placeByDepth(const int64_t ints[kDepthIntInputs], const double reals[kDepthRealInputs], double out[kDepthOutputs]);

}  // namespace qn

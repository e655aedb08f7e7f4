// Declaring variables at run time and assigning to variables, elements and the writable system
// variables.
#pragma once

#include <cstdint>

namespace qn {

int declareIntegerCommand();  // 50
int declareRealCommand();     // 25
int declareTextCommand();     // 92
int assignCommand();          // 53
// The variant of 53 for an integer target and value that both compiled when the script loaded.
int assignIntegerCommand();

// The assignment operators on integers: 0 set, 1 add, 2 subtract, 3 multiply, 4 divide,
// 5 remainder, 6 and, 7 or, 8 exclusive or; 64-bit two's complement. A zero divisor leaves
// `current` as it is, as does an unknown operator.
int64_t assignInteger(int op, int64_t current, int64_t value);
// On reals: 0 to 4 as doubles (a zero divisor leaves `current`); 5 to 8 on both sides
// truncated to integers, the result stored as a double.
double assignReal(int op, double current, double value);

}  // namespace qn

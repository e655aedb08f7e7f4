// The evaluator's binary operators, shared by the byte-code evaluator and the load-time
// compiled integer expressions: one struct per operator with its integer and real form.
#pragma once

#include <cstdint>

#include "base/wrapping_arithmetic.h"

namespace qn::operators {

// Integer operators wrap at 64 bits. Real operators without a meaning for reals (remainder and
// the bitwise ones) leave the left value as it is.
struct Add {
    static int64_t integer(int64_t a, int64_t b) { return wrappingAdd(a, b); }
    static double real(double a, double b) { return a + b; }
};
struct Subtract {
    static int64_t integer(int64_t a, int64_t b) { return wrappingSubtract(a, b); }
    static double real(double a, double b) { return a - b; }
};
struct Multiply {
    static int64_t integer(int64_t a, int64_t b) { return wrappingMultiply(a, b); }
    static double real(double a, double b) { return a * b; }
};
// Division truncates toward zero; a zero divisor gives 0. INT64_MIN / -1 gives the wrapped
// INT64_MIN (the processor would trap).
struct Divide {
    static int64_t integer(int64_t a, int64_t b) {
        if (b == 0) return 0;
        if (b == -1) return Subtract::integer(0, a);
        return a / b;
    }
    static double real(double a, double b) { return b == 0.0 ? 0.0 : a / b; }
};
struct Remainder {
    static int64_t integer(int64_t a, int64_t b) { return b == 0 || b == -1 ? 0 : a % b; }
    static double real(double a, double) { return a; }
};
struct BitAnd {
    static int64_t integer(int64_t a, int64_t b) { return a & b; }
    static double real(double a, double) { return a; }
};
struct BitOr {
    static int64_t integer(int64_t a, int64_t b) { return a | b; }
    static double real(double a, double) { return a; }
};
struct BitXor {
    static int64_t integer(int64_t a, int64_t b) { return a ^ b; }
    static double real(double a, double) { return a; }
};
struct LogicalAnd {
    static int64_t integer(int64_t a, int64_t b) { return a != 0 && b != 0; }
    static double real(double a, double b) { return a != 0.0 && b != 0.0 ? 1.0 : 0.0; }
};
struct LogicalOr {
    static int64_t integer(int64_t a, int64_t b) { return a != 0 || b != 0; }
    static double real(double a, double b) { return a != 0.0 || b != 0.0 ? 1.0 : 0.0; }
};
struct Equal {
    static int64_t integer(int64_t a, int64_t b) { return a == b; }
    static double real(double a, double b) { return a == b ? 1.0 : 0.0; }
};
struct NotEqual {
    static int64_t integer(int64_t a, int64_t b) { return a != b; }
    static double real(double a, double b) { return a != b ? 1.0 : 0.0; }
};
struct Greater {
    static int64_t integer(int64_t a, int64_t b) { return a > b; }
    static double real(double a, double b) { return a > b ? 1.0 : 0.0; }
};
struct Less {
    static int64_t integer(int64_t a, int64_t b) { return a < b; }
    static double real(double a, double b) { return a < b ? 1.0 : 0.0; }
};
struct GreaterOrEqual {
    static int64_t integer(int64_t a, int64_t b) { return a >= b; }
    static double real(double a, double b) { return a >= b ? 1.0 : 0.0; }
};
struct LessOrEqual {
    static int64_t integer(int64_t a, int64_t b) { return a <= b; }
    static double real(double a, double b) { return a <= b ? 1.0 : 0.0; }
};

}  // namespace qn::operators

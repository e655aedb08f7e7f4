#include "interp/value_functions.h"

#include <cmath>

#include "base/crc32.h"
#include "base/wrapping_arithmetic.h"
#include "definitions/command_numbers.h"
#include "interp/argument_decoder.h"
#include "interp/expression_evaluator.h"
#include "interp/random.h"
#include "interp/variables.h"

namespace qn {

namespace {

namespace math = command::math;

// ---- Integer formulas ------------------------------------------------------------------------

struct FormulaToken {
    enum Kind : uint8_t { kEnd, kNumber, kCharacter };
    Kind kind = kEnd;
    char character = 0;
    int64_t number = 0;
    size_t next = 0;  // where reading goes on after the token

    bool is(char c) const { return kind == kCharacter && character == c; }
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A recursive-descent reader over the formula text. Every byte that is not a blank, a tab, a
// line feed or a digit is a token of its own; Shift-JIS trail bytes (0x40 and above) never look
// like a digit or an operator, so double-byte characters simply end the formula.
struct FormulaReader {
    const char* text;
    size_t length;
    size_t position = 0;

    FormulaToken peek() const {
        FormulaToken token;
        size_t i = position;
        while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
        token.next = i;
        if (i >= length || text[i] == '\n') return token;
        if (isDigit(text[i])) {
            // Numbers too long for 64 bits wrap around like the rest of the arithmetic.
            uint64_t value = 0;
            for (; i < length && isDigit(text[i]); ++i) value = value * 10 + static_cast<uint64_t>(text[i] - '0');
            token.kind = FormulaToken::kNumber;
            token.number = static_cast<int64_t>(value);
            token.next = i;
            return token;
        }
        token.kind = FormulaToken::kCharacter;
        token.character = text[i];
        token.next = i + 1;
        return token;
    }

    // An optional sign (it applies to the first term only), a term, then + or - terms.
    int64_t formula() {
        FormulaToken token = peek();
        const bool negate = token.is('-');
        if (negate || token.is('+')) position = token.next;
        int64_t value = term();
        if (negate) value = wrappingSubtract(0, value);
        for (;;) {
            token = peek();
            if (!token.is('+') && !token.is('-')) return value;
            position = token.next;
            if (peek().kind == FormulaToken::kEnd) return value;
            const int64_t right = term();
            value = token.is('+') ? wrappingAdd(value, right) : wrappingSubtract(value, right);
        }
    }

    // A factor, then * / or % factors. A zero divisor leaves the left value; a divisor of -1
    // negates (INT64_MIN / -1 wraps to INT64_MIN instead of trapping, its remainder is 0).
    int64_t term() {
        int64_t value = factor();
        for (;;) {
            const FormulaToken token = peek();
            if (!token.is('*') && !token.is('/') && !token.is('%')) return value;
            position = token.next;
            const int64_t right = factor();
            if (token.is('*'))
                value = wrappingMultiply(value, right);
            else if (right == -1)
                value = token.is('/') ? wrappingSubtract(0, value) : 0;
            else if (right != 0)
                value = token.is('/') ? value / right : value % right;
        }
    }

    // A number, or a parenthesised formula whose ")" may be missing; anything else is 0 and
    // stays unread.
    int64_t factor() {
        const FormulaToken token = peek();
        if (token.kind == FormulaToken::kNumber) {
            position = token.next;
            return token.number;
        }
        if (!token.is('(')) return 0;
        position = token.next;
        const int64_t value = formula();
        const FormulaToken closing = peek();
        if (closing.is(')')) position = closing.next;
        return value;
    }
};

// ---- The value functions -------------------------------------------------------------------

enum class FunctionKind : uint8_t {
    kRealOfRealArithmetic,  // one operand, always evaluated with real arithmetic
    kRealOfOperand,         // one operand, evaluated by its own mode and taken as a real
    kArcTangent2,
    kPower,
    kAbsolute,
    kRandom,
    kCrc32,
    kFormula,
};

struct ValueFunction {
    uint8_t argument;
    FunctionKind kind;
    double (*real)(double);  // the function of the two one-operand kinds
};

// In the order the arguments are looked at: the first one given is computed.
constexpr ValueFunction kValueFunctions[] = {
    {math::kSin, FunctionKind::kRealOfRealArithmetic, [](double x) { return std::sin(x); }},
    {math::kCos, FunctionKind::kRealOfRealArithmetic, [](double x) { return std::cos(x); }},
    {math::kTan, FunctionKind::kRealOfOperand, [](double x) { return std::tan(x); }},
    {math::kAsin, FunctionKind::kRealOfOperand, [](double x) { return std::asin(x); }},
    {math::kAcos, FunctionKind::kRealOfOperand, [](double x) { return std::acos(x); }},
    {math::kSinh, FunctionKind::kRealOfOperand, [](double x) { return std::sinh(x); }},
    {math::kCosh, FunctionKind::kRealOfOperand, [](double x) { return std::cosh(x); }},
    {math::kTanh, FunctionKind::kRealOfOperand, [](double x) { return std::tanh(x); }},
    {math::kAtan, FunctionKind::kRealOfOperand, [](double x) { return std::atan(x); }},
    {math::kAtan2, FunctionKind::kArcTangent2, nullptr},
    {math::kSqrt, FunctionKind::kRealOfOperand, [](double x) { return std::sqrt(x); }},
    {math::kAbs, FunctionKind::kAbsolute, nullptr},
    {math::kExp, FunctionKind::kRealOfOperand, [](double x) { return std::exp(x); }},
    {math::kLog, FunctionKind::kRealOfOperand, [](double x) { return std::log(x); }},
    {math::kLog10, FunctionKind::kRealOfOperand, [](double x) { return std::log10(x); }},
    {math::kPow, FunctionKind::kPower, nullptr},
    {math::kRandom, FunctionKind::kRandom, nullptr},
    {math::kCrc32, FunctionKind::kCrc32, nullptr},
    {math::kFormula, FunctionKind::kFormula, nullptr},
};

bool isRealMode(int32_t mode) { return mode == 2 || mode == 4; }

// The operands are left as byte code by the decoder; each is evaluated here by its own mode.
// An operand that was not written reads as 0.
double operandReal(int argument) {
    const int p = args.position(argument);
    if (!p) return 0.0;
    return evalReal(static_cast<uint8_t>(args.argMode[p]), args.argCode[p], static_cast<uint32_t>(args.argLength[p]));
}

double operandRealArithmetic(int argument) {
    const int p = args.position(argument);
    return p ? evalRealArithmetic(args.argCode[p], static_cast<uint32_t>(args.argLength[p])) : 0.0;
}

int64_t operandInteger(int argument) {
    const int p = args.position(argument);
    if (!p) return 0;
    return evalInteger(static_cast<uint8_t>(args.argMode[p]), args.argCode[p],
                       static_cast<uint32_t>(args.argLength[p]));
}

// The bytes of the text argument (empty when it was not written).
const char* textArgument(size_t& length) {
    const int p = args.position(math::kText);
    length = p ? args.argTextLength[p] : 0;
    return p ? args.argText[p] : "";
}

}  // namespace

int64_t readIntegerFormula(const char* text, size_t length) {
    FormulaReader reader{text, length < kFormulaTextLimit ? length : kFormulaTextLimit};
    return reader.formula();
}

int64_t randomBetween(int64_t a, int64_t b) {
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    // hi - lo + 1 in unsigned arithmetic is the exact width for every range but the whole int64
    // range, where it wraps to 0 (a width of 2^64, wider than any output).
    const uint64_t width = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
    const uint64_t output = nextRandom();
    const uint64_t offset = width != 0 ? output % width : output;
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + offset);
}

void placeByDepth(const int64_t ints[kDepthIntInputs], const double reals[kDepthRealInputs],
                  double out[kDepthOutputs]) {
    // A[n] and B[n] are element n of the integer and of the real array.
    const int64_t* A = ints;
    const double* B = reals;
    if (A[7] != 0) {
        // Flat placement: no depth scaling at all.
        out[0] = B[13] - B[18] * B[16] / 100;
        out[1] = B[14] - B[19] * B[17] / 100;
        out[2] = B[16];
        out[3] = B[17];
        return;
    }
    // The scale factors are powers of two of depth differences: every 100 units of difference
    // double or halve them.
    const double z = B[5] + B[30];
    const double p = B[20] / 100;
    const double r = B[21] / 100;
    const double s1 = std::pow(2.0, (z + B[27] - B[8]) / 100);
    const double s2 = std::pow(2.0, (z + B[27] - B[15]) / 100);
    double k = s2;
    double x = static_cast<double>(A[5]) * 0.5 + B[11] * p + (B[6] - B[9] - p * (B[3] + B[28])) * s1;
    double y = static_cast<double>(A[6]) * 0.5 + B[12] * r + (B[7] - B[10] - r * (B[4] + B[29])) * s1;
    if (A[1] != A[2]) {
        x += B[9] * s1;
        y += B[10] * s1;
        if (A[4] == 0) {
            x += (B[13] * p - B[18]) * s2;
            y += (B[14] * r - B[19]) * s2;
        } else {
            const double s3 = std::pow(2.0, (z + B[27] - B[24]) / 100);
            k = s3;
            x += ((B[13] + B[22]) * p - B[18] - B[25]) * s3;
            y += ((B[14] + B[23]) * r - B[19] - B[26]) * s3;
        }
    }
    out[0] = x + (100 - B[16]) * B[18] * k / 100;
    out[1] = y + (100 - B[17]) * B[19] * k / 100;
    out[2] = B[16] * k;
    out[3] = B[17] * k;
}

int valueFunctionsCommand() {
    if (decodeArguments(command::kMath) != 0) return -1;
    const ValueFunction* selected = nullptr;
    for (const ValueFunction& function : kValueFunctions) {
        if (args.given(function.argument)) {
            selected = &function;
            break;
        }
    }
    if (!selected) return 0;

    const int target = args.position(math::kVar);
    const int32_t variable = args.argVariable[target];
    const int64_t element = args.argElement[target];
    switch (selected->kind) {
        case FunctionKind::kRealOfRealArithmetic:
            return setRealElement(variable, element, selected->real(operandRealArithmetic(math::kOperand)));
        case FunctionKind::kRealOfOperand:
            return setRealElement(variable, element, selected->real(operandReal(math::kOperand)));
        case FunctionKind::kArcTangent2: {
            const double y = operandReal(math::kOperand);
            const double x = operandReal(math::kOperand2);
            return setRealElement(variable, element, std::atan2(y, x));
        }
        case FunctionKind::kPower: {
            const double base = operandReal(math::kOperand);
            const double exponent = operandReal(math::kOperand2);
            return setRealElement(variable, element, std::pow(base, exponent));
        }
        case FunctionKind::kAbsolute: {
            const int p = args.position(math::kOperand);
            if (p && isRealMode(args.argMode[p]))
                return setRealElement(variable, element, std::fabs(operandReal(math::kOperand)));
            const int64_t value = operandInteger(math::kOperand);
            return setIntElement(variable, element, value < 0 ? wrappingSubtract(0, value) : value);
        }
        case FunctionKind::kRandom: {
            const int64_t a = operandInteger(math::kOperand);
            const int64_t b = operandInteger(math::kOperand2);
            return setIntElement(variable, element, randomBetween(a, b));
        }
        case FunctionKind::kCrc32: {
            size_t length = 0;
            const char* text = textArgument(length);
            return setIntElement(variable, element, static_cast<int64_t>(crc32(0, text, length)));
        }
        case FunctionKind::kFormula: {
            size_t length = 0;
            const char* text = textArgument(length);
            return setIntElement(variable, element, readIntegerFormula(text, length));
        }
    }
    return 0;
}

int depthPlacementCommand() {
    if (decodeArguments(command::kDepth) != 0) return -1;
    if (!args.given(command::depth::kInts) || !args.given(command::depth::kReals)) return 0;
    const int32_t intArray = args.argVariable[args.position(command::depth::kInts)];
    const int32_t realArray = args.argVariable[args.position(command::depth::kReals)];
    // Elements beyond a variable's size read as 0 and are not written.
    int64_t ints[kDepthIntInputs];
    double reals[kDepthRealInputs];
    double placement[kDepthOutputs];
    for (int i = 0; i < kDepthIntInputs; ++i) ints[i] = getIntElement(intArray, i);
    for (int i = 0; i < kDepthRealInputs; ++i) reals[i] = getRealElement(realArray, i);
    placeByDepth(ints, reals, placement);
    for (int i = 0; i < kDepthOutputs; ++i) {
        if (setRealElement(realArray, kDepthFirstOutput + i, placement[i]) != 0) return -1;
    }
    return 0;
}

}  // namespace qn

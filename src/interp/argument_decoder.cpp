/*
 * Fills the engine-wide argument tables for the running command. decode walks the command's
 * 12-byte records and evaluates each one by the value type the definitions give for its argument
 * number. It then applies that argument's check code, reporting and stopping at the first failure.
 * Integers come from the expression evaluator, texts go into per-position buffers, and raw
 * arguments keep only a pointer to their byte code. The operator helpers combine an operand with a
 * current value, with optional clamping.
 */
#include "interp/argument_decoder.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "base/little_endian.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/expression_evaluator.h"
#include "interp/run_loop.h"

namespace qn {

ArgumentTables args;

namespace {

// Value types from the definitions; an argument of any other type is neither evaluated nor
// checked.
constexpr uint8_t kValueInteger = 0;
constexpr uint8_t kValueText = 1;
constexpr uint8_t kValueRaw = 2;

// The range codes: accepted values from `minimum` to `maximum`, compared on the low 32 bits
// as unsigned numbers after subtracting the minimum.
struct RangeCheck {
    uint8_t code;
    int64_t minimum;
    int64_t maximum;
};
constexpr RangeCheck kRangeChecks[] = {
    {3, 0, 1},       {4, 0, 2},     {5, 0, 3},     {6, 1, 3},     {7, 0, 4},     {8, 0, 8},      {9, 1, 8},
    {10, 0, 15},     {11, 0, 18},   {12, 0, 256},  {13, 1, 256},  {14, 0, 512},  {15, 0, 1024},  {16, 1, 1024},
    {17, 128, 1024}, {18, 0, 2048}, {19, 1, 2048}, {20, 0, 8192}, {21, 1, 8192}, {22, 16, 8192}, {23, 128, 8192},
};

// Indexed by check code; a zero `code` marks codes that are handled on their own.
constexpr std::array<RangeCheck, 29> kRangeByCode = [] {
    // Entries left unset keep code 0, so rangeOf returns null for codes 0–2 and 24–28, which the
    // switch handles itself.
    std::array<RangeCheck, 29> table{};
    for (const RangeCheck& check : kRangeChecks) table[check.code] = check;
    return table;
}();

const RangeCheck* rangeOf(uint8_t code) {
    return code < kRangeByCode.size() && kRangeByCode[code].code ? &kRangeByCode[code] : nullptr;
}

// Subtracting the minimum with 32-bit wraparound turns a two-sided test into one unsigned compare.
// For 1..3, a value of 0 gives offset 0xFFFFFFFF, above the span 2, and 4 gives 3; only 1, 2 and 3
// pass. Only the low 32 bits of the value take part.
bool outsideRange(int64_t value, int64_t minimum, int64_t maximum) {
    const uint32_t offset = static_cast<uint32_t>(value) - static_cast<uint32_t>(minimum);
    return offset > static_cast<uint32_t>(maximum - minimum);
}

// Applies check code `code` to position p; false after reporting.
bool passesCheck(int command, int p, uint8_t code) {
    const int64_t value = args.argValue[p];
    const char* commandName = commandDefinitions.commandName(command);
    const char* argumentName = commandDefinitions.argumentName(command, args.argId[p]);
    // Reports the value with the accepted bounds and always yields false, so `inRange ||
    // outOfRange(...)` reports only when the range test fails.
    auto outOfRange = [&](int64_t minimum, int64_t maximum) {
        reportScriptError(ErrorCode::ArgumentOutOfRange, Severity::Stop, commandName, argumentName,
                          static_cast<long long>(value), static_cast<long long>(minimum),
                          static_cast<long long>(maximum));
        return false;
    };
    switch (code) {
        case 0: return true;
        case 1:
        case 2:
            // Codes 1 and 2 are lower bounds: code − 1 is the smallest accepted value, 0 or 1.
            if (value >= code - 1) return true;
            reportScriptError(ErrorCode::ArgumentTooSmall, Severity::Stop, commandName, argumentName,
                              static_cast<long long>(value), static_cast<long long>(code - 1));
            return false;
        case 24:
            // Besides 0..0xFFFFFF, a value whose low 32 bits are all ones, such as −1, is
            // accepted.
            if (static_cast<uint32_t>(value) == 0xFFFFFFFFu || !outsideRange(value, 0, 0xFFFFFF)) return true;
            reportScriptError(ErrorCode::ColourOutOfRangeOrNone, Severity::Stop, commandName, argumentName,
                              static_cast<long long>(value));
            return false;
        case 25:
            if (!outsideRange(value, 0, 0xFFFFFF)) return true;
            reportScriptError(ErrorCode::ColourOutOfRange, Severity::Stop, commandName, argumentName,
                              static_cast<long long>(value));
            return false;
        // The coordinate codes use the stored game size: with width 640, 0..639 pass.
        case 26: return !outsideRange(value, 0, args.gameWidth - 1) || outOfRange(0, args.gameWidth - 1);
        case 27: return !outsideRange(value, 0, args.gameHeight - 1) || outOfRange(0, args.gameHeight - 1);
        case 28:
            // Code 28 accepts 0..3, with negatives and too-large values reported under different
            // errors.
            if (value < 0) {
                reportScriptError(ErrorCode::ArgumentNegative, Severity::Stop, commandName, argumentName,
                                  static_cast<long long>(value));
                return false;
            }
            if (value <= 3) return true;
            reportScriptError(ErrorCode::ArgumentTooLarge, Severity::Stop, commandName, argumentName,
                              static_cast<long long>(value), 3LL);
            return false;
        default:
            if (const RangeCheck* range = rangeOf(code))
                return !outsideRange(value, range->minimum, range->maximum) ||
                       outOfRange(range->minimum, range->maximum);
            return true;  // 29 and above accept anything
    }
}

int decode(int command, bool callTexts) {
    ScriptContext& context = *interp.currentContext;
    const int32_t current = interp.currentCommand;
    // Only the slots the previous decoding set are cleared.
    for (int p = 1; p <= args.argCount; ++p) {
        const int32_t id = args.argId[p];
        if (id >= 0 && id < kArgumentNumbers) args.argSlotOf[id] = 0;
    }
    args.argCount = context.argumentCounts[current];
    const auto* record = static_cast<const uint8_t*>(context.argumentRecords[current]);
    const bool known = command >= 0 && static_cast<size_t>(command) < commandDefinitions.argumentValueTypes.size();
    for (int p = 1; p <= args.argCount; ++p, record += 12) {
        // Record layout: 16-bit argument number, mode byte, operator byte, 32-bit length, 32-bit
        // offset into the script's argument data.
        const int32_t id = readU16(record);
        args.argId[p] = id;
        args.argMode[p] = record[2];
        args.argOperator[p] = record[3];
        args.argLength[p] = readI32(record + 4);
        args.argOffset[p] = readI32(record + 8);
        // A later record with the same argument number overwrites the slot, so position() finds
        // the last one. Numbers of 256 and above get no slot.
        if (id < kArgumentNumbers) args.argSlotOf[id] = static_cast<uint8_t>(p);
        // Arguments the definitions do not know are not evaluated.
        if (!known || static_cast<size_t>(id) >= commandDefinitions.argumentValueTypes[command].size()) continue;
        const uint8_t type = commandDefinitions.argumentValueTypes[command][id];
        const uint8_t* code = context.argumentData + static_cast<uint32_t>(args.argOffset[p]);
        const auto length = static_cast<uint32_t>(args.argLength[p]);
        if (type == kValueInteger) {
            args.argValue[p] = evalInteger(record[2], code, length);
        } else if (type == kValueText) {
            // Buffers survive across decodings and are freed only by reset, so each position
            // allocates at most once.
            if (!args.argText[p]) {
                args.argText[p] = static_cast<char*>(std::malloc(kArgumentTextSize));
                if (!args.argText[p]) return reportErrorPlain(ErrorCode::OutOfMemory, Severity::Stop);
            }
            args.argTextLength[p] = evalText(args.argText[p], callTexts ? 3 : record[2], code, length);
        } else {
            // Raw arguments keep only their byte code for later evaluation, and skip both the
            // check and the variable fields below.
            if (type == kValueRaw) args.argCode[p] = code;
            continue;
        }
        if (evaluator.failed) return -1;
        // The variable and element the expression last named are kept so a handler can store a
        // result into them.
        args.argVariable[p] = evaluator.lastVariable;
        args.argElement[p] = evaluator.lastElement;
        args.argVariableNamed[p] = evaluator.variableNamed;
        // Checks run in record order, so a failure stops decoding before later records are
        // evaluated.
        if (!passesCheck(command, p, commandDefinitions.argumentCheckCodes[command][id])) return -1;
    }
    return 0;
}

}  // namespace

// Also restores the 640 × 480 size the coordinate checks use.
void ArgumentTables::reset() {
    for (char*& text : argText) {
        std::free(text);
        text = nullptr;
    }
    std::memset(argSlotOf, 0, sizeof argSlotOf);
    argCount = 0;
    gameWidth = 640;
    gameHeight = 480;
}

int decodeArguments(int command) { return decode(command, false); }
int decodeCallArguments(int command) { return decode(command, true); }

int64_t applyOperator(int op, int64_t current, int64_t operand) {
    // Arithmetic goes through uint64_t so overflow wraps: INT64_MAX + 1 gives INT64_MIN.
    auto wrap = [](uint64_t v) { return static_cast<int64_t>(v); };
    switch (op) {
        case 0: return operand;
        case 1: return wrap(static_cast<uint64_t>(current) + static_cast<uint64_t>(operand));
        case 2: return wrap(static_cast<uint64_t>(current) - static_cast<uint64_t>(operand));
        case 3: return wrap(static_cast<uint64_t>(current) * static_cast<uint64_t>(operand));
        case 4:
            if (operand == 0) return current;
            // Division by −1 negates through unsigned arithmetic, because INT64_MIN / −1 would
            // overflow. Other divisors truncate toward zero.
            return operand == -1 ? wrap(0 - static_cast<uint64_t>(current)) : current / operand;
        default: return current;
    }
}

int64_t applyOperatorMin(int op, int64_t current, int64_t operand, int64_t minimum) {
    const int64_t result = applyOperator(op, current, operand);
    // Only subtract, multiply and divide are raised. For example, op 2 with current 3, operand 5
    // and minimum 0 gives −2, raised to 0.
    return op >= 2 && op <= 4 && result < minimum ? minimum : result;
}

int64_t applyOperatorRange(int op, int64_t current, int64_t operand, int64_t minimum, int64_t maximum) {
    const int64_t result = applyOperator(op, current, operand);
    switch (op) {
        // Only the direction the operator moves in is clamped: op 1 with current 90, operand 20
        // and maximum 100 gives 100.
        case 1: return result > maximum ? maximum : result;
        case 2: return result < minimum ? minimum : result;
        case 3:
        case 4: return result < minimum ? minimum : result > maximum ? maximum : result;
        default: return result;
    }
}

}  // namespace qn

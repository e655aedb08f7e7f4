#include "interp/expression_evaluator.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "base/exit_codes.h"
#include "base/expression_opcodes.h"
#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "interp/errors.h"
#include "interp/evaluator_operators.h"
#include "interp/run_loop.h"
#include "interp/system_variables.h"

namespace qn {

ExprEvaluator evaluator;

namespace {

// Limits of one evaluation that no compiled script reaches; a damaged or hand-made script
// that passes one is stopped with a message instead of writing past the evaluator's tables.
struct LimitMessage {
    const char* utf8;
    int limit;
};
constexpr LimitMessage kTooManyValues = {"式が複雑すぎます。\n式の値は同時に %d 個までです。", kStackSlots};
constexpr LimitMessage kTooManyTexts = {"式が複雑すぎます。\n式の中の文字列は %d 個までです。", kTextBuffers};
constexpr LimitMessage kTooDeep = {"式が複雑すぎます。\n配列の添字の入れ子は %d 段までです。", kMaxIndexDepth};

bool limitReached(const LimitMessage& message) {
    evaluator.failed = 1;
    reportErrorText(Severity::Stop, utf8ToSjis(message.utf8).c_str(), message.limit);
    return false;
}

bool fail(ErrorCode code) {
    evaluator.failed = 1;
    reportScriptError(code, Severity::Stop);
    return false;
}

uint8_t referenceKindOf(uint8_t prefix) {
    return prefix == kGravePrefix ? kReferenceGrave : prefix == kNumberPrefix ? kReferenceNumber : kReferenceValue;
}

// ---- Stack -----------------------------------------------------------------------------------

bool pushInteger(ExprEvaluator& e, int64_t value, bool real) {
    if (e.stackTop >= kStackSlots) return limitReached(kTooManyValues);
    const uint16_t slot = e.stackTop++;
    if (real) {
        e.realStack[slot] = static_cast<double>(value);
    } else {
        e.intStack[slot] = value;
    }
    e.textSlotOf[slot] = 0;
    return true;
}

bool pushReal(ExprEvaluator& e, double value, bool real) {
    if (e.stackTop >= kStackSlots) return limitReached(kTooManyValues);
    const uint16_t slot = e.stackTop++;
    if (real) {
        e.realStack[slot] = value;
    } else {
        e.intStack[slot] = truncateToInt64(value);
    }
    e.textSlotOf[slot] = 0;
    return true;
}

// The next text buffer of this evaluation, allocated when it is first needed; 0 after a
// failure (reported, or `quitRequested` set when memory ran out).
uint16_t takeTextBuffer(ExprEvaluator& e) {
    if (e.nextTextBuffer > kTextBuffers) {
        limitReached(kTooManyTexts);
        return 0;
    }
    char*& buffer = e.textBuffers[e.nextTextBuffer];
    if (!buffer) {
        buffer = static_cast<char*>(std::malloc(kTextBufferSize));
        if (!buffer) {
            interp.quitRequested = 1;
            noteFailure(kExitScriptError);
            e.failed = 1;
            return 0;
        }
    }
    return e.nextTextBuffer++;
}

// Pushes a new text; its bytes go to textBuffers[result] and its length to textLengths[result].
// 0 after a failure.
uint16_t pushText(ExprEvaluator& e) {
    if (e.stackTop >= kStackSlots) {
        limitReached(kTooManyValues);
        return 0;
    }
    const uint16_t number = takeTextBuffer(e);
    if (number) e.textSlotOf[e.stackTop++] = number;
    return number;
}

bool pushTextCopy(ExprEvaluator& e, const char* text, uint32_t length) {
    const uint16_t number = pushText(e);
    if (!number) return false;
    if (length > kMaxTextLength) length = kMaxTextLength;
    std::memcpy(e.textBuffers[number], text, length);
    e.textBuffers[number][length] = '\0';
    e.textLengths[number] = static_cast<uint16_t>(length);
    return true;
}

// ---- Constants -------------------------------------------------------------------------------

// B, W, I, L: a little-endian signed constant of the operand's size.
template <class T, bool Real>
bool pushIntegerConstant(ExprEvaluator& e, const uint8_t* operand, uint32_t length) {
    if (length < sizeof(T)) return false;
    T value;
    std::memcpy(&value, operand, sizeof(T));
    return pushInteger(e, value, Real);
}

template <bool Real>
bool pushRealConstant(ExprEvaluator& e, const uint8_t* operand, uint32_t length) {
    if (length < sizeof(double)) return false;
    double value;
    std::memcpy(&value, operand, sizeof(double));
    return pushReal(e, value, Real);
}

// M: a delimiter byte, then the text up to the next delimiter. `\\` is one backslash, `\n` a
// line feed, `\t` a tab, and a backslash before anything else is dropped. A double-byte
// character is copied whole, so its trail byte is never taken for a delimiter or a backslash.
bool pushTextConstant(ExprEvaluator& e, const uint8_t* operand, uint32_t length) {
    const uint16_t number = pushText(e);
    if (!number) return false;
    char* out = e.textBuffers[number];
    uint32_t size = 0;
    const uint8_t delimiter = length ? operand[0] : 0;
    for (uint32_t i = 1; i < length;) {
        const uint8_t b = operand[i];
        if (isLeadByte(b) && i + 1 < length) {
            if (size + 2 <= kMaxTextLength) {
                out[size++] = static_cast<char>(b);
                out[size++] = static_cast<char>(operand[i + 1]);
            }
            i += 2;
            continue;
        }
        if (b == delimiter) break;
        char c = static_cast<char>(b);
        ++i;
        if (b == '\\') {
            if (i >= length) break;
            const uint8_t escaped = operand[i];
            if (escaped == '\\') {
                c = '\\';
            } else if (escaped == 'n') {
                c = '\n';
            } else if (escaped == 't') {
                c = '\t';
            } else {
                continue;  // the backslash is dropped; the next character is read as usual
            }
            ++i;
        }
        if (size < kMaxTextLength) out[size++] = c;
    }
    out[size] = '\0';
    e.textLengths[number] = static_cast<uint16_t>(size);
    return true;
}

// ---- Variables -------------------------------------------------------------------------------

// Pushes element `element` of variable `number` by the rules of H: its value, or for a
// reference prefix the reference value (0 for a system variable).
template <bool Real>
bool pushVariable(ExprEvaluator& e, int32_t number, int64_t element, uint8_t prefix) {
    constexpr bool real = Real;
    const bool reference = prefix == kGravePrefix || prefix == kNumberPrefix;
    if (number >= kFirstUserVariable) {
        if (!variables.isDefinedUser(number)) return fail(ErrorCode::NoSuchVariable);
        if (reference) return pushInteger(e, makeReference(number, element), real);
        const VariableRecord& record = variables.records[number];
        if (static_cast<uint64_t>(element) >= static_cast<uint64_t>(record.elementCount))
            return pushInteger(e, 0, real);
        switch (record.type) {
            case kTypeInteger: return pushInteger(e, record.ints[element], real);
            case kTypeReal: return pushReal(e, record.reals[element], real);
            case kTypeText: {
                const char* text = record.texts[element];
                return text ? pushTextCopy(e, text, static_cast<uint32_t>(std::strlen(text))) : pushTextCopy(e, "", 0);
            }
            default: return pushInteger(e, 0, real);
        }
    }
    if (reference) return pushInteger(e, 0, real);
    const uint8_t type = number < variables.count ? variables.records[number].type : kTypeUndefined;
    switch (type) {
        case kTypeInteger: return pushInteger(e, systemInt(number, element), real);
        case kTypeReal: return pushReal(e, systemReal(number, element), real);
        case kTypeText: {
            const uint16_t buffer = pushText(e);
            if (!buffer) return false;
            e.textLengths[buffer] = static_cast<uint16_t>(systemText(number, element, e.textBuffers[buffer]));
            return true;
        }
        default: return pushInteger(e, 0, real);
    }
}

// The handlers of integer arithmetic, which element indices always use.
const OpcodeHandler* indexHandlers();

bool abortAtLoadTime(ExprEvaluator& e) {
    e.loadTimeAbort = 1;
    return false;
}

// H: prefix byte, 16-bit variable number.
template <bool Real>
bool pushNamedVariable(ExprEvaluator& e, const uint8_t* operand, uint32_t length) {
    if (length < 3) return false;
    if (e.loadTimeMode) return abortAtLoadTime(e);
    const int32_t number = operand[1] | operand[2] << 8;
    e.lastVariable = number;
    e.lastElement = 0;
    e.lastReferenceKind = referenceKindOf(operand[0]);
    // A declaration only needs the number.
    if (e.declarationMode && e.indexDepth == 0) return true;
    return pushVariable<Real>(e, number, 0, operand[0]);
}

// V: opens an element reference; the indices follow until `)`. A declaration names a
// variable that need not exist yet.
bool openElement(ExprEvaluator& e, const uint8_t* operand, uint32_t length) {
    if (length < 3) return false;
    if (e.loadTimeMode) return abortAtLoadTime(e);
    const int32_t number = operand[1] | operand[2] << 8;
    const bool declaring = e.declarationMode && e.indexDepth == 0;
    if (number >= kFirstUserVariable && !declaring && !variables.isDefinedUser(number))
        return fail(ErrorCode::NoSuchVariable);
    if (e.indexDepth >= kMaxIndexDepth) return limitReached(kTooDeep);
    e.openElements[e.indexDepth] = OpenElement{number, e.stackTop, operand[0]};
    if (!pushInteger(e, 0, false)) return false;
    ++e.indexDepth;
    e.handlers = indexHandlers();
    return true;
}

// Row-major linear index of `indices` in `record`: the last index varies fastest. Each index
// must be below its dimension; compared unsigned, so a negative index fails too. Indices
// missing at the end count as 0. False after reporting IndexOutOfRange.
bool linearIndex(const VariableRecord& record, const int64_t* indices, int count, int64_t& linear) {
    linear = 0;
    for (int k = 0; k < count; ++k) {
        if (k >= kMaxDims ||
            static_cast<uint64_t>(indices[k]) >= static_cast<uint64_t>(static_cast<uint32_t>(record.dims[k])))
            return fail(ErrorCode::IndexOutOfRange);
        linear = linear * record.dims[k] + indices[k];
    }
    for (int k = count; k < record.dimCount; ++k) linear *= record.dims[k];
    return true;
}

// The indirect system variables: the first index is a reference to a user variable element.
// Alone it addresses that element; otherwise one index per dimension of that variable follows.
// The result is the reference of the element reached.
bool resolveIndirect(const int64_t* indices, int count, int64_t& reference) {
    if (count < 1) return fail(ErrorCode::WrongIndexCount);
    const int32_t variable = referenceVariable(indices[0]);
    if (!variables.isDefinedUser(variable)) return fail(ErrorCode::NoSuchVariable);
    int64_t element = referenceElement(indices[0]);
    if (count > 1) {
        const VariableRecord& record = variables.records[variable];
        if (count - 1 != record.dimCount) return fail(ErrorCode::WrongIndexCount);
        if (!linearIndex(record, indices + 1, count - 1, element)) return false;
    }
    reference = makeReference(variable, element);
    return true;
}

// `)`: closes the innermost element reference; its indices are the values pushed since its
// placeholder, which the element then replaces.
bool closeElement(ExprEvaluator& e, const uint8_t*, uint32_t) {
    if (e.indexDepth == 0) return false;
    const OpenElement open = e.openElements[--e.indexDepth];
    const int first = open.position + 1;
    if (e.stackTop < first) return false;  // the placeholder was consumed: damaged code
    const int count = e.stackTop - first;
    for (int k = first; k < e.stackTop; ++k) {
        if (e.textSlotOf[k]) return fail(ErrorCode::TextWhereNumberNeeded);
    }
    const int64_t* indices = e.intStack + first;
    if (e.indexDepth == 0) e.handlers = e.evaluationHandlers;
    const bool real = e.indexDepth == 0 && e.realArithmetic;
    e.lastVariable = open.variable;
    e.lastReferenceKind = referenceKindOf(open.prefix);
    e.stackTop = open.position;
    if (e.declarationMode && e.indexDepth == 0) {
        // The indices of a declaration are the sizes it declares.
        e.declaredDimCount = static_cast<uint8_t>(count < kMaxDims ? count : kMaxDims);
        std::memcpy(e.declaredDims, indices, e.declaredDimCount * sizeof(int64_t));
        e.lastElement = 0;
        return true;
    }
    int64_t element = 0;
    if (open.variable >= kFirstUserVariable) {
        if (!linearIndex(variables.records[open.variable], indices, count, element)) return false;
    } else if (isIndirectVariable(open.variable)) {
        if (!resolveIndirect(indices, count, element)) return false;
    } else if (count > 0) {
        element = indices[0];
    }
    e.lastElement = element;
    return real ? pushVariable<true>(e, open.variable, element, open.prefix)
                : pushVariable<false>(e, open.variable, element, open.prefix);
}

bool separateIndices(ExprEvaluator&, const uint8_t*, uint32_t) { return true; }

// v: names a whole variable (the target of an assignment to all its elements).
template <bool Real>
bool nameWholeVariable(ExprEvaluator& e, const uint8_t* operand, uint32_t length) {
    if (length < 3) return false;
    if (e.loadTimeMode) return abortAtLoadTime(e);
    e.lastVariable = operand[1] | operand[2] << 8;
    e.lastElement = 0;
    e.variableNamed = 1;
    return pushInteger(e, 0, Real);
}

// ---- Operators -------------------------------------------------------------------------------

using namespace operators;

template <class Op, bool Real>
void applyNumeric(ExprEvaluator& e, int left) {
    if constexpr (Real) {
        e.realStack[left] = Op::real(e.realStack[left], e.realStack[left + 1]);
    } else {
        e.intStack[left] = Op::integer(e.intStack[left], e.intStack[left + 1]);
    }
    e.stackTop = static_cast<uint16_t>(left + 1);
}

// Operators on numbers only: a text operand is a misuse.
template <class Op, bool Real>
bool numericOperator(ExprEvaluator& e, const uint8_t*, uint32_t) {
    if (e.stackTop < 2) return false;
    const int left = e.stackTop - 2;
    if (e.textSlotOf[left] | e.textSlotOf[left + 1]) return fail(ErrorCode::TextWhereNumberNeeded);
    applyNumeric<Op, Real>(e, left);
    return true;
}

// +: numbers add; two texts concatenate while the result stays below 4096 bytes (otherwise
// the left text is kept as it is); a text with a number is a misuse.
template <bool Real>
bool addOrConcatenate(ExprEvaluator& e, const uint8_t*, uint32_t) {
    if (e.stackTop < 2) return false;
    const int left = e.stackTop - 2;
    const uint16_t leftText = e.textSlotOf[left];
    const uint16_t rightText = e.textSlotOf[left + 1];
    if (!(leftText | rightText)) {
        applyNumeric<Add, Real>(e, left);
        return true;
    }
    if (!leftText || !rightText) return fail(ErrorCode::TextWhereNumberNeeded);
    const uint32_t leftLength = e.textLengths[leftText];
    const uint32_t rightLength = e.textLengths[rightText];
    if (leftLength + rightLength < kTextBufferSize) {
        char* joined = e.textBuffers[leftText];
        std::memcpy(joined + leftLength, e.textBuffers[rightText], rightLength);
        joined[leftLength + rightLength] = '\0';
        e.textLengths[leftText] = static_cast<uint16_t>(leftLength + rightLength);
    }
    e.stackTop = static_cast<uint16_t>(left + 1);
    return true;
}

// = and !: two texts compare byte by byte; a text with a number is a misuse.
template <bool Real, bool WantEqual>
bool compareForEquality(ExprEvaluator& e, const uint8_t*, uint32_t) {
    using Op = std::conditional_t<WantEqual, Equal, NotEqual>;
    if (e.stackTop < 2) return false;
    const int left = e.stackTop - 2;
    const uint16_t leftText = e.textSlotOf[left];
    const uint16_t rightText = e.textSlotOf[left + 1];
    if (!(leftText | rightText)) {
        applyNumeric<Op, Real>(e, left);
        return true;
    }
    if (!leftText || !rightText) return fail(ErrorCode::TextWhereNumberNeeded);
    const uint16_t length = e.textLengths[leftText];
    const bool same = length == e.textLengths[rightText] &&
                      std::memcmp(e.textBuffers[leftText], e.textBuffers[rightText], length) == 0;
    e.stackTop = static_cast<uint16_t>(left);
    return pushInteger(e, same == WantEqual, Real);
}

// R: negation.
template <bool Real>
bool negate(ExprEvaluator& e, const uint8_t*, uint32_t) {
    if (e.stackTop < 1) return false;
    const int top = e.stackTop - 1;
    if (e.textSlotOf[top]) return fail(ErrorCode::TextWhereNumberNeeded);
    if constexpr (Real) {
        e.realStack[top] = -e.realStack[top];
    } else {
        e.intStack[top] = Subtract::integer(0, e.intStack[top]);
    }
    return true;
}

// s: a number becomes its text: integers in decimal, reals as "%f". A text stays as it is.
template <bool Real>
bool numberToText(ExprEvaluator& e, const uint8_t*, uint32_t) {
    if (e.stackTop < 1) return false;
    const int top = e.stackTop - 1;
    if (e.textSlotOf[top]) return true;
    const uint16_t number = takeTextBuffer(e);
    if (!number) return false;
    char* out = e.textBuffers[number];
    int length;
    if constexpr (Real) {
        length = std::snprintf(out, kTextBufferSize, "%f", e.realStack[top]);
        if (length > static_cast<int>(kMaxTextLength)) length = kMaxTextLength;
    } else {
        length = static_cast<int>(std::to_chars(out, out + kMaxTextLength, e.intStack[top]).ptr - out);
        out[length] = '\0';
    }
    e.textLengths[number] = static_cast<uint16_t>(length);
    e.textSlotOf[top] = number;
    return true;
}

int hexDigitValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// i: a text becomes a number. A number stays as it is.
template <bool Real>
bool textToNumber(ExprEvaluator& e, const uint8_t*, uint32_t) {
    if (e.stackTop < 1) return false;
    const int top = e.stackTop - 1;
    const uint16_t text = e.textSlotOf[top];
    if (!text) return true;
    int64_t integer = 0;
    double real = 0.0;
    bool isReal = false;
    if (!parseNumberText(e.textBuffers[text], e.textLengths[text], integer, real, isReal)) return false;
    e.textSlotOf[top] = 0;
    if constexpr (Real) {
        e.realStack[top] = isReal ? real : static_cast<double>(integer);
    } else {
        e.intStack[top] = isReal ? truncateToInt64(real) : integer;
    }
    return true;
}

bool unknownOpcode(ExprEvaluator&, const uint8_t*, uint32_t) { return fail(ErrorCode::UnknownOpcode); }

// ---- Dispatch --------------------------------------------------------------------------------

using HandlerTable = std::array<OpcodeHandler, 256>;

template <bool Real>
constexpr HandlerTable makeHandlerTable() {
    HandlerTable table{};
    for (OpcodeHandler& handler : table) handler = unknownOpcode;
    table[opcodeByte(Opcode::Text)] = pushTextConstant;
    table[opcodeByte(Opcode::Integer8)] = pushIntegerConstant<int8_t, Real>;
    table[opcodeByte(Opcode::Integer16)] = pushIntegerConstant<int16_t, Real>;
    table[opcodeByte(Opcode::Integer32)] = pushIntegerConstant<int32_t, Real>;
    table[opcodeByte(Opcode::Integer64)] = pushIntegerConstant<int64_t, Real>;
    table[opcodeByte(Opcode::Real)] = pushRealConstant<Real>;
    table[opcodeByte(Opcode::Variable)] = pushNamedVariable<Real>;
    table[opcodeByte(Opcode::Element)] = openElement;
    table[opcodeByte(Opcode::CloseElement)] = closeElement;
    table[opcodeByte(Opcode::IndexSeparator)] = separateIndices;
    table[opcodeByte(Opcode::WholeVariable)] = nameWholeVariable<Real>;
    table[opcodeByte(Opcode::Negate)] = negate<Real>;
    table[opcodeByte(Opcode::ToText)] = numberToText<Real>;
    table[opcodeByte(Opcode::ToNumber)] = textToNumber<Real>;
    table[opcodeByte(Opcode::Add)] = addOrConcatenate<Real>;
    table[opcodeByte(Opcode::Subtract)] = numericOperator<Subtract, Real>;
    table[opcodeByte(Opcode::Multiply)] = numericOperator<Multiply, Real>;
    table[opcodeByte(Opcode::Divide)] = numericOperator<Divide, Real>;
    table[opcodeByte(Opcode::Remainder)] = numericOperator<Remainder, Real>;
    table[opcodeByte(Opcode::BitAnd)] = numericOperator<BitAnd, Real>;
    table[opcodeByte(Opcode::BitOr)] = numericOperator<BitOr, Real>;
    table[opcodeByte(Opcode::BitXor)] = numericOperator<BitXor, Real>;
    table[opcodeByte(Opcode::LogicalAnd)] = numericOperator<LogicalAnd, Real>;
    table[opcodeByte(Opcode::LogicalOr)] = numericOperator<LogicalOr, Real>;
    table[opcodeByte(Opcode::Equal)] = compareForEquality<Real, true>;
    table[opcodeByte(Opcode::NotEqual)] = compareForEquality<Real, false>;
    table[opcodeByte(Opcode::Greater)] = numericOperator<Greater, Real>;
    table[opcodeByte(Opcode::Less)] = numericOperator<Less, Real>;
    table[opcodeByte(Opcode::GreaterOrEqual)] = numericOperator<GreaterOrEqual, Real>;
    table[opcodeByte(Opcode::LessOrEqual)] = numericOperator<LessOrEqual, Real>;
    return table;
}

constexpr HandlerTable kIntegerHandlers = makeHandlerTable<false>();
constexpr HandlerTable kRealHandlers = makeHandlerTable<true>();

const OpcodeHandler* indexHandlers() { return kIntegerHandlers.data(); }

void evaluate(const uint8_t* code, uint32_t length, bool real) {
    ExprEvaluator& e = evaluator;
    e.stackTop = 0;
    e.indexDepth = 0;
    e.nextTextBuffer = 1;
    e.declaredDimCount = 0;
    e.lastReferenceKind = kReferenceValue;
    e.variableNamed = 0;
    e.loadTimeAbort = 0;
    e.failed = 0;
    // A stopped or empty evaluation leaves slot 0 as a plain 0.
    e.intStack[0] = 0;
    e.realStack[0] = 0.0;
    e.textSlotOf[0] = 0;
    e.realArithmetic = real;
    e.evaluationHandlers = real ? kRealHandlers.data() : kIntegerHandlers.data();
    e.handlers = e.evaluationHandlers;
    const uint8_t* instruction = code;
    const uint8_t* const end = code + length;
    // Each instruction: opcode, 16-bit operand length, operand. An operand that would run past
    // the end of the code (a damaged script) ends the evaluation.
    while (end - instruction >= 3) {
        const uint32_t operandLength = instruction[1] | instruction[2] << 8;
        const uint8_t* operand = instruction + 3;
        if (operandLength > static_cast<size_t>(end - operand)) return;
        if (!e.handlers[instruction[0]](e, operand, operandLength)) return;
        instruction = operand + operandLength;
    }
}

bool usesRealArithmetic(uint8_t mode) { return mode == 2 || mode == 4; }

}  // namespace

bool parseNumberText(const char* text, uint32_t length, int64_t& integer, double& real, bool& isReal) {
    isReal = false;
    if (length >= 2 && text[0] == '0' && text[1] == 'x') {
        // At most 16 hexadecimal digits: the 64 bits they spell.
        uint64_t value = 0;
        for (uint32_t i = 2; i < length && i < 18; ++i) {
            const int digit = hexDigitValue(static_cast<uint8_t>(text[i]));
            if (digit < 0) break;
            value = value << 4 | static_cast<uint64_t>(digit);
        }
        integer = static_cast<int64_t>(value);
        return true;
    }
    // Only digits, '.' and '-' may come before the first double-byte character.
    uint32_t checked = 0;
    for (; checked < length; ++checked) {
        const uint8_t c = static_cast<uint8_t>(text[checked]);
        if (isLeadByte(c)) break;
        if (c == '.') {
            isReal = true;
        } else if ((c < '0' || c > '9') && c != '-') {
            return fail(ErrorCode::NotANumber);
        }
    }
    if (isReal) {
        // As strtod reads it (up to the first character that cannot continue the number), but
        // independent of the process locale.
        real = 0.0;
        const std::from_chars_result result = std::from_chars(text, text + checked, real);
        if (result.ec == std::errc::result_out_of_range) real = text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    // A 64-bit decimal integer: an optional sign, then digits; the value wraps like the C
    // library's conversion.
    uint32_t i = 0;
    const bool negative = length > 0 && text[0] == '-';
    if (negative) ++i;
    uint64_t value = 0;
    for (; i < checked && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    integer = static_cast<int64_t>(negative ? 0 - value : value);
    return true;
}

void ExprEvaluator::reset() {
    for (char* buffer : textBuffers) std::free(buffer);
    std::memset(textBuffers, 0, sizeof textBuffers);
    stackTop = 0;
    indexDepth = 0;
    nextTextBuffer = 1;
    lastVariable = 0;
    lastElement = 0;
    lastReferenceKind = kReferenceValue;
    variableNamed = 0;
    declarationMode = 0;
    declaredDimCount = 0;
    loadTimeAbort = 0;
    failed = 0;
    loadTimeMode = 0;
    intStack[0] = 0;
    realStack[0] = 0.0;
    textSlotOf[0] = 0;
}

int64_t evalInteger(uint8_t mode, const uint8_t* code, uint32_t length) {
    if (usesRealArithmetic(mode)) {
        evaluate(code, length, true);
        return truncateToInt64(evaluator.realStack[0]);
    }
    evaluate(code, length, false);
    return evaluator.intStack[0];
}

double evalReal(uint8_t mode, const uint8_t* code, uint32_t length) {
    if (usesRealArithmetic(mode)) {
        evaluate(code, length, true);
        return evaluator.realStack[0];
    }
    evaluate(code, length, false);
    return static_cast<double>(evaluator.intStack[0]);
}

uint32_t evalText(char* buffer, uint8_t mode, const uint8_t* code, uint32_t length) {
    evaluate(code, length, mode == 4);
    const uint16_t text = evaluator.textSlotOf[0];
    const uint32_t size = text ? evaluator.textLengths[text] : 0;
    if (size) std::memcpy(buffer, evaluator.textBuffers[text], size);
    buffer[size] = '\0';
    return size;
}

double evalRealArithmetic(const uint8_t* code, uint32_t length) {
    evaluate(code, length, true);
    return evaluator.realStack[0];
}

void setLoadTimeMode(bool on) {
    evaluator.loadTimeMode = on;
    evaluator.loadTimeAbort = 0;
}

}  // namespace qn

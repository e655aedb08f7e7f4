/*
 * Runs the declaration commands and the assignment commands for integer, real and text variables.
 * assignCommand takes the target and value records of the running command and resolves the target
 * to a variable number and element through evaluateTarget. It then passes the value to
 * fillVariable for a whole user variable, to assignElement for one element, or to
 * assignSystemVariable for numbers below kFirstUserVariable. assignInteger and assignReal apply
 * operator codes 0 to 8 to the current value and the operand. All paths share the global
 * evaluator's failure flag and results and the decoded `args`.
 */
#include "interp/variable_commands.h"

#include <algorithm>
#include <cstring>

#include "definitions/command_numbers.h"
#include "definitions/shared_arguments.h"
#include "interp/argument_decoder.h"
#include "interp/command_records.h"
#include "interp/errors.h"
#include "interp/expression_evaluator.h"
#include "interp/system_variables.h"
#include "interp/variables.h"

namespace qn {

namespace {

// Operator codes as assignInteger reads them: 0 replaces the value; 1 adds to a number and appends
// to a text.
constexpr int kOpSet = 0;
constexpr int kOpAppend = 1;

// Going through uint64_t makes add, subtract and multiply wrap modulo 2^64 instead of overflowing
// a signed value.
uint64_t bits(int64_t v) { return static_cast<uint64_t>(v); }

// Declarations: the target argument names the variable with its sizes as indices, the value
// argument is the value every element starts with.
int declare(int slot, uint8_t type) {
    if (decodeArguments(slot) != 0) return -1;
    const int target = args.position(command::kDeclaredTarget);
    if (!target) return 0;
    // Declaration mode is on only while the target is evaluated, so its indices end up in
    // declaredDims as sizes. It is switched off before the failure check, so a failed evaluation
    // never leaves it on.
    evaluator.declarationMode = 1;
    evalInteger(1, args.argCode[target], static_cast<uint32_t>(args.argLength[target]));
    evaluator.declarationMode = 0;
    if (evaluator.failed) return -1;
    const int32_t number = evaluator.lastVariable;
    // Only user variables that already have a number below the count can be declared; system
    // variable numbers are rejected here.
    if (number < kFirstUserVariable || number >= variables.count)
        return reportScriptErrorPlain(ErrorCode::VariableNumberBeyondCount, Severity::Stop);
    int64_t dims[kMaxDims];
    const uint8_t dimCount = evaluator.declaredDimCount;
    // The sizes are copied out before the value argument is evaluated, because that goes through
    // the same evaluator.
    std::copy_n(evaluator.declaredDims, dimCount, dims);

    // Without a value argument, `initial` keeps its default members.
    InitialValue initial;
    char text[kTextBufferSize];
    if (const int value = args.position(command::kDeclaredValue)) {
        if (type == kTypeInteger) {
            // An integer start value is the decoded argValue, while a real start value is
            // evaluated from its byte code by the argument's mode.
            initial.integer = args.argValue[value];
        } else if (type == kTypeReal) {
            initial.real = evalReal(static_cast<uint8_t>(args.argMode[value]), args.argCode[value],
                                    static_cast<uint32_t>(args.argLength[value]));
        } else {
            initial.textLength = args.argTextLength[value];
            // The copy includes the terminating byte. `initial.text` points into this stack
            // buffer, so it is valid only during initVariable.
            std::memcpy(text, args.argText[value], initial.textLength + 1);
            initial.text = text;
        }
    }
    VariableRecord& record = variables[number];
    return initVariable(record, record.group, type, dimCount, dims, initial);
}

// Every element of a user variable takes the value (`name[] = value`).
int fillVariable(int32_t number, const uint8_t* value) {
    VariableRecord& record = variables[number];
    const uint8_t mode = recordMode(value);
    const uint8_t* code = recordCode(value);
    const auto length = static_cast<uint32_t>(recordLength(value));
    switch (record.type) {
        case kTypeInteger: {
            const int64_t operand = evalInteger(mode, code, length);
            if (evaluator.failed) return -1;
            // The value is evaluated once and the same operand goes into every element; a failed
            // evaluation changes nothing.
            std::fill_n(record.ints, record.elementCount, operand);
            return 0;
        }
        case kTypeReal: {
            const double operand = evalReal(mode, code, length);
            if (evaluator.failed) return -1;
            std::fill_n(record.reals, record.elementCount, operand);
            return 0;
        }
        default: {
            char text[kTextBufferSize];
            const uint32_t textLength = evalText(text, mode, code, length);
            if (evaluator.failed) return -1;
            // Text elements are set one by one. A failing set returns -1 and leaves the elements
            // already written changed.
            for (int64_t element = 0; element < record.elementCount; ++element) {
                if (setTextElement(number, element, text, textLength) != 0) return -1;
            }
            return 0;
        }
    }
}

// One element of a user variable with the assignment operator.
int assignElement(int32_t number, int64_t element, int op, const uint8_t* value) {
    VariableRecord& record = variables[number];
    const uint8_t mode = recordMode(value);
    const uint8_t* code = recordCode(value);
    const auto length = static_cast<uint32_t>(recordLength(value));
    // The value is still evaluated for an element outside the variable, so evaluation errors are
    // reported, but nothing is written and the result is 0.
    const bool inside = element >= 0 && element < record.elementCount;
    switch (record.type) {
        case kTypeInteger: {
            // Integers go through the command-level integer evaluation of the whole record. Reals
            // always use real arithmetic, whatever the operand's mode.
            const int64_t operand = evalCommandInteger(1, value);
            if (evaluator.failed) return -1;
            if (inside) record.ints[element] = assignInteger(op, record.ints[element], operand);
            return 0;
        }
        case kTypeReal: {
            const double operand = evalRealArithmetic(code, length);
            if (evaluator.failed) return -1;
            if (inside) record.reals[element] = assignReal(op, record.reals[element], operand);
            return 0;
        }
        default: {
            // Text accepts only set and append; any other operator is a TypeMismatch, reported
            // before the value is evaluated.
            if (op != kOpSet && op != kOpAppend) return reportScriptErrorPlain(ErrorCode::TypeMismatch, Severity::Stop);
            char text[kTextBufferSize];
            const uint32_t textLength = evalText(text, mode, code, length);
            if (evaluator.failed) return -1;
            if (!inside) return 0;
            if (op == kOpSet) return setTextElement(number, element, text, textLength);
            // Appending keeps the text below 4096 bytes, or leaves it as it is.
            uint32_t currentLength = 0;
            const char* current = getTextElement(number, element, &currentLength);
            // For example, 4000 current bytes plus 100 new ones make 4100, which is not below the
            // buffer size, so the element stays unchanged and the call still returns 0.
            if (currentLength + textLength >= kTextBufferSize) return 0;
            char joined[kTextBufferSize];
            std::memcpy(joined, current, currentLength);
            std::memcpy(joined + currentLength, text, textLength);
            return setTextElement(number, element, joined, currentLength + textLength);
        }
    }
}

int assignSystemVariable(int32_t number, int64_t index, int op, const uint8_t* value) {
    const uint8_t mode = recordMode(value);
    const uint8_t* code = recordCode(value);
    const auto length = static_cast<uint32_t>(recordLength(value));
    // The indirect variables write the user variable element their reference reaches.
    if (number == kIndirectInt || number == kIndirectReal || number == kIndirectText) {
        const int32_t variable = referenceVariable(index);
        const int64_t element = referenceElement(index);
        if (!variables.isDefinedUser(variable)) return 0;
        const bool textTarget = variables[variable].type == kTypeText;
        // The text indirect variable needs a text target and plain set. The integer and real
        // indirect variables refuse text targets.
        if (number == kIndirectText) {
            if (!textTarget) return reportScriptErrorPlain(ErrorCode::IndirectTargetNotText, Severity::Stop);
            if (op != kOpSet) return reportScriptErrorPlain(ErrorCode::SystemVariableNotWritable, Severity::Stop);
        } else if (textTarget) {
            return reportScriptErrorPlain(ErrorCode::TypeMismatch, Severity::Stop);
        }
        return assignElement(variable, element, op, value);
    }
    // The entry's writers are tried in order: text, then integer, then real. An entry with none of
    // them cannot be written.
    const SystemVariableEntry& entry = systemVariables.entries[number];
    if (entry.writeText) {
        if (op != kOpSet) return reportScriptErrorPlain(ErrorCode::SystemVariableNotWritable, Severity::Stop);
        char text[kTextBufferSize];
        const uint32_t textLength = evalText(text, mode, code, length);
        if (evaluator.failed) return -1;
        entry.writeText(number, text, textLength);
        return 0;
    }
    if (entry.writeInt) {
        int64_t operand = evalInteger(mode, code, length);
        if (evaluator.failed) return -1;
        // The operator is applied only when the entry takes operators and can be read. Otherwise
        // the operand replaces the value whatever the operator is.
        if (entry.takesOperators && entry.readInt) operand = assignInteger(op, entry.readInt(number, index), operand);
        entry.writeInt(number, index, operand);
        return 0;
    }
    if (entry.writeReal) {
        double operand = evalRealArithmetic(code, length);
        if (evaluator.failed) return -1;
        if (entry.takesOperators && entry.readReal) operand = assignReal(op, entry.readReal(number, index), operand);
        entry.writeReal(number, index, operand);
        return 0;
    }
    return reportScriptErrorPlain(ErrorCode::SystemVariableNotWritable, Severity::Stop);
}

// The target of an assignment: the variable and element its expression names, and whether it
// names the whole variable. Integer variables and array elements take the compiled form.
bool evaluateTarget(const uint8_t* target, int32_t& number, int64_t& element, bool& whole) {
    const FastCommand& fast = runningFastCommand();
    // When the compiled target runs, it always gives one element and never a whole variable.
    // Otherwise the target expression goes through the evaluator.
    if (fast.code[0] && runFastTarget(fast.code[0], fast.count[0], number, element)) {
        whole = false;
        return true;
    }
    evalInteger(1, recordCode(target), static_cast<uint32_t>(recordLength(target)));
    if (evaluator.failed) return false;
    number = evaluator.lastVariable;
    element = evaluator.lastElement;
    // The evaluator flags a variable named without an index, which makes the assignment fill every
    // element.
    whole = evaluator.variableNamed != 0;
    return true;
}

}  // namespace

int64_t assignInteger(int op, int64_t current, int64_t value) {
    switch (op) {
        case 0: return value;
        case 1: return static_cast<int64_t>(bits(current) + bits(value));
        case 2: return static_cast<int64_t>(bits(current) - bits(value));
        case 3: return static_cast<int64_t>(bits(current) * bits(value));
        // Dividing by zero keeps the current value. Dividing by -1 negates through unsigned
        // arithmetic, so INT64_MIN stays INT64_MIN instead of trapping.
        case 4:
            if (value == 0) return current;
            return value == -1 ? static_cast<int64_t>(0 - bits(current)) : current / value;
        case 5:
            if (value == 0) return current;
            // The remainder by -1 is always 0, which avoids the INT64_MIN % -1 trap.
            return value == -1 ? 0 : current % value;
        case 6: return current & value;
        case 7: return current | value;
        case 8: return current ^ value;
        default: return current;
    }
}

double assignReal(int op, double current, double value) {
    switch (op) {
        case 0: return value;
        case 1: return current + value;
        case 2: return current - value;
        case 3: return current * value;
        // A zero divisor keeps the current value here too, instead of giving an infinity or NaN.
        case 4: return value == 0.0 ? current : current / value;
        case 5:
        case 6:
        case 7:
        case 8: {
            // Remainder and the bit operators truncate both sides to integers and convert the
            // result back. For example, 7.9 % 2.5 becomes 7 % 2 = 1.0.
            const int64_t operand = truncateToInt64(value);
            if (op == 5 && operand == 0) return current;
            return static_cast<double>(assignInteger(op, truncateToInt64(current), operand));
        }
        default: return current;
    }
}

int declareIntegerCommand() { return declare(command::kInt, kTypeInteger); }
int declareRealCommand() { return declare(command::kReal, kTypeReal); }
int declareTextCommand() { return declare(command::kStr, kTypeText); }

int assignCommand() {
    // The compiler writes the target's record first and the value's second.
    const uint8_t* target = runningRecord(command::set::kTarget);
    const uint8_t* value = runningRecord(command::set::kValue);
    int32_t number = 0;
    int64_t element = 0;
    bool whole = false;
    if (!evaluateTarget(target, number, element, whole)) return -1;
    int result;
    if (number >= kFirstUserVariable) {
        if (!variables.isDefinedUser(number)) return -1;
        result = whole ? fillVariable(number, value) : assignElement(number, element, recordOperator(target), value);
    } else if (number >= 0 && !whole) {
        result = assignSystemVariable(number, element, recordOperator(target), value);
    } else {
        result = reportScriptErrorPlain(ErrorCode::SystemVariableNotWritable, Severity::Stop);
    }
    // A callee that returned 0 while the evaluator recorded a failure still makes the command
    // fail.
    return result != 0 || evaluator.failed ? -1 : 0;
}

int assignIntegerCommand() {
    const FastCommand& fast = runningFastCommand();
    int32_t variable = 0;
    int64_t element = 0;
    int64_t operand = 0;
    // When either compiled part cannot run, the general path evaluates the whole command instead.
    if (!runFastTarget(fast.code[0], fast.count[0], variable, element) ||
        !runFastExpression(fast.code[1], fast.count[1], operand))
        return assignCommand();
    int64_t& slot = variables.records[variable].ints[element];
    // The compiled operator code is applied with the same wrapping and division rules as
    // assignInteger.
    slot = assignInteger(fast.op, slot, operand);
    return 0;
}

}  // namespace qn

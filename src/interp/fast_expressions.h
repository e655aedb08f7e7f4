// Integer expressions compiled when a script loads: an expression of integer mode made only of
// integer constants, plain integer variables, elements of one-dimensional integer arrays and
// the integer operators runs here on a small stack without the byte-code evaluator's general
// machinery (text buffers, references, system variables). Whenever a value is not what the
// compiled form expects (a variable redeclared as an array of another shape, an index outside
// the array) it gives up, and the caller evaluates the byte code, which also reports any error.
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include "base/expression_opcodes.h"
#include "interp/evaluator_operators.h"
#include "interp/variables.h"

namespace qn {

struct FastInstruction {
    uint8_t op;        // a fast::FastOp
    int32_t variable;  // for variables and elements
    int64_t value;     // for constants
};

// The compiled forms of one command's expressions: a condition or a loop count in entry 0, or
// an assignment's target and value in entries 0 and 1. A null `code` has none.
struct FastCommand {
    const FastInstruction* code[2] = {};
    uint16_t count[2] = {};
    uint8_t op = 0;  // the assignment operator
};

// Appends the compiled form of `code` to `pool` and gives its place; false (and `pool`
// unchanged) when the code uses anything else.
bool compileFastExpression(const uint8_t* code, uint32_t length, std::vector<FastInstruction>& pool, uint32_t& first,
                           uint16_t& count);

// Running the compiled forms is written here so that the commands on the hot path inline it.
namespace fast {

using namespace operators;

// The compiled operations: pushes, the element read, negation, and each binary operator in
// three forms: both operands on the stack, or the right one a constant or a plain variable
// folded into the instruction.
enum FastOp : uint8_t {
    kPushConstant,
    kPushVariable,
    kPushElement,
    kNegate,
    kBinary,
};
// The binary operators in the order of their cases in runOn.
constexpr Opcode kOperatorOpcodes[] = {
    Opcode::Add,     Opcode::Subtract, Opcode::Multiply,       Opcode::Divide,      Opcode::Remainder, Opcode::BitAnd,
    Opcode::BitOr,   Opcode::BitXor,   Opcode::LogicalAnd,     Opcode::LogicalOr,   Opcode::Equal,     Opcode::NotEqual,
    Opcode::Greater, Opcode::Less,     Opcode::GreaterOrEqual, Opcode::LessOrEqual,
};
constexpr int kOperators = static_cast<int>(std::size(kOperatorOpcodes));
constexpr uint8_t kBinaryConstant = kBinary + kOperators;
constexpr uint8_t kBinaryVariable = kBinaryConstant + kOperators;
constexpr int kFastStack = 32;

// The record of `variable` when it is an integer variable now, else null. The number was found
// inside the variable table when the expression was compiled, and the table keeps its size.
inline const VariableRecord* integerVariable(int32_t variable) {
    const VariableRecord& record = variables.records[variable];
    return record.type == kTypeInteger ? &record : nullptr;
}

inline bool insideArray(const VariableRecord& record, uint64_t index) {
    return record.dimCount == 1 && index < static_cast<uint64_t>(static_cast<uint32_t>(record.dims[0]));
}

// Runs the instructions; the stack holds what they leave.
[[gnu::always_inline]] inline bool runOn(const FastInstruction* code, uint16_t count, int64_t* stack, int& top) {
    top = 0;
    for (const FastInstruction* in = code; in != code + count; ++in) {
        switch (in->op) {
            case kPushConstant: stack[top++] = in->value; break;
            case kPushVariable: {
                const VariableRecord* record = integerVariable(in->variable);
                if (!record) return false;
                stack[top++] = record->ints[0];
                break;
            }
            case kPushElement: {
                const VariableRecord* record = integerVariable(in->variable);
                const auto index = static_cast<uint64_t>(stack[top - 1]);
                if (!record || !insideArray(*record, index)) return false;
                stack[top - 1] = record->ints[index];
                break;
            }
            case kNegate: stack[top - 1] = Subtract::integer(0, stack[top - 1]); break;
#define QN_OPERATOR(n, Operator)                                                                      \
    case kBinary + (n):                                                                               \
        top -= 1;                                                                                     \
        stack[top - 1] = Operator::integer(stack[top - 1], stack[top]);                               \
        break;                                                                                        \
    case kBinaryConstant + (n): stack[top - 1] = Operator::integer(stack[top - 1], in->value); break; \
    case kBinaryVariable + (n): {                                                                     \
        const VariableRecord* record = integerVariable(in->variable);                                 \
        if (!record) return false;                                                                    \
        stack[top - 1] = Operator::integer(stack[top - 1], record->ints[0]);                          \
        break;                                                                                        \
    }
                QN_OPERATOR(0, Add)
                QN_OPERATOR(1, Subtract)
                QN_OPERATOR(2, Multiply)
                QN_OPERATOR(3, Divide)
                QN_OPERATOR(4, Remainder)
                QN_OPERATOR(5, BitAnd)
                QN_OPERATOR(6, BitOr)
                QN_OPERATOR(7, BitXor)
                QN_OPERATOR(8, LogicalAnd)
                QN_OPERATOR(9, LogicalOr)
                QN_OPERATOR(10, Equal)
                QN_OPERATOR(11, NotEqual)
                QN_OPERATOR(12, Greater)
                QN_OPERATOR(13, Less)
                QN_OPERATOR(14, GreaterOrEqual)
                QN_OPERATOR(15, LessOrEqual)
#undef QN_OPERATOR
            default: return false;
        }
    }
    return true;
}
static_assert(kOperators == 16, "every operator has its cases in runOn");

}  // namespace fast

// The expression's value; false when the byte code must be evaluated instead.
[[gnu::always_inline]] inline bool runFastExpression(const FastInstruction* code, uint16_t count, int64_t& value) {
    int64_t stack[fast::kFastStack];
    int top = 0;
    if (!fast::runOn(code, count, stack, top)) return false;
    value = stack[0];
    return true;
}

// An assignment target compiled the same way: a plain integer variable, or an element of a
// one-dimensional integer array with its index expression. False when the byte code must be
// evaluated instead.
[[gnu::always_inline]] inline bool runFastTarget(const FastInstruction* code, uint16_t count, int32_t& variable,
                                                 int64_t& element) {
    const FastInstruction& last = code[count - 1];
    if (last.op == fast::kPushVariable && count == 1) {
        if (!fast::integerVariable(last.variable)) return false;
        variable = last.variable;
        element = 0;
        return true;
    }
    if (last.op != fast::kPushElement) return false;
    int64_t stack[fast::kFastStack];
    int top = 0;
    if (!fast::runOn(code, static_cast<uint16_t>(count - 1), stack, top)) return false;
    const VariableRecord* record = fast::integerVariable(last.variable);
    const auto index = static_cast<uint64_t>(stack[0]);
    if (!record || !fast::insideArray(*record, index)) return false;
    variable = last.variable;
    element = static_cast<int64_t>(index);
    return true;
}

}  // namespace qn

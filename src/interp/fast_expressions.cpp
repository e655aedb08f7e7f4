#include "interp/fast_expressions.h"

#include "base/little_endian.h"
#include "interp/evaluator_operators.h"
#include "interp/variables.h"

namespace qn {

namespace {

using namespace operators;

constexpr uint8_t kPushConstant = 'L';
constexpr uint8_t kPushVariable = 'H';
constexpr uint8_t kPushElement = 'V';
constexpr int kFastStack = 32;

// Opcodes of the binary operators this form runs.
constexpr bool isBinaryOperator(uint8_t op) {
    switch (op) {
        case '+': case '-': case '*': case '/': case '%': case 'A': case 'O': case '^':
        case '&': case '|': case '=': case '!': case '>': case '<': case 'Z': case 'S': return true;
        default: return false;
    }
}

// The record of `variable` when it is an integer variable now, else null. The number was found
// inside the variable table when the expression was compiled, and the table keeps its size.
const VariableRecord* integerVariable(int32_t variable) {
    const VariableRecord& record = variables.records[variable];
    return record.type == kTypeInteger ? &record : nullptr;
}

bool insideArray(const VariableRecord& record, uint64_t index) {
    return record.dimCount == 1 && index < static_cast<uint64_t>(static_cast<uint32_t>(record.dims[0]));
}

// Runs the instructions; the stack holds what they leave.
bool runOn(const FastInstruction* code, uint16_t count, int64_t* stack, int& top) {
    top = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const FastInstruction& in = code[i];
        switch (in.op) {
            case kPushConstant: stack[top++] = in.value; break;
            case kPushVariable: {
                const VariableRecord* record = integerVariable(in.variable);
                if (!record) return false;
                stack[top++] = record->ints[0];
                break;
            }
            case kPushElement: {
                const VariableRecord* record = integerVariable(in.variable);
                const auto index = static_cast<uint64_t>(stack[top - 1]);
                if (!record || !insideArray(*record, index)) return false;
                stack[top - 1] = record->ints[index];
                break;
            }
            case 'R': stack[top - 1] = Subtract::integer(0, stack[top - 1]); break;
#define QN_BINARY(opcode, Operator)                                     \
            case opcode:                                                \
                top -= 1;                                               \
                stack[top - 1] = Operator::integer(stack[top - 1], stack[top]); \
                break;
            QN_BINARY('+', Add)
            QN_BINARY('-', Subtract)
            QN_BINARY('*', Multiply)
            QN_BINARY('/', Divide)
            QN_BINARY('%', Remainder)
            QN_BINARY('A', BitAnd)
            QN_BINARY('O', BitOr)
            QN_BINARY('^', BitXor)
            QN_BINARY('&', LogicalAnd)
            QN_BINARY('|', LogicalOr)
            QN_BINARY('=', Equal)
            QN_BINARY('!', NotEqual)
            QN_BINARY('>', Greater)
            QN_BINARY('<', Less)
            QN_BINARY('Z', GreaterOrEqual)
            QN_BINARY('S', LessOrEqual)
#undef QN_BINARY
            default: return false;
        }
    }
    return true;
}

}  // namespace

bool compileFastExpression(const uint8_t* code, uint32_t length, std::vector<FastInstruction>& pool,
                           FastExpression& compiled) {
    const size_t first = pool.size();
    auto giveUp = [&] {
        pool.resize(first);
        return false;
    };
    // Open element references: the depth of the stack at each, which its one index must raise
    // by exactly one.
    int32_t openVariables[kFastStack];
    int openDepths[kFastStack];
    int openCount = 0;
    int depth = 0;
    for (uint32_t at = 0; at < length;) {
        if (length - at < 3) return giveUp();
        const uint8_t op = code[at];
        const uint32_t operandLength = readU16(code + at + 1);
        const uint8_t* operand = code + at + 3;
        if (operandLength > length - at - 3) return giveUp();
        at += 3 + operandLength;
        FastInstruction in{op, 0, 0};
        switch (op) {
            case 'B': if (operandLength < 1) return giveUp(); in = {kPushConstant, 0, static_cast<int8_t>(operand[0])}; break;
            case 'W': if (operandLength < 2) return giveUp(); in = {kPushConstant, 0, readI16(operand)}; break;
            case 'I': if (operandLength < 4) return giveUp(); in = {kPushConstant, 0, readI32(operand)}; break;
            case 'L': if (operandLength < 8) return giveUp(); in = {kPushConstant, 0, readI64(operand)}; break;
            case 'H':
            case 'V': {
                // Only plain user variables: no reference prefix, no system variable.
                if (operandLength < 3 || operand[0] == '`' || operand[0] == '#') return giveUp();
                const int32_t variable = operand[1] | operand[2] << 8;
                if (variable < kFirstUserVariable || variable >= variables.count) return giveUp();
                if (op == 'V') {
                    if (openCount == kFastStack) return giveUp();
                    openVariables[openCount] = variable;
                    openDepths[openCount++] = depth;
                    continue;
                }
                in = {kPushVariable, variable, 0};
                break;
            }
            case ')':
                if (openCount == 0 || depth != openDepths[openCount - 1] + 1) return giveUp();
                in = {kPushElement, openVariables[--openCount], 0};
                break;
            case 'R':
                if (depth < 1) return giveUp();
                break;
            default:
                if (!isBinaryOperator(op) || depth < 2) return giveUp();
                break;
        }
        depth += in.op == kPushConstant || in.op == kPushVariable ? 1 : isBinaryOperator(in.op) ? -1 : 0;
        if (depth >= kFastStack) return giveUp();
        pool.push_back(in);
    }
    if (depth != 1 || openCount != 0 || pool.size() - first > UINT16_MAX) return giveUp();
    compiled.first = static_cast<uint32_t>(first);
    compiled.count = static_cast<uint16_t>(pool.size() - first);
    return true;
}

bool runFastExpression(const FastInstruction* code, uint16_t count, int64_t& value) {
    int64_t stack[kFastStack];
    int top = 0;
    if (!runOn(code, count, stack, top)) return false;
    value = stack[0];
    return true;
}

bool runFastTarget(const FastInstruction* code, uint16_t count, int32_t& variable, int64_t& element) {
    const FastInstruction& last = code[count - 1];
    if (last.op == kPushVariable && count == 1) {
        if (!integerVariable(last.variable)) return false;
        variable = last.variable;
        element = 0;
        return true;
    }
    if (last.op != kPushElement) return false;
    int64_t stack[kFastStack];
    int top = 0;
    if (!runOn(code, static_cast<uint16_t>(count - 1), stack, top)) return false;
    const VariableRecord* record = integerVariable(last.variable);
    const auto index = static_cast<uint64_t>(stack[0]);
    if (!record || !insideArray(*record, index)) return false;
    variable = last.variable;
    element = static_cast<int64_t>(index);
    return true;
}

}  // namespace qn

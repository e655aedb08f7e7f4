/*
 * Compiles the byte code of an integer-mode expression into FastInstruction form, appending it to
 * a shared pool that runFastExpression and runFastTarget later run. One pass walks the
 * instructions, tracks the stack depth each would reach and accepts only the forms the fast runner
 * handles; anything else truncates the pool back and leaves the caller to evaluate the byte code.
 * A binary operator whose right operand is a constant or plain variable pushed just before is
 * folded into that push, so "x + 3" compiles to two instructions, not three.
 */
#include "interp/fast_expressions.h"

#include <algorithm>

#include "base/little_endian.h"
#include "interp/variables.h"

namespace qn {

namespace {

using namespace fast;

// The opcode's position in kOperatorOpcodes, which is also its offset from kBinary,
// kBinaryConstant and kBinaryVariable; -1 for an opcode outside the list.
int operatorIndex(Opcode opcode) {
    const Opcode* found = std::find(std::begin(kOperatorOpcodes), std::end(kOperatorOpcodes), opcode);
    return found != std::end(kOperatorOpcodes) ? static_cast<int>(found - kOperatorOpcodes) : -1;
}

}  // namespace

bool compileFastExpression(const uint8_t* code, uint32_t length, std::vector<FastInstruction>& pool, uint32_t& first,
                           uint16_t& count) {
    // giveUp cuts the pool back to this size, so only this call's instructions are removed and
    // earlier expressions in the pool stay intact.
    const size_t start = pool.size();
    auto giveUp = [&] {
        pool.resize(start);
        return false;
    };
    // Open element references: the stack depth at each, which its one index must raise by one.
    int32_t openVariables[kFastStack];
    // depth is the number of values the compiled code would hold at this point; runOn checks no
    // bounds while running, so these checks are what keeps its stack in range.
    int openDepths[kFastStack];
    int openCount = 0;
    int depth = 0;
    for (uint32_t at = 0; at < length;) {
        // Each instruction needs its opcode byte and 16-bit operand length; a truncated header
        // gives up.
        if (length - at < 3) return giveUp();
        const auto opcode = static_cast<Opcode>(code[at]);
        const uint32_t operandLength = readU16(code + at + 1);
        const uint8_t* operand = code + at + 3;
        // Checked before `at` advances, so a length reaching past the end never moves reading
        // outside the code.
        if (operandLength > length - at - 3) return giveUp();
        at += 3 + operandLength;
        switch (opcode) {
            case Opcode::Integer8:
            case Opcode::Integer16:
            case Opcode::Integer32:
            case Opcode::Integer64: {
                const uint32_t size = opcode == Opcode::Integer8    ? 1
                                      : opcode == Opcode::Integer16 ? 2
                                      : opcode == Opcode::Integer32 ? 4
                                                                    : 8;
                if (operandLength < size) return giveUp();
                // Constants are sign-extended to 64 bits: an Integer8 operand 0xFF becomes -1.
                const int64_t value = size == 1   ? static_cast<int8_t>(operand[0])
                                      : size == 2 ? readI16(operand)
                                      : size == 4 ? readI32(operand)
                                                  : readI64(operand);
                pool.push_back({kPushConstant, 0, value});
                depth += 1;
                break;
            }
            case Opcode::Variable:
            case Opcode::Element: {
                // Only plain user variables: no reference prefix, no system variable.
                if (operandLength < 3 || operand[0] == kGravePrefix || operand[0] == kNumberPrefix) return giveUp();
                // Only the number's range is checked here; its type is checked on every run by
                // integerVariable, since a script may redeclare the variable later.
                const int32_t variable = operand[1] | operand[2] << 8;
                if (variable < kFirstUserVariable || variable >= variables.count) return giveUp();
                if (opcode == Opcode::Variable) {
                    pool.push_back({kPushVariable, variable, 0});
                    depth += 1;
                } else {
                    // An Element pushes nothing; it records the depth before its index so that
                    // CloseElement can check that exactly one index value was pushed.
                    if (openCount == kFastStack) return giveUp();
                    openVariables[openCount] = variable;
                    openDepths[openCount++] = depth;
                }
                break;
            }
            case Opcode::CloseElement:
                // Opened at depth 2, a single index leaves depth 3 and is accepted; two indices
                // (depth 4) give up, so only one-dimensional elements compile. kPushElement
                // replaces the index in place, so depth does not change.
                if (openCount == 0 || depth != openDepths[openCount - 1] + 1) return giveUp();
                pool.push_back({kPushElement, openVariables[--openCount], 0});
                break;
            case Opcode::Negate:
                if (depth < 1) return giveUp();
                pool.push_back({kNegate, 0, 0});
                break;
            default: {
                const int index = operatorIndex(opcode);
                if (index < 0 || depth < 2) return giveUp();
                depth -= 1;
                // A right operand pushed just before is folded into the operator (two values on
                // the stack: this expression has pushed something).
                FastInstruction& last = pool.back();
                // The folded form reads its right operand from the instruction itself, so the push
                // and the operator become one instruction and the stack never holds that operand.
                if (last.op == kPushConstant) {
                    last.op = static_cast<uint8_t>(kBinaryConstant + index);
                } else if (last.op == kPushVariable) {
                    last.op = static_cast<uint8_t>(kBinaryVariable + index);
                } else {
                    pool.push_back({static_cast<uint8_t>(kBinary + index), 0, 0});
                }
                break;
            }
        }
        // kFastStack is the size of the array runOn writes into; a depth of 32 or more would
        // overrun it.
        if (depth >= kFastStack) return giveUp();
    }
    // A complete expression leaves exactly one value with no element open; count is 16-bit, so a
    // longer compiled form gives up.
    if (depth != 1 || openCount != 0 || pool.size() - start > UINT16_MAX) return giveUp();
    first = static_cast<uint32_t>(start);
    count = static_cast<uint16_t>(pool.size() - start);
    return true;
}

}  // namespace qn

// The byte code of compiled expressions, which the compiler writes and the run time evaluates.
// Each instruction is an opcode byte, a 16-bit operand length and the operand.
#pragma once

#include <cstdint>

namespace qn {

enum class Opcode : char {
    Text = 'M',      // a text constant: a delimiter byte, the text, the delimiter again
    Integer8 = 'B',  // integer constants of 1, 2, 4 and 8 bytes
    Integer16 = 'W',
    Integer32 = 'I',
    Integer64 = 'L',
    Real = 'F',      // an 8-byte real constant
    Variable = 'H',  // the value of a variable: a prefix byte, the 16-bit variable number
    Element = 'V',   // opens an element as Variable does; its indices and CloseElement follow
    IndexSeparator = ',',
    CloseElement = ')',
    WholeVariable = 'v',  // names a whole variable, as Variable does, without reading it
    Negate = 'R',
    ToText = 's',
    ToNumber = 'i',
    Add = '+',  // numbers add, texts concatenate
    Subtract = '-',
    Multiply = '*',
    Divide = '/',
    Remainder = '%',
    BitAnd = 'A',
    BitOr = 'O',
    BitXor = '^',
    LogicalAnd = '&',
    LogicalOr = '|',
    Equal = '=',
    NotEqual = '!',
    Greater = '>',
    Less = '<',
    GreaterOrEqual = 'Z',
    LessOrEqual = 'S',
};

constexpr uint8_t opcodeByte(Opcode opcode) { return static_cast<uint8_t>(opcode); }

// The prefix byte of Variable, Element and WholeVariable: 0 for the variable itself, or one of
// these for a reference through it.
inline constexpr uint8_t kGravePrefix = '`';
inline constexpr uint8_t kNumberPrefix = '#';

}  // namespace qn

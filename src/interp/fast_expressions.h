// Integer expressions compiled when a script loads: an expression of integer mode made only of
// integer constants, plain integer variables, elements of one-dimensional integer arrays and
// the integer operators runs here on a small stack without the byte-code evaluator's general
// machinery (text buffers, references, system variables). Whenever a value is not what the
// compiled form expects (a variable redeclared with another type, an index outside the array)
// it gives up, and the caller evaluates the byte code, which also reports any error.
#pragma once

#include <cstdint>
#include <vector>

namespace qn {

struct FastInstruction {
    uint8_t op;         // an evaluator opcode, or kPushElement
    int32_t variable;   // for variables and elements
    int64_t value;      // for constants
};

// A span of a script's instruction pool; `count` 0: no compiled form.
struct FastExpression {
    uint32_t first = 0;
    uint16_t count = 0;
};

// Appends the compiled form of `code` to `pool`; false (and `pool` unchanged) when the code
// uses anything else.
bool compileFastExpression(const uint8_t* code, uint32_t length, std::vector<FastInstruction>& pool,
                           FastExpression& compiled);

// The expression's value; false when the byte code must be evaluated instead.
bool runFastExpression(const FastInstruction* code, uint16_t count, int64_t& value);

// An assignment target compiled the same way: a plain integer variable, or an element of a
// one-dimensional integer array with its index expression. False when the byte code must be
// evaluated instead.
bool runFastTarget(const FastInstruction* code, uint16_t count, int32_t& variable, int64_t& element);

}  // namespace qn

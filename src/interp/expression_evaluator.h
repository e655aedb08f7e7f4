// The expression evaluator: runs the postfix byte code of a command argument on a value stack
// and gives an integer, a real or a text. An instruction is one opcode byte (an ASCII
// character), a 16-bit little-endian operand length n and n operand bytes.
//
// Evaluation modes (the mode byte of an argument): 1 integer result with integer arithmetic,
// 2 real result with real arithmetic, 3 text result with integer arithmetic, 4 text result with
// real arithmetic. The indices of an array element are always computed with integers.
//
// One evaluator serves the whole engine and evaluations do not nest. It also records the
// variable the expression named last, so that commands can write results back into it, and
// collects the sizes written in a variable declaration.
#pragma once

#include <cstdint>

#include "interp/variables.h"

namespace qn {

constexpr int kStackSlots = 1024;
constexpr int kTextBuffers = 1023;   // numbered 1 to 1023; 0 marks a slot holding a number
constexpr int kMaxIndexDepth = 255;  // nested element references open at once

// lastReferenceKind: how the variable named last was written.
enum ReferenceKind : uint8_t {
    kReferenceValue = 0,
    kReferenceGrave = 1,   // `name: a reference to the variable
    kReferenceNumber = 2,  // #name
};

struct ExprEvaluator;
// Runs one instruction; false stops the evaluation.
using OpcodeHandler = bool (*)(ExprEvaluator& e, const uint8_t* operand, uint32_t length);

// An element reference whose indices are being evaluated.
struct OpenElement {
    int32_t variable = 0;
    uint16_t position = 0;  // stack position of its placeholder
    uint8_t prefix = 0;
};

struct ExprEvaluator {
    int64_t intStack[kStackSlots] = {};
    double realStack[kStackSlots] = {};
    uint16_t textSlotOf[kStackSlots] = {};
    char* textBuffers[kTextBuffers + 1] = {};     // kTextBufferSize bytes each, allocated on first use
    uint16_t textLengths[kTextBuffers + 1] = {};  // bytes of the text in each buffer
    uint16_t nextTextBuffer = 1;
    uint16_t stackTop = 0;
    uint8_t indexDepth = 0;
    int32_t lastVariable = 0;
    int64_t lastElement = 0;
    uint8_t lastReferenceKind = kReferenceValue;
    uint8_t variableNamed = 0;
    uint8_t declarationMode = 0;
    int64_t declaredDims[kMaxDims] = {};
    uint8_t declaredDimCount = 0;
    uint8_t loadTimeAbort = 0;
    uint8_t failed = 0;  // the last evaluation stopped on an error (already reported)
    uint8_t loadTimeMode = 0;

    OpenElement openElements[kMaxIndexDepth] = {};
    // The handler table of the arithmetic in effect, and that of the evaluation (used again
    // when the outermost element reference closes).
    const OpcodeHandler* handlers = nullptr;
    const OpcodeHandler* evaluationHandlers = nullptr;
    uint8_t realArithmetic = 0;

    ExprEvaluator() = default;
    ExprEvaluator(const ExprEvaluator&) = delete;
    ExprEvaluator& operator=(const ExprEvaluator&) = delete;
    ~ExprEvaluator() { reset(); }
    // Frees the text buffers and clears every field.
    void reset();
};

extern ExprEvaluator evaluator;

// `mode` is the argument's evaluation mode (1 to 4).
// Integer result: slot 0's integer, or its real truncated toward zero after real arithmetic.
int64_t evalInteger(uint8_t mode, const uint8_t* code, uint32_t length);
// Real result: slot 0's real, or its integer converted after integer arithmetic.
double evalReal(uint8_t mode, const uint8_t* code, uint32_t length);
// Text result into `buffer` (kTextBufferSize bytes, 0-terminated); modes 1 to 3 evaluate with
// integer arithmetic, 4 with real. A number in slot 0 gives the empty text. Returns the length.
uint32_t evalText(char* buffer, uint8_t mode, const uint8_t* code, uint32_t length);
// Real arithmetic whatever the mode; slot 0's real.
double evalRealArithmetic(const uint8_t* code, uint32_t length);

// In load-time mode the variable opcodes cannot be evaluated: they set `loadTimeAbort` and stop
// the evaluation (label names given as constant expressions are resolved while loading).
void setLoadTimeMode(bool on);

// The number a text gives, as the i opcode and the conversion command read it: "0x" and up to
// 16 hexadecimal digits, a text with '.' read as a real, otherwise a 64-bit decimal integer.
// False after reporting NotANumber.
bool parseNumberText(const char* text, uint32_t length, int64_t& integer, double& real, bool& isReal);

}  // namespace qn

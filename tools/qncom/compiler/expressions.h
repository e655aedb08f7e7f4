// Expressions: parsed from tokens into a small tree, type-checked, folded and written as the
// engine's postfix byte code (one opcode byte, a 16-bit operand length, the operand).
//
// The byte code has one arithmetic per evaluation: when a real appears anywhere in an
// expression (outside array indices), the whole expression is computed with reals.
//
// A chain such as `a + b + c + ...` makes a tree as deep as the chain is long, so the walks over
// finished trees use explicit stacks; the parser recurses only where the source nests
// (parentheses, brackets, conversions, unary operators), and that nesting is limited.
#pragma once

#include "base/expression_opcodes.h"
#include "compiler/compile_state.h"
#include "compiler/lexer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qn::qncom {

// Deeper nesting is refused: every level costs the parser a few stack frames.
inline constexpr int kMaxExpressionNesting = 256;

enum class NodeKind : uint8_t {
    Constant,
    Variable,
    Element,
    Reference,
    Unary,
    Binary,
    ToText,
    ToNumber,
};

struct ExprNode {
    NodeKind kind = NodeKind::Constant;
    VariableType type = VariableType::Integer;
    Punct op = Punct::None;
    bool hasReal = false;     // a real takes part (outside indices)
    bool isConstant = false;  // the whole subtree is known now
    uint8_t prefix = 0;       // reference prefix byte: 0, kGravePrefix or kNumberPrefix
    bool isSystem = false;
    bool isWritable = true;
    int left = -1, right = -1;
    int firstIndex = 0, indexCount = 0;  // into the index list
    int variable = 0;                    // variable number
    int64_t integer = 0;
    double real = 0;
    uint32_t textBegin = 0, textLength = 0;  // constant text (Shift-JIS) in the text pool
    uint32_t position = 0;                   // byte column of the node in the line
};

class ExpressionCompiler {
public:
    explicit ExpressionCompiler(CompileState& state) : state_(state) {}

    // Starts a new line: later parses read `tokens` of `line` and report against it.
    // `lexerMessage` explains an Invalid token when the parse reaches one.
    void beginLine(int file, int lineNumber, std::string_view line, const std::vector<Token>* tokens,
                   const std::string* lexerMessage = nullptr);

    // Parses one expression at tokens[pos] and advances pos. Returns the root node, or -1 after
    // reporting an error (further errors on this line are suppressed).
    int parse(size_t& pos);

    // A node naming the whole of a user variable (for `name[] = value`).
    int variableNode(const Variable& variable, uint32_t position);

    // The first operator that needs integer arithmetic outside array indices, or -1.
    int integerOnlyOperator(int root) const;

    // The system variables read with one index (`@param_int[2]`) by the expressions parsed
    // since the caller last cleared this list; the index is -1 when it is not a constant.
    struct IndexedSystemUse {
        int variable;
        int64_t index;
    };
    std::vector<IndexedSystemUse>& indexedSystemUses() { return indexedSystemUses_; }

    const ExprNode& node(int index) const { return nodes_[index]; }
    bool failed() const { return failed_; }

    // The value of a constant subtree with the arithmetic the expression uses.
    Value constantValue(int root);

    // Writes the byte code of `root` with the given arithmetic.
    void emit(int root, bool realArithmetic, std::vector<uint8_t>& out);
    // Writes the `v` form (the whole variable) of a variable node.
    void emitWholeVariable(int root, std::vector<uint8_t>& out);
    // Writes the declaration form: Variable for a plain variable, Element with the sizes for an array.
    void emitDeclaration(int root, std::vector<uint8_t>& out) { emit(root, false, out); }

    void error(uint32_t column, std::string message);

private:
    int parseBinary(size_t& pos, int precedence);
    int parseUnary(size_t& pos);
    int parseUnaryOperand(size_t& pos);
    int parsePrimary(size_t& pos);
    int parseName(size_t& pos, uint8_t prefix);
    int parseIndices(size_t& pos, int node);
    int makeBinary(Punct op, int left, int right, uint32_t position);
    int addConstant(const Value& value, uint32_t position);
    Value evaluate(int root, bool real);
    void emitConstant(const Value& value, bool real, std::vector<uint8_t>& out);
    void emitVariable(Opcode opcode, const ExprNode& n, std::vector<uint8_t>& out);
    void emitAfterOperands(const ExprNode& n, std::vector<uint8_t>& out);
    std::string_view text(const ExprNode& n) const {
        return std::string_view(textPool_).substr(n.textBegin, n.textLength);
    }
    const Token& token(size_t pos) const { return (*tokens_)[pos]; }

    CompileState& state_;
    int file_ = 0;
    int lineNumber_ = 0;
    std::string_view line_;
    const std::vector<Token>* tokens_ = nullptr;
    const std::string* lexerMessage_ = nullptr;
    std::vector<ExprNode> nodes_;
    std::vector<int> indices_;
    std::string textPool_;
    std::string scratch_;
    std::string sjis_;
    bool failed_ = false;
    int nesting_ = 0;
    std::vector<IndexedSystemUse> indexedSystemUses_;

    // The explicit stacks of the tree walks, kept to spare an allocation per expression.
    struct EvaluateStep {
        int node;
        bool operandsDone;
    };
    enum class EmitPart : uint8_t { Node, AfterOperands, Comma };
    struct EmitStep {
        int node;
        bool real;
        EmitPart part;
    };
    std::vector<EvaluateStep> evaluateSteps_;
    std::vector<Value> values_;
    std::vector<EmitStep> emitSteps_;
};

// Appends one instruction.
void appendInstruction(std::vector<uint8_t>& out, Opcode opcode, const void* operand, size_t length);
// Appends a text constant instruction for a Shift-JIS text.
void appendTextConstant(std::vector<uint8_t>& out, std::string_view sjis);

}  // namespace qn::qncom

/*
 * Compiles the tokens of one line into a flat tree of ExprNode entries, and from there into engine
 * bytecode. beginLine resets the per-line node list, index list and text pool, and must precede
 * parse. parse climbs operator precedence through parseBinary, parseUnary, parsePrimary and
 * parseName, typing each node and marking whether it is constant and whether a real takes part.
 * Node numbers stay valid until the next beginLine. constantValue folds a tree with evaluate, and
 * emit walks it with an explicit stack, writing constant subtrees as single constants and the rest
 * as operands followed by their operator.
 */
#include "compiler/expressions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/wrapping_arithmetic.h"

namespace qn::qncom {
namespace {

// A higher precedence binds tighter; operators of equal precedence group to the left.
struct BinaryOperator {
    Punct punct;
    int precedence;
    Opcode opcode;
    const char* spelling;
};
constexpr BinaryOperator kBinaryOperators[] = {
    {Punct::OrOr, 1, Opcode::LogicalOr, "||"},    {Punct::AndAnd, 2, Opcode::LogicalAnd, "&&"},
    {Punct::Pipe, 3, Opcode::BitOr, "|"},         {Punct::Caret, 4, Opcode::BitXor, "^"},
    {Punct::Amp, 5, Opcode::BitAnd, "&"},         {Punct::Eq, 6, Opcode::Equal, "=="},
    {Punct::Ne, 6, Opcode::NotEqual, "!="},       {Punct::Lt, 7, Opcode::Less, "<"},
    {Punct::Gt, 7, Opcode::Greater, ">"},         {Punct::Le, 7, Opcode::LessOrEqual, "<="},
    {Punct::Ge, 7, Opcode::GreaterOrEqual, ">="}, {Punct::Plus, 8, Opcode::Add, "+"},
    {Punct::Minus, 8, Opcode::Subtract, "-"},     {Punct::Star, 9, Opcode::Multiply, "*"},
    {Punct::Slash, 9, Opcode::Divide, "/"},       {Punct::Percent, 9, Opcode::Remainder, "%"},
};

// Returns null for punctuation that is not a binary operator, such as `!`, `~` or `)`, which ends
// a binary chain.
const BinaryOperator* findBinary(Punct punct) {
    for (const BinaryOperator& op : kBinaryOperators)
        if (op.punct == punct) return &op;
    return nullptr;
}

bool isNumeric(VariableType type) { return type == VariableType::Integer || type == VariableType::Real; }
bool isIntegerOnly(Punct op) {
    return op == Punct::Percent || op == Punct::Amp || op == Punct::Pipe || op == Punct::Caret || op == Punct::Tilde;
}
// The logical operators count as comparisons here because, like them, they always give an integer
// 1 or 0.
bool isComparison(Punct op) {
    return op == Punct::Eq || op == Punct::Ne || op == Punct::Lt || op == Punct::Gt || op == Punct::Le ||
           op == Punct::Ge || op == Punct::AndAnd || op == Punct::OrOr;
}

const char* typeName(VariableType type) {
    switch (type) {
        case VariableType::Integer: return "integer";
        case VariableType::Real: return "real";
        case VariableType::Text: return "text";
        default: return "undefined";
    }
}

// Comparisons and the logical operators give 1 or 0 in either arithmetic; false for any other
// operator.
template <typename T>
bool compare(Punct op, T a, T b, T& result) {
    switch (op) {
        case Punct::AndAnd: result = a != 0 && b != 0; return true;
        case Punct::OrOr: result = a != 0 || b != 0; return true;
        case Punct::Eq: result = a == b; return true;
        case Punct::Ne: result = a != b; return true;
        case Punct::Lt: result = a < b; return true;
        case Punct::Gt: result = a > b; return true;
        case Punct::Le: result = a <= b; return true;
        case Punct::Ge: result = a >= b; return true;
        default: return false;
    }
}

int64_t integerBinary(Punct op, int64_t a, int64_t b) {
    switch (op) {
        case Punct::Plus: return wrappingAdd(a, b);
        case Punct::Minus: return wrappingSubtract(a, b);
        case Punct::Star: return wrappingMultiply(a, b);
        // Division by zero gives 0. Division by -1 is a wrapping negation, so INT64_MIN / -1 gives
        // INT64_MIN instead of overflowing.
        case Punct::Slash: return b == 0 ? 0 : (b == -1 ? wrappingSubtract(0, a) : a / b);
        // Remainder by 0 or -1 gives 0.
        case Punct::Percent: return b == 0 || b == -1 ? 0 : a % b;
        case Punct::Amp: return a & b;
        case Punct::Pipe: return a | b;
        case Punct::Caret: return a ^ b;
        default: {
            int64_t result = 0;
            // Comparisons give 1 or 0; an operator not handled gives 0, the initial value.
            compare(op, a, b, result);
            return result;
        }
    }
}

double realBinary(Punct op, double a, double b) {
    switch (op) {
        case Punct::Plus: return a + b;
        case Punct::Minus: return a - b;
        case Punct::Star: return a * b;
        // Real division by zero gives 0, as integer division does.
        case Punct::Slash: return b == 0 ? 0 : a / b;
        default: {
            // Integer-only operators leave the left value, as the engine does.
            double result = a;
            compare(op, a, b, result);
            return result;
        }
    }
}

}  // namespace

// Layout: the opcode byte, the operand length as two bytes with the low byte first, then the
// operand bytes.
void appendInstruction(std::vector<uint8_t>& out, Opcode opcode, const void* operand, size_t length) {
    size_t at = out.size();
    out.resize(at + 3 + length);
    out[at] = opcodeByte(opcode);
    out[at + 1] = static_cast<uint8_t>(length);
    out[at + 2] = static_cast<uint8_t>(length >> 8);
    if (length) std::memcpy(out.data() + at + 3, operand, length);
}

void appendTextConstant(std::vector<uint8_t>& out, std::string_view sjis) {
    // The engine reads `\\` as one backslash and drops a backslash before anything else, so
    // single-byte backslashes are doubled; line feeds and tabs go in as they are. The
    // delimiter is a byte that never occurs in the text as a single-byte character.
    std::string body;
    body.reserve(sjis.size() + 2);
    // Marks which single-byte ASCII values occur in the text; the second byte of a double-byte
    // character is not marked.
    bool present[128] = {};
    for (size_t i = 0; i < sjis.size(); ++i) {
        auto b = static_cast<uint8_t>(sjis[i]);
        // A Shift-JIS lead byte is copied together with the byte after it, unescaped. A lead byte
        // in the last position is treated as a single byte.
        bool lead = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < sjis.size();
        if (lead) {
            body += sjis[i];
            body += sjis[++i];
            continue;
        }
        if (b < 128) present[b] = true;
        if (b == '\\') body += '\\';
        body += static_cast<char>(b);
    }
    // Readable delimiters first, then control bytes: a text cannot hold all 127 of them.
    char delimiter = 0;
    // Example: the text a"b contains `"`, so the delimiter becomes `'`. An empty text uses `"`.
    for (char candidate : std::string_view("\"'|!#$%&~^`;:@")) {
        if (!present[static_cast<uint8_t>(candidate)]) {
            delimiter = candidate;
            break;
        }
    }
    // A backslash is never chosen, since the engine reads it as an escape.
    for (int candidate = 1; delimiter == 0 && candidate < 128; ++candidate)
        if (!present[candidate] && candidate != '\\') delimiter = static_cast<char>(candidate);
    size_t at = out.size();
    // The operand holds the body plus the opening and closing delimiter.
    size_t length = body.size() + 2;
    out.resize(at + 3 + length);
    out[at] = opcodeByte(Opcode::Text);
    out[at + 1] = static_cast<uint8_t>(length);
    out[at + 2] = static_cast<uint8_t>(length >> 8);
    out[at + 3] = static_cast<uint8_t>(delimiter);
    std::memcpy(out.data() + at + 4, body.data(), body.size());
    out[at + 4 + body.size()] = static_cast<uint8_t>(delimiter);
}

// Clears every per-line table, so node numbers from an earlier line must not be used after this.
void ExpressionCompiler::beginLine(int file, int lineNumber, std::string_view line, const std::vector<Token>* tokens,
                                   const std::string* lexerMessage) {
    lexerMessage_ = lexerMessage;
    file_ = file;
    lineNumber_ = lineNumber;
    line_ = line;
    tokens_ = tokens;
    nodes_.clear();
    indices_.clear();
    textPool_.clear();
    failed_ = false;
}

void ExpressionCompiler::error(uint32_t column, std::string message) {
    // Only the first error of a line is reported; failed_ stays set until the next beginLine.
    if (failed_) return;
    failed_ = true;
    state_.diagnostics.error(file_, lineNumber_, static_cast<int>(column), std::move(message));
}

int ExpressionCompiler::parse(size_t& pos) {
    int root = parseBinary(pos, 1);
    if (root < 0) return -1;
    // One arithmetic per expression: integer-only operators cannot be combined with reals.
    if (nodes_[root].hasReal) {
        // Example: in `1.5 + (3 % 2)` the `%` has integer operands and passes makeBinary, but a
        // real takes part in the whole expression, so it is refused here.
        if (int offending = integerOnlyOperator(root); offending >= 0) {
            const ExprNode& n = nodes_[offending];
            std::string spelling = n.kind == NodeKind::Unary ? "~" : findBinary(n.op)->spelling;
            error(n.position,
                  "operator " + spelling + " needs integer arithmetic, but a real takes part in this expression");
            return -1;
        }
    }
    // A nested failure may still have produced a node, so failed_ decides.
    return failed_ ? -1 : root;
}

int ExpressionCompiler::integerOnlyOperator(int root) const {
    // Left operands first, as the source reads. Indices are not operands: they are always
    // computed with integers.
    std::vector<int> pending{root};
    while (!pending.empty()) {
        int index = pending.back();
        pending.pop_back();
        const ExprNode& n = nodes_[index];
        if ((n.kind == NodeKind::Binary || n.kind == NodeKind::Unary) && isIntegerOnly(n.op)) return index;
        if (n.right >= 0) pending.push_back(n.right);
        if (n.left >= 0) pending.push_back(n.left);
    }
    return -1;
}

// Precedence climbing. Example: for `1 + 2 * 3` the right side of `+` is parsed with minimum 9,
// which takes `2 * 3` whole, giving 1 + (2 * 3). For `1 - 2 - 3` the second `-` is below that
// minimum, giving (1 - 2) - 3.
int ExpressionCompiler::parseBinary(size_t& pos, int precedence) {
    int left = parseUnary(pos);
    while (left >= 0) {
        const Token& t = token(pos);
        const BinaryOperator* op = t.kind == TokenKind::Punct ? findBinary(t.punct) : nullptr;
        if (!op || op->precedence < precedence) break;
        ++pos;
        int right = parseBinary(pos, op->precedence + 1);
        if (right < 0) return -1;
        left = makeBinary(op->punct, left, right, t.begin);
    }
    return left;
}

int ExpressionCompiler::makeBinary(Punct op, int left, int right, uint32_t position) {
    // a and b refer into nodes_; every read happens before the push_back at the end, which may
    // move the vector.
    const ExprNode& a = nodes_[left];
    const ExprNode& b = nodes_[right];
    ExprNode n;
    n.kind = NodeKind::Binary;
    n.op = op;
    n.left = left;
    n.right = right;
    n.position = position;
    n.hasReal = a.hasReal || b.hasReal;
    n.isConstant = a.isConstant && b.isConstant;
    const char* spelling = findBinary(op)->spelling;
    if (isNumeric(a.type) && isNumeric(b.type)) {
        if (isIntegerOnly(op) && (a.type == VariableType::Real || b.type == VariableType::Real)) {
            error(position, std::string("operator ") + spelling + " needs integer operands");
            return -1;
        }
        // Comparisons give integers even for reals; otherwise any real operand makes the result
        // real.
        n.type = isComparison(op)                                                 ? VariableType::Integer
                 : (a.type == VariableType::Real || b.type == VariableType::Real) ? VariableType::Real
                                                                                  : VariableType::Integer;
    } else if (a.type == VariableType::Text && b.type == VariableType::Text &&
               (op == Punct::Plus || op == Punct::Eq || op == Punct::Ne)) {
        // Texts allow only `+` (joining, gives text) and `==` / `!=` (gives integer); every other
        // mix is an error.
        n.type = op == Punct::Plus ? VariableType::Text : VariableType::Integer;
    } else {
        error(
            position,
            std::string("operator ") + spelling + " cannot combine " + typeName(a.type) + " and " + typeName(b.type) +
                (a.type == VariableType::Text || b.type == VariableType::Text ? " (convert with str() or num())" : ""));
        return -1;
    }
    nodes_.push_back(n);
    return static_cast<int>(nodes_.size()) - 1;
}

// Every level of nesting (parentheses, brackets, str() and num(), unary operators) passes
// through here once, so this is where the depth is counted.
int ExpressionCompiler::parseUnary(size_t& pos) {
    const Token& t = token(pos);
    // nesting_ counts the parseUnary calls in progress; the limit is checked before going one
    // level deeper.
    if (nesting_ == kMaxExpressionNesting) {
        error(t.begin, "expression nests more than " + std::to_string(kMaxExpressionNesting) + " levels deep");
        return -1;
    }
    ++nesting_;
    int node = parseUnaryOperand(pos);
    --nesting_;
    return node;
}

int ExpressionCompiler::parseUnaryOperand(size_t& pos) {
    const Token& t = token(pos);
    if (t.kind == TokenKind::Punct &&
        (t.punct == Punct::Minus || t.punct == Punct::Bang || t.punct == Punct::Tilde || t.punct == Punct::Plus)) {
        ++pos;
        // A minus directly before an integer constant folds into it, so -9223372036854775808 works.
        if (t.punct == Punct::Minus && token(pos).kind == TokenKind::Integer && token(pos).begin == t.end) {
            Value value;
            value.integer = wrappingSubtract(0, token(pos).integer);
            ++pos;
            return addConstant(value, t.begin);
        }
        int operand = parseUnary(pos);
        if (operand < 0) return -1;
        // A unary plus adds no node; its operand is returned as it is.
        if (t.punct == Punct::Plus) return operand;
        const ExprNode& child = nodes_[operand];
        bool integerOnly = t.punct == Punct::Tilde;
        // `-` and `!` take any number; `~` takes only integers. The message shows the operator's
        // first character.
        if (!isNumeric(child.type) || (integerOnly && child.type != VariableType::Integer)) {
            error(t.begin, std::string("operator ") + tokenText(line_, t).data()[0] + " needs " +
                               (integerOnly ? "an integer" : "a number") + ", not " + typeName(child.type));
            return -1;
        }
        ExprNode n;
        n.kind = NodeKind::Unary;
        n.op = t.punct;
        n.left = operand;
        n.position = t.begin;
        n.hasReal = child.hasReal;
        n.isConstant = child.isConstant;
        // `-` keeps the operand's type; `!` and `~` give integers, though hasReal is carried over
        // from the operand.
        n.type = t.punct == Punct::Minus ? child.type : VariableType::Integer;
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size()) - 1;
    }
    return parsePrimary(pos);
}

int ExpressionCompiler::addConstant(const Value& value, uint32_t position) {
    ExprNode n;
    n.kind = NodeKind::Constant;
    n.type = value.type;
    n.integer = value.integer;
    n.real = value.real;
    n.hasReal = value.type == VariableType::Real;
    n.isConstant = true;
    n.position = position;
    if (value.type == VariableType::Text) {
        // Texts longer than kMaxTextBytes are refused; otherwise the bytes are appended to
        // textPool_, and the node keeps their offset and length.
        if (value.text.size() > kMaxTextBytes) {
            error(position, "text constant is longer than 4095 bytes");
            return -1;
        }
        n.textBegin = static_cast<uint32_t>(textPool_.size());
        n.textLength = static_cast<uint32_t>(value.text.size());
        textPool_ += value.text;
    }
    nodes_.push_back(n);
    return static_cast<int>(nodes_.size()) - 1;
}

int ExpressionCompiler::parsePrimary(size_t& pos) {
    const Token& t = token(pos);
    switch (t.kind) {
        case TokenKind::Integer:
        case TokenKind::Real: {
            ++pos;
            Value value;
            value.type = t.kind == TokenKind::Real ? VariableType::Real : VariableType::Integer;
            value.integer = t.integer;
            value.real = t.real;
            // An integer token holding INT64_MIN is refused here; the negative literal reaches it
            // only through the minus fold.
            if (t.kind == TokenKind::Integer && t.integer == INT64_MIN) {
                error(t.begin, "integer constant is too large for 64 bits");
                return -1;
            }
            return addConstant(value, t.begin);
        }
        case TokenKind::String: {
            ++pos;
            decodeString(tokenText(line_, t), scratch_);
            Value value;
            value.type = VariableType::Text;
            // String tokens are decoded and then converted to Shift-JIS. On failure the error
            // column is moved to the first unencodable character, or stays at the token start when
            // none is found.
            if (!toShiftJis(scratch_, value.text)) {
                std::string_view character;
                size_t at = findUnencodable(tokenText(line_, t), &character);
                error(t.begin + static_cast<uint32_t>(at == std::string_view::npos ? 0 : at),
                      "text has a character that Shift-JIS cannot represent: '" + std::string(character) + "'");
                return -1;
            }
            return addConstant(value, t.begin);
        }
        case TokenKind::Identifier:
        case TokenKind::SystemName: return parseName(pos, 0);
        case TokenKind::Punct:
            if (t.punct == Punct::LParen) {
                ++pos;
                int inner = parseBinary(pos, 1);
                if (inner < 0) return -1;
                // Inner parentheses restart at the lowest precedence and add no node of their own.
                if (token(pos).punct != Punct::RParen || token(pos).kind != TokenKind::Punct) {
                    error(token(pos).begin, "')' expected");
                    return -1;
                }
                ++pos;
                return inner;
            }
            if (t.punct == Punct::Backtick || t.punct == Punct::Hash) {
                ++pos;
                // A prefix must touch the identifier after it; the name then resolves only to a
                // variable, with the prefix recorded on the node.
                if (token(pos).kind != TokenKind::Identifier || token(pos).begin != t.end) {
                    error(t.begin, std::string("a variable name must follow ") + (t.punct == Punct::Hash ? "#" : "`"));
                    return -1;
                }
                return parseName(pos, t.punct == Punct::Hash ? kNumberPrefix : kGravePrefix);
            }
            break;
        case TokenKind::Invalid:
            error(t.begin, lexerMessage_ ? *lexerMessage_ : std::string("unexpected character"));
            return -1;
        case TokenKind::End: error(t.begin, "expression expected"); return -1;
    }
    error(t.begin, "expression expected before '" + std::string(tokenText(line_, t)) + "'");
    return -1;
}

int ExpressionCompiler::parseName(size_t& pos, uint8_t prefix) {
    const Token& t = token(pos);
    std::string_view name = tokenText(line_, t);
    ++pos;
    // Only a `(` that touches the name makes a call, and only unprefixed identifiers str and num
    // are calls.
    bool call = token(pos).kind == TokenKind::Punct && token(pos).punct == Punct::LParen && token(pos).begin == t.end;
    if (t.kind == TokenKind::Identifier && prefix == 0 && call && (name == "str" || name == "num")) {
        ++pos;
        int operand = parseBinary(pos, 1);
        if (operand < 0) return -1;
        if (token(pos).kind != TokenKind::Punct || token(pos).punct != Punct::RParen) {
            error(token(pos).begin, "')' expected");
            return -1;
        }
        ++pos;
        const ExprNode& child = nodes_[operand];
        bool toText = name == "str";
        // str() of a text returns the text unchanged; num() of a number is an error.
        if (toText ? child.type == VariableType::Text : child.type != VariableType::Text) {
            if (toText) return operand;  // already a text
            error(t.begin, "num() converts a text; this is already a number");
            return -1;
        }
        ExprNode n;
        n.kind = toText ? NodeKind::ToText : NodeKind::ToNumber;
        n.type = toText ? VariableType::Text : VariableType::Integer;
        n.left = operand;
        n.hasReal = child.hasReal;
        n.position = t.begin;
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size()) - 1;
    }
    ExprNode n;
    n.position = t.begin;
    n.prefix = prefix;
    if (t.kind == TokenKind::SystemName) {
        // The leading character of the token is dropped for the lookup; the hint restores it as
        // '@'.
        const definitions::SystemVariable* sys = definitions::findSystemVariable(name.substr(1));
        if (!sys) {
            std::vector<std::string_view> names;
            for (const definitions::SystemVariable& candidate : definitions::systemVariables())
                names.push_back(candidate.name);
            std::string message = "unknown system variable '" + std::string(name) + "'";
            if (std::string_view hint = closestName(name.substr(1), names); !hint.empty())
                message += "; did you mean '@" + std::string(hint) + "'?";
            error(t.begin, message);
            return -1;
        }
        n.kind = NodeKind::Variable;
        n.isSystem = true;
        n.isWritable = sys->isWritable;
        n.type = sys->type;
        n.hasReal = sys->type == VariableType::Real;
        n.variable = sys->number;
        bool hasIndex = token(pos).kind == TokenKind::Punct && token(pos).punct == Punct::LBracket;
        using definitions::SystemIndexing;
        if (sys->indexing == SystemIndexing::Plain && hasIndex) {
            error(token(pos).begin, quotedName(name) + " takes no index");
            return -1;
        }
        // A Family variable takes one constant index k and becomes a plain node for variable
        // number + k; parseIndices gets -1, so the indices go to a temporary node.
        if (sys->indexing == SystemIndexing::Family) {
            size_t at = pos;
            int index = hasIndex ? parseIndices(pos, -1) : -1;
            if (index < 0) {
                if (!failed_) error(token(at).begin, quotedName(name) + " needs a constant index [k]");
                return -1;
            }
            const ExprNode& k = nodes_[indices_.back()];
            if (nodes_[index].indexCount != 1 || !k.isConstant || k.integer < 0 || k.integer >= sys->familySize) {
                error(token(at).begin,
                      quotedName(name) + " needs one constant index 0.." + std::to_string(sys->familySize - 1));
                return -1;
            }
            n.variable = sys->number + static_cast<int>(k.integer);
            nodes_.push_back(n);
            return static_cast<int>(nodes_.size()) - 1;
        }
        // The node is pushed before its indices are parsed, so parseIndices can attach them to it.
        if (hasIndex) {
            nodes_.push_back(n);
            int node = static_cast<int>(nodes_.size()) - 1;
            if (parseIndices(pos, node) < 0) return -1;
            int count = nodes_[node].indexCount;
            if (sys->indexing == SystemIndexing::Index && count != 1) {
                error(n.position, quotedName(name) + " takes one index");
                return -1;
            }
            // Each use of an Index variable is recorded with its index value when that index is
            // constant, or -1 otherwise.
            if (sys->indexing == SystemIndexing::Index) {
                int index = indices_[nodes_[node].firstIndex];
                indexedSystemUses_.push_back(
                    {sys->number, nodes_[index].isConstant ? evaluate(index, false).integer : -1});
            }
            return node;
        }
        if (sys->indexing == SystemIndexing::Indirect) {
            error(token(pos).begin, quotedName(name) + " needs a reference index [`variable]");
            return -1;
        }
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size()) - 1;
    }
    // Without a prefix, a constant shadows a variable of the same name; with one, only variables
    // are looked up.
    if (prefix == 0) {
        if (const Value* constant = state_.findConstant(file_, name)) return addConstant(*constant, t.begin);
    }
    const Variable* variable = state_.findVariable(file_, name);
    if (!variable) {
        std::string message = "unknown name '" + std::string(name) + "'";
        if (std::string_view hint = state_.closestKnownName(file_, name); !hint.empty())
            message += "; did you mean '" + std::string(hint) + "'?";
        error(t.begin, message);
        return -1;
    }
    n.kind = NodeKind::Variable;
    n.variable = variable->number;
    // A prefixed name is an integer and cannot be written to.
    n.type = prefix ? VariableType::Integer : variable->type;
    n.hasReal = n.type == VariableType::Real;
    n.isWritable = prefix == 0;
    // `name[]` with empty brackets is not an index: the name is taken whole and the `[` is left at
    // pos.
    bool hasIndex = token(pos).kind == TokenKind::Punct && token(pos).punct == Punct::LBracket &&
                    !(pos + 1 < tokens_->size() && token(pos + 1).kind == TokenKind::Punct &&
                      token(pos + 1).punct == Punct::RBracket);
    if (!hasIndex) {
        // A whole array may be named only with a prefix, which makes a Reference.
        if (variable->dimCount > 0 && prefix == 0) {
            error(t.begin, quotedName(name) + " is an array of " + std::to_string(variable->dimCount) + " dimension" +
                               (variable->dimCount > 1 ? "s" : "") + ": give its indices");
            return -1;
        }
        n.kind = prefix ? NodeKind::Reference : NodeKind::Variable;
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size()) - 1;
    }
    if (variable->dimCount == 0) {
        error(token(pos).begin, quotedName(name) + " is not an array");
        return -1;
    }
    nodes_.push_back(n);
    int node = static_cast<int>(nodes_.size()) - 1;
    if (parseIndices(pos, node) < 0) return -1;
    if (nodes_[node].indexCount != variable->dimCount) {
        error(t.begin, quotedName(name) + " has " + std::to_string(variable->dimCount) + " dimension" +
                           (variable->dimCount > 1 ? "s" : "") + ", not " + std::to_string(nodes_[node].indexCount));
        return -1;
    }
    nodes_[node].kind = prefix ? NodeKind::Reference : NodeKind::Element;
    return node;
}

// Parses `[i, j, ...]` into the index list and attaches it to `node` (when node is -1 a
// temporary node receives them). Returns the node or -1.
int ExpressionCompiler::parseIndices(size_t& pos, int node) {
    if (node < 0) {
        nodes_.push_back(ExprNode{});
        node = static_cast<int>(nodes_.size()) - 1;
    }
    ++pos;  // '['
    // Indices are collected locally and appended to indices_ only at the end, because index
    // expressions parsed meanwhile add their own entries; this keeps each node's indices
    // contiguous.
    std::vector<int> collected;
    while (true) {
        int index = parseBinary(pos, 1);
        if (index < 0) return -1;
        const ExprNode& value = nodes_[index];
        // An index must be an integer with no real inside; `(1.5 < 2)` is an integer, but it is
        // refused.
        if (value.type != VariableType::Integer || value.hasReal) {
            error(value.position, "array index must be an integer expression");
            return -1;
        }
        collected.push_back(index);
        // One index more than kMaxDimensions is accepted here; callers compare the count with the
        // array's dimensions.
        if (collected.size() > kMaxDimensions + 1) {
            error(value.position, "too many indices");
            return -1;
        }
        const Token& t = token(pos);
        if (t.kind == TokenKind::Punct && t.punct == Punct::Comma) {
            ++pos;
            continue;
        }
        if (t.kind == TokenKind::Punct && t.punct == Punct::RBracket) {
            ++pos;
            break;
        }
        error(t.begin, "',' or ']' expected");
        return -1;
    }
    nodes_[node].firstIndex = static_cast<int>(indices_.size());
    nodes_[node].indexCount = static_cast<int>(collected.size());
    indices_.insert(indices_.end(), collected.begin(), collected.end());
    return node;
}

int ExpressionCompiler::variableNode(const Variable& variable, uint32_t position) {
    ExprNode n;
    n.kind = NodeKind::Variable;
    n.variable = variable.number;
    n.type = variable.type;
    n.hasReal = variable.type == VariableType::Real;
    n.position = position;
    nodes_.push_back(n);
    return static_cast<int>(nodes_.size()) - 1;
}

// The whole tree is folded in one arithmetic: real if any real takes part. Example: `1 / 2 + 0.5`
// computes 1 / 2 as 0.5, giving 1.0.
Value ExpressionCompiler::constantValue(int root) { return evaluate(root, nodes_[root].hasReal); }

Value ExpressionCompiler::evaluate(int root, bool real) {
    // Post-order evaluation with explicit stacks: an operator is revisited with operandsDone after
    // its left and then right operands have pushed their values.
    evaluateSteps_.assign(1, {root, false});
    values_.clear();
    while (!evaluateSteps_.empty()) {
        EvaluateStep step = evaluateSteps_.back();
        evaluateSteps_.pop_back();
        const ExprNode& n = nodes_[step.node];
        bool isOperator = n.kind == NodeKind::Unary || n.kind == NodeKind::Binary;
        if (isOperator && !step.operandsDone) {
            evaluateSteps_.push_back({step.node, true});
            if (n.right >= 0) evaluateSteps_.push_back({n.right, false});
            evaluateSteps_.push_back({n.left, false});
            continue;
        }
        Value result;
        // Every numeric result is typed by the chosen arithmetic; in real mode, integer constants
        // are converted to doubles.
        result.type = real ? VariableType::Real : VariableType::Integer;
        if (n.kind == NodeKind::Constant) {
            if (n.type == VariableType::Text) {
                result.type = VariableType::Text;
                result.text = text(n);
            } else if (real) {
                result.real = n.type == VariableType::Real ? n.real : static_cast<double>(n.integer);
            } else {
                result.integer = n.integer;
            }
        } else if (n.kind == NodeKind::Unary) {
            const Value& a = values_.back();
            // Unary results are computed in both forms; only the one for the chosen arithmetic is
            // used later.
            if (n.op == Punct::Minus) {
                result.integer = wrappingSubtract(0, a.integer);
                result.real = -a.real;
            } else if (n.op == Punct::Bang) {
                result.integer = a.integer == 0;
                result.real = a.real == 0 ? 1 : 0;
            } else {
                result.integer = ~a.integer;
                result.real = a.real;
            }
            values_.pop_back();
        } else if (n.kind == NodeKind::Binary) {
            Value b = std::move(values_.back());
            values_.pop_back();
            Value a = std::move(values_.back());
            values_.pop_back();
            if (a.type == VariableType::Text && n.op == Punct::Plus) {
                // The engine leaves the left text unchanged when the result would not fit.
                if (a.text.size() + b.text.size() < 4096) a.text += b.text;
                result = std::move(a);
            } else if (a.type == VariableType::Text) {
                bool equal = a.text == b.text;
                result.integer = n.op == Punct::Eq ? equal : !equal;
                result.real = static_cast<double>(result.integer);
            } else if (real) {
                result.real = realBinary(n.op, a.real, b.real);
            } else {
                result.integer = integerBinary(n.op, a.integer, b.integer);
            }
        }
        values_.push_back(std::move(result));
    }
    return std::move(values_.back());
}

void ExpressionCompiler::emit(int root, bool realArithmetic, std::vector<uint8_t>& out) {
    // Steps are popped from the back, so each node pushes its AfterOperands step first and its
    // left operand last, emitting operands before operators.
    emitSteps_.assign(1, {root, realArithmetic, EmitPart::Node});
    while (!emitSteps_.empty()) {
        EmitStep step = emitSteps_.back();
        emitSteps_.pop_back();
        const ExprNode& n = nodes_[step.node];
        if (step.part == EmitPart::Comma) {
            appendInstruction(out, Opcode::IndexSeparator, nullptr, 0);
            continue;
        }
        if (step.part == EmitPart::AfterOperands) {
            emitAfterOperands(n, out);
            continue;
        }
        // Any constant subtree is emitted as a single folded value; `x + 2 * 3` emits x, 6 and
        // Add.
        if (n.isConstant) {
            emitConstant(evaluate(step.node, step.real), step.real, out);
            continue;
        }
        switch (n.kind) {
            case NodeKind::Constant: break;
            case NodeKind::Variable:
            case NodeKind::Element:
            case NodeKind::Reference:
                // Variable for a plain variable; Element, the indices (always integer arithmetic) and
                // CloseElement for an element.
                if (n.indexCount == 0) {
                    emitVariable(Opcode::Variable, n, out);
                    break;
                }
                // Pushed in reverse so they pop as index 0, separator, index 1, ..., then
                // CloseElement. Indices always use integer arithmetic.
                emitVariable(Opcode::Element, n, out);
                emitSteps_.push_back({step.node, false, EmitPart::AfterOperands});
                for (int i = n.indexCount - 1; i >= 0; --i) {
                    emitSteps_.push_back({indices_[n.firstIndex + i], false, EmitPart::Node});
                    if (i) emitSteps_.push_back({step.node, false, EmitPart::Comma});
                }
                break;
            case NodeKind::Unary:
            case NodeKind::Binary:
            case NodeKind::ToText:
            case NodeKind::ToNumber:
                emitSteps_.push_back({step.node, step.real, EmitPart::AfterOperands});
                // Unary and conversion nodes have no right operand and push only their left one.
                if (n.right >= 0) emitSteps_.push_back({n.right, step.real, EmitPart::Node});
                emitSteps_.push_back({n.left, step.real, EmitPart::Node});
                break;
        }
    }
}

// What follows a node's operands: its operator, or the `)` that closes an element's indices.
void ExpressionCompiler::emitAfterOperands(const ExprNode& n, std::vector<uint8_t>& out) {
    switch (n.kind) {
        case NodeKind::Unary:
            // `!x` is emitted as x == 0, and `~x` as x ^ -1.
            if (n.op == Punct::Minus) {
                appendInstruction(out, Opcode::Negate, nullptr, 0);
            } else {
                Value operand;
                operand.integer = n.op == Punct::Bang ? 0 : -1;
                emitConstant(operand, false, out);
                appendInstruction(out, n.op == Punct::Bang ? Opcode::Equal : Opcode::BitXor, nullptr, 0);
            }
            break;
        case NodeKind::Binary: appendInstruction(out, findBinary(n.op)->opcode, nullptr, 0); break;
        case NodeKind::ToText: appendInstruction(out, Opcode::ToText, nullptr, 0); break;
        case NodeKind::ToNumber: appendInstruction(out, Opcode::ToNumber, nullptr, 0); break;
        // Element and Reference nodes with indices end with CloseElement.
        default: appendInstruction(out, Opcode::CloseElement, nullptr, 0); break;
    }
}

void ExpressionCompiler::emitConstant(const Value& value, bool real, std::vector<uint8_t>& out) {
    if (value.type == VariableType::Text) {
        appendTextConstant(out, value.text);
        return;
    }
    if (real && value.type == VariableType::Real) {
        double r = value.real;
        // Whole numbers that fit a small integer are shorter as integers; the engine converts
        // them to reals when it pushes them.
        if (r == std::trunc(r) && std::fabs(r) < 2147483648.0 && !(r == 0 && std::signbit(r))) {
            Value whole;
            whole.integer = static_cast<int64_t>(r);
            emitConstant(whole, false, out);
            return;
        }
        appendInstruction(out, Opcode::Real, &r, 8);
        return;
    }
    int64_t v = value.integer;
    // The smallest of 8, 16, 32 or 64 bits that holds the value is used; 100 takes Integer8 and
    // 200 takes Integer16. Operands are copied in host byte order.
    if (v >= INT8_MIN && v <= INT8_MAX) {
        int8_t b = static_cast<int8_t>(v);
        appendInstruction(out, Opcode::Integer8, &b, 1);
    } else if (v >= INT16_MIN && v <= INT16_MAX) {
        int16_t w = static_cast<int16_t>(v);
        appendInstruction(out, Opcode::Integer16, &w, 2);
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
        int32_t i = static_cast<int32_t>(v);
        appendInstruction(out, Opcode::Integer32, &i, 4);
    } else {
        appendInstruction(out, Opcode::Integer64, &v, 8);
    }
}

void ExpressionCompiler::emitVariable(Opcode opcode, const ExprNode& n, std::vector<uint8_t>& out) {
    // Operand: the prefix byte, then the variable number as two bytes with the low byte first.
    uint8_t operand[3] = {n.prefix, static_cast<uint8_t>(n.variable), static_cast<uint8_t>(n.variable >> 8)};
    appendInstruction(out, opcode, operand, 3);
}

void ExpressionCompiler::emitWholeVariable(int root, std::vector<uint8_t>& out) {
    // Uses only the root node's prefix and number; no indices are emitted.
    emitVariable(Opcode::WholeVariable, nodes_[root], out);
}

}  // namespace qn::qncom

/*
 * Compiles one script's source into the CompileState. compileScript runs a ScriptCompiler over the
 * file's lines, sending text lines to textLine and statements through statement to the handlers
 * for labels, commands, assignments, declarations, blocks, jump/call and return. Each handler
 * checks its tokens, builds argument bytes through the shared ExpressionCompiler, and appends
 * command entries with argument records and data to the script's code. Forward targets of if,
 * elif, loop and while are record indices kept on a block stack and filled in with a command index
 * when the branch or end is reached. Labels, label references, call sites and the parameters each
 * routine reads are gathered in the state, and checkLabels resolves them against every label known
 * so far, so it belongs after the last compileScript.
 */
#include "compiler/statements.h"

#include "compiler/expressions.h"
#include "compiler/lexer.h"
#include "compiler/source_lines.h"
#include "definitions/command_numbers.h"
#include "definitions/shared_arguments.h"

#include <algorithm>
#include <bitset>
#include <span>

namespace qn::qncom {
namespace {

using definitions::ArgumentDefinition;
using definitions::CommandDefinition;
using definitions::ValueType;

// The system variables of the current call's parameters.
enum ParameterVariable : int {
    // The numbers make `variable - kParamInt` the ParameterKind: 53 integer, 54 real, 55 text.
    // Variables 57 to 59 are the matching per-kind checks in the same order, and 56 covers every
    // kind at once.
    kParamInt = 53,
    kParamStr = 55,
    kParamGiven = 56,
    kParamIntGiven = 57,
    kParamStrGiven = 59,
};

// What a value must be: Integer rejects texts, Text rejects numbers, and Raw takes either and lets
// the expression's type pick the mode.
enum class Wanted : uint8_t { Integer, Text, Raw };

// An if, loop or while whose 'end' has not been read yet. blocks_ holds these with the innermost
// last, and both targets are record indices that blockStatement overwrites with a command index.
struct Block {
    bool isLoop;
    const char* opener;  // "if", "loop" or "while"
    int line, column;
    int branchTarget;  // record whose length is the next branch (if blocks), -1 when none
    int endTarget;     // record whose length is the closing command
    bool hasElse;
};

bool isPunct(const Token& t, Punct p) { return t.kind == TokenKind::Punct && t.punct == p; }

// A label name runs to whitespace, a parenthesis, a comma or a quote. Every other byte, non-ASCII
// included, belongs to the name, so labels are read from the raw line rather than from tokens.
bool isLabelByte(char c) { return c != ' ' && c != '\t' && c != '(' && c != ')' && c != ',' && c != '"'; }

// Records what a routine does with a parameter system variable; other variables are ignored.
void noteParameterUse(Label& routine, int variable, int64_t index, bool isWrite, int file, int line) {
    // Reading variable 56 means the routine checks what it was passed, so no kind is reported as
    // missing; variables 57 to 59 do the same for one kind each.
    if (variable == kParamGiven) routine.mayOmit.fill(true);
    if (variable >= kParamIntGiven && variable <= kParamStrGiven) routine.mayOmit[variable - kParamIntGiven] = true;
    if (variable < kParamInt || variable > kParamStr) return;
    auto kind = static_cast<ParameterKind>(variable - kParamInt);
    // A routine that writes a parameter variable itself may be called without it, so that kind is
    // exempt as well.
    if (isWrite) routine.mayOmit[kind] = true;
    // Only reads at index 1 or above are listed, once per kind and index, keeping the file and
    // line of the first read.
    if (isWrite || index < 1) return;
    for (const ParameterRead& read : routine.parameterReads)
        if (read.kind == kind && read.index == index) return;
    routine.parameterReads.push_back({kind, index, file, line});
}

// "2 integers and 1 text", "no values".
std::string describeCounts(const std::array<int, kParameterKinds>& counts) {
    static const char* kNames[] = {"integer", "real", "text"};
    std::vector<std::string> parts;
    for (int kind = 0; kind < kParameterKinds; ++kind)
        if (counts[kind])
            parts.push_back(std::to_string(counts[kind]) + " " + kNames[kind] + (counts[kind] > 1 ? "s" : ""));
    // Parts are joined with commas and a final 'and', and counts above 1 take a plural: {1, 1, 1}
    // gives '1 integer, 1 real and 1 text'.
    if (parts.empty()) return "no values";
    std::string text = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

const CommandDefinition* findCommandByName(std::string_view name) {
    // Built once, on first use; an unknown name yields null.
    static const std::unordered_map<std::string_view, const CommandDefinition*> byName = [] {
        std::unordered_map<std::string_view, const CommandDefinition*> map;
        for (const CommandDefinition& definition : definitions::commandDefinitions())
            map.emplace(definition.name, &definition);
        return map;
    }();
    auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

class ScriptCompiler {
public:
    // One compiler per file. The file's scriptNumber must index state.scripts, because code_
    // refers to that script's code for the whole run.
    ScriptCompiler(CompileState& state, int file)
        : state_(state),
          file_(file),
          script_(state.files[file].scriptNumber),
          code_(state.scripts[script_]),
          expressions_(state) {}

    void run();

private:
    void reserve();
    void statement(const SourceLine& line);
    void textLine(const SourceLine& line);
    void warnIfMistypedCommand(std::string_view content, size_t column);
    void label(size_t pos);
    void command(const CommandDefinition& definition, size_t pos);
    void assignment(size_t pos);
    void declaration(uint8_t slot, size_t pos);
    void blockStatement(std::string_view word, size_t pos);
    void jumpOrCall(bool isCall, size_t pos);
    void returnStatement(size_t pos);
    bool condition(size_t& pos, uint8_t& mode, bool isCondition);
    void depthStatement(uint8_t slot, int available, const char* what, size_t pos);
    bool parameters(size_t& pos, Punct closing, int firstInt, int firstReal, int firstText, uint16_t& shape,
                    std::array<int, kParameterKinds>* countsOut = nullptr);
    void noteParameterUses(size_t from, bool areWrites);

    int beginCommand(uint8_t slot);
    int addRecord(int number, uint8_t mode, uint8_t op, std::span<const uint8_t> bytes);
    // `realArithmetic` forces reals where the engine computes with them whatever the mode.
    bool value(size_t& pos, Wanted wanted, uint8_t& mode, std::vector<uint8_t>& bytes, int* rootOut = nullptr,
               bool realArithmetic = false);
    bool expectEnd(size_t pos);
    bool tokenizeFrom(size_t from);
    void error(size_t column, std::string message);
    void noteCode();
    void markUnreachable(const char* after) { unreachableAfter_ = after, unreachableLine_ = lineNumber_; }
    const Token& token(size_t pos) const { return tokens_[pos]; }
    std::string_view text(const Token& t) const { return tokenText(line_, t); }

    CompileState& state_;
    int file_;
    int script_;
    ScriptCode& code_;
    ExpressionCompiler expressions_;
    // Tokens of the part of the line being compiled. When the lexer stops on bad input, the
    // Invalid token is the second to last.
    std::vector<Token> tokens_;
    std::string message_;
    std::string_view line_;
    int lineNumber_ = 0;
    size_t statementColumn_ = 0;
    // Set by the first error of a line, so that later errors on the same line are dropped and one
    // mistake gives one message.
    bool lineFailed_ = false;
    std::vector<Block> blocks_;
    int blockDepth_ = 0;
    int loopDepth_ = 0;
    // The statement after which code became unreachable, and its line. Cleared by the next warning
    // about code, or by a label or branch that a jump can reach.
    const char* unreachableAfter_ = nullptr;
    int unreachableLine_ = 0;
    int routine_ = -1;  // the label whose routine the current line belongs to
    // Scratch buffers reused from line to line: the text being gathered, its Shift-JIS form, and
    // argument bytes.
    std::string utf8_;
    std::string sjis_;
    std::vector<uint8_t> bytes_;
};

void ScriptCompiler::error(size_t column, std::string message) {
    // An error the expression compiler reported itself also counts as this line's error.
    if (lineFailed_ || expressions_.failed()) return;
    lineFailed_ = true;
    state_.diagnostics.error(file_, lineNumber_, static_cast<int>(column), std::move(message));
}

void ScriptCompiler::noteCode() {
    // Only the first statement after a jump, return, break, next, redo or leave is warned about.
    // Clearing the mark keeps the rest of that stretch silent.
    if (!unreachableAfter_) return;
    state_.diagnostics.warning(
        file_, lineNumber_, static_cast<int>(statementColumn_),
        std::string("unreachable code after '") + unreachableAfter_ + "' on line " + std::to_string(unreachableLine_));
    unreachableAfter_ = nullptr;
}

// Each command's records start at the current end of records, and lines gets the command's source
// line at the same index. The returned index is the value that targets are patched with.
int ScriptCompiler::beginCommand(uint8_t slot) {
    CommandEntry entry;
    entry.slot = slot;
    entry.firstRecord = static_cast<uint32_t>(code_.records.size());
    code_.commands.push_back(entry);
    code_.lines.push_back(lineNumber_);
    return static_cast<int>(code_.commands.size()) - 1;
}

// Arguments always go to the most recent command. Their bytes are appended to the shared data pool
// and found by offset and length. The returned record index lets blockStatement later overwrite
// length with a command index; the -1 returned past 255 records is skipped by that patch.
int ScriptCompiler::addRecord(int number, uint8_t mode, uint8_t op, std::span<const uint8_t> bytes) {
    CommandEntry& entry = code_.commands.back();
    if (entry.recordCount == 255) {
        error(0, "too many arguments in one command");
        return -1;
    }
    ++entry.recordCount;
    ArgumentRecord record;
    record.number = static_cast<uint16_t>(number);
    record.mode = mode;
    record.op = op;
    record.length = static_cast<uint32_t>(bytes.size());
    record.offset = static_cast<uint32_t>(code_.data.size());
    code_.data.insert(code_.data.end(), bytes.begin(), bytes.end());
    code_.records.push_back(record);
    return static_cast<int>(code_.records.size()) - 1;
}

bool ScriptCompiler::tokenizeFrom(size_t from) {
    tokenize(line_, from, tokens_, message_);
    // beginLine runs again after tokenizing so that the expression compiler sees the new token
    // list.
    expressions_.beginLine(file_, lineNumber_, line_, &tokens_);
    // The lexer's message is reported at the bad token's column, with a note when the line merely
    // looks like a statement, and the caller then drops the line.
    if (tokens_.size() >= 2 && tokens_[tokens_.size() - 2].kind == TokenKind::Invalid) {
        // Let the statement run up to the bad token, so errors before it come first.
        const Token& bad = tokens_[tokens_.size() - 2];
        state_.diagnostics.error(file_, lineNumber_, static_cast<int>(bad.begin),
                                 message_ + statementWordNote(line_, statementColumn_, bad.begin));
        lineFailed_ = true;
        return false;
    }
    return true;
}

bool ScriptCompiler::expectEnd(size_t pos) {
    if (token(pos).kind == TokenKind::End) return true;
    error(token(pos).begin, "unexpected '" + std::string(text(token(pos))) + "'");
    return false;
}

// Parses an expression for a command argument and picks its evaluation mode: 1 integer,
// 2 real, 3 text with integer arithmetic, 4 text with real arithmetic.
bool ScriptCompiler::value(size_t& pos, Wanted wanted, uint8_t& mode, std::vector<uint8_t>& bytes, int* rootOut,
                           bool realArithmetic) {
    // Example: `n * 1.5` is numeric and has a real part, giving mode 2 and bytes emitted with real
    // arithmetic, while a text with no real part gives mode 3. rootOut is set only when the value
    // is accepted.
    size_t start = pos;
    int root = expressions_.parse(pos);
    if (root < 0) return false;
    const ExprNode& n = expressions_.node(root);
    bool isText = n.type == VariableType::Text;
    if (wanted == Wanted::Integer && isText) {
        error(token(start).begin, "a number is needed here, not a text");
        return false;
    }
    if (wanted == Wanted::Text && !isText) {
        error(token(start).begin, "a text is needed here (convert a number with str())");
        return false;
    }
    bool real = n.hasReal || realArithmetic;
    mode = isText ? (real ? 4 : 3) : (real ? 2 : 1);
    bytes.clear();
    expressions_.emit(root, real, bytes);
    if (rootOut) *rootOut = root;
    return true;
}

// Sizes from the source's length avoid regrowing the code arrays line after line.
void ScriptCompiler::reserve() {
    // Example: a 400-line file reserves 508 commands and line numbers and 808 records, and the
    // data pool starts as large as the source text.
    size_t lines = static_cast<size_t>(state_.files[file_].lineCount());
    code_.commands.reserve(lines + lines / 4 + 8);
    code_.lines.reserve(lines + lines / 4 + 8);
    code_.records.reserve(lines * 2 + 8);
    code_.data.reserve(state_.files[file_].text.size() + 64);
}

void ScriptCompiler::run() {
    reserve();
    LineReader reader(state_.files[file_]);
    SourceLine line;
    while (reader.next(line)) {
        // Blank lines, including comment-only ones, emit nothing and leave the unreachable-code
        // mark as it is.
        if (line.kind == LineKind::Blank) continue;
        line_ = line.text;
        lineNumber_ = line.number;
        statementColumn_ = line.start;
        // Per-line state is reset before dispatch, so errors and parameter uses are attached to
        // this line.
        lineFailed_ = false;
        expressions_.beginLine(file_, lineNumber_, line_, &tokens_);
        if (line.kind == LineKind::Text)
            textLine(line);
        else
            statement(line);
        // Parameter uses still in the list after the line are reads. They go to the current
        // routine and the list is emptied.
        noteParameterUses(0, false);
    }
    // Blocks still open at the end of the file are reported at their opening keyword.
    for (const Block& block : blocks_)
        state_.diagnostics.error(file_, block.line, block.column,
                                 std::string("'") + block.opener + "' is never closed with 'end'");
    // Falling off the end of a script returns from it, so no task runs past its last command.
    lineNumber_ = std::max(1, state_.files[file_].lineCount());
    beginCommand(command::kReturn);
}

void ScriptCompiler::statement(const SourceLine& line) {
    size_t pos = line.start;
    // Labels are handled before tokenizing, because their names are raw bytes and not tokens.
    if (line_[pos] == '*') return label(pos);
    size_t end = pos;
    while (end < line_.size() && isIdentifierChar(line_[end])) ++end;
    std::string_view word = line_.substr(pos, end - pos);
    // jump and call also read their label from the raw line, starting just after the keyword.
    if (word == "jump" || word == "call") return jumpOrCall(word == "call", end);
    // Declarations were read, and their errors reported, by the first pass.
    if (word == "const" || word == "include" || word == "global" || word == "local" || word == "keep") return;
    // For typed declarations a bad token is left to the first pass, so the line is dropped without
    // a second message.
    if (word == "int" || word == "real" || word == "str") {
        tokenize(line_, pos, tokens_, message_);
        expressions_.beginLine(file_, lineNumber_, line_, &tokens_, &message_);
        if (tokens_.size() >= 2 && tokens_[tokens_.size() - 2].kind == TokenKind::Invalid) return;
    } else if (!tokenizeFrom(pos)) {
        return;
    }
    // Declarations, return and block statements start parsing at token 1, just after the keyword.
    if (word == "int") return declaration(command::kInt, 1);
    if (word == "real") return declaration(command::kReal, 1);
    if (word == "str") return declaration(command::kStr, 1);
    if (word == "return") return returnStatement(1);
    if (isKeyword(word) && word != "num") return blockStatement(word, 1);
    // A command name followed by = or [ is an assignment to a variable of that name, so the
    // command table is used only otherwise. Whatever is left is parsed as an assignment.
    if (token(0).kind == TokenKind::Identifier && !isPunct(token(1), Punct::Assign) &&
        !isPunct(token(1), Punct::LBracket)) {
        if (const CommandDefinition* definition = findCommandByName(word)) return command(*definition, 1);
    }
    assignment(0);
}

void ScriptCompiler::label(size_t pos) {
    // routine_ is reset first, so after a rejected label the lines that follow belong to no
    // routine and their parameter uses are not recorded.
    routine_ = -1;
    size_t begin = pos + 1;
    size_t end = begin;
    while (end < line_.size() && isLabelByte(line_[end])) ++end;
    std::string_view name = line_.substr(begin, end - begin);
    if (name.empty()) return error(pos, "label name expected after '*'");
    // Comments are already blanked at this point, so `*start // entry` still stands alone.
    for (size_t rest = end; rest < line_.size(); ++rest)
        if (line_[rest] != ' ' && line_[rest] != '\t') return error(rest, "a label stands alone on its line");
    Label label;
    label.name = name;
    if (!toShiftJis(name, label.sjisName)) return error(begin, "label name has a character Shift-JIS cannot represent");
    if (label.sjisName.size() > 255) return error(begin, "label name is longer than 255 bytes");
    auto existing = state_.labelByName.find(name);
    // Label names are project-wide: a duplicate in any file is an error that points at the first
    // definition.
    if (existing != state_.labelByName.end()) {
        const Label& old = state_.labels[existing->second];
        return error(begin, "label '" + std::string(name) + "' is already defined at " + state_.files[old.file].path +
                                ":" + std::to_string(old.line));
    }
    label.script = script_;
    // The label points at the next command to be emitted, and it keeps the block and loop depths
    // it sits in.
    label.commandIndex = static_cast<int>(code_.commands.size());
    label.blockDepth = blockDepth_;
    label.loopDepth = loopDepth_;
    label.file = file_;
    label.line = lineNumber_;
    label.column = static_cast<int>(begin);
    routine_ = static_cast<int>(state_.labels.size());
    state_.labelByName.emplace(name, routine_);
    state_.labels.push_back(std::move(label));
    // A jump can reach a label, so code after it is reachable again.
    unreachableAfter_ = nullptr;
}

void ScriptCompiler::command(const CommandDefinition& definition, size_t pos) {
    // Reserved commands and commands that are written as statements are rejected before any code
    // is emitted.
    if (definition.isReserved)
        return error(token(0).begin, quotedName(definition.name) + " is not bound to any handler");
    if (definition.isStatement)
        return error(token(0).begin,
                     quotedName(definition.name) + " is not written as a command (see the script language)");
    noteCode();
    beginCommand(static_cast<uint8_t>(definition.slot));
    // Argument numbers already given, one bit per number, so a repeated name is caught.
    std::bitset<256> given;
    // The line is a series of argument names, each optionally followed by an operator and a value,
    // up to the end of the line. The first bad argument ends the command.
    while (token(pos).kind != TokenKind::End) {
        const Token& nameToken = token(pos);
        if (nameToken.kind != TokenKind::Identifier) return error(nameToken.begin, "argument name expected");
        std::string_view name = text(nameToken);
        int number = definition.argumentNumber(name);
        // An unknown argument name gets, as a hint, the closest argument name of this command when
        // closestName finds one.
        if (number < 0) {
            std::string message = quotedName(definition.name) + " has no argument '" + std::string(name) + "'";
            std::vector<std::string_view> names;
            for (const ArgumentDefinition& candidate : definition.arguments) names.push_back(candidate.name);
            if (std::string_view hint = closestName(name, names); !hint.empty())
                message += "; did you mean '" + std::string(hint) + "'?";
            return error(nameToken.begin, message);
        }
        const ArgumentDefinition& argument = definition.arguments[number];
        if (given[number]) return error(nameToken.begin, "argument '" + std::string(name) + "' is given twice");
        given[number] = true;
        ++pos;
        static constexpr Punct kOperators[] = {Punct::Assign, Punct::PlusAssign, Punct::MinusAssign, Punct::StarAssign,
                                               Punct::SlashAssign};
        const Token& opToken = token(pos);
        auto op = std::find(std::begin(kOperators), std::end(kOperators), opToken.punct);
        // Without one of the five operators the name is a switch, and the loop goes on at the
        // current token, which is read as the next argument's name.
        if (opToken.kind != TokenKind::Punct || op == std::end(kOperators)) {
            // A bare argument name is a switch: it stands for name=1.
            if (argument.valueType != ValueType::Integer || argument.isVariable)
                return error(nameToken.begin,
                             "argument '" + std::string(name) + "' needs a value: " + std::string(name) + "=...");
            bytes_.clear();
            int8_t one = 1;
            appendInstruction(bytes_, Opcode::Integer8, &one, 1);
            addRecord(number, 1, 0, bytes_);
            continue;
        }
        // opCode is the operator's index: 0 for =, 1 for +=, 2 for -=, 3 for *=, 4 for /=. Only
        // arguments that take an operator accept a non-zero one.
        uint8_t opCode = static_cast<uint8_t>(op - std::begin(kOperators));
        if (opCode != 0 && !argument.takesOperator)
            return error(opToken.begin,
                         "argument '" + std::string(name) + "' takes no operator; write " + std::string(name) + "=");
        ++pos;
        if (argument.valueType == ValueType::None)
            return error(nameToken.begin, "argument '" + std::string(name) + "' cannot be written");
        size_t valueStart = pos;
        // Result variables accept any type, integer and text arguments are type-checked, and any
        // other value type accepts either.
        Wanted wanted = argument.isVariable                        ? Wanted::Raw
                        : argument.valueType == ValueType::Integer ? Wanted::Integer
                        : argument.valueType == ValueType::Text    ? Wanted::Text
                                                                   : Wanted::Raw;
        uint8_t mode = 0;
        int root = -1;
        if (!value(pos, wanted, mode, bytes_, &root)) return;
        const ExprNode& n = expressions_.node(root);
        // A result argument must name a variable or an element, and its mode follows that
        // variable's type (3 text, 2 real, 1 integer) rather than the expression's.
        if (argument.isVariable) {
            if (n.kind != NodeKind::Variable && n.kind != NodeKind::Element)
                return error(token(valueStart).begin,
                             "argument '" + std::string(name) + "' names the variable that receives the result");
            mode = n.type == VariableType::Text ? 3 : n.type == VariableType::Real ? 2 : 1;
        }
        // Screen coordinates are only known here when the project fixes the screen size.
        bool screenUnknown = (argument.checkCode == 26 || argument.checkCode == 27) && state_.config.width == 0;
        // Only constant integers are range-checked. Codes 26 and 27 take their maximum from the
        // configured width or height minus 1, so a width of 640 allows up to 639. Where the range
        // allows it, -1 also passes, and a maximum of INT64_MAX is shown as an open range.
        if (n.isConstant && argument.checkCode && !screenUnknown && wanted == Wanted::Integer &&
            n.type == VariableType::Integer) {
            definitions::CheckRange range = definitions::checkRange(argument.checkCode);
            int64_t v = expressions_.constantValue(root).integer;
            int64_t maximum = argument.checkCode == 26   ? state_.config.width - 1
                              : argument.checkCode == 27 ? state_.config.height - 1
                                                         : range.maximum;
            if ((v < range.minimum || v > maximum) && !(range.alsoMinusOne && v == -1))
                return error(token(valueStart).begin,
                             "value " + std::to_string(v) + " is outside the range of '" + std::string(name) + "' (" +
                                 std::to_string(range.minimum) + ".." +
                                 (maximum == INT64_MAX ? std::string("") : std::to_string(maximum)) + ")");
        }
        // A constant label name must exist, except where the command asks whether it does.
        bool isLabelTest = definition.slot == command::kLabelExists;
        // Only a text literal written directly becomes a label reference. Its column points past
        // the opening quote, and the label-exists command records a reference that need not exist.
        if (name == "label" && n.isConstant && n.type == VariableType::Text && n.kind == NodeKind::Constant) {
            // The label's name as written: the constant's source text without its quotes.
            std::string_view written = text(token(valueStart));
            if (written.size() >= 2 && written.front() == '"')
                state_.labelReferences.push_back({written.substr(1, written.size() - 2), file_, lineNumber_,
                                                  static_cast<int>(token(valueStart).begin) + 1, !isLabelTest});
        }
        addRecord(number, mode, opCode, bytes_);
    }
    // Required arguments are checked once the whole line has been read, and the error points at
    // the command name.
    for (size_t number = 0; number < definition.arguments.size(); ++number)
        if (definition.arguments[number].isRequired && !given[number])
            return error(token(0).begin, quotedName(definition.name) + " needs argument '" +
                                             std::string(definition.arguments[number].name) + "'");
}

void ScriptCompiler::assignment(size_t pos) {
    const Token& first = token(pos);
    if (first.kind != TokenKind::Identifier && first.kind != TokenKind::SystemName)
        return error(first.begin, "statement expected");
    // `name[]` assigns the whole array: the name is looked up directly and the three tokens are
    // skipped. Every other target goes through the expression parser.
    bool whole = first.kind == TokenKind::Identifier && isPunct(token(pos + 1), Punct::LBracket) &&
                 isPunct(token(pos + 2), Punct::RBracket);
    // Uses recorded from here on belong to the target, such as `@param_int[2]` on the left of =.
    size_t targetUses = expressions_.indexedSystemUses().size();
    int target = -1;
    if (whole) {
        const Variable* variable = state_.findVariable(file_, text(first));
        if (!variable) return error(first.begin, "unknown variable '" + std::string(text(first)) + "'");
        target = expressions_.variableNode(*variable, first.begin);
        pos += 3;
    } else {
        target = expressions_.parse(pos);
        if (target < 0) return;
    }
    const ExprNode t = expressions_.node(target);  // a copy: parsing the value adds nodes
    if (t.kind != NodeKind::Variable && t.kind != NodeKind::Element)
        return error(first.begin, "only a variable or an array element can be assigned");
    if (!t.isWritable) return error(first.begin, quotedName(text(first)) + " cannot be assigned");
    static constexpr Punct kOperators[] = {Punct::Assign,     Punct::PlusAssign,  Punct::MinusAssign,
                                           Punct::StarAssign, Punct::SlashAssign, Punct::PercentAssign,
                                           Punct::AmpAssign,  Punct::PipeAssign,  Punct::CaretAssign};
    const Token& opToken = token(pos);
    bool increment = isPunct(opToken, Punct::PlusPlus) || isPunct(opToken, Punct::MinusMinus);
    auto op = std::find(std::begin(kOperators), std::end(kOperators), opToken.punct);
    if (opToken.kind != TokenKind::Punct || (!increment && op == std::end(kOperators)))
        return error(opToken.begin, "assignment operator expected (=, +=, -=, *=, /=, %=, &=, |=, ^=, ++, --)");
    // ++ and -- become opCode 1 and 2 with a value of 1, so `x++` compiles like `x += 1`.
    // Otherwise opCode indexes the table: 0 =, 1 +=, 2 -=, 3 *=, 4 /=, 5 %=, 6 &=, 7 |=, 8 ^=.
    uint8_t opCode =
        increment ? (opToken.punct == Punct::PlusPlus ? 1 : 2) : static_cast<uint8_t>(op - std::begin(kOperators));
    bool isText = t.type == VariableType::Text;
    if (whole && opCode != 0) return error(opToken.begin, "a whole array is only assigned with =");
    if (isText && opCode > 1) return error(opToken.begin, "a text is only assigned with = or +=");
    // On system variables, compound operators are allowed only for the integer and real parameter
    // variables, 53 and 54; text system variables take = only.
    if (t.isSystem && opCode != 0 && !(t.variable == 53 || t.variable == 54) && !isText)
        return error(opToken.begin, "this system variable is only assigned with =");
    if (t.isSystem && isText && opCode != 0)
        return error(opToken.begin, "this system variable is only assigned with =");
    if (isText && increment) return error(opToken.begin, "++ and -- need a number");
    ++pos;
    // A plain = writes the target's parameter variable, so its uses are handed over as writes.
    // With a compound operator they stay in the list and count as reads at the end of the line.
    if (opCode == 0) noteParameterUses(targetUses, true);

    std::vector<uint8_t> targetBytes;
    if (whole)
        expressions_.emitWholeVariable(target, targetBytes);
    else
        expressions_.emit(target, false, targetBytes);
    uint8_t mode = 1;
    int valueRoot = -1;
    // For ++ and -- the value is the constant 1, in mode 1.
    if (increment) {
        bytes_.clear();
        int8_t one = 1;
        appendInstruction(bytes_, Opcode::Integer8, &one, 1);
    } else {
        // A real target makes the value compute with reals, whatever the value's own types.
        bool realTarget = t.type == VariableType::Real && !isText;
        if (!value(pos, isText ? Wanted::Text : Wanted::Integer, mode, bytes_, &valueRoot, realTarget)) return;
        if (!expectEnd(pos)) return;
    }
    if (t.type == VariableType::Real && !isText && !increment) {
        // A real variable receives its value computed with reals whatever the expression.
        mode = 2;
        if (int offending = expressions_.integerOnlyOperator(valueRoot); offending >= 0)
            return error(expressions_.node(offending).position,
                         "a real variable's value is computed with reals, where this operator does nothing; "
                         "assign it to an int first");
    }
    // Code is emitted only after every check has passed: a set command whose target record carries
    // the operator, followed by the value record.
    noteCode();
    beginCommand(command::kSet);
    addRecord(command::set::kTarget, 1, opCode, targetBytes);
    addRecord(command::set::kValue, mode, 0, bytes_);
}

// Hands the parameter uses from position `from` of the expressions' list to the current routine.
void ScriptCompiler::noteParameterUses(size_t from, bool areWrites) {
    // Uses are credited only inside a routine. In every case the list is cut back to `from`, so
    // each use is noted only once.
    auto& uses = expressions_.indexedSystemUses();
    if (routine_ >= 0)
        for (size_t i = from; i < uses.size(); ++i)
            noteParameterUse(state_.labels[routine_], uses[i].variable, uses[i].index, areWrites, file_, lineNumber_);
    uses.resize(from);
}

void ScriptCompiler::declaration(uint8_t slot, size_t pos) {
    const Token& name = token(pos);
    // An unknown name, or a name that is not an identifier, returns silently with no code.
    const Variable* variable = name.kind == TokenKind::Identifier ? state_.findVariable(file_, text(name)) : nullptr;
    if (!variable) return;  // the first pass has reported what is wrong with it
    int target = expressions_.parse(pos);
    if (target < 0) return;
    std::vector<uint8_t> targetBytes;
    expressions_.emitDeclaration(target, targetBytes);
    noteCode();
    // The command is emitted before the optional initializer is checked, so `int x` alone is a
    // command with only the target record.
    beginCommand(slot);
    addRecord(command::kDeclaredTarget, 1, 0, targetBytes);
    if (token(pos).kind == TokenKind::End) return;
    if (!isPunct(token(pos), Punct::Assign)) return error(token(pos).begin, "'=' or the end of the line expected");
    ++pos;
    uint8_t mode = 0;
    // A str declaration needs a text value; int and real need a number.
    if (!value(pos, slot == command::kStr ? Wanted::Text : Wanted::Integer, mode, bytes_)) return;
    if (!expectEnd(pos)) return;
    addRecord(command::kDeclaredValue, mode, 0, bytes_);
}

// A condition or loop count ending the line. The engine reads it as an integer, truncating a
// real, so a real condition such as 0.5 would be false: it must be compared explicitly.
bool ScriptCompiler::condition(size_t& pos, uint8_t& mode, bool isCondition) {
    size_t start = pos;
    int root = -1;
    if (!value(pos, Wanted::Integer, mode, bytes_, &root) || !expectEnd(pos)) return false;
    // Loop counts pass false here, so a real count is accepted and read truncated.
    if (isCondition && expressions_.node(root).type == VariableType::Real) {
        error(token(start).begin, "a condition is read as an integer; compare the real instead (x != 0)");
        return false;
    }
    return true;
}

// available is the number of enclosing loops or if blocks that the statement can act on.
void ScriptCompiler::depthStatement(uint8_t slot, int available, const char* what, size_t pos) {
    std::string_view word = text(token(0));
    noteCode();
    beginCommand(slot);
    if (token(pos).kind != TokenKind::End) {
        size_t start = pos;
        uint8_t mode = 0;
        int root = -1;
        if (!value(pos, Wanted::Integer, mode, bytes_, &root)) return;
        if (!expectEnd(pos)) return;
        // A constant count must lie between 1 and available. For example, `break 3` inside two
        // loops reports that 3 enclosing loops are needed and there are 2. A computed count is not
        // checked here.
        if (expressions_.node(root).isConstant) {
            int64_t n = expressions_.constantValue(root).integer;
            if (n < 1) return error(token(start).begin, std::string(word) + " needs a count of 1 or more");
            if (n > available)
                return error(token(start).begin, std::string(word) + " " + std::to_string(n) + " needs " +
                                                     std::to_string(n) + " enclosing " + what + (n > 1 ? "s" : "") +
                                                     "; there " + (available == 1 ? "is " : "are ") +
                                                     std::to_string(available));
        }
        addRecord(command::kCountArgument, mode, 0, bytes_);
    } else if (available < 1) {
        return error(token(0).begin, std::string(word) + " needs an enclosing " + what);
    }
    // Control does not go on past these statements, so the next code line is warned about.
    markUnreachable(word == "break" ? "break" : word == "next" ? "next" : word == "redo" ? "redo" : "leave");
}

void ScriptCompiler::blockStatement(std::string_view word, size_t pos) {
    // patch stores a command index in a record's length field; such records carry no data. A
    // record index of -1, from a refused record, is skipped.
    auto patch = [&](int record, int commandIndex) {
        if (record >= 0) code_.records[record].length = static_cast<uint32_t>(commandIndex);
    };
    const Token& keyword = token(0);
    // if, while and loop push a block and raise the loop depth (while, loop) or the block depth
    // (if) before their head is checked.
    if (word == "if" || word == "while" || word == "loop") {
        noteCode();
        bool isLoop = word != "if";
        // The block is opened even when its head has an error, so that its `end` still matches.
        blocks_.push_back({isLoop,
                           word == "if"      ? "if"
                           : word == "while" ? "while"
                                             : "loop",
                           lineNumber_, static_cast<int>(keyword.begin), -1, -1, false});
        Block& block = blocks_.back();
        ++(isLoop ? loopDepth_ : blockDepth_);
        uint8_t mode = 1;
        if (word != "loop" && token(pos).kind == TokenKind::End) return error(keyword.end, "condition expected");
        // A bare loop has a count of -1, the same count that while uses for a loop without end.
        if (word == "loop" && token(pos).kind == TokenKind::End) {
            int8_t minusOne = -1;
            bytes_.clear();
            appendInstruction(bytes_, Opcode::Integer8, &minusOne, 1);
        } else if (!condition(pos, mode, word != "loop")) {
            return;
        }
        // if emits its condition, then a next-branch record patched by the following elif or else,
        // then a block-end record patched by end.
        if (word == "if") {
            beginCommand(command::kIf);
            addRecord(command::if_::kCondition, mode, 0, bytes_);
            block.branchTarget = addRecord(command::if_::kNextBranch, 0, 0, {});
            block.endTarget = addRecord(command::if_::kBlockEnd, 0, 0, {});
            return;
        }
        std::vector<uint8_t> condition;
        if (word == "while") {
            // while c: a loop without end whose first command leaves it when c is 0.
            condition = bytes_;
            int8_t zero = 0, minusOne = -1;
            appendInstruction(condition, Opcode::Integer8, &zero, 1);
            appendInstruction(condition, Opcode::Equal, nullptr, 0);
            bytes_.clear();
            appendInstruction(bytes_, Opcode::Integer8, &minusOne, 1);
        }
        beginCommand(command::kLoop);
        addRecord(command::loop::kUnused, 0, 0, {});
        // A while's count is the integer literal -1, so its mode is 1; a loop's count keeps the
        // mode of its expression.
        addRecord(command::loop::kCount, word == "while" ? 1 : mode, 0, bytes_);
        block.endTarget = addRecord(command::loop::kLoopEnd, 0, 0, {});
        // The leaving test is an if on `c == 0` holding a break. Its end record points at its own
        // end-if, its next-branch record stays unpatched, and the body follows after it.
        if (word == "while") {
            beginCommand(command::kIf);
            addRecord(command::if_::kCondition, mode, 0, condition);
            addRecord(command::if_::kNextBranch, 0, 0, {});
            int ifEnd = addRecord(command::if_::kBlockEnd, 0, 0, {});
            beginCommand(command::kBreak);
            patch(ifEnd, beginCommand(command::kEndIf));
        }
        return;
    }
    if (word == "elif" || word == "else") {
        // elif and else belong to the innermost block, which must be an if; directly inside a loop
        // they are errors even when an if encloses that loop.
        if (blocks_.empty() || blocks_.back().isLoop)
            return error(keyword.begin, std::string("'") + std::string(word) + "' without 'if'");
        Block& block = blocks_.back();
        if (block.hasElse) return error(keyword.begin, std::string("'") + std::string(word) + "' after 'else'");
        uint8_t mode = 0;
        if (word == "elif") {
            if (token(pos).kind == TokenKind::End) return error(keyword.end, "condition expected");
            if (!condition(pos, mode, true)) return;
        } else if (!expectEnd(pos)) {
            return;
        }
        // The start of a branch is reachable from the previous condition, so the unreachable mark
        // is cleared.
        unreachableAfter_ = nullptr;
        // The branch before ends by leaving the block; the previous condition jumps here.
        beginCommand(command::kLeave);
        // Example: an if at command 10 with a one-command branch gets leave at 12 and elif at 13,
        // and the if's next-branch record then holds 13.
        int branch = beginCommand(command::kElif);
        patch(block.branchTarget, branch);
        if (word == "elif") {
            addRecord(command::elif::kCondition, mode, 0, bytes_);
            block.branchTarget = addRecord(command::elif::kNextBranch, 0, 0, {});
        } else {
            // An else is an elif command with no records, and it leaves no next branch to patch.
            block.hasElse = true;
            block.branchTarget = -1;
        }
        return;
    }
    if (word == "end") {
        if (blocks_.empty()) return error(keyword.begin, "'end' without 'if', 'loop' or 'while'");
        // end closes the innermost block, whatever its kind, emits end-loop or end-if, and points
        // the block's end record at that command. Trailing tokens are reported only after that
        // code is emitted.
        Block block = blocks_.back();
        blocks_.pop_back();
        unreachableAfter_ = nullptr;
        if (block.isLoop)
            --loopDepth_;
        else
            --blockDepth_;
        patch(block.endTarget, beginCommand(block.isLoop ? command::kEndLoop : command::kEndIf));
        expectEnd(pos);
        return;
    }
    // break and next count enclosing loops, while redo and leave count enclosing if blocks.
    if (word == "break") return depthStatement(command::kBreak, loopDepth_, "loop", pos);
    if (word == "next") return depthStatement(command::kNext, loopDepth_, "loop", pos);
    if (word == "redo") return depthStatement(command::kRedo, blockDepth_, "if block", pos);
    // `leave` is the counted form with its default of 1: unlike the plain leave command, it
    // also closes loops opened inside the block.
    if (word == "leave") return depthStatement(command::kLeaveBlocks, blockDepth_, "if block", pos);
    error(keyword.begin, quotedName(word) + " cannot start a statement here");
}

// Parameters or return values: integers, reals and texts go to their own argument numbers in
// the order written; the shape tells the engine how many of each there are.
bool ScriptCompiler::parameters(size_t& pos, Punct closing, int firstInt, int firstReal, int firstText, uint16_t& shape,
                                std::array<int, kParameterKinds>* countsOut) {
    // counts holds integers, reals and texts, in that order. collected keeps each value's argument
    // number, mode and bytes until the whole list has parsed, so a list that fails adds no
    // records.
    int counts[3] = {0, 0, 0};
    std::vector<std::pair<int, std::pair<uint8_t, std::vector<uint8_t>>>> collected;
    while (!isPunct(token(pos), closing) && token(pos).kind != TokenKind::End) {
        size_t start = pos;
        uint8_t mode = 0;
        int root = -1;
        if (!value(pos, Wanted::Raw, mode, bytes_, &root)) return false;
        const ExprNode& n = expressions_.node(root);
        // The expression's type picks the kind, and a text built with real arithmetic is refused.
        int kind = n.type == VariableType::Text ? 2 : n.type == VariableType::Real ? 1 : 0;
        if (kind == 2 && n.hasReal) {
            error(token(start).begin, "a text parameter cannot use real arithmetic; put it in a str variable first");
            return false;
        }
        // Each kind has 16 numbers starting at its first number, so a 17th value of one kind is an
        // error.
        if (++counts[kind] > 16) {
            error(token(start).begin, "at most 16 integer, 16 real and 16 text values");
            return false;
        }
        // Example: `(5, "a", 7)` puts 5 at firstInt, "a" at firstText and 7 at firstInt + 1.
        int number = (kind == 0 ? firstInt : kind == 1 ? firstReal : firstText) + counts[kind] - 1;
        collected.push_back({number, {mode, bytes_}});
        if (!isPunct(token(pos), Punct::Comma)) break;
        ++pos;
    }
    // return passes Punct::None, so its values run to the end of the line without parentheses.
    if (closing != Punct::None) {
        if (!isPunct(token(pos), closing)) {
            error(token(pos).begin, "')' expected");
            return false;
        }
        ++pos;
    }
    if (!expectEnd(pos)) return false;
    int reals = counts[1];
    // shape packs the counts: integers from bit 3 and texts from bit 9, while reals are split into
    // their count divided by 4 in bits 0-2 and the remainder in bits 14-15. Example: 2 integers, 1
    // real and 1 text give 16 + 512 + 16384 = 16912.
    shape = static_cast<uint16_t>((counts[0] << 3) | (counts[2] << 9) | (reals >> 2) | ((reals & 3) << 14));
    if (countsOut) *countsOut = {counts[0], counts[1], counts[2]};
    for (auto& [number, record] : collected) addRecord(number, record.first, 0, record.second);
    return true;
}

void ScriptCompiler::jumpOrCall(bool isCall, size_t pos) {
    const char* word = isCall ? "call" : "jump";
    while (pos < line_.size() && (line_[pos] == ' ' || line_[pos] == '\t')) ++pos;
    std::vector<uint8_t> labelBytes;
    uint8_t labelMode = 3;
    size_t rest = pos;
    std::string_view name;  // a label named in the source
    size_t begin = pos + 1;
    if (pos < line_.size() && line_[pos] == '*') {
        size_t end = begin;
        while (end < line_.size() && isLabelByte(line_[end])) ++end;
        name = line_.substr(begin, end - begin);
        if (name.empty()) return error(pos, "label name expected after '*'");
        if (!toShiftJis(name, sjis_)) return error(begin, "label name has a character Shift-JIS cannot represent");
        // A written label becomes a Shift-JIS text constant in mode 3 plus a reference that must
        // exist. Tokens restart after the name, so the rest of the line begins at token 0.
        appendTextConstant(labelBytes, sjis_);
        state_.labelReferences.push_back({name, file_, lineNumber_, static_cast<int>(begin), true});
        if (!tokenizeFrom(end)) return;
        rest = 0;
    } else {
        if (!tokenizeFrom(pos)) return;
        if (!isPunct(token(0), Punct::LParen))
            return error(pos,
                         std::string(word) + " needs a label: " + word + " *name or " + word + " (text expression)");
        // A computed label is parsed from its opening parenthesis and must be a text without real
        // arithmetic; its mode is then set to 3.
        size_t at = 0;
        int root = -1;
        if (!value(at, Wanted::Text, labelMode, labelBytes, &root)) return;
        if (expressions_.node(root).hasReal) return error(pos, "the label name cannot use real arithmetic");
        labelMode = 3;
        rest = at;
    }
    noteCode();
    beginCommand(isCall ? command::kCall : command::kJump);
    addRecord(isCall ? command::call::kLabel : command::jump::kLabel, labelMode, 0, labelBytes);
    // A jump takes nothing after its label and makes the next code line unreachable.
    if (!isCall) {
        if (!expectEnd(rest)) return;
        markUnreachable("jump");
        return;
    }
    uint16_t shape = 0;
    std::array<int, kParameterKinds> counts{};
    // A call may pass values in parentheses after the label, and the call command's callShape
    // records how many of each kind it passes.
    if (isPunct(token(rest), Punct::LParen)) {
        ++rest;
        if (!parameters(rest, Punct::RParen, command::call::kI1, command::call::kR1, command::call::kS1, shape,
                        &counts))
            return;
    } else if (!expectEnd(rest)) {
        return;
    }
    code_.commands.back().callShape = shape;
    // Only calls to a written label are recorded for checkLabels, since a computed label cannot be
    // matched to a routine.
    if (!name.empty()) state_.calls.push_back({name, counts, file_, lineNumber_, static_cast<int>(begin)});
}

void ScriptCompiler::returnStatement(size_t pos) {
    noteCode();
    beginCommand(command::kReturn);
    uint16_t shape = 0;
    // return's values start at token 1 and become the return records, with their shape stored on
    // the return command.
    if (!parameters(pos, Punct::None, command::return_::kI1, command::return_::kR1, command::return_::kS1, shape))
        return;
    code_.commands.back().callShape = shape;
    markUnreachable("return");
}

// "layr path=..." is message text by the rules, but it is far more likely a misspelt command.
void ScriptCompiler::warnIfMistypedCommand(std::string_view content, size_t column) {
    // Warns only for the form `word name=`: an identifier, spaces, a second identifier and
    // directly an '='. So `layr path=x` warns, while `a b = c` and `Dear friend, hello` do not.
    // Tabs do not count as separators.
    size_t end = 0;
    while (end < content.size() && isIdentifierChar(content[end])) ++end;
    size_t next = end;
    while (next < content.size() && content[next] == ' ') ++next;
    size_t argument = next;
    while (next < content.size() && isIdentifierChar(content[next])) ++next;
    if (end == 0 || argument == end || next == argument || next >= content.size() || content[next] != '=') return;
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        for (const CommandDefinition& definition : definitions::commandDefinitions()) all.push_back(definition.name);
        return all;
    }();
    std::string message = "this line is message text: '" + std::string(content.substr(0, end)) + "' is not a command";
    if (std::string_view hint = closestName(content.substr(0, end), names); !hint.empty())
        message += " (did you mean '" + std::string(hint) + "'?)";
    state_.diagnostics.warning(file_, lineNumber_, static_cast<int>(column), message);
}

void ScriptCompiler::textLine(const SourceLine& line) {
    // Trailing spaces and tabs are dropped before the text is encoded.
    std::string_view content = line.text.substr(line.start);
    while (!content.empty() && (content.back() == ' ' || content.back() == '\t')) content.remove_suffix(1);
    noteCode();
    warnIfMistypedCommand(content, line.start);
    // flush turns the gathered text into one text command: converted to Shift-JIS, at most 8190
    // bytes, mode 0. Empty text emits nothing. On an encoding failure the column comes from
    // searching the whole content of the line.
    auto flush = [&]() -> bool {
        if (utf8_.empty()) return true;
        if (!toShiftJis(utf8_, sjis_)) {
            std::string_view character;
            size_t at = findUnencodable(content, &character);
            error(line.start + (at == std::string_view::npos ? 0 : at),
                  "text has a character that Shift-JIS cannot represent: '" + std::string(character) + "'");
            return false;
        }
        if (sjis_.size() > 8190) {
            error(line.start, "a text line holds at most 8190 bytes");
            return false;
        }
        beginCommand(command::kText);
        addRecord(command::text::kText, 0, 0, std::span(reinterpret_cast<const uint8_t*>(sjis_.data()), sjis_.size()));
        utf8_.clear();
        return true;
    };
    utf8_.clear();
    for (size_t i = 0; i < content.size(); ++i) {
        char c = content[i];
        if (c == '\\' && i + 1 < content.size()) {
            char next = content[++i];
            utf8_ += next == 'n' ? '\n' : next == 't' ? '\t' : next;
            continue;
        }
        if (c != '{') {
            utf8_ += c;
            continue;
        }
        // {expression}: the value is appended to the message when the line runs.
        if (!flush()) return;
        // The value is tokenized on the whole line from just after the '{', and it must be
        // followed by '}'.
        size_t from = line.start + i + 1;
        tokenize(line_, from, tokens_, message_);
        expressions_.beginLine(file_, lineNumber_, line_, &tokens_, &message_);
        size_t pos = 0;
        uint8_t mode = 0;
        size_t valueStart = pos;
        if (!value(pos, Wanted::Raw, mode, bytes_)) return;
        if (mode == 4)
            return error(token(valueStart).begin,
                         "a text computed with reals cannot be shown; show the real alone: {x}");
        if (token(pos).kind == TokenKind::Invalid) return error(token(pos).begin, message_);
        if (!isPunct(token(pos), Punct::RBrace)) return error(token(pos).begin, "'}' expected after the value");
        beginCommand(command::kTextValue);
        addRecord(command::text_value::kValue, mode, 0, bytes_);
        // i moves to the '}', so the loop resumes after it. Example: content `Hi {x}!` at line
        // start 4 has its '}' ending at byte 10 of the line, so i = 10 - 4 - 1 = 5, the index of
        // '}' in the content.
        i = token(pos).end - line.start - 1;
    }
    if (!flush()) return;
    // The unit's mark: a number unique in the project and the source line.
    uint32_t unit = (static_cast<uint32_t>(script_) << 16) | (static_cast<uint32_t>(++code_.textUnits) & 0xFFFF);
    beginCommand(command::kTextEnd);
    ArgumentRecord mark;
    mark.number = static_cast<uint16_t>(unit);
    mark.mode = static_cast<uint8_t>(unit >> 16);
    mark.op = static_cast<uint8_t>(unit >> 24);
    mark.length = static_cast<uint32_t>(lineNumber_);
    mark.offset = static_cast<uint32_t>(code_.data.size());
    code_.records.push_back(mark);
    code_.commands.back().recordCount = 1;
}

}  // namespace

// One compiler per file; every script is compiled before checkLabels runs.
void compileScript(CompileState& state, int file) { ScriptCompiler(state, file).run(); }

void checkLabels(CompileState& state) {
    // A reference marks its label used. An undefined name is an error only when the reference must
    // exist, which is not the case for the label-exists test.
    for (const LabelReference& reference : state.labelReferences) {
        auto found = state.labelByName.find(reference.name);
        if (found != state.labelByName.end())
            state.labels[found->second].isUsed = true;
        else if (reference.mustExist)
            state.diagnostics.error(reference.file, reference.line, reference.column,
                                    "label '" + std::string(reference.name) + "' is not defined");
    }
    // A routine reading a parameter that a call does not pass gets 0 or an empty text: most
    // likely the call passes a value of another kind, or too few.
    for (const CallSite& call : state.calls) {
        auto found = state.labelByName.find(call.label);
        // Calls to undefined labels have already been reported above.
        if (found == state.labelByName.end()) continue;
        const Label& routine = state.labels[found->second];
        for (const ParameterRead& read : routine.parameterReads) {
            // Example: a routine that reads `@param_int[3]`, called with 2 integers, gets a
            // warning at the call. Kinds the routine may omit are skipped, and each call gets at
            // most one warning.
            if (routine.mayOmit[read.kind] || read.index <= call.counts[read.kind]) continue;
            static const char* kVariables[] = {"@param_int", "@param_real", "@param_str"};
            state.diagnostics.warning(call.file, call.line, call.column,
                                      quotedName(call.label) + " reads " + kVariables[read.kind] + "[" +
                                          std::to_string(read.index) + "] (" + state.files[read.file].path + ":" +
                                          std::to_string(read.line) + "), but this call passes " +
                                          describeCounts(call.counts));
            break;
        }
    }
    // Every label except SYSTEM_START that no written reference names is reported as unused.
    for (const Label& label : state.labels)
        if (!label.isUsed && label.name != "SYSTEM_START")
            state.diagnostics.warning(label.file, label.line, label.column,
                                      "label '" + std::string(label.name) + "' is never used");
}

}  // namespace qn::qncom

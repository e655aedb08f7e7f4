/*
 * Runs the first pass over a project: in each script it reads the statement lines that begin with
 * include, const, global, local, keep, int, real or str, and records constants and variables in
 * the shared CompileState for the second pass. DeclarationPass holds one ExpressionCompiler that
 * parses values from the same token vector. Each declaration line is tokenized, handed to that
 * compiler with beginLine, then dispatched on its first word. An include loads the named file
 * through addSourceFile and runs the pass on it recursively; inProgress_, the stack of files being
 * read, gives the cycle and depth checks. Variables are numbered in declaration order.
 */
#include "compiler/declarations.h"

#include "compiler/expressions.h"
#include "compiler/lexer.h"
#include "compiler/source_lines.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace qn::qncom {
namespace {

// Bounds how deep include files may nest, because each level is one more recursive call of run;
// include compares it with the size of inProgress_.
constexpr size_t kMaxIncludeNesting = 100;

// Checks the kind before the punct field, so only punctuation tokens can match.
bool isPunct(const Token& t, Punct p) { return t.kind == TokenKind::Punct && t.punct == p; }

// Formats a variable's declaration site as path:line for diagnostics about clashing names.
std::string whereDeclared(const CompileState& state, const Variable& v) {
    return state.files[v.file].path + ":" + std::to_string(v.line);
}

// The pass keeps one state across a whole project. tokens_ and message_ are refilled for each
// line, and expressions_ parses values out of tokens_ after beginLine points it there.
class DeclarationPass {
public:
    explicit DeclarationPass(CompileState& state) : state_(state), expressions_(state) {}

    void run(int file);

private:
    void includeTextLine(int file, const SourceLine& line);
    void declaration(int file, int lineNumber, std::string_view line, size_t pos);
    void include(int file, int lineNumber, std::string_view line, size_t pos);
    void constant(int file, int lineNumber, std::string_view line, size_t pos);
    void variable(int file, int lineNumber, std::string_view line, size_t pos, VariableScope scope);
    bool checkNewName(int file, int lineNumber, const Token& name, std::string_view line);
    int parseConstantExpression(size_t& pos);

    CompileState& state_;
    ExpressionCompiler expressions_;
    // Tokens of the current line. include calls run for the included file, which refills tokens_
    // and resets the compiler's line, so nothing in include reads them after that call.
    std::vector<Token> tokens_;
    std::string message_;
    // Indices of the files whose run is still active, outermost first. An include of any of them
    // is a cycle, and the count is the current nesting depth.
    std::vector<int> inProgress_;
};

void DeclarationPass::run(int file) {
    // A non-UTF-8 file was already reported by addSourceFile and yields no declarations.
    if (!state_.files[file].isUtf8) return;
    // The file stays on the stack until all its lines, and every file it includes, have been read.
    inProgress_.push_back(file);
    LineReader reader(state_.files[file]);
    SourceLine line;
    while (reader.next(line)) {
        // A text line is an error only in an include file; in a script it is left to the second
        // pass.
        if (line.kind == LineKind::Text && state_.files[file].isInclude) {
            includeTextLine(file, line);
            continue;
        }
        if (line.kind != LineKind::Statement) continue;
        size_t end = line.start;  // a label or a system variable has no word here
        while (end < line.text.size() && isIdentifierChar(line.text[end])) ++end;
        std::string_view word = line.text.substr(line.start, end - line.start);
        // The first word picks the declaration. Any other statement is left for the second pass in
        // a script and is an error in an include file.
        if (word == "include" || word == "const" || word == "global" || word == "local" || word == "keep" ||
            word == "int" || word == "real" || word == "str") {
            // Tokenizing starts at line.start, so token 0 is the declaring word.
            tokenize(line.text, line.start, tokens_, message_);
            expressions_.beginLine(file, line.number, line.text, &tokens_);
            // An Invalid token just before the final End makes the whole line fail with the
            // lexer's message_ at that token's column, and none of the line is declared.
            if (tokens_[tokens_.size() - 2].kind == TokenKind::Invalid) {
                size_t column = tokens_[tokens_.size() - 2].begin;
                state_.diagnostics.error(file, line.number, static_cast<int>(column),
                                         message_ + statementWordNote(line.text, line.start, column));
                continue;
            }
            // Dispatch starts at token 0, the declaring word itself.
            declaration(file, line.number, line.text, 0);
        } else if (state_.files[file].isInclude) {
            state_.diagnostics.error(file, line.number, static_cast<int>(line.start),
                                     "an include file holds only const and variable declarations");
        }
    }
    inProgress_.pop_back();
}

// Nothing shows the text of an include file, so a text line there is a mistyped declaration
// (`conts X = 2`) that would otherwise vanish.
void DeclarationPass::includeTextLine(int file, const SourceLine& line) {
    // Only the leading identifier characters are matched against the declaration words; when
    // closestName returns an empty view, no hint is added.
    std::string_view content = line.text.substr(line.start);
    size_t end = 0;
    while (end < content.size() && isIdentifierChar(content[end])) ++end;
    std::string message = "an include file holds only const and variable declarations, not message text";
    static constexpr std::string_view kDeclarationWords[] = {"const", "global", "keep", "include"};
    if (std::string_view hint = closestName(content.substr(0, end), kDeclarationWords); !hint.empty())
        message += "; did you mean '" + std::string(hint) + "'?";
    state_.diagnostics.error(file, line.number, static_cast<int>(line.start), message);
}

void DeclarationPass::declaration(int file, int lineNumber, std::string_view line, size_t pos) {
    std::string_view word = tokenText(line, tokens_[pos]);
    // include and const parse from the token after their word. int, real and str declare a
    // run-time (Command) variable whose keyword is also its type, so pos stays on that keyword.
    if (word == "include") return include(file, lineNumber, line, pos + 1);
    if (word == "const") return constant(file, lineNumber, line, pos + 1);
    // run lets only the eight declaration words through, so any word other than global, local and
    // keep that reaches this point is int, real or str.
    VariableScope scope = word == "global"  ? VariableScope::Global
                          : word == "local" ? VariableScope::Local
                          : word == "keep"  ? VariableScope::Keep
                                            : VariableScope::Command;
    variable(file, lineNumber, line, scope == VariableScope::Command ? pos : pos + 1, scope);
}

void DeclarationPass::include(int file, int lineNumber, std::string_view line, size_t pos) {
    const Token& name = tokens_[pos];
    // The name must be a single string token that ends the line.
    if (name.kind != TokenKind::String || tokens_[pos + 1].kind != TokenKind::End) {
        state_.diagnostics.error(file, lineNumber, static_cast<int>(name.begin),
                                 "include needs one file name: include \"file.qnh\"");
        return;
    }
    std::string path;
    decodeString(tokenText(line, name), path);
    // Relative to the including file first, then to the project folder.
    std::filesystem::path here = std::filesystem::path(state_.files[file].path).parent_path() / path;
    std::string relative = here.lexically_normal().generic_string();
    // Example: `include "defs.qnh"` in scripts/a.qns first tries scripts/defs.qnh under the
    // project folder. If no file exists there, the name is taken as defs.qnh, relative to the
    // project folder.
    if (!std::filesystem::exists(std::filesystem::path(state_.projectDir) / relative))
        relative = std::filesystem::path(path).lexically_normal().generic_string();
    int included = -1;
    // Paths are compared as normalized strings; when several entries match, the last one wins.
    for (size_t i = 0; i < state_.files.size(); ++i)
        if (state_.files[i].path == relative) included = static_cast<int>(i);
    // A matching file that was added as a script is rejected, whatever the included name ends in.
    if (included >= 0 && !state_.files[included].isInclude) {
        state_.diagnostics.error(file, lineNumber, static_cast<int>(name.begin),
                                 quotedName(relative) + " is a script; include files end in .qnh");
        return;
    }
    // included is -1 for a file not loaded yet, which never matches the non-negative indices on
    // the stack. A match is a file still being read, and the chain from it to here is reported,
    // e.g. a.qnh -> b.qnh -> a.qnh.
    if (auto cycle = std::find(inProgress_.begin(), inProgress_.end(), included); cycle != inProgress_.end()) {
        std::string chain;
        for (auto at = cycle; at != inProgress_.end(); ++at) chain += state_.files[*at].path + " -> ";
        state_.diagnostics.error(file, lineNumber, static_cast<int>(name.begin), "include cycle: " + chain + relative);
        return;
    }
    // Only a file not yet in state.files is loaded and read. One already read is not read again;
    // its constants are only made visible here.
    if (included < 0) {
        // Each level of nesting is a level of recursion here.
        if (inProgress_.size() > kMaxIncludeNesting) {
            state_.diagnostics.error(file, lineNumber, static_cast<int>(name.begin),
                                     "include files nest more than " + std::to_string(kMaxIncludeNesting) + " deep");
            return;
        }
        // The include line is given as the site of any read error; -1 means the file could not be
        // read and was already reported.
        included = addSourceFile(state_, relative, true, file, lineNumber, static_cast<int>(name.begin));
        if (included < 0) return;
        run(included);
    }
    // Every file visible to the included one becomes visible to this file, so constants pass
    // through nested includes.
    for (int visible : state_.visibleConstantFiles[included]) state_.visibleConstantFiles[file].push_back(visible);
}

// Rejects non-identifiers, statement words and names of constants already visible to this file;
// clashes with variables are checked by each caller.
bool DeclarationPass::checkNewName(int file, int lineNumber, const Token& name, std::string_view line) {
    std::string_view text = tokenText(line, name);
    if (name.kind != TokenKind::Identifier) {
        state_.diagnostics.error(file, lineNumber, static_cast<int>(name.begin), "name expected");
        return false;
    }
    if (isStatementWord(text)) {
        state_.diagnostics.error(file, lineNumber, static_cast<int>(name.begin),
                                 quotedName(text) + " is a keyword or command name");
        return false;
    }
    if (state_.findConstant(file, text)) {
        state_.diagnostics.error(file, lineNumber, static_cast<int>(name.begin),
                                 "constant '" + std::string(text) + "' is already defined");
        return false;
    }
    return true;
}

void DeclarationPass::constant(int file, int lineNumber, std::string_view line, size_t pos) {
    const Token& name = tokens_[pos];
    if (!checkNewName(file, lineNumber, name, line)) return;
    // A constant may not reuse the name of a variable known to this file.
    if (const Variable* v = state_.findVariable(file, tokenText(line, name))) {
        state_.diagnostics.error(file, lineNumber, static_cast<int>(name.begin),
                                 quotedName(v->name) + " is a variable declared at " + whereDeclared(state_, *v));
        return;
    }
    if (!isPunct(tokens_[pos + 1], Punct::Assign)) {
        state_.diagnostics.error(file, lineNumber, static_cast<int>(tokens_[pos + 1].begin),
                                 "'=' expected: const NAME = value");
        return;
    }
    pos += 2;
    // The value must be a constant expression that ends the line; on failure the error is already
    // reported.
    int root = parseConstantExpression(pos);
    if (root < 0) return;
    // The folded value is stored in this file's own constant table.
    state_.constants[file][tokenText(line, name)] = expressions_.constantValue(root);
}

// Parses an expression that must be known now and end the line.
int DeclarationPass::parseConstantExpression(size_t& pos) {
    // start keeps the first token of the value, so the not-constant error points at its beginning.
    size_t start = pos;
    int root = expressions_.parse(pos);
    if (root < 0) return -1;
    if (tokens_[pos].kind != TokenKind::End) {
        expressions_.error(tokens_[pos].begin, "unexpected text after the value");
        return -1;
    }
    if (!expressions_.node(root).isConstant) {
        expressions_.error(tokens_[start].begin, "value must be a constant");
        return -1;
    }
    return root;
}

void DeclarationPass::variable(int file, int lineNumber, std::string_view line, size_t pos, VariableScope scope) {
    // Reports at a token's column; every error returns at once, so a failed declaration adds
    // nothing.
    auto fail = [&](const Token& at, std::string message) {
        state_.diagnostics.error(file, lineNumber, static_cast<int>(at.begin), std::move(message));
    };
    Variable v;
    v.scope = scope;
    v.file = file;
    v.line = lineNumber;
    // Only global, local and keep take a group in parentheses. Example: `global(2) int x` stores
    // group 2, and pos moves from the `(` to `int`.
    if (scope != VariableScope::Command && isPunct(tokens_[pos], Punct::LParen)) {
        const Token& group = tokens_[pos + 1];
        if (group.kind != TokenKind::Integer || group.integer < 1 || group.integer > 4 ||
            !isPunct(tokens_[pos + 2], Punct::RParen))
            return fail(group, "variable group 1..4 expected: global(2) int name");
        v.group = static_cast<uint8_t>(group.integer);
        pos += 3;
    }
    if (scope != VariableScope::Command) {
        std::string_view typeWord = tokenText(line, tokens_[pos]);
        if (typeWord != "int" && typeWord != "real" && typeWord != "str")
            return fail(tokens_[pos], "type int, real or str expected");
        ++pos;
    }
    // For a declared scope the type word is the token just passed; for Command scope it is the
    // keyword at pos, which is then passed.
    std::string_view typeWord = tokenText(line, tokens_[pos - (scope == VariableScope::Command ? 0 : 1)]);
    if (scope == VariableScope::Command) ++pos;
    v.type = typeWord == "int" ? VariableType::Integer : typeWord == "real" ? VariableType::Real : VariableType::Text;
    const Token& name = tokens_[pos];
    if (!checkNewName(file, lineNumber, name, line)) return;
    v.name = tokenText(line, name);
    v.column = static_cast<int>(name.begin);
    ++pos;
    // Local variables are rejected in include files; in a script they record its scriptNumber.
    if (scope == VariableScope::Local && state_.files[file].isInclude)
        return fail(name, "local variables belong to a script, not an include file");
    if (scope == VariableScope::Local) v.scriptNumber = state_.files[file].scriptNumber;

    // Sizes: constants for compiled declarations; any expressions for run-time ones, whose
    // count alone is known now.
    if (isPunct(tokens_[pos], Punct::LBracket)) {
        ++pos;
        int64_t elements = 1;
        // One pass per dimension, ending at `]`. A ninth dimension is refused before its size is
        // read.
        while (true) {
            if (v.dimCount == kMaxDimensions) return fail(tokens_[pos], "at most 8 dimensions");
            if (scope == VariableScope::Command) {
                // Command sizes are skipped, not parsed: the scan stops at a comma or `]` outside
                // nested brackets, so `int a[n, b[2]]` counts 2 dimensions.
                int depth = 0;
                while (
                    tokens_[pos].kind != TokenKind::End &&
                    !(depth == 0 && (isPunct(tokens_[pos], Punct::Comma) || isPunct(tokens_[pos], Punct::RBracket)))) {
                    if (isPunct(tokens_[pos], Punct::LBracket) || isPunct(tokens_[pos], Punct::LParen)) ++depth;
                    if (isPunct(tokens_[pos], Punct::RBracket) || isPunct(tokens_[pos], Punct::RParen)) --depth;
                    ++pos;
                }
                ++v.dimCount;
            } else {
                const Token& at = tokens_[pos];
                int root = expressions_.parse(pos);
                if (root < 0) return;
                // Declared sizes must be integer constants of at least 1.
                if (!expressions_.node(root).isConstant || expressions_.node(root).type != VariableType::Integer)
                    return fail(at, "array size must be an integer constant");
                int64_t size = expressions_.constantValue(root).integer;
                if (size < 1) return fail(at, "array size must be 1 or more");
                // The running product is capped at kMaxElements + 1, so it cannot overflow and
                // stays over the limit once past it. Example: sizes 3000 and 2000 give 6000000,
                // which the check after the loop rejects.
                elements =
                    size > kMaxElements ? kMaxElements + 1 : std::min<int64_t>(elements * size, kMaxElements + 1);
                // A single size above INT32_MAX is stored as INT32_MAX; the product check already
                // rejects it.
                v.dims[v.dimCount++] = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
            }
            if (isPunct(tokens_[pos], Punct::Comma)) {
                ++pos;
                continue;
            }
            if (!isPunct(tokens_[pos], Punct::RBracket)) return fail(tokens_[pos], "',' or ']' expected");
            ++pos;
            break;
        }
        if (elements > kMaxElements) return fail(name, "an array holds at most 4000000 elements");
    }

    // Run-time declarations: the same name may be declared again (to resize it) with the same
    // type and number of dimensions.
    if (scope == VariableScope::Command) {
        // Command variables live in globalVariables. A repeated declaration with the same type and
        // dimension count adds nothing and returns without error.
        auto existing = state_.globalVariables.find(v.name);
        if (existing != state_.globalVariables.end()) {
            const Variable& old = state_.variables[existing->second];
            if (old.scope != VariableScope::Command || old.type != v.type || old.dimCount != v.dimCount)
                return fail(name,
                            quotedName(v.name) + " is already declared differently at " + whereDeclared(state_, old));
            return;
        }
    } else if (tokens_[pos].kind != TokenKind::End) {
        if (!isPunct(tokens_[pos], Punct::Assign)) return fail(tokens_[pos], "'=' or the end of the line expected");
        ++pos;
        size_t start = pos;
        int root = expressions_.parse(pos);
        if (root < 0) return;
        const ExprNode& value = expressions_.node(root);
        if (tokens_[pos].kind != TokenKind::End) return fail(tokens_[pos], "unexpected text after the initial value");
        // A text initial value is compiled into code, so it need not be constant, but it may not
        // involve real arithmetic.
        if (v.type == VariableType::Text) {
            if (value.type != VariableType::Text)
                return fail(tokens_[start], "a str variable needs a text initial value");
            if (value.hasReal) return fail(tokens_[start], "a text initial value cannot use real arithmetic");
            expressions_.emit(root, false, v.initialCode);
        } else {
            if (value.type == VariableType::Text)
                return fail(tokens_[start], "a number variable needs a number initial value");
            // A number initial value must be constant and is stored in both forms. Example: 2.7
            // gives integer 2, truncated toward zero, and real 2.7.
            if (!value.isConstant) return fail(tokens_[start], "initial value must be a constant");
            Value constant = expressions_.constantValue(root);
            v.initial.type = v.type;
            v.initial.integer =
                constant.type == VariableType::Real ? static_cast<int64_t>(constant.real) : constant.integer;
            v.initial.real =
                constant.type == VariableType::Real ? constant.real : static_cast<double>(constant.integer);
        }
    }

    // A text without an initial value starts as the empty text, written out so that the
    // engine never reads what an earlier evaluation left on its stack.
    if (scope != VariableScope::Command && v.type == VariableType::Text && v.initialCode.empty())
        appendTextConstant(v.initialCode, "");
    // Local names are kept per file; every other scope, Command included, shares the global table.
    auto& names = scope == VariableScope::Local ? state_.localVariables[file] : state_.globalVariables;
    auto existing = names.find(v.name);
    if (existing != names.end())
        return fail(name, quotedName(v.name) + " is already declared at " +
                              whereDeclared(state_, state_.variables[existing->second]));
    // Numbers run from kFirstUserVariable in declaration order; the check is made before the push,
    // so the last number given is at most kHighestVariable.
    if (kFirstUserVariable + state_.variables.size() > kHighestVariable)
        return fail(name, "too many variables (the last number is 65535)");
    v.number = kFirstUserVariable + static_cast<int>(state_.variables.size());
    // The table maps the name to its index in state.variables, not to its variable number.
    names.emplace(v.name, static_cast<int>(state_.variables.size()));
    state_.variables.push_back(std::move(v));
}

}  // namespace

int addSourceFile(CompileState& state, std::string relativePath, bool isInclude, int fromFile, int fromLine,
                  int fromColumn) {
    // One read into a block of the file's size: no stream buffer growing and copying.
    std::FILE* in = std::fopen((std::filesystem::path(state.projectDir) / relativePath).c_str(), "rb");
    // The file's size comes from the filesystem only when it opened; a failed size query counts as
    // unreadable.
    std::error_code sizeError;
    uintmax_t size =
        in ? std::filesystem::file_size(std::filesystem::path(state.projectDir) / relativePath, sizeError) : 0;
    SourceFile file;
    if (in && !sizeError) {
        file.text.resize(size);
        // fread may return fewer bytes than the size, and the text is cut to what was read.
        size = std::fread(file.text.data(), 1, file.text.size(), in);
        file.text.resize(size);
    }
    if (in) std::fclose(in);
    if (!in || sizeError) {
        state.diagnostics.error(fromFile, fromLine, fromColumn, "cannot read '" + relativePath + "'");
        return -1;
    }
    file.path = std::move(relativePath);
    file.isInclude = isInclude;
    // prepareSource returns the byte offset of the first invalid byte, or a negative value when
    // the text is valid.
    int64_t invalid = prepareSource(file);
    int index = static_cast<int>(state.files.size());
    state.files.push_back(std::move(file));
    state.localVariables.emplace_back();
    state.constants.emplace_back();
    // Each file sees its own constants first; include appends the files it includes.
    state.visibleConstantFiles.push_back({index});
    if (invalid >= 0) {
        SourceFile& added = state.files.back();
        added.isUtf8 = false;
        auto line = std::upper_bound(added.lineStarts.begin(), added.lineStarts.end(), static_cast<uint32_t>(invalid)) -
                    added.lineStarts.begin();
        state.diagnostics.error(index, static_cast<int>(line), static_cast<int>(invalid - added.lineStarts[line - 1]),
                                "the file is not UTF-8 (save it as UTF-8)");
    }
    // A non-UTF-8 file is still added and its index returned; run skips it.
    return index;
}

void collectDeclarations(CompileState& state) {
    DeclarationPass pass(state);
    // One pass object serves all scripts, so inProgress_ starts empty for each. Included files
    // appended meanwhile are read through include, not by this loop.
    for (int file : state.scriptFiles) pass.run(file);
}

}  // namespace qn::qncom

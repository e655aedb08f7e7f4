// Everything one compilation builds: the project's files, its names and the compiled code.
#pragma once

#include "compiler/project_config.h"
#include "compiler/source_files.h"
#include "definitions/command_definitions.h"
#include "definitions/system_variables.h"

#include <array>
#include <deque>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qn::qncom {

using definitions::VariableType;

inline constexpr int kFirstUserVariable = 1000;
inline constexpr int kHighestVariable = 65535;
inline constexpr int kMaxDimensions = 8;
inline constexpr int64_t kMaxElements = 4000000;
inline constexpr size_t kMaxTextBytes = 4095;

// A constant value; texts are Shift-JIS.
struct Value {
    VariableType type = VariableType::Integer;
    int64_t integer = 0;
    double real = 0;
    std::string text;
};

enum class VariableScope : uint8_t { Command = 0, Global = 1, Local = 2, Keep = 3 };

struct Variable {
    std::string_view name;
    int number = 0;
    VariableType type = VariableType::Integer;
    VariableScope scope = VariableScope::Global;
    uint8_t group = 1;
    int dimCount = 0;
    std::array<int32_t, kMaxDimensions> dims{};
    int scriptNumber = 0;
    Value initial;                     // numbers
    std::vector<uint8_t> initialCode;  // texts: byte code evaluated at initialisation
    int file = 0, line = 0, column = 0;
};

// Call parameters come in three kinds, each numbered from 1: integers, reals and texts.
enum ParameterKind : uint8_t { kIntegerParameter, kRealParameter, kTextParameter, kParameterKinds };

// A parameter that the routine after a label reads: `@param_int[2]` is integer parameter 2.
struct ParameterRead {
    ParameterKind kind;
    int64_t index;
    int file, line;
};

struct Label {
    std::string_view name;  // as written (UTF-8)
    std::string sjisName;
    int script = 0;
    int commandIndex = 0;
    int blockDepth = 0;
    int loopDepth = 0;
    int file = 0, line = 0, column = 0;
    bool isUsed = false;
    // What the routine starting here, up to the next label, does with its parameters: the
    // first read of each one, and the kinds it asks about (`@param_int_given`) or sets itself,
    // which then may be left out.
    std::vector<ParameterRead> parameterReads;
    std::array<bool, kParameterKinds> mayOmit{};
};

// A call to a label named in the source, with how many values of each kind it passes.
struct CallSite {
    std::string_view label;
    std::array<int, kParameterKinds> counts;
    int file, line, column;
};

struct LabelReference {
    std::string_view name;
    int file, line, column;
    bool mustExist;  // a jump or call target; other references only mark the label used
};

// One argument record of a compiled command.
struct ArgumentRecord {
    uint16_t number = 0;
    uint8_t mode = 0;
    uint8_t op = 0;
    uint32_t length = 0;
    uint32_t offset = 0;
};

struct CommandEntry {
    uint8_t slot = 0;
    uint8_t recordCount = 0;
    uint16_t callShape = 0;
    uint32_t firstRecord = 0;
};

struct ScriptCode {
    std::vector<CommandEntry> commands;
    std::vector<ArgumentRecord> records;
    std::vector<uint8_t> data;
    std::vector<int32_t> lines;
    int textUnits = 0;
};

struct CompileState {
    std::string projectDir;
    // A deque: files are added while earlier ones are being read, and names point into them.
    std::deque<SourceFile> files;
    Diagnostics diagnostics;
    ProjectConfig config;

    std::vector<Variable> variables;                                        // user variables, number = 1000 + index
    std::unordered_map<std::string_view, int> globalVariables;              // name → index
    std::vector<std::unordered_map<std::string_view, int>> localVariables;  // per file
    std::vector<std::unordered_map<std::string_view, Value>> constants;     // per file
    std::vector<std::vector<int>> visibleConstantFiles;                     // per file: itself and its includes

    std::vector<Label> labels;
    std::unordered_map<std::string_view, int> labelByName;
    std::vector<LabelReference> labelReferences;
    std::vector<CallSite> calls;

    std::vector<ScriptCode> scripts;  // by script number
    std::vector<int> scriptFiles;     // script number → file index

    const Variable* findVariable(int file, std::string_view name) const;
    const Value* findConstant(int file, std::string_view name) const;
    // The visible variable or constant closest to a mistyped name, or empty.
    std::string_view closestKnownName(int file, std::string_view name) const;
};

// Keywords of the language; no variable, constant or command may take these names.
bool isKeyword(std::string_view word);

// UTF-8 to Shift-JIS; false when a character has no Shift-JIS form.
bool toShiftJis(std::string_view utf8, std::string& sjis);

// A name as messages quote it: 'name'.
std::string quotedName(std::string_view name);

// Byte offset of the first character of `utf8` that Shift-JIS cannot represent (npos if none),
// and that character.
// Levenshtein distance, for "did you mean" hints.
int editDistance(std::string_view a, std::string_view b);

// The closest of `candidates` to `name` within two edits, or empty.
template <typename Names>
std::string_view closestName(std::string_view name, const Names& candidates) {
    std::string_view best;
    int bestDistance = 3;
    for (std::string_view candidate : candidates) {
        // Two edits at most, and no more than half the name: "y" is not a typo of "A".
        int distance = editDistance(name, candidate);
        if (distance < bestDistance && distance * 2 <= static_cast<int>(name.size()) && !candidate.empty())
            best = candidate, bestDistance = distance;
    }
    return best;
}

size_t findUnencodable(std::string_view utf8, std::string_view* character = nullptr);

}  // namespace qn::qncom

// The command definitions: every command slot the run time binds, with the
// arguments scripts may give it. This table is the one source of truth for
// qnc.qbn, the compiler's command syntax and docs/commands.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qn::definitions {

// How the run time's argument decoder treats an argument (its valueType in qnc.qbn).
enum class ValueType : uint8_t { Integer = 0, Text = 1, Raw = 2, None = 3 };

inline constexpr int kCommandSlots = 121;
inline constexpr int kHighestCheckCode = 28;

struct ArgumentDefinition {
    std::string_view name;  // empty for a number no command uses
    ValueType valueType = ValueType::None;
    uint8_t checkCode = 0;
    bool isVariable = false;     // receives a result: the script names a variable or element
    bool takesOperator = false;  // may be written with += -= *= /=
    bool isRequired = false;     // the command does nothing useful without it
    std::string_view doc;
};

struct CommandDefinition {
    int slot = -1;
    std::string_view name;
    bool isStatement = false;  // written with its own statement syntax, not `name arg=value`
    bool isReserved = false;   // bound to no handler of its own: scripts cannot use it
    std::string_view summary;
    std::vector<ArgumentDefinition> arguments;  // index = argument number

    const ArgumentDefinition* findArgument(std::string_view argumentName) const;
    int argumentNumber(std::string_view argumentName) const;  // -1 when absent
};

// All 121 slots, index = slot number. Parsed once from the family tables and
// validated; a malformed table aborts with a message naming the line.
const std::vector<CommandDefinition>& commandDefinitions();
const CommandDefinition* findCommand(std::string_view name);

// Parses one family table (the text format described in command_definitions.cpp).
// Returns an empty string on success, otherwise a message naming the line.
std::string parseCommandTable(std::string_view family, std::string_view text, std::vector<CommandDefinition>& into);

// The family tables, one per file.
extern const std::string_view kScriptCommands;
extern const std::string_view kLayerCommands;
extern const std::string_view kFileCommands;
extern const std::string_view kWindowCommands;

// The accepted range of a check code, for documentation and compile-time checks.
struct CheckRange {
    int64_t minimum;
    int64_t maximum;
    bool alsoMinusOne;     // colour codes: -1 is accepted too
    const char* describe;  // for codes whose range is not a plain pair
};
CheckRange checkRange(int checkCode);

}  // namespace qn::definitions

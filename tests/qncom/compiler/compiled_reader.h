// An independent reader of the compiled files: it parses every file of qnbin/ back from the
// byte layouts into plain records and checks that the structure holds together. It shares no
// code with the compiler, so a layout the compiler gets wrong shows up here instead of being
// read back by the same mistake.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qn::qncom::testing {

// Compiled files by name ("qnt.qbn", "qnt00000.qbn", ...).
using CompiledFiles = std::map<std::string, std::vector<uint8_t>>;

// Command slots whose records the reader interprets.
enum ReaderSlot : uint8_t {
    kReadElif = 11,
    kReadJump = 42,
    kReadCall = 43,
    kReadIf = 44,
    kReadLeave = 45,
    kReadEndIf = 48,
    kReadSet = 53,
    kReadLoop = 55,
    kReadBreak = 56,
    kReadEndLoop = 58,
    kReadReturn = 79,
    kReadTextEnd = 81,
    kReadText = 108,
    kReadTextValue = 112,
};

// ---- qnc.qbn ----
struct ArgumentDefinitionRecord {
    std::string name;
    uint8_t valueType = 0;
    uint8_t checkCode = 0;
};
struct CommandDefinitionRecord {
    std::string name;
    std::vector<ArgumentDefinitionRecord> arguments;
};
struct CommandDefinitionsFile {
    std::vector<CommandDefinitionRecord> commands;
    std::vector<std::string> systemErrorTexts;
    std::array<uint8_t, 256> keyTable{};
};

// ---- qne.qbn ----
struct ErrorRow {
    int32_t code = 0;
    std::string text;
};

// ---- qncfg.qbn ----
struct ConfigFile {
    int32_t width = 0, height = 0, displayOption = 0;
    std::array<uint8_t, 8> imageOrder{};
    std::array<uint8_t, 4> soundOrder{};
    int32_t frameThread = 0, development = 0, sound = 0, resizable = 0, frame = 0;
    int32_t unused60 = 0;
    int32_t looseFirstUnpacked = 0, looseFirstPacked = 0;
    int32_t unused72 = 0;
    std::string title;  // Shift-JIS
};

// ---- qnt_list.qbn ----
struct ScriptListRecord {
    uint32_t number = 0;
    std::string name;
    std::array<uint8_t, 16> unused{};
    uint32_t value = 0;
};

// ---- qnl.qbn ----
struct LabelRecord {
    std::string name;  // Shift-JIS
    uint32_t hash = 0;
    uint32_t commandIndex = 0;
    uint16_t script = 0;
    uint8_t blockDepth = 0;
    uint8_t loopDepth = 0;
};

// ---- qnv.qbn ----
struct VariableDefinition {
    uint8_t scope = 0;  // 1 global, 2 script-local, 3 global kept
    uint8_t group = 0;
    uint16_t script = 0;
    uint16_t number = 0;
    uint8_t type = 0;  // 1 integer, 2 real, 3 text
    std::vector<int32_t> dims;
    int64_t integerInitial = 0;
    double realInitial = 0;
    std::vector<uint8_t> textInitialCode;
};

// ---- qnt%05d.qbn ----
struct ArgumentRecordRead {
    uint16_t number = 0;
    uint8_t mode = 0;
    uint8_t op = 0;
    uint32_t length = 0;  // byte code length, or a target / line for the records that carry one
    uint32_t offset = 0;
    uint32_t firstWord = 0;     // bytes 0..3 as one value (the unit mark of a text end)
    std::vector<uint8_t> code;  // the bytes the record names in the data section (none for targets and marks)
};
struct CommandRead {
    uint8_t slot = 0;
    uint16_t callShape = 0;
    int32_t line = 0;
    std::vector<ArgumentRecordRead> records;
};
struct ScriptFile {
    uint32_t header28 = 0;
    std::vector<CommandRead> commands;
    // The four sections, descrambled.
    std::vector<uint8_t> commandSection, recordSection, dataSection, lineSection;
};

struct CompiledProject {
    CommandDefinitionsFile definitions;
    std::vector<ErrorRow> errorRows;
    ConfigFile config;
    uint32_t highestVariable = 0;  // qnt.qbn offset 8
    int32_t buildValue = 0;        // qnt.qbn offset 12
    std::vector<ScriptListRecord> scriptList;
    std::array<uint32_t, 256> buckets{};
    std::vector<LabelRecord> labels;
    std::vector<VariableDefinition> variables;
    std::vector<ScriptFile> scripts;  // by script number

    // Every structural fault found, one sentence each; empty when the project is sound.
    std::vector<std::string> problems;

    const LabelRecord* findLabel(const std::string& sjisName) const;
    const VariableDefinition* findVariable(int number) const;
};

// Parses and validates a whole compiled project.
CompiledProject readCompiledProject(const CompiledFiles& files);

// One byte-code instruction.
struct Instruction {
    char opcode = 0;
    std::vector<uint8_t> operand;
};

// Splits byte code into instructions; false (with `problem` set) when an instruction runs past
// the end or has an operand length its opcode does not take.
bool decodeInstructions(const std::vector<uint8_t>& code, std::vector<Instruction>& out, std::string& problem);

// A readable form of byte code, one word per instruction separated by spaces:
//   B7 W-200 I300000 L5000000000 F0.25  constants
//   M"text"                             text constant (the body between the delimiters, as stored)
//   H1000  H`1000  H#1000               variable with its prefix
//   V1000 ... )  ,                      element reference and index separator
//   v1000                               whole variable
//   + - * / % A O ^ & | = ! > < Z S R s i   operators as their opcode
// Returns "<bad: reason>" for code that does not decode.
std::string disassemble(const std::vector<uint8_t>& code);

// The parameter counts a call shape encodes.
struct CallCounts {
    int ints = 0, reals = 0, texts = 0;
};
CallCounts callCounts(uint16_t shape);

}  // namespace qn::qncom::testing

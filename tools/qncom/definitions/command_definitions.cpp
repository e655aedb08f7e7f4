// Table format, one family per file:
//
//   # comment
//   SLOT NAME [statement|reserved] : summary
//       NUMBER NAME TYPE[,op][,req] CHECK : description
//
// A command line starts in column 0; its argument lines are indented. TYPE is
// int, text, raw, none or var (an integer argument that must name a variable
// which receives the result). `op` lets the script write the argument with an
// assignment operator (x+=4), `req` marks an argument the command needs.
// A `statement` has a syntax of its own in the script language; a `reserved`
// slot has no handler of its own and cannot be written at all.
// CHECK is the run time's range check code (0..28). Argument numbers a command
// leaves unused stay unnamed and cannot be written.

#include "definitions/command_definitions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qn::definitions {
namespace {

// Strips spaces and tabs from both ends, plus a trailing carriage return, so table text with CRLF
// line endings parses the same as LF text.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Skips leading blanks, returns the run of characters up to the next space or tab, and leaves the
// rest (including its leading blanks) in text for the next call.
std::string_view nextWord(std::string_view& text) {
    text = trim(text);
    size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// Accepts one to four decimal digits only, so the value stays within 0..9999 and cannot overflow;
// a sign, an empty word or a fifth digit fails.
bool parseNumber(std::string_view word, int& value) {
    if (word.empty() || word.size() > 4) return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Names must start with a lower-case letter and continue with lower-case letters, digits or
// underscores.
bool isValidName(std::string_view name) {
    if (name.empty() || !(name[0] >= 'a' && name[0] <= 'z')) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

struct TypeWord {
    std::string_view word;
    ValueType type;
    bool isVariable;
};
// The var type shares Integer with int and differs only by setting isVariable.
constexpr TypeWord kTypeWords[] = {
    {"int", ValueType::Integer, false}, {"text", ValueType::Text, false},  {"raw", ValueType::Raw, false},
    {"none", ValueType::None, false},   {"var", ValueType::Integer, true},
};

std::string parseArgument(std::string_view line, ArgumentDefinition& argument, int& number) {
    // The first " : " splits fields from description, so a description may itself contain " : ".
    size_t colon = line.find(" : ");
    if (colon == std::string_view::npos) return "argument line needs ' : description'";
    argument.doc = trim(line.substr(colon + 3));
    std::string_view fields = line.substr(0, colon);
    if (!parseNumber(nextWord(fields), number)) return "argument number expected";
    argument.name = nextWord(fields);
    if (!isValidName(argument.name)) return "argument name must be lower-case letters, digits and _";
    std::string_view typeField = nextWord(fields);
    // Without a comma, find gives npos and the whole field is the type word.
    std::string_view typeWord = typeField.substr(0, typeField.find(','));
    auto type = std::find_if(std::begin(kTypeWords), std::end(kTypeWords),
                             [&](const TypeWord& t) { return t.word == typeWord; });
    if (type == std::end(kTypeWords)) return "type must be int, text, raw, none or var";
    argument.valueType = type->type;
    argument.isVariable = type->isVariable;
    // Walks the comma-separated flags after the type; for "int,op,req" the first pass reads "op"
    // between the commas at 3 and 6, and the second reads "req" from 7 to the end, because substr
    // clamps the npos-based length.
    for (size_t comma = typeField.find(','); comma != std::string_view::npos;) {
        size_t next = typeField.find(',', comma + 1);
        std::string_view flag = typeField.substr(comma + 1, next - comma - 1);
        if (flag == "op")
            argument.takesOperator = true;
        else if (flag == "req")
            argument.isRequired = true;
        else
            return "unknown flag '" + std::string(flag) + "' (op, req)";
        comma = next;
    }
    int check = 0;
    if (!parseNumber(nextWord(fields), check) || check > kHighestCheckCode) return "check code 0..28 expected";
    argument.checkCode = static_cast<uint8_t>(check);
    // Anything left after the check code is rejected rather than ignored.
    if (!trim(fields).empty()) return "unexpected text before ' : '";
    return {};
}

std::string parseCommandLine(std::string_view line, CommandDefinition& command) {
    size_t colon = line.find(" : ");
    if (colon == std::string_view::npos) return "command line needs ' : summary'";
    command.summary = trim(line.substr(colon + 3));
    std::string_view fields = line.substr(0, colon);
    // parseNumber only accepts digits, so the only failure besides a bad word is a slot of 121 or
    // more.
    if (!parseNumber(nextWord(fields), command.slot) || command.slot >= kCommandSlots) return "slot 0..120 expected";
    command.name = nextWord(fields);
    if (!isValidName(command.name)) return "command name must be lower-case letters, digits and _";
    // The flag is optional; an empty word after the name means a plain command.
    std::string_view flag = nextWord(fields);
    if (flag == "statement")
        command.isStatement = true;
    else if (flag == "reserved")
        command.isReserved = true;
    else if (!flag.empty())
        return "unknown command flag '" + std::string(flag) + "' (statement, reserved)";
    return {};
}

}  // namespace

// The pointer aims into arguments and becomes invalid if that vector is resized later.
const ArgumentDefinition* CommandDefinition::findArgument(std::string_view argumentName) const {
    int number = argumentNumber(argumentName);
    return number < 0 ? nullptr : &arguments[number];
}

int CommandDefinition::argumentNumber(std::string_view argumentName) const {
    for (size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i].name == argumentName) return static_cast<int>(i);
    return -1;
}

// into must already hold at least kCommandSlots entries, because slots index it directly; an empty
// name marks a slot not yet defined. On the first error, parsing stops and returns the message,
// and earlier lines of this table stay in into.
std::string parseCommandTable(std::string_view family, std::string_view text, std::vector<CommandDefinition>& into) {
    CommandDefinition* command = nullptr;
    int lineNumber = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        std::string_view content = trim(line);
        if (content.empty() || content[0] == '#') continue;
        // Messages name the family and the 1-based line, counting comment and blank lines, e.g.
        // "layer:12: argument number expected".
        auto fail = [&](const std::string& why) {
            return std::string(family) + ":" + std::to_string(lineNumber) + ": " + why;
        };
        // Indentation is read from the raw line, not the trimmed content; content is non-empty
        // here, so line[0] exists.
        bool indented = line[0] == ' ' || line[0] == '\t';
        if (!indented) {
            CommandDefinition parsed;
            // Parsing into a local first lets the slot and name checks run before anything in into
            // is overwritten.
            if (std::string why = parseCommandLine(content, parsed); !why.empty()) return fail(why);
            if (!into[parsed.slot].name.empty())
                return fail("slot " + std::to_string(parsed.slot) + " is defined twice");
            // Empty slots never match, since parsed.name was validated as non-empty.
            for (const CommandDefinition& other : into)
                if (other.name == parsed.name)
                    return fail("command name '" + std::string(parsed.name) + "' is used twice");
            // The slot is read before the move so the index does not come from a moved-from
            // object.
            int slot = parsed.slot;
            into[slot] = std::move(parsed);
            // command stays valid because into is never resized here; later argument lines attach
            // to it.
            command = &into[slot];
            continue;
        }
        if (!command) return fail("argument line before any command");
        ArgumentDefinition argument;
        int number = 0;
        if (std::string why = parseArgument(content, argument, number); !why.empty()) return fail(why);
        // Numbers up to 9999 parse, but argument numbers are limited to 0..255.
        if (number >= 256) return fail("argument numbers stop at 255");
        if (command->findArgument(argument.name))
            return fail("argument name '" + std::string(argument.name) + "' is used twice");
        if (static_cast<size_t>(number) < command->arguments.size() && !command->arguments[number].name.empty())
            return fail("argument " + std::to_string(number) + " is defined twice");
        // Growing the vector leaves unnamed entries for the skipped numbers; writing 5 to an empty
        // list makes entries 0..4 unnamed.
        if (command->arguments.size() <= static_cast<size_t>(number)) command->arguments.resize(number + 1);
        command->arguments[number] = argument;
    }
    return {};
}

const std::vector<CommandDefinition>& commandDefinitions() {
    // Built once on first call; a function-local static is initialised once even across threads.
    static const std::vector<CommandDefinition> table = [] {
        std::vector<CommandDefinition> slots(kCommandSlots);
        const std::pair<std::string_view, std::string_view> families[] = {
            {"script", kScriptCommands},
            {"layer", kLayerCommands},
            {"file", kFileCommands},
            {"window", kWindowCommands},
        };
        // All families fill the same vector, so a slot or name repeated across two families is
        // caught too.
        for (const auto& [family, text] : families) {
            if (std::string why = parseCommandTable(family, text, slots); !why.empty()) {
                std::fprintf(stderr, "command definitions: %s\n", why.c_str());
                std::abort();
            }
        }
        // Every slot must be named by some family, reserved ones included, or the program aborts.
        for (int slot = 0; slot < kCommandSlots; ++slot) {
            if (slots[slot].name.empty()) {
                std::fprintf(stderr, "command definitions: slot %d is not defined\n", slot);
                std::abort();
            }
        }
        return slots;
    }();
    return table;
}

// Linear scan over all 121 slots; statement and reserved commands are returned too, so callers
// check those flags themselves.
const CommandDefinition* findCommand(std::string_view name) {
    for (const CommandDefinition& command : commandDefinitions())
        if (command.name == name) return &command;
    return nullptr;
}

CheckRange checkRange(int checkCode) {
    struct Row {
        int code;
        CheckRange range;
    };
    static const Row rows[] = {
        {1, {0, INT64_MAX, false, "0 or more"}},
        {2, {1, INT64_MAX, false, "1 or more"}},
        {3, {0, 1, false, nullptr}},
        {4, {0, 2, false, nullptr}},
        {5, {0, 3, false, nullptr}},
        {6, {1, 3, false, nullptr}},
        {7, {0, 4, false, nullptr}},
        {8, {0, 8, false, nullptr}},
        {9, {1, 8, false, nullptr}},
        {10, {0, 15, false, nullptr}},
        {11, {0, 18, false, nullptr}},
        {12, {0, 256, false, nullptr}},
        {13, {1, 256, false, nullptr}},
        {14, {0, 512, false, nullptr}},
        {15, {0, 1024, false, nullptr}},
        {16, {1, 1024, false, nullptr}},
        {17, {128, 1024, false, nullptr}},
        {18, {0, 2048, false, nullptr}},
        {19, {1, 2048, false, nullptr}},
        {20, {0, 8192, false, nullptr}},
        {21, {1, 8192, false, nullptr}},
        {22, {16, 8192, false, nullptr}},
        {23, {128, 8192, false, nullptr}},
        {24, {0, 0xFFFFFF, true, "colour 0x000000..0xFFFFFF or -1"}},
        {25, {0, 0xFFFFFF, false, "colour 0x000000..0xFFFFFF"}},
        {26, {0, INT64_MAX, false, "0 .. game width - 1"}},
        {27, {0, INT64_MAX, false, "0 .. game height - 1"}},
        {28, {0, 3, false, nullptr}},
    };
    for (const Row& row : rows)
        if (row.code == checkCode) return row.range;
    // Code 0 and any code not listed impose no range.
    return {INT64_MIN, INT64_MAX, false, "any"};
}

}  // namespace qn::definitions

/*
 * Loads the command definitions file and sets up the handler table. loadCommandDefinitions reads
 * the whole file and walks it with a bounds-checked reader, collecting each command's name,
 * argument names, value types and check codes. It then reads the system error texts and the key
 * table. Only after all of that succeeds does it give every slot the default handler and bind the
 * do-nothing and check-only slots. Names point into the loaded file text, which reset discards
 * together with them.
 */
#include "interp/command_table.h"

#include <cstring>

#include "base/little_endian.h"
#include "definitions/command_numbers.h"
#include "interp/argument_decoder.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "interp/system_variables.h"

namespace qn {

CommandDefinitions commandDefinitions;
std::array<CommandHandler, kCommandSlots> commandTable{};
std::array<CommandHandler, kCommandSlots> compiledCommandTable{};

namespace {

constexpr const char* kDefinitionsFile = "qnbin\\qnc.qbn";
// The body follows a 16-byte header whose 32-bit word at offset 8 is the command count.
constexpr size_t kBodyStart = 16;

// Slots that do nothing, and slots that only check their arguments.
constexpr int kDoNothingSlots[] = {command::kNop0,  command::kNop9,  command::kNop,   command::kNop77,
                                   command::kNop80, command::kNop82, command::kNop83, command::kNop84};

// Commands whose handler only decodes and checks their arguments.
template <int Slot>
int checkOnlyHandler() {
    // Each instantiation decodes with its own slot as the command number, so a failed check is
    // reported under that command's names.
    return decodeArguments(Slot) != 0 ? -1 : 0;
}

struct CheckOnlySlot {
    int slot;
    CommandHandler handler;
};
template <int... Slots>
constexpr std::array<CheckOnlySlot, sizeof...(Slots)> kCheckOnly = {{{Slots, checkOnlyHandler<Slots>}...}};
constexpr auto kCheckOnlySlots =
    kCheckOnly<command::kCheck15, command::kCheck66, command::kCheck67, command::kCheck68, command::kCheck76,
               command::kCheck88, command::kCheck99, command::kCheck101>;

// Walks the file; every read is bounds-checked so that a damaged file is refused, not
// read past its end.
class DefinitionReader {
public:
    explicit DefinitionReader(const std::string& file) : file_(file), at_(kBodyStart) {}

    bool text(const char*& out) {
        // A text runs up to the next zero byte; with no terminator before the end, the read fails
        // and the position stays where it was.
        const void* end = at_ <= file_.size() ? std::memchr(file_.data() + at_, 0, file_.size() - at_) : nullptr;
        if (!end) return false;
        out = file_.data() + at_;
        at_ = static_cast<const char*>(end) - file_.data() + 1;
        return true;
    }
    bool byte(uint8_t& out) {
        if (at_ >= file_.size()) return false;
        out = static_cast<uint8_t>(file_[at_++]);
        return true;
    }
    bool bytes(uint8_t* out, size_t count) {
        // If at_ were past the end, the subtraction would wrap to a large value, so the second
        // test catches that case.
        if (file_.size() - at_ < count || at_ > file_.size()) return false;
        std::memcpy(out, file_.data() + at_, count);
        at_ += count;
        return true;
    }

private:
    const std::string& file_;
    size_t at_;
};

}  // namespace

const char* CommandDefinitions::commandName(int number) const {
    // Numbers outside the loaded list give an empty name, so error reports always receive a
    // string.
    return number >= 0 && static_cast<size_t>(number) < commandNames.size() ? commandNames[number] : "";
}

const char* CommandDefinitions::argumentName(int number, int argument) const {
    if (number < 0 || static_cast<size_t>(number) >= argumentNames.size()) return "";
    const std::vector<const char*>& names = argumentNames[number];
    return argument >= 0 && static_cast<size_t>(argument) < names.size() ? names[argument] : "";
}

void CommandDefinitions::reset() { *this = CommandDefinitions{}; }

int defaultCommandHandler() {
    reportScriptErrorPlain(ErrorCode::CommandNotImplemented, Severity::Stop);
    return -1;
}

int doNothingHandler() { return 0; }

void bindCommand(int slot, CommandHandler handler) {
    if (slot >= 0 && slot < kCommandSlots) commandTable[slot] = handler;
}

int loadCommandDefinitions() {
    CommandDefinitions& defs = commandDefinitions;
    defs.reset();
    // A missing read hook or a failed read returns −1 without a report here.
    if (!interp.hooks.readFile || interp.hooks.readFile(kDefinitionsFile, defs.file) != 0) return -1;
    auto refuse = [] { return reportError(ErrorCode::FileUnreadable, Severity::Stop, kDefinitionsFile); };
    if (defs.file.size() < kBodyStart) return refuse();

    const uint32_t count = readU32(defs.file.data() + 8);
    // Each command takes at least two bytes: a count above that cannot be honest.
    if (count > defs.file.size() / 2) return refuse();
    defs.commandNames.resize(count);
    defs.argumentNames.resize(count);
    defs.argumentValueTypes.resize(count);
    defs.argumentCheckCodes.resize(count);
    DefinitionReader reader(defs.file);
    for (uint32_t command = 0; command < count; ++command) {
        uint8_t arguments = 0;
        // Per command: a zero-terminated name and an argument-count byte, then per argument a
        // name, a value-type byte and a check-code byte.
        if (!reader.text(defs.commandNames[command]) || !reader.byte(arguments)) return refuse();
        defs.argumentNames[command].resize(arguments);
        defs.argumentValueTypes[command].resize(arguments);
        defs.argumentCheckCodes[command].resize(arguments);
        for (uint8_t a = 0; a < arguments; ++a) {
            if (!reader.text(defs.argumentNames[command][a]) || !reader.byte(defs.argumentValueTypes[command][a]) ||
                !reader.byte(defs.argumentCheckCodes[command][a]))
                return refuse();
        }
    }
    // Exactly kSystemErrorTexts texts follow the commands, then the key table at its full size.
    for (const char*& text : defs.systemErrorTexts)
        if (!reader.text(text)) return refuse();
    if (!reader.bytes(systemVariables.keyTable, sizeof systemVariables.keyTable)) return refuse();

    // Handlers are set only after the whole file parsed, so a refused file returns before any slot
    // changes. Bindings made before this call are overwritten, so bindCommand must run afterwards.
    commandTable.fill(defaultCommandHandler);
    for (int slot : kDoNothingSlots) commandTable[slot] = doNothingHandler;
    for (const CheckOnlySlot& entry : kCheckOnlySlots) commandTable[entry.slot] = entry.handler;
    return 0;
}

}  // namespace qn

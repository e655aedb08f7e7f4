// The command definitions read from qnbin/qnc.qbn, and the CommandTable that binds each of
// the 121 command numbers to its handler.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "definitions/command_numbers.h"
#include "interp/script_context.h"

namespace qn {

constexpr int kCommandSlots = command::kSlotCount;
constexpr int kSystemErrorTexts = 37;

// Names point into the loaded file, which stays in memory for the whole run.
struct CommandDefinitions {
    std::string file;
    std::vector<const char*> commandNames;
    std::vector<std::vector<const char*>> argumentNames;
    std::vector<std::vector<uint8_t>> argumentValueTypes;
    std::vector<std::vector<uint8_t>> argumentCheckCodes;
    std::array<const char*, kSystemErrorTexts> systemErrorTexts{};

    // The name of command `number`, or "" when the file does not define it.
    const char* commandName(int number) const;
    const char* argumentName(int number, int argument) const;
    void reset();
};

extern CommandDefinitions commandDefinitions;
extern std::array<CommandHandler, kCommandSlots> commandTable;
// Variants of handlers for commands whose integer expressions all compiled when their script
// loaded (null: the command has none).
extern std::array<CommandHandler, kCommandSlots> compiledCommandTable;

// Reads qnc.qbn through the file pipeline, builds the tables (the key table goes to the key
// system variables' `systemVariables.keyTable`) and fills the CommandTable with
// the default handler, then binds the do-nothing and check-only slots. 0, or -1 after a report
// (a file that is cut short is refused with CommandNotImplemented-style internal error rather than read past).
int loadCommandDefinitions();

// Handlers that several slots share.
int defaultCommandHandler();  // reports CommandNotImplemented and ends the turn
int doNothingHandler();

// Binds `slot` to `handler`: the subsystems above the interpreter bind their commands at start-up.
void bindCommand(int slot, CommandHandler handler);

}  // namespace qn

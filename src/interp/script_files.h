// The compiled script files: the variable-table size (qnt.qbn), the script list
// (qnt_list.qbn), the labels (qnl.qbn) and the scripts themselves (qnt%05d.qbn), loaded on
// first use into the form the run loop executes: one handler per command.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interp/fast_expressions.h"
#include "interp/script_context.h"

namespace qn {

struct LabelRecord {
    std::string name;
    uint32_t hash = 0;
    int32_t commandIndex = 0;
    uint16_t scriptNumber = 0;
    uint8_t blockDepth = 0;
    uint8_t loopDepth = 0;
};

// One loaded script. The per-command arrays are what a task copies into its ScriptContext.
struct ScriptRecord {
    int32_t commandCount = 0;
    std::vector<CommandHandler> pauseHandlers;  // handler array 0: every entry the pause handler
    std::vector<CommandHandler> handlers;       // handler array 1: the command's own handler
    std::array<const CommandHandler*, 2> handlerTables{};
    std::vector<uint16_t> callShapes;
    std::vector<uint8_t> argumentCounts;
    std::vector<const void*> argumentRecords;  // each command's first 12-byte record
    const uint8_t* argumentData = nullptr;
    std::vector<int32_t> lineNumbers;
    std::vector<FastCommand> fastCommands;  // by command
    std::vector<FastInstruction> fastCode;
    std::string image;    // the descrambled file, kept for the run
    bool loaded = false;  // false: the file could not be read
};

struct ScriptFiles {
    int32_t highestVariable = 0;                         // qnt.qbn offset 8
    int32_t buildValue = 0;                              // qnt.qbn offset 12, reported by a system variable
    std::vector<std::string> scriptNames;                // by script number
    std::vector<int32_t> scriptValues;                   // by record position
    std::vector<std::unique_ptr<ScriptRecord>> scripts;  // null until first needed
    std::vector<LabelRecord> labels;                     // sorted by hash
    std::array<uint32_t, 256> bucketStarts{};
    void reset();
};

extern ScriptFiles scriptFiles;

// The three index files, in the boot order; 0, or -1 after a report.
int loadVariableTableSize();
int loadScriptList();
int loadLabels();

// Makes sure script `number` is loaded: 1 when it is (already or now), 0 when its file could
// not be read or is damaged (not reported here: the caller says which script it wanted).
int loadScript(int number);

// The label's index, or -1.
int findLabel(const char* name, size_t length);

}  // namespace qn

// A task's interpreter record: where it is in which script, what it waits for, its block,
// call and counted-loop stacks, and its parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "interp/task_tree.h"

namespace qn {

// A command handler: 0 lets the task go on, anything else ends its turn for this pass.
using CommandHandler = int (*)();

constexpr int kStackDepth = 64;
constexpr int kTaskParams = 17;  // parameters 1 to 16; entry 0 is unused

// A condition block: opened by `if`, closed by its `end`.
struct BlockEntry {
    uint8_t savedLoopDepth = 0;
    int32_t headIndex = 0;  // the opening command
    int32_t exitIndex = 0;  // its closing command
};

// A counted loop.
struct LoopEntry {
    uint8_t savedBlockDepth = 0;
    int32_t bodyIndex = 0;  // the command after the opening one
    int32_t endIndex = 0;   // the loop's end command
    int64_t counter = 0;    // passes started, 1 in the first
    int64_t limit = 0;      // passes to run; -1 without end
};

constexpr int kCallValues = 17;  // values 1 to 16; entry 0 is unused

// Parameters received or values returned: 16 of each kind, each with its presence byte.
struct CallValues {
    uint8_t intCount = 0;
    uint8_t realCount = 0;
    uint8_t textCount = 0;
    int64_t ints[kCallValues] = {};
    double reals[kCallValues] = {};
    std::string texts[kCallValues];
    uint8_t intGiven[kCallValues] = {};
    uint8_t realGiven[kCallValues] = {};
    uint8_t textGiven[kCallValues] = {};
};

// The activation record of the code running at one call depth: the parameters it received, the
// return point of the call it makes and the values its callee returned.
struct CallFrame {
    uint8_t savedBlockDepth = 0;
    uint8_t savedLoopDepth = 0;
    int32_t returnIndex = 0;
    uint16_t returnScript = 0;
    int32_t callLine = 0;
    CallValues params;
    CallValues returns;
};

struct ScriptContext : NodeRecord {
    uint64_t lastPass = 0;
    uint8_t isSystem = 0;
    uint8_t textResetPending = 0;
    int32_t textMark[2] = {0, 0};
    uint8_t runEnabled = 1;
    uint8_t runAllowed = 1;
    uint32_t waitFrames = 0;
    uint32_t waitUntil = 0;
    int32_t commandIndex = 0;
    // The current script's per-command tables; handlerTables[0] is the pause variant.
    const CommandHandler* const* handlerTables = nullptr;
    const uint16_t* callShapes = nullptr;
    const uint8_t* argumentCounts = nullptr;
    const void* const* argumentRecords = nullptr;
    const uint8_t* argumentData = nullptr;
    const int32_t* lineNumbers = nullptr;
    const struct FastCommand* fastCommands = nullptr;  // the compiled integer expressions
    uint16_t scriptNumber = 0;
    int32_t commandCount = 0;  // commands of the current script
    // Stack entries are allocated on first use and kept for reuse; a new context has the first
    // entry of each.
    uint8_t blockDepth = 0;
    std::unique_ptr<BlockEntry> blockStack[kStackDepth];
    uint8_t callDepth = 0;
    std::unique_ptr<CallFrame> callStack[kStackDepth];
    uint8_t loopDepth = 0;
    std::unique_ptr<LoopEntry> loopStack[kStackDepth];
    int64_t intParams[kTaskParams] = {};
    double realParams[kTaskParams] = {};
    std::string textParams[kTaskParams];

    ScriptContext()
        : blockStack{std::make_unique<BlockEntry>()},
          callStack{std::make_unique<CallFrame>()},
          loopStack{std::make_unique<LoopEntry>()} {}

    // Entry `depth` of each stack, allocated when first reached.
    BlockEntry& block(int depth) { return entry(blockStack[depth]); }
    CallFrame& frame(int depth) { return entry(callStack[depth]); }
    LoopEntry& loop(int depth) { return entry(loopStack[depth]); }

private:
    template <typename T>
    static T& entry(std::unique_ptr<T>& slot) {
        if (!slot) slot = std::make_unique<T>();
        return *slot;
    }
};

}  // namespace qn

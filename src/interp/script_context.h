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

// Entries of the three stacks; their contents belong to the control-flow commands, which
// allocate them on first use and keep them for reuse.
struct BlockEntry;
struct CallFrame;
struct LoopEntry;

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
    uint16_t scriptNumber = 0;
    uint8_t blockDepth = 0;
    BlockEntry* blockStack[kStackDepth] = {};
    uint8_t callDepth = 0;
    CallFrame* callStack[kStackDepth] = {};
    uint8_t loopDepth = 0;
    LoopEntry* loopStack[kStackDepth] = {};
    int64_t intParams[kTaskParams] = {};
    double realParams[kTaskParams] = {};
    std::string textParams[kTaskParams];
};

}  // namespace qn

// The commands that steer a task: jumps, calls and returns with their parameters and return
// values, condition blocks, counted loops and the label test.
#pragma once

#include <cstdint>

#include "interp/script_context.h"

namespace qn {

struct LabelRecord;

// Makes script `number` the context's current script, loading it on first use, and copies its
// per-command arrays into the context. False after reporting a script that cannot be read.
bool enterScript(ScriptContext& context, int number);
// Makes `index` the next command; an index outside the script (from a damaged snapshot) is
// refused with a report.
bool continueAt(ScriptContext& context, int32_t index);
// Moves the context to a label's command (entering its script). False after a report.
bool goToLabel(ScriptContext& context, const LabelRecord& label);

int jumpCommand();          // 42
int callCommand();          // 43
int returnCommand();        // 79
int blockOpenCommand();     // 44
int blockBranchCommand();   // 11
int blockLeaveCommand();    // 45
int blockBreakCommand();    // 46
int blockRestartCommand();  // 47
int blockCloseCommand();    // 48
int loopOpenCommand();      // 55
int loopBreakCommand();     // 56
int loopNextCommand();      // 57
int loopEndCommand();       // 58
int labelTestCommand();     // 52

// The shape of a call or return: how many integer, real and text values it carries.
struct CallShape {
    int ints;
    int reals;
    int texts;
};
constexpr CallShape decodeCallShape(uint16_t shape) {
    return {(shape >> 3) & 31, ((shape & 7) << 2) | (shape >> 14), (shape >> 9) & 31};
}

}  // namespace qn

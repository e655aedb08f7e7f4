// Direct access to the running command's argument records, for the commands whose records the
// loader has checked position by position (control flow, assignment, the message text): they
// skip the argument decoder on the hot path.
#pragma once

#include <cstdint>

#include "base/little_endian.h"
#include "interp/expression_evaluator.h"
#include "interp/fast_expressions.h"
#include "interp/run_loop.h"
#include "interp/script_context.h"

namespace qn {

constexpr uint32_t kArgumentRecordSize = 12;

// Record `position` (0-based) of the running command.
inline const uint8_t* runningRecord(int position) {
    const ScriptContext& context = *interp.currentContext;
    return static_cast<const uint8_t*>(context.argumentRecords[interp.currentCommand]) + kArgumentRecordSize * position;
}
inline int runningRecordCount() { return interp.currentContext->argumentCounts[interp.currentCommand]; }

inline uint8_t recordMode(const uint8_t* record) { return record[2]; }
inline uint8_t recordOperator(const uint8_t* record) { return record[3]; }
// The byte-code length, or the command index a control-flow record carries instead.
inline int32_t recordLength(const uint8_t* record) { return readI32(record + 4); }
inline const uint8_t* recordCode(const uint8_t* record) {
    return interp.currentContext->argumentData + readU32(record + 8);
}

// The compiled expressions of the running command.
inline const FastCommand& runningFastCommand() { return interp.currentContext->fastCommands[interp.currentCommand]; }

// Expression `k` of the running command, whose record is `record`, as an integer: its compiled
// form when it can run, else the byte code (whose errors leave `evaluator.failed` set).
inline int64_t evalCommandInteger(int k, const uint8_t* record) {
    const FastCommand& fast = runningFastCommand();
    int64_t value;
    if (fast.code[k] && runFastExpression(fast.code[k], fast.count[k], value)) {
        evaluator.failed = 0;
        return value;
    }
    return evalInteger(recordMode(record), recordCode(record), static_cast<uint32_t>(recordLength(record)));
}

}  // namespace qn

#include "interp/control_flow.h"

#include <cstdio>

#include "definitions/command_numbers.h"
#include "definitions/shared_arguments.h"
#include "interp/argument_decoder.h"
#include "interp/command_records.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/expression_evaluator.h"
#include "interp/run_loop.h"
#include "interp/script_files.h"
#include "interp/variables.h"

namespace qn {

namespace {

constexpr uint32_t kResolvedJump = 0x10000000;

int reportMisplaced(int slot, int opener) {
    const char* name = commandDefinitions.commandName(slot);
    return reportScriptError(ErrorCode::CommandMisplaced, Severity::Stop, name, name,
                             commandDefinitions.commandName(opener));
}

int reportTooDeep(int slot) {
    return reportScriptError(ErrorCode::NestedTooDeeply, Severity::Stop, commandDefinitions.commandName(slot),
                             kStackDepth);
}

int reportMissingLabel(const char* name) { return reportScriptError(ErrorCode::NoSuchLabel, Severity::Stop, name); }

// The label a command names by text; -1 after reporting a missing one.
int labelNamed(const char* name, uint32_t length) {
    const int index = findLabel(name, length);
    if (index < 0) reportMissingLabel(name);
    return index;
}

// The count of the counted commands: how many of the `depth` enclosing blocks or loops they
// act on (1 when it is not given). 1 with `n` set when the command goes on; 0 when n is 0 or
// below (nothing to do); -1 after an error, including n beyond the enclosing ones.
int enclosingCount(int slot, int opener, int depth, int64_t& n) {
    if (decodeArguments(slot) != 0) return -1;
    n = args.given(command::kCountArgument) ? args.argValue[args.position(command::kCountArgument)] : 1;
    if (n <= 0) return 0;
    return n > depth ? reportMisplaced(slot, opener) : 1;
}

// Where a command's integer, real and text values start among its arguments.
struct CallArguments {
    int firstInt;
    int firstReal;
    int firstText;
};
constexpr CallArguments kCallParameters{command::call::kI1, command::call::kR1, command::call::kS1};
constexpr CallArguments kReturnValues{command::return_::kI1, command::return_::kR1, command::return_::kS1};

// Parameters or return values of a call shape from the decoded arguments; reals have their code
// evaluated as reals. Values not given are zero and marked absent.
void collectCallValues(CallValues& values, uint16_t shape, const CallArguments& from) {
    const CallShape counts = decodeCallShape(shape);
    values.intCount = static_cast<uint8_t>(counts.ints);
    values.realCount = static_cast<uint8_t>(counts.reals);
    values.textCount = static_cast<uint8_t>(counts.texts);
    for (int k = 1; k < kCallValues; ++k) {
        const int intPosition = args.position(from.firstInt + k - 1);
        values.intGiven[k] = intPosition != 0;
        values.ints[k] = intPosition ? args.argValue[intPosition] : 0;
        const int realPosition = args.position(from.firstReal + k - 1);
        values.realGiven[k] = realPosition != 0;
        values.reals[k] = realPosition
                              ? evalReal(static_cast<uint8_t>(args.argMode[realPosition]), args.argCode[realPosition],
                                         static_cast<uint32_t>(args.argLength[realPosition]))
                              : 0.0;
        const int textPosition = args.position(from.firstText + k - 1);
        values.textGiven[k] = textPosition != 0;
        if (textPosition) {
            values.texts[k].assign(args.argText[textPosition], args.argTextLength[textPosition]);
        } else {
            values.texts[k].clear();
        }
    }
}

}  // namespace

bool enterScript(ScriptContext& context, int number) {
    if (!loadScript(number)) {
        const char* source =
            static_cast<size_t>(number) < scriptFiles.scriptNames.size() ? scriptFiles.scriptNames[number].c_str() : "";
        char name[300];
        std::snprintf(name, sizeof name, "qnbin\\qnt%05d.qbn (%s)", number, source);
        reportScriptError(ErrorCode::FileUnreadable, Severity::Stop, name);
        return false;
    }
    const ScriptRecord& script = *scriptFiles.scripts[number];
    context.scriptNumber = static_cast<uint16_t>(number);
    context.handlerTables = script.handlerTables.data();
    context.callShapes = script.callShapes.data();
    context.argumentCounts = script.argumentCounts.data();
    context.argumentRecords = script.argumentRecords.data();
    context.argumentData = script.argumentData;
    context.lineNumbers = script.lineNumbers.data();
    context.commandCount = script.commandCount;
    context.fastCommands = script.fastCommands.data();
    return true;
}

bool continueAt(ScriptContext& context, int32_t index) {
    // Stack entries restored from a task snapshot are not trusted: the place after the last
    // command is still safe (it reports damaged data), anything beyond is refused here.
    if (index < 0 || index > context.commandCount) {
        reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);
        return false;
    }
    context.commandIndex = index;
    return true;
}

bool goToLabel(ScriptContext& context, const LabelRecord& label) {
    if (!context.handlerTables || label.scriptNumber != context.scriptNumber) {
        if (!enterScript(context, label.scriptNumber)) return false;
    }
    if (label.commandIndex < 0 || label.commandIndex >= scriptFiles.scripts[label.scriptNumber]->commandCount) {
        reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);
        return false;
    }
    context.commandIndex = label.commandIndex;
    return true;
}

int jumpCommand() {
    ScriptContext& context = *interp.currentContext;
    if (runningRecordCount() == 0) return reportMissingLabel("");
    const uint8_t* record = runningRecord(command::jump::kLabel);
    const auto length = static_cast<uint32_t>(recordLength(record));
    int index;
    if (length >= kResolvedJump) {
        index = static_cast<int>(length - kResolvedJump);
    } else {
        char name[kTextBufferSize];
        const uint32_t nameLength = evalText(name, 3, recordCode(record), length);
        if (evaluator.failed) return -1;
        index = labelNamed(name, nameLength);
        if (index < 0) return -1;
    }
    if (static_cast<size_t>(index) >= scriptFiles.labels.size())
        return reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);
    const LabelRecord& label = scriptFiles.labels[index];
    // Label depths count from the routine the label belongs to.
    int blockDepth = label.blockDepth;
    int loopDepth = label.loopDepth;
    if (context.callDepth > 0) {
        const CallFrame& caller = context.frame(context.callDepth - 1);
        blockDepth += caller.savedBlockDepth;
        loopDepth += caller.savedLoopDepth;
    }
    if (blockDepth >= kStackDepth) return reportTooDeep(command::kIf);
    if (loopDepth >= kStackDepth) return reportTooDeep(command::kLoop);
    if (!goToLabel(context, label)) return -1;
    context.blockDepth = static_cast<uint8_t>(blockDepth);
    context.loopDepth = static_cast<uint8_t>(loopDepth);
    return 0;
}

int callCommand() {
    if (decodeCallArguments(command::kCall) != 0) return -1;
    ScriptContext& context = *interp.currentContext;
    if (context.callDepth + 1 >= kStackDepth) return reportTooDeep(command::kCall);
    const int labelPosition = args.position(command::call::kLabel);
    if (!labelPosition) return reportMissingLabel("");
    // The loader leaves a constant label's index in the record's mode and operator bytes.
    int index = args.argMode[labelPosition] | args.argOperator[labelPosition] << 8;
    if (index == 0) index = labelNamed(args.argText[labelPosition], args.argTextLength[labelPosition]);
    if (index < 0) return -1;
    if (static_cast<size_t>(index) >= scriptFiles.labels.size())
        return reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);

    if (args.argCount > 1)
        collectCallValues(context.frame(context.callDepth + 1).params, context.callShapes[interp.currentCommand],
                          kCallParameters);
    CallFrame& caller = context.frame(context.callDepth);
    caller.returnIndex = interp.currentCommand + 1;
    caller.returnScript = context.scriptNumber;
    caller.callLine = context.lineNumbers[interp.currentCommand];
    caller.savedBlockDepth = context.blockDepth;
    caller.savedLoopDepth = context.loopDepth;
    context.callDepth += 1;
    return goToLabel(context, scriptFiles.labels[index]) ? 0 : -1;
}

int returnCommand() {
    if (decodeArguments(command::kReturn) != 0) return -1;
    ScriptContext& context = *interp.currentContext;
    if (context.callDepth == 0) {
        if (context.isSystem) return reportMisplaced(command::kReturn, command::kCall);
        // The end of a task's own code ends the task.
        deleteTask(interp.currentTask);
        return -1;
    }
    if (args.argCount > 0)
        collectCallValues(context.frame(context.callDepth - 1).returns, context.callShapes[interp.currentCommand],
                          kReturnValues);
    context.callDepth -= 1;
    const CallFrame& caller = context.frame(context.callDepth);
    // Blocks and loops the routine left open end with it.
    context.blockDepth = caller.savedBlockDepth;
    context.loopDepth = caller.savedLoopDepth;
    if (caller.returnScript != context.scriptNumber && !enterScript(context, caller.returnScript)) return -1;
    return continueAt(context, caller.returnIndex) ? 0 : -1;
}

// ---- Condition blocks ------------------------------------------------------------------------
// Records of the opening command: the condition, the next branch (0: none) and the block's end.
// The compiler writes the records of these commands in argument order: record n is argument n.

int blockOpenCommand() {
    ScriptContext& context = *interp.currentContext;
    if (context.blockDepth + 1 >= kStackDepth) return reportTooDeep(command::kIf);
    BlockEntry& entry = context.block(context.blockDepth);
    const uint8_t* condition = runningRecord(command::if_::kCondition);
    entry.savedLoopDepth = context.loopDepth;
    entry.headIndex = interp.currentCommand;
    entry.exitIndex = recordLength(runningRecord(command::if_::kBlockEnd));
    context.blockDepth += 1;
    const int64_t holds = evalCommandInteger(0, condition);
    if (evaluator.failed) return -1;
    if (holds == 0) {
        const int32_t nextBranch = recordLength(runningRecord(command::if_::kNextBranch));
        context.commandIndex = nextBranch != 0 ? nextBranch : entry.exitIndex;
    }
    return 0;
}

int blockBranchCommand() {
    ScriptContext& context = *interp.currentContext;
    if (context.blockDepth == 0) return reportMisplaced(command::kElif, command::kIf);
    if (runningRecordCount() == 0) return 0;  // `else`
    const uint8_t* condition = runningRecord(command::elif::kCondition);
    const int64_t holds = evalCommandInteger(0, condition);
    if (evaluator.failed) return -1;
    if (holds == 0) {
        const int32_t nextBranch = recordLength(runningRecord(command::elif::kNextBranch));
        if (!continueAt(context, nextBranch != 0 ? nextBranch : context.block(context.blockDepth - 1).exitIndex))
            return -1;
    }
    return 0;
}

int blockLeaveCommand() {
    ScriptContext& context = *interp.currentContext;
    if (context.blockDepth == 0) return reportMisplaced(command::kLeave, command::kIf);
    return continueAt(context, context.block(context.blockDepth - 1).exitIndex) ? 0 : -1;
}

int blockBreakCommand() {
    ScriptContext& context = *interp.currentContext;
    int64_t n = 0;
    if (const int go = enclosingCount(command::kLeaveBlocks, command::kIf, context.blockDepth, n); go <= 0) return go;
    // The outermost block left stays open for its closing command, which pops it.
    context.blockDepth = static_cast<uint8_t>(context.blockDepth - n + 1);
    const BlockEntry& entry = context.block(context.blockDepth - 1);
    context.loopDepth = entry.savedLoopDepth;
    return continueAt(context, entry.exitIndex) ? 0 : -1;
}

int blockRestartCommand() {
    ScriptContext& context = *interp.currentContext;
    int64_t n = 0;
    if (const int go = enclosingCount(command::kRedo, command::kIf, context.blockDepth, n); go <= 0) return go;
    // The opening command runs again and pushes its entry anew.
    context.blockDepth = static_cast<uint8_t>(context.blockDepth - n);
    const BlockEntry& entry = context.block(context.blockDepth);
    context.loopDepth = entry.savedLoopDepth;
    return continueAt(context, entry.headIndex) ? 0 : -1;
}

int blockCloseCommand() {
    ScriptContext& context = *interp.currentContext;
    if (context.blockDepth == 0) return reportMisplaced(command::kEndIf, command::kIf);
    context.blockDepth -= 1;
    return 0;
}

// ---- Counted loops ---------------------------------------------------------------------------
// Records of the opening command: unused, the number of passes, the loop's end command.

int loopOpenCommand() {
    ScriptContext& context = *interp.currentContext;
    if (context.loopDepth + 1 >= kStackDepth) return reportTooDeep(command::kLoop);
    LoopEntry& entry = context.loop(context.loopDepth);
    const uint8_t* count = runningRecord(command::loop::kCount);
    entry.savedBlockDepth = context.blockDepth;
    entry.bodyIndex = interp.currentCommand + 1;
    entry.endIndex = recordLength(runningRecord(command::loop::kLoopEnd));
    entry.counter = 1;
    entry.limit = evalCommandInteger(0, count);
    context.loopDepth += 1;
    if (evaluator.failed) return -1;
    if (entry.limit == 0) {
        entry.counter = 0;
        context.commandIndex = entry.endIndex;
    }
    return 0;
}

int loopEndCommand() {
    ScriptContext& context = *interp.currentContext;
    if (context.loopDepth == 0) return reportScriptErrorPlain(ErrorCode::LoopEndWithoutStart, Severity::Stop);
    LoopEntry& entry = context.loop(context.loopDepth - 1);
    if (entry.limit != -1 && entry.counter >= entry.limit) {
        context.loopDepth -= 1;
        return 0;
    }
    entry.counter += 1;
    context.blockDepth = entry.savedBlockDepth;
    return continueAt(context, entry.bodyIndex) ? 0 : -1;
}

namespace {

// Break and next: both go to the end command of the n-th loop; break also empties its
// count, so that the end command closes it instead of starting another pass.
int leaveLoops(int slot, bool endLoop) {
    ScriptContext& context = *interp.currentContext;
    int64_t n = 0;
    if (const int go = enclosingCount(slot, command::kLoop, context.loopDepth, n); go <= 0) return go;
    context.loopDepth = static_cast<uint8_t>(context.loopDepth - n + 1);
    LoopEntry& entry = context.loop(context.loopDepth - 1);
    if (endLoop) {
        entry.counter = 0;
        entry.limit = 0;
    }
    context.blockDepth = entry.savedBlockDepth;
    return continueAt(context, entry.endIndex) ? 0 : -1;
}

}  // namespace

int loopBreakCommand() { return leaveLoops(command::kBreak, true); }
int loopNextCommand() { return leaveLoops(command::kNext, false); }

int labelTestCommand() {
    if (decodeArguments(command::kLabelExists) != 0) return -1;
    const int name = args.position(command::label_exists::kLabel);
    const int result = args.position(command::label_exists::kVar);
    if (!args.given(command::label_exists::kTest) || !name || !result) return 0;
    const bool exists = findLabel(args.argText[name], args.argTextLength[name]) >= 0;
    return setIntElement(args.argVariable[result], args.argElement[result], exists ? 1 : 0);
}

}  // namespace qn

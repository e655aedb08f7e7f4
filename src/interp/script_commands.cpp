/*
 * Binds the interpreter's own command handlers into the command table, starts the boot task
 * "SYSTEM" and reports where the running command stands in its source. bootSystemTask must run
 * after createStartupTrees, since it looks "SYSTEM" up under the task root. It loads the command
 * definitions before bindScriptCommands, so that the interpreter's handlers replace the defaults
 * and are not replaced by them. The upper subsystems then bind theirs through the hook. Labels are
 * loaded last, so that the start label can be found and the boot task placed on it.
 */
#include "interp/script_commands.h"

#include "definitions/command_numbers.h"
#include "interp/command_table.h"
#include "interp/control_flow.h"
#include "interp/engine_switches.h"
#include "interp/errors.h"
#include "interp/message_text.h"
#include "interp/run_loop.h"
#include "interp/script_files.h"
#include "interp/task_commands.h"
#include "interp/value_functions.h"
#include "interp/variable_commands.h"
#include "interp/variable_definitions.h"
#include "interp/variable_utility.h"

namespace qn {

namespace {

struct Binding {
    int slot;
    CommandHandler handler;
};

constexpr Binding kScriptCommands[] = {
    {command::kElif, blockBranchCommand},
    {command::kQuit, endCommand},
    {command::kSwitches, commandSwitchesCommand},
    {command::kReal, declareRealCommand},
    {command::kFps, frameRateCommand},
    {command::kJump, jumpCommand},
    {command::kCall, callCommand},
    {command::kIf, blockOpenCommand},
    {command::kLeave, blockLeaveCommand},
    {command::kLeaveBlocks, blockBreakCommand},
    {command::kRedo, blockRestartCommand},
    {command::kEndIf, blockCloseCommand},
    {command::kInput, inputSwitchesCommand},
    {command::kInt, declareIntegerCommand},
    {command::kLabelExists, labelTestCommand},
    {command::kSet, assignCommand},
    {command::kLoop, loopOpenCommand},
    {command::kBreak, loopBreakCommand},
    {command::kNext, loopNextCommand},
    {command::kEndLoop, loopEndCommand},
    {command::kMath, valueFunctionsCommand},
    {command::kDepth, depthPlacementCommand},
    {command::kReturn, returnCommand},
    {command::kTextEnd, textEndCommand},
    {command::kStr, declareTextCommand},
    {command::kSystem, systemSettingsCommand},
    {command::kScripts, scriptListCommand},
    {command::kTask, taskCommand},
    {command::kTaskDelete, taskDeleteCommand},
    {command::kTaskGet, taskQueryCommand},
    {command::kVarop, variableUtilityCommand},
    {command::kVarinfo, variableQueryCommand},
    {command::kWait, waitCommand},
    {command::kText, textCommand},
    {command::kTextValue, textValueCommand},
};

constexpr const char* kStartLabel = "SYSTEM_START";

}  // namespace

void bindScriptCommands() {
    for (const Binding& binding : kScriptCommands) bindCommand(binding.slot, binding.handler);
    // compileFastExpressions swaps this compiled handler in for an assignment only when both its
    // target and value expressions compiled in integer mode.
    compiledCommandTable[command::kSet] = assignIntegerCommand;
}

int bootSystemTask() {
    if (loadErrorTable() != 0 || loadCommandDefinitions() != 0) return -1;
    bindScriptCommands();
    if (interp.hooks.bindCommands) interp.hooks.bindCommands();
    if (loadVariableTableSize() != 0 || loadScriptList() != 0) return -1;
    if (loadVariableDefinitions() != 0 || initVariables(-1) != 0) return -1;
    if (loadLabels() != 0) return -1;

    // The literal's size less its terminating null gives the 12 characters of the name.
    const int start = findLabel(kStartLabel, sizeof "SYSTEM_START" - 1);
    if (start < 0) return reportError(ErrorCode::NoSuchLabel, Severity::Stop, kStartLabel);
    TaskNode* system = findNode(interp.taskRoot, "SYSTEM", kFindLeaf);
    if (!system || !system->state) return reportErrorPlain(ErrorCode::DamagedData, Severity::Stop);
    auto& context = *static_cast<ScriptContext*>(system->state.get());
    const LabelRecord& label = scriptFiles.labels[start];
    if (!goToLabel(context, label)) return -1;
    // The task starts with the block and loop depths the label records, as if it had arrived there
    // by running the code above the label.
    context.blockDepth = label.blockDepth;
    context.loopDepth = label.loopDepth;
    return 0;
}

bool runningScriptPosition(std::string& file, int& line) {
    const ScriptContext* context = interp.currentContext;
    // currentCommand may equal commandCount because lineNumbers holds one more entry, repeating
    // the last line, for the handler that stands past the script's end.
    if (!context || !context->lineNumbers || context->scriptNumber >= scriptFiles.scriptNames.size() ||
        interp.currentCommand < 0 || interp.currentCommand > context->commandCount)
        return false;
    file = scriptFiles.scriptNames[context->scriptNumber];
    line = context->lineNumbers[interp.currentCommand];
    return true;
}

}  // namespace qn

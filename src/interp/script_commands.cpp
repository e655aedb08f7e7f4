#include "interp/script_commands.h"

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
    {11, blockBranchCommand},
    {13, endCommand},
    {14, commandSwitchesCommand},
    {25, declareRealCommand},
    {28, frameRateCommand},
    {42, jumpCommand},
    {43, callCommand},
    {44, blockOpenCommand},
    {45, blockLeaveCommand},
    {46, blockBreakCommand},
    {47, blockRestartCommand},
    {48, blockCloseCommand},
    {49, inputSwitchesCommand},
    {50, declareIntegerCommand},
    {52, labelTestCommand},
    {53, assignCommand},
    {55, loopOpenCommand},
    {56, loopBreakCommand},
    {57, loopNextCommand},
    {58, loopEndCommand},
    {60, valueFunctionsCommand},
    {61, depthPlacementCommand},
    {79, returnCommand},
    {81, textEndCommand},
    {92, declareTextCommand},
    {93, systemSettingsCommand},
    {94, scriptListCommand},
    {95, taskCommand},
    {96, taskDeleteCommand},
    {97, taskQueryCommand},
    {102, variableUtilityCommand},
    {103, variableQueryCommand},
    {104, waitCommand},
    {108, textCommand},
    {112, textValueCommand},
};

constexpr const char* kStartLabel = "SYSTEM_START";
constexpr int kSlotAssign = 53;

}  // namespace

void bindScriptCommands() {
    for (const Binding& binding : kScriptCommands) bindCommand(binding.slot, binding.handler);
    compiledCommandTable[kSlotAssign] = assignIntegerCommand;
}

int bootSystemTask() {
    if (loadErrorTable() != 0 || loadCommandDefinitions() != 0) return -1;
    bindScriptCommands();
    if (interp.hooks.bindCommands) interp.hooks.bindCommands();
    if (loadVariableTableSize() != 0 || loadScriptList() != 0) return -1;
    if (loadVariableDefinitions() != 0 || initVariables(-1) != 0) return -1;
    if (loadLabels() != 0) return -1;

    const int start = findLabel(kStartLabel, sizeof "SYSTEM_START" - 1);
    if (start < 0) return reportError(ErrorCode::NoSuchLabel, Severity::Stop, kStartLabel);
    TaskNode* system = findNode(interp.taskRoot, "SYSTEM", kFindLeaf);
    if (!system || !system->state) return reportErrorPlain(ErrorCode::DamagedData, Severity::Stop);
    auto& context = *static_cast<ScriptContext*>(system->state.get());
    const LabelRecord& label = scriptFiles.labels[start];
    if (!goToLabel(context, label)) return -1;
    context.blockDepth = label.blockDepth;
    context.loopDepth = label.loopDepth;
    return 0;
}

bool runningScriptPosition(std::string& file, int& line) {
    const ScriptContext* context = interp.currentContext;
    if (!context || !context->lineNumbers || context->scriptNumber >= scriptFiles.scriptNames.size() ||
        interp.currentCommand < 0 || interp.currentCommand > context->commandCount)
        return false;
    file = scriptFiles.scriptNames[context->scriptNumber];
    line = context->lineNumbers[interp.currentCommand];
    return true;
}

}  // namespace qn

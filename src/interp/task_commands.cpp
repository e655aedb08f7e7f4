/*
 * Implements the task commands: starting or restarting a task at a label, changing its run flags
 * and order, restoring it from a snapshot, deleting it, querying one value about it, and querying
 * the script list. Each command first decodes its arguments into the shared `args` tables.
 * namedTask then resolves the optional path argument against interp.taskPath and looks the leaf up
 * under interp.taskRoot. A task node owns its ScriptContext through `state`, which taskCommand
 * creates together with the node, and contextOf relies on it. Query answers are written into the
 * variable element named by the result argument.
 */
#include "interp/task_commands.h"

#include <cstring>
#include <string>

#include "definitions/command_numbers.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/control_flow.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "interp/script_files.h"
#include "interp/task_snapshot.h"
#include "interp/variables.h"

namespace qn {

namespace {

// Counts the integer start parameters kI1..kI10. The static_assert checks that kR1..kR10 span the
// same count, because startAtLabel reads both kinds with one index k.
constexpr int kTaskStartParameters = command::task::kI10 - command::task::kI1 + 1;
static_assert(command::task::kR10 - command::task::kR1 + 1 == kTaskStartParameters);

// The task a command names with its path argument (the current task without it).
static_assert(command::task_delete::kPath == command::task::kPath && command::task_get::kPath == command::task::kPath);
struct NamedTask {
    bool ok = false;           // false: a malformed path or a group was reported (or ends the command)
    TaskNode* node = nullptr;  // null when no such task exists
    std::string name;          // the name as given
    std::string path;          // resolved against the task tree's current path
};

// Without a path argument the current task is used, and ok is set even when there is none, so
// callers must still check node. A resolved path ending in '/' is a group and is rejected with a
// report. The leaf is looked up with kFindLeaf, so node stays null for a name not yet created;
// taskCommand relies on this to create it.
NamedTask namedTask() {
    NamedTask task;
    const int p = args.position(command::task::kPath);
    if (!p) {
        task.ok = true;
        task.node = interp.currentTask;
        task.path = task.node ? task.node->name : std::string();
        return task;
    }
    task.name.assign(args.argText[p], args.argTextLength[p]);
    const ResolvedPath resolved = resolvePath(task.name, interp.taskPath, false);
    // resolvePath reports its own error before returning not ok, so nothing more is reported here.
    if (!resolved.ok) return task;
    if (resolved.isGroup) {
        reportScriptErrorPlain(ErrorCode::GroupNamesNoTask, Severity::Stop);
        return task;
    }
    task.ok = true;
    task.path = resolved.path;
    task.node = findNode(interp.taskRoot, task.path, kFindLeaf);
    return task;
}

// Assumes node is non-null and that its state was made as a ScriptContext, as taskCommand does for
// the nodes it creates.
ScriptContext& contextOf(TaskNode* node) { return *static_cast<ScriptContext*>(node->state.get()); }

int reportMissingTask(const NamedTask& task) {
    return reportScriptError(ErrorCode::NoSuchTask, Severity::Stop, task.name.c_str(), task.path.c_str());
}

// Starts `context` at a label with the task parameters the command gives.
bool startAtLabel(ScriptContext& context, const LabelRecord& label) {
    // The jump comes first. If it fails, the context's depths and parameters are left as they
    // were.
    if (!goToLabel(context, label)) return false;
    // The depths are reset to the label's own block and loop nesting with no active call, as if
    // the task had reached the label by running.
    context.callDepth = 0;
    context.blockDepth = label.blockDepth;
    context.loopDepth = label.loopDepth;
    // Parameter slots 1 to kTaskParams - 1 are cleared before the given ones are written, so a
    // restarted task keeps no values from its previous start.
    for (int k = 1; k < kTaskParams; ++k) {
        context.intParams[k] = 0;
        context.realParams[k] = 0.0;
        context.textParams[k].clear();
    }
    for (int k = 0; k < kTaskStartParameters; ++k) {
        // Argument kI1 + k fills slot k + 1; for example, k = 2 fills intParams[3]. A real
        // parameter takes its decoded integer value converted to double.
        if (const int p = args.position(command::task::kI1 + k)) context.intParams[k + 1] = args.argValue[p];
        if (const int p = args.position(command::task::kR1 + k))
            context.realParams[k + 1] = static_cast<double>(args.argValue[p]);
    }
    return true;
}

}  // namespace

// Returns -1 after a failure (already reported) and 0 otherwise. The steps run in a fixed order:
// order, then label start (creating the node if needed), then the run and allow flags, then
// snapshot restore, then the rerun request.
int taskCommand() {
    if (decodeArguments(command::kTask) != 0) return -1;
    NamedTask task = namedTask();
    if (!task.ok) return -1;

    const int orderArgument = args.position(command::task::kOrder);
    // An existing node's order is the base the operator applies to, and a new task starts from 1.
    // When rerun is given, the order argument is kept for rerunTarget and the task's order is not
    // changed.
    int64_t order = task.node ? task.node->order : 1;
    if (orderArgument && !args.given(command::task::kRerun)) {
        order = applyOperatorMin(args.argOperator[orderArgument], order, args.argValue[orderArgument], 1);
        // setOrder relinks the node among its siblings. A node created below receives this order
        // directly from createNode.
        if (task.node) setOrder(task.node, order);
    }
    const int label = args.position(command::task::kLabel);
    // A missing task can only be created from a label. Without one, the command reports
    // NoSuchTask.
    if (!task.node && !label) return reportMissingTask(task);
    if (label) {
        const int index = findLabel(args.argText[label], args.argTextLength[label]);
        if (index < 0) return reportScriptError(ErrorCode::NoSuchLabel, Severity::Stop, args.argText[label]);
        if (!task.node) {
            // createNode reports its own errors, such as a missing group, a full child index or no
            // memory.
            task.node = createNode(interp.taskRoot, task.path.c_str(), false, order);
            if (!task.node) return -1;
            task.node->state = std::make_unique<ScriptContext>();
        }
        if (!startAtLabel(contextOf(task.node), scriptFiles.labels[index])) return -1;
    }
    // task.node is non-null here, because it either existed or was created in the label branch.
    ScriptContext& context = contextOf(task.node);
    if (const int p = args.position(command::task::kRun)) context.runEnabled = args.argValue[p] != 0;
    if (const int p = args.position(command::task::kAllow)) context.runAllowed = args.argValue[p] != 0;
    if (const int p = args.position(command::task::kRestore)) {
        // The restore runs after any label start, so a snapshot's position overrides the one the
        // label gave.
        if (!restoreTaskSnapshot(context, args.argText[p], args.argTextLength[p],
                                 commandDefinitions.commandName(command::kTask)))
            return -1;
    }
    // Rerun only records a request in interp. The order argument's raw value, not an operator
    // result, becomes rerunTarget.
    if (args.given(command::task::kRerun)) {
        interp.rerunRequest = 1;
        if (orderArgument) interp.rerunTarget = args.argValue[orderArgument];
    }
    return 0;
}

// Deletes the named task unless its context is marked isSystem. It returns -1 after deleting the
// current task, although the deletion succeeded, and 0 for any other task.
int taskDeleteCommand() {
    if (decodeArguments(command::kTaskDelete) != 0) return -1;
    const NamedTask task = namedTask();
    if (!task.ok) return -1;
    if (!task.node) return reportMissingTask(task);
    if (contextOf(task.node).isSystem) return reportScriptErrorPlain(ErrorCode::SystemTaskNotDeletable, Severity::Stop);
    const bool current = task.node == interp.currentTask;
    deleteTask(task.node);
    return current ? -1 : 0;
}

namespace {

// The values of the task query, selected by the first of these arguments given.
enum class Answer {
    Exists,
    RunEnabled,
    RunAllowed,
    Order,
    ScriptName,
    OuterScriptName,
    Line,
    OuterLine,
    TextMark0,
    TextMark1,
    BlockDepth,
    CallDepth,
    LoopDepth,
    ScriptNumber,
    OuterScript,
    Snapshot
};
struct QuerySelector {
    int argument;
    Answer answer;
};
namespace get = command::task_get;
// The entry order sets precedence, because taskQueryCommand answers only the first selector whose
// argument is given. For example, with both kRun and kLine given, the run flag is written.
constexpr QuerySelector kQuerySelectors[] = {
    {get::kExists, Answer::Exists},
    {get::kRun, Answer::RunEnabled},
    {get::kAllow, Answer::RunAllowed},
    {get::kOrder, Answer::Order},
    {get::kScript, Answer::ScriptName},
    {get::kCallerScript, Answer::OuterScriptName},
    {get::kLine, Answer::Line},
    {get::kCallerLine, Answer::OuterLine},
    {get::kMark, Answer::TextMark0},
    {get::kMarkLine, Answer::TextMark1},
    {get::kBlockDepth, Answer::BlockDepth},
    {get::kCallDepth, Answer::CallDepth},
    {get::kLoopDepth, Answer::LoopDepth},
    {get::kScriptNumber, Answer::ScriptNumber},
    {get::kCallerScriptNumber, Answer::OuterScript},
    {get::kSnapshot, Answer::Snapshot},
};

// A script number outside the list gives an empty name instead of failing. The static empty string
// keeps the returned reference valid after return.
const std::string& scriptName(uint16_t number) {
    static const std::string none;
    return number < scriptFiles.scriptNames.size() ? scriptFiles.scriptNames[number] : none;
}

// Returns the line number of the entry just before commandIndex, or 0 when commandIndex is 0 or
// the context has no line table.
int64_t lineBefore(const ScriptContext& context) {
    return context.lineNumbers && context.commandIndex > 0 ? context.lineNumbers[context.commandIndex - 1] : 0;
}

// The outermost call's return point, or the task's own position when no call is active.
uint16_t outerScript(ScriptContext& context) {
    return context.callDepth > 0 ? context.frame(0).returnScript : context.scriptNumber;
}

// A user variable already defined with a non-text type is left unchanged and 0 is returned, so a
// text answer asked into a numeric variable does nothing.
int writeText(int result, const std::string& text) {
    if (variables.isDefinedUser(args.argVariable[result]) && variables[args.argVariable[result]].type != kTypeText)
        return 0;
    return setTextElement(args.argVariable[result], args.argElement[result], text.data(),
                          static_cast<uint32_t>(text.size()));
}

int writeNumber(int result, int64_t value) {
    return setIntElement(args.argVariable[result], args.argElement[result], value);
}

}  // namespace

// Writes one answer into the kVar element and does nothing without kVar. For a missing task it
// writes an empty text or 0, depending on the variable's type, which is how kExists answers 0.
// When no selector is given, 0 is returned and the variable is untouched.
int taskQueryCommand() {
    if (decodeArguments(command::kTaskGet) != 0) return -1;
    const int result = args.position(command::task_get::kVar);
    if (!result) return 0;
    const NamedTask task = namedTask();
    if (!task.ok) return -1;
    const int32_t variable = args.argVariable[result];
    if (!task.node) {
        const bool text = variables.isDefinedUser(variable) && variables[variable].type == kTypeText;
        return text ? setTextElement(variable, args.argElement[result], "", 0) : writeNumber(result, 0);
    }
    ScriptContext& context = contextOf(task.node);
    for (const QuerySelector& selector : kQuerySelectors) {
        if (!args.given(selector.argument)) continue;
        switch (selector.answer) {
            case Answer::Exists: return writeNumber(result, 1);
            case Answer::RunEnabled: return writeNumber(result, context.runEnabled);
            case Answer::RunAllowed: return writeNumber(result, context.runAllowed);
            case Answer::Order: return writeNumber(result, task.node->order);
            case Answer::ScriptName: return writeText(result, scriptName(context.scriptNumber));
            case Answer::OuterScriptName: return writeText(result, scriptName(outerScript(context)));
            case Answer::Line: return writeNumber(result, lineBefore(context));
            case Answer::OuterLine:
                // Inside a call, the outer line is where the first call on the stack was made;
                // otherwise it is the task's own line.
                return writeNumber(result, context.callDepth > 0 ? context.frame(0).callLine : lineBefore(context));
            case Answer::TextMark0: return writeNumber(result, context.textMark[0]);
            case Answer::TextMark1: return writeNumber(result, context.textMark[1]);
            case Answer::BlockDepth: return writeNumber(result, context.blockDepth);
            case Answer::CallDepth: return writeNumber(result, context.callDepth);
            case Answer::LoopDepth: return writeNumber(result, context.loopDepth);
            case Answer::ScriptNumber: return writeNumber(result, context.scriptNumber);
            case Answer::OuterScript: return writeNumber(result, outerScript(context));
            case Answer::Snapshot: return writeText(result, writeTaskSnapshot(context));
        }
    }
    return 0;
}

// Answers one question about the script list into kVar: the count of scripts, or the value or name
// of script n, counted from 1 by kScript. With three scripts, n = 3 reads scriptValues[2] and the
// name of script number 2, while n = 0 or n = 4 writes 0 or an empty name.
int scriptListCommand() {
    namespace scripts = command::scripts;
    if (decodeArguments(command::kScripts) != 0) return -1;
    const int result = args.position(scripts::kVar);
    if (!result) return 0;
    const int scriptArgument = args.position(scripts::kScript);
    const int64_t n = scriptArgument ? args.argValue[scriptArgument] : 0;
    // Script n (1-based) is the script numbered n - 1, whose value is the list's n-th.
    const bool inList = n >= 1 && static_cast<uint64_t>(n) <= scriptFiles.scriptValues.size();
    // Count is checked first, so it wins over value and name when several are given.
    if (args.given(scripts::kCount)) return writeNumber(result, static_cast<int64_t>(scriptFiles.scriptValues.size()));
    if (args.given(scripts::kValue) && scriptArgument)
        return writeNumber(result, inList ? scriptFiles.scriptValues[n - 1] : 0);
    if (args.given(scripts::kName) && scriptArgument)
        return writeText(result, inList ? scriptName(static_cast<uint16_t>(n - 1)) : std::string());
    if (args.given(scripts::kEmote)) return writeNumber(result, 0);  // no model player in this build
    return 0;
}

}  // namespace qn

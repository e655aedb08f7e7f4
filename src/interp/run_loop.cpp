#include "interp/run_loop.h"

#include "platform/platform.h"

namespace qn {

InterpreterState interp;

namespace {

constexpr int64_t kStartupOrder = 100;
constexpr int64_t kMainLayerOrder = 1;
constexpr uint32_t kPausePollMs = 10;
constexpr uint64_t kCheckInterval = 1024;  // a power of two: checked with a mask

void lock() {
    if (interp.hooks.lock) interp.hooks.lock();
}

void unlock() {
    if (interp.hooks.unlock) interp.hooks.unlock();
}

bool isInSubtree(const TaskNode* node, const TaskNode* top) {
    for (; node; node = node->parent) {
        if (node == top) return true;
    }
    return false;
}

TaskNode* createTask(TaskNode* root, const char* path, bool isGroup) {
    TaskNode* node = createNode(root, path, isGroup, kStartupOrder);
    if (node) node->state = std::make_unique<ScriptContext>();
    return node;
}

// Every 1024 commands: the corner escape in development mode, and the check that lets a
// script that loops without waiting be interrupted or reported.
[[gnu::noinline, gnu::cold]] void periodicChecks() {
    if (interp.developmentMode && interp.hooks.cornerEscape) interp.hooks.cornerEscape();
    if (interp.hooks.runningCheck) interp.hooks.runningCheck();
}

// Runs the task's commands until one ends its turn.
void runCommands(ScriptContext* context) {
    int result;
    do {
        interp.currentCommand = context->commandIndex;
        context->commandIndex += 1;
        // While the game window is inactive (and scripts must not run in the background),
        // every command goes through the pause variant, which holds it until the pause ends.
        const int table = (interp.runInBackground || !interp.inactivePause) ? 1 : 0;
        result = context->handlerTables[table][interp.currentCommand]();
        interp.lastHandlerResult = static_cast<uint8_t>(result);
        if ((++interp.commandCounter & (kCheckInterval - 1)) == 0) periodicChecks();
        if (interp.quitRequested) return;
    } while (result == 0);
}

}  // namespace

void InterpreterState::reset() {
    releaseDeletedNodes();
    destroyNode(layerRoot);
    destroyNode(taskRoot);
    destroyNode(soundRoot);
    destroyNode(menuRoot);
    const Hooks keptHooks = hooks;
    *this = InterpreterState{};
    hooks = keptHooks;
}

int createStartupTrees() {
    interp.layerRoot = createRoot();
    interp.taskRoot = createRoot();
    interp.soundRoot = createRoot();
    interp.menuRoot = createRoot();
    if (!interp.layerRoot || !interp.taskRoot || !interp.soundRoot || !interp.menuRoot) return -1;

    // The layer record of "W0" is attached when the layers are set up.
    if (!createNode(interp.layerRoot, "W0", true, kMainLayerOrder)) return -1;

    interp.taskRoot->state = std::make_unique<ScriptContext>();
    if (!createTask(interp.taskRoot, "", true)) return -1;
    TaskNode* system = createTask(interp.taskRoot, "SYSTEM", false);
    if (!system) return -1;
    static_cast<ScriptContext*>(system->state.get())->isSystem = 1;
    return 0;
}

void deleteTask(TaskNode* node) {
    TaskNode* parent = node->parent;
    if (!parent) return;
    removeFromIndex(parent, node);
    unlinkNode(parent, node);
    interp.deletedTasks.push_back(node);
}

void releaseDeletedNodes() {
    for (TaskNode* node : interp.deletedTasks) {
        if (isInSubtree(interp.currentTask, node)) {
            interp.currentTask = nullptr;
            interp.currentContext = nullptr;
        }
        destroyNode(node);
    }
    interp.deletedTasks.clear();
}

int runTaskTree(TaskNode* parent) {
    // From the end of the list: the highest order first and, among equal orders, the task
    // created last. The k-th child is looked up again each time because the tasks that run
    // may create or delete their siblings.
    for (int k = parent->childCount; k >= 1; --k) {
        TaskNode* node = childAt(parent, k);
        if (!node) continue;

        // A re-run pass asked for by a task runs only the tasks from that task's order down.
        if (interp.rerunRequest == 0 && interp.rerunTarget != 0) {
            if (node->order > interp.rerunTarget) continue;
            interp.rerunTarget = 0;
        }

        auto* context = static_cast<ScriptContext*>(node->state.get());
        if (!context || !context->runEnabled || !context->runAllowed) continue;
        if (node->isGroup) {
            runTaskTree(node);
            continue;
        }
        // No script is attached yet (the boot task before the compiled files are loaded).
        if (!context->handlerTables) continue;

        interp.currentTask = node;
        interp.currentContext = context;
        context->lastPass = interp.passCounter;

        if (context->textResetPending) {
            context->textResetPending = 0;
            if (interp.hooks.resetMessageText) interp.hooks.resetMessageText();
        }

        if (context->waitFrames != 0) --context->waitFrames;
        if (context->waitUntil != 0 && backend().ticks() >= context->waitUntil) context->waitUntil = 0;
        if (context->waitFrames != 0 || context->waitUntil != 0) continue;

        if (interp.quitRequested) continue;
        runCommands(context);
    }
    return 0;
}

void checkInactivePause() {
    if (interp.runInBackground) {
        interp.inactivePause = 0;
        return;
    }
    const bool active = !interp.hooks.gameWindowActive || interp.hooks.gameWindowActive();
    if (!active && !interp.inactivePause) {
        lock();
        interp.inactivePause = 1;
        interp.pauseStart = backend().ticks();
        unlock();
    } else if (active && interp.inactivePause) {
        lock();
        // The script timers that run must not count the time the game stood still.
        const uint32_t pausedMs = backend().ticks() - interp.pauseStart;
        if (interp.hooks.shiftTimerBases) interp.hooks.shiftTimerBases(pausedMs);
        interp.inactivePause = 0;
        unlock();
    }
}

int pauseHandler() {
    while (interp.inactivePause == 1) {
        checkInactivePause();
        // Windows keep repainting and answering while the scripts stand still.
        if (interp.hooks.dispatchMessages && !interp.hooks.dispatchMessages()) return 1;
        if (interp.quitRequested) return 1;
        backend().sleepMs(kPausePollMs);
    }
    return interp.currentContext->handlerTables[1][interp.currentCommand]();
}

}  // namespace qn

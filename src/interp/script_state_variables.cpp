// The system variables that show the interpreter's script state: the innermost loop's counter,
// the parameters and return values of the current call, the task parameters, the message text,
// the current task and the trees' current paths.
#include <cstring>

#include "interp/message_text.h"
#include "interp/run_loop.h"
#include "interp/script_files.h"
#include "interp/system_variables.h"

namespace qn {

namespace {

// The variables this file serves. 58, 59, 65 and 66 are reached as kIntParameterGiven or
// kIntReturnGiven plus 1 and 2; 129 and 130 lie between kLayerPath and kMenuPath.
constexpr int32_t kLoopCounter = 48;
constexpr int32_t kIntParameter = 53;
constexpr int32_t kRealParameter = 54;
constexpr int32_t kTextParameter = 55;
constexpr int32_t kParameterGiven = 56;
constexpr int32_t kIntParameterGiven = 57;
constexpr int32_t kIntReturn = 60;
constexpr int32_t kRealReturn = 61;
constexpr int32_t kTextReturn = 62;
constexpr int32_t kReturnGiven = 63;
constexpr int32_t kIntReturnGiven = 64;
constexpr int32_t kIntTaskParameter = 67;
constexpr int32_t kRealTaskParameter = 68;
constexpr int32_t kTextTaskParameter = 69;
constexpr int32_t kMessageText = 122;
constexpr int32_t kMessageKinds = 123;
constexpr int32_t kBuildValue = 124;
constexpr int32_t kTaskName = 125;
constexpr int32_t kTaskCount = 126;
constexpr int32_t kCharacter = 127;
constexpr int32_t kLayerPath = 128;
constexpr int32_t kMenuPath = 131;

// Truncates to kMaxTextLength bytes and always writes a terminator, so out must hold one byte
// more; returns the stored length.
uint32_t copyOut(const char* text, size_t length, char* out) {
    if (length > kMaxTextLength) length = kMaxTextLength;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return static_cast<uint32_t>(length);
}

// Value numbers start at 1: slot 0 and anything from kCallValues up are rejected before any array
// is indexed.
bool isValueNumber(int64_t i) { return i >= 1 && i < kCallValues; }

// The values of the current call frame: the parameters it received or what its callee returned.
const CallValues* callValues(bool returned) {
    // Outside a running context every reader falls back to its empty value.
    ScriptContext* context = interp.currentContext;
    if (!context) return nullptr;
    // The frame at callDepth is the current call. params holds what its caller passed; returns
    // holds what its last callee handed back.
    CallFrame& frame = context->frame(context->callDepth);
    return returned ? &frame.returns : &frame.params;
}

template <bool Returned>
int64_t readCallInt(int32_t, int64_t i) {
    const CallValues* values = callValues(Returned);
    // Besides the array bound, i must not exceed the count of that kind. A call given two integers
    // reads 0 at index 3, whatever that slot holds.
    return values && isValueNumber(i) && i <= values->intCount ? values->ints[i] : 0;
}
template <bool Returned>
double readCallReal(int32_t, int64_t i) {
    const CallValues* values = callValues(Returned);
    return values && isValueNumber(i) && i <= values->realCount ? values->reals[i] : 0.0;
}
template <bool Returned>
uint32_t readCallText(int32_t, int64_t i, char* out) {
    const CallValues* values = callValues(Returned);
    if (!values || !isValueNumber(i) || i > values->textCount) return copyOut("", 0, out);
    return copyOut(values->texts[i].data(), values->texts[i].size(), out);
}

// 56 and 63: value i was given as any kind.
template <bool Returned>
int64_t readAnyGiven(int32_t, int64_t i) {
    const CallValues* values = callValues(Returned);
    // Counts are not consulted here: value i counts as given when any of its three flags is set.
    return values && isValueNumber(i) && (values->intGiven[i] || values->realGiven[i] || values->textGiven[i]);
}

// 57 to 59 and 64 to 66: value i of one kind was given; i = 0 asks whether any of that kind was.
template <bool Returned>
int64_t readKindGiven(int32_t number, int64_t i) {
    const CallValues* values = callValues(Returned);
    if (!values) return 0;
    // The kind is the offset from the row's first number: 57 or 64 gives 0 (integer), 58 or 65
    // gives 1 (real), 59 or 66 gives 2 (text).
    const int kind = number - (Returned ? kIntReturnGiven : kIntParameterGiven);
    const uint8_t* given = kind == 0 ? values->intGiven : kind == 1 ? values->realGiven : values->textGiven;
    // Index 0 scans flags 1 to kCallValues - 1, because slot 0 never holds a value.
    if (i == 0) {
        for (int k = 1; k < kCallValues; ++k) {
            if (given[k]) return 1;
        }
        return 0;
    }
    return isValueNumber(i) && given[i];
}

// Only parameters have writers; return values are read-only. The value arrives already combined
// with the assignment's operator.
void writeIntParameter(int32_t, int64_t i, int64_t value) {
    ScriptContext* context = interp.currentContext;
    if (context && isValueNumber(i)) context->frame(context->callDepth).params.ints[i] = value;
}
void writeRealParameter(int32_t, int64_t i, double value) {
    ScriptContext* context = interp.currentContext;
    if (context && isValueNumber(i)) context->frame(context->callDepth).params.reals[i] = value;
}

// Task parameters are numbered 1 to kTaskParams - 1. They live in the context rather than a call
// frame, so every call level of the task sees the same values.
bool isTaskParameter(int64_t i) { return interp.currentContext && i >= 1 && i < kTaskParams; }
int64_t readIntTaskParameter(int32_t, int64_t i) {
    return isTaskParameter(i) ? interp.currentContext->intParams[i] : 0;
}
double readRealTaskParameter(int32_t, int64_t i) {
    return isTaskParameter(i) ? interp.currentContext->realParams[i] : 0.0;
}
uint32_t readTextTaskParameter(int32_t, int64_t i, char* out) {
    if (!isTaskParameter(i)) return copyOut("", 0, out);
    const std::string& text = interp.currentContext->textParams[i];
    return copyOut(text.data(), text.size(), out);
}

int64_t readLoopCounter(int32_t, int64_t) {
    ScriptContext* context = interp.currentContext;
    // The innermost open loop sits at loopDepth - 1; with no loop open the counter reads 0.
    return context && context->loopDepth > 0 ? context->loop(context->loopDepth - 1).counter : 0;
}

int64_t readBuildValue(int32_t, int64_t) { return scriptFiles.buildValue; }
uint32_t readTaskName(int32_t, int64_t, char* out) {
    const TaskNode* task = interp.currentTask;
    return task ? copyOut(task->name.data(), task->name.size(), out) : copyOut("", 0, out);
}
// Only the root's direct children are counted.
int64_t readTaskCount(int32_t, int64_t) { return interp.taskRoot ? interp.taskRoot->childCount : 0; }

// The character with the code given as the index: a single byte, or a Shift-JIS lead and trail
// byte for codes above 255.
uint32_t readCharacter(int32_t, int64_t code, char* out) {
    // Zero and negative codes, and codes above 0xFFFF, give the empty text. Example: 65 gives one
    // byte, while 0x82A0 gives the bytes 0x82 and 0xA0.
    if (code > 0 && code <= 0xFF) {
        out[0] = static_cast<char>(code);
        return copyOut(out, 1, out);
    }
    if (code > 0xFF && code <= 0xFFFF) {
        const char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        return copyOut(pair, 2, out);
    }
    return copyOut("", 0, out);
}

std::string* treePath(int32_t number) {
    // The order follows the numbers 128 to 131: layer, sound, task, menu. Callers pass only
    // numbers from that range, since any other index leaves the array.
    std::string* paths[] = {&interp.layerPath, &interp.soundPath, &interp.taskPath, &interp.menuPath};
    return paths[number - kLayerPath];
}
uint32_t readTreePath(int32_t number, int64_t, char* out) {
    const std::string& path = *treePath(number);
    return copyOut(path.data(), path.size(), out);
}
// The bytes are assigned as given; only 128 (layer) and 131 (menu) are installed with this writer.
void writeTreePath(int32_t number, const char* text, uint32_t length) { treePath(number)->assign(text, length); }

}  // namespace

// Runs at the end of SystemVariableState::reset, after every entry has been cleared. Most lines
// set single members; the entries for 53 and 54 are replaced whole.
void installScriptStateVariables(SystemVariableState& state) {
    SystemVariableEntry* entries = state.entries;
    entries[kLoopCounter].readInt = readLoopCounter;
    // Replacing the whole entry also sets takesOperators, so the assignment's operator is applied
    // before writeIntParameter stores the result.
    entries[kIntParameter] = {.readInt = readCallInt<false>, .writeInt = writeIntParameter, .takesOperators = 1};
    entries[kRealParameter] = {.readReal = readCallReal<false>, .writeReal = writeRealParameter, .takesOperators = 1};
    entries[kTextParameter].readText = readCallText<false>;
    entries[kParameterGiven].readInt = readAnyGiven<false>;
    entries[kIntReturn].readInt = readCallInt<true>;
    entries[kRealReturn].readReal = readCallReal<true>;
    entries[kTextReturn].readText = readCallText<true>;
    entries[kReturnGiven].readInt = readAnyGiven<true>;
    // One template serves all three kinds; readKindGiven works out the kind from the number it
    // receives.
    for (int kind = 0; kind < 3; ++kind) {
        entries[kIntParameterGiven + kind].readInt = readKindGiven<false>;
        entries[kIntReturnGiven + kind].readInt = readKindGiven<true>;
    }
    entries[kIntTaskParameter].readInt = readIntTaskParameter;
    entries[kRealTaskParameter].readReal = readRealTaskParameter;
    entries[kTextTaskParameter].readText = readTextTaskParameter;
    // Both message variables share one reader and one writer, each passed the variable number like
    // every other hook.
    for (int32_t number : {kMessageText, kMessageKinds}) {
        entries[number].readText = readMessageText;
        entries[number].writeText = writeMessageText;
    }
    entries[kBuildValue].readInt = readBuildValue;
    entries[kTaskName].readText = readTaskName;
    entries[kTaskCount].readInt = readTaskCount;
    entries[kCharacter].readText = readCharacter;
    // 129 (sound) and 130 (task) get only a reader, so scripts cannot assign them.
    for (int32_t number = kLayerPath; number <= kMenuPath; ++number) entries[number].readText = readTreePath;
    entries[kLayerPath].writeText = writeTreePath;
    entries[kMenuPath].writeText = writeTreePath;
}

}  // namespace qn

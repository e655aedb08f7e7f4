#include "interp/script_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/format_version.h"
#include "base/little_endian.h"
#include "base/murmur_hash.h"
#include "base/script_key.h"
#include "definitions/command_numbers.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/expression_evaluator.h"
#include "interp/run_loop.h"
#include "interp/variable_definitions.h"
#include "interp/variables.h"

namespace qn {

ScriptFiles scriptFiles;

namespace {

constexpr const char* kVariableTableFile = "qnbin\\qnt.qbn";
constexpr const char* kScriptListFile = "qnbin\\qnt_list.qbn";
constexpr const char* kLabelsFile = "qnbin\\qnl.qbn";
// Compiled expressions name variables with 16-bit numbers.
constexpr int32_t kHighestAddressableVariable = 0xFFFF;
constexpr size_t kRecordSize = 12;
constexpr size_t kScriptHeader = 32;
// A jump record whose length field holds at least this was resolved at load: the rest is the
// label's index.
constexpr uint32_t kResolvedJump = 0x10000000;

int readCompiled(const char* name, std::string& bytes) {
    return interp.hooks.readFile && interp.hooks.readFile(name, bytes) == 0 ? 0 : -1;
}

int refuseDamaged(const char* name) { return reportError(ErrorCode::FileUnreadable, Severity::Stop, name); }

// The text of a label expression when it needs nothing of the run time.
bool constantText(const uint8_t* code, uint32_t length, std::string& text) {
    static char buffer[kTextBufferSize];
    const uint32_t got = evalText(buffer, 3, code, length);
    if (evaluator.loadTimeAbort) return false;
    text.assign(buffer, got);
    return true;
}

// Constant jump and call targets become label indices now, so that running them needs no
// hashing (the jump keeps its index in the record's length field, a call in bytes 2 and 3).
void resolveConstantLabels(ScriptRecord& script) {
    std::string label;
    const size_t dataSize =
        script.image.size() -
        static_cast<size_t>(script.argumentData - reinterpret_cast<const uint8_t*>(script.image.data()));
    auto expression = [&](const uint8_t* record, const uint8_t*& code, uint32_t& length) {
        length = readU32(record + 4);
        const uint32_t offset = readU32(record + 8);
        if (offset > dataSize || length > dataSize - offset) return false;
        code = script.argumentData + offset;
        return true;
    };
    for (int32_t i = 0; i < script.commandCount; ++i) {
        const uint8_t slot = static_cast<uint8_t>(script.image[kScriptHeader + 4 * i]);
        const uint8_t count = script.argumentCounts[i];
        auto* record = static_cast<uint8_t*>(const_cast<void*>(script.argumentRecords[i]));
        const uint8_t* code = nullptr;
        uint32_t length = 0;
        if (slot == command::kJump && count > 0) {
            if (!expression(record, code, length) || !constantText(code, length, label)) continue;
            const int index = findLabel(label.data(), label.size());
            if (index >= 0) writeU32(record + 4, kResolvedJump + static_cast<uint32_t>(index));
        } else if (slot == command::kCall) {
            for (uint8_t r = 0; r < count; ++r, record += kRecordSize) {
                if (record[0] != command::call::kLabel) continue;  // by the low byte of the argument number
                record[2] = record[3] = 0;
                if (!expression(record, code, length) || !constantText(code, length, label)) continue;
                const int index = findLabel(label.data(), label.size());
                if (index >= 0) writeU16(record + 2, static_cast<uint16_t>(index));
            }
        }
    }
}

// Every record that is evaluated, and the text command's bytes, must lie inside the argument
// data, so that no command of a damaged file reads past it. Records the definitions mark as
// not evaluated (jump targets, the text-end mark) use their fields for other things.
bool recordsFitTheirData(const ScriptRecord& script, uint64_t dataSize) {
    constexpr uint8_t kNotEvaluated = 3;
    for (int32_t i = 0; i < script.commandCount; ++i) {
        const uint8_t slot = static_cast<uint8_t>(script.image[kScriptHeader + 4 * i]);
        const auto* record = static_cast<const uint8_t*>(script.argumentRecords[i]);
        for (uint8_t r = 0; r < script.argumentCounts[i]; ++r, record += kRecordSize) {
            const uint16_t id = readU16(record);
            const bool known = slot < commandDefinitions.argumentValueTypes.size() &&
                               id < commandDefinitions.argumentValueTypes[slot].size();
            if (slot != command::kText && (!known || commandDefinitions.argumentValueTypes[slot][id] == kNotEvaluated))
                continue;
            const uint64_t length = readU32(record + 4);
            const uint64_t offset = readU32(record + 8);
            if (offset > dataSize || length > dataSize - offset) return false;
        }
    }
    return true;
}

// The commands that read their records by position rather than through the argument decoder
// (control flow, assignment, the message value) must carry them in the compiler's order, and their jump targets
// must name commands of the script.
struct PositionalShape {
    uint8_t slot;
    uint8_t records;    // records read by position, which carry argument numbers 0, 1, ...
    bool mayBeEmpty;    // `else` has no records at all
    int8_t targets[2];  // positions whose length field is a command index (-1: none)
};
constexpr PositionalShape kPositionalShapes[] = {
    {command::kIf, 3, false, {command::if_::kNextBranch, command::if_::kBlockEnd}},
    {command::kElif, 2, true, {command::elif::kNextBranch, -1}},
    {command::kLoop, 3, false, {command::loop::kLoopEnd, -1}},
    {command::kSet, 2, false, {-1, -1}},
    {command::kJump, 1, true, {-1, -1}},
    {command::kTextValue, 1, true, {-1, -1}},
};

bool positionalRecordsValid(const ScriptRecord& script) {
    for (int32_t i = 0; i < script.commandCount; ++i) {
        const uint8_t slot = static_cast<uint8_t>(script.image[kScriptHeader + 4 * i]);
        for (const PositionalShape& shape : kPositionalShapes) {
            if (shape.slot != slot) continue;
            const uint8_t count = script.argumentCounts[i];
            if (count == 0 && shape.mayBeEmpty) break;
            if (count < shape.records) return false;
            const auto* record = static_cast<const uint8_t*>(script.argumentRecords[i]);
            for (uint8_t r = 0; r < shape.records; ++r) {
                if (readU16(record + kRecordSize * r) != r) return false;
            }
            for (int8_t target : shape.targets) {
                if (target < 0) continue;
                const uint32_t index = readU32(record + kRecordSize * target + 4);
                if (index >= static_cast<uint32_t>(script.commandCount)) return false;
            }
            break;
        }
    }
    return true;
}

// The integer conditions, loop counts and assignments that the control-flow and assignment
// commands evaluate on every pass get a compiled form (record positions as checked above). A
// command whose expressions all compiled runs its compiled variant when it has one.
void compileFastExpressions(ScriptRecord& script) {
    struct Compiled {
        uint8_t slot;
        uint8_t positions[2];  // record positions of entries 0 and 1 (0xFF: none)
    };
    constexpr Compiled kCompiled[] = {
        {command::kIf, {command::if_::kCondition, 0xFF}},
        {command::kElif, {command::elif::kCondition, 0xFF}},
        {command::kLoop, {command::loop::kCount, 0xFF}},
        {command::kSet, {command::set::kTarget, command::set::kValue}},
    };
    constexpr uint8_t kIntegerMode = 1;
    script.fastCommands.assign(script.commandCount + 1, FastCommand{});
    std::vector<uint32_t> firsts(2 * (script.commandCount + 1), 0);
    for (int32_t i = 0; i < script.commandCount; ++i) {
        const uint8_t slot = static_cast<uint8_t>(script.image[kScriptHeader + 4 * i]);
        for (const Compiled& entry : kCompiled) {
            if (entry.slot != slot || script.argumentCounts[i] == 0) continue;
            bool all = true;
            for (int k = 0; k < 2; ++k) {
                if (entry.positions[k] == 0xFF) continue;
                const auto* record =
                    static_cast<const uint8_t*>(script.argumentRecords[i]) + kRecordSize * entry.positions[k];
                all = record[2] == kIntegerMode &&
                      compileFastExpression(script.argumentData + readU32(record + 8), readU32(record + 4),
                                            script.fastCode, firsts[2 * i + k], script.fastCommands[i].count[k]) &&
                      all;
            }
            const auto* first = static_cast<const uint8_t*>(script.argumentRecords[i]);
            script.fastCommands[i].op = first[3];
            if (all && compiledCommandTable[slot]) script.handlers[i] = compiledCommandTable[slot];
        }
    }
    // The pool is complete: the forms can point into it.
    for (int32_t i = 0; i < script.commandCount; ++i) {
        for (int k = 0; k < 2; ++k) {
            if (script.fastCommands[i].count[k])
                script.fastCommands[i].code[k] = script.fastCode.data() + firsts[2 * i + k];
        }
    }
}

// Stands after a script's last command, which always leaves it: reached only through damaged
// data.
int pastEndOfScript() { return reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop); }

}  // namespace

void ScriptFiles::reset() { *this = ScriptFiles{}; }

int loadVariableTableSize() {
    std::string file;
    if (readCompiled(kVariableTableFile, file) != 0) return -1;
    if (file.size() < 16) return refuseDamaged(kVariableTableFile);
    if (readI32(file.data() + 4) != kFormatVersion)
        return reportErrorPlain(ErrorCode::ScriptFormatMismatch, Severity::Stop);
    scriptFiles.highestVariable = readI32(file.data() + 8);
    scriptFiles.buildValue = readI32(file.data() + 12);
    // A table beyond the numbers expressions can name can only come from a damaged file; it is
    // refused before anything is allocated for it.
    if (scriptFiles.highestVariable < 0 || scriptFiles.highestVariable > kHighestAddressableVariable)
        return refuseDamaged(kVariableTableFile);
    return createVariableTable(scriptFiles.highestVariable);
}

int loadScriptList() {
    std::string file;
    if (readCompiled(kScriptListFile, file) != 0) return -1;
    if (file.size() < 12) return refuseDamaged(kScriptListFile);
    const uint32_t count = readU32(file.data() + 8);
    // Each record takes at least 28 bytes.
    if (count > (file.size() - 12) / 28) return refuseDamaged(kScriptListFile);
    scriptFiles.scriptNames.assign(count + 1, std::string());
    scriptFiles.scriptValues.assign(count, 0);
    scriptFiles.scripts.clear();
    scriptFiles.scripts.resize(count + 1);
    size_t at = 12;
    for (uint32_t record = 0; record < count; ++record) {
        if (file.size() - at < 8) return refuseDamaged(kScriptListFile);
        const uint32_t number = readU32(file.data() + at);
        const uint32_t length = readU32(file.data() + at + 4);
        if (number > count) return reportError(ErrorCode::BadScriptNumber, Severity::Stop);
        if (length > file.size() - at - 8 || file.size() - at - 8 - length < 20) return refuseDamaged(kScriptListFile);
        scriptFiles.scriptNames[number].assign(file.data() + at + 8, length);
        scriptFiles.scriptValues[record] = readI32(file.data() + at + 24 + length);
        at += 28 + length;
    }
    return 0;
}

int loadLabels() {
    std::string file;
    if (readCompiled(kLabelsFile, file) != 0) return -1;
    constexpr size_t kLabelsStart = 12 + 256 * 4;
    if (file.size() < kLabelsStart) return refuseDamaged(kLabelsFile);
    const uint32_t count = readU32(file.data() + 8);
    if (count > (file.size() - kLabelsStart) / 13) return refuseDamaged(kLabelsFile);
    for (size_t b = 0; b < 256; ++b) scriptFiles.bucketStarts[b] = readU32(file.data() + 12 + 4 * b);
    scriptFiles.bucketStarts[0] = 0;  // whatever the file says
    scriptFiles.labels.assign(count, LabelRecord{});
    size_t at = kLabelsStart;
    for (LabelRecord& label : scriptFiles.labels) {
        if (at >= file.size()) return refuseDamaged(kLabelsFile);
        const size_t length = static_cast<uint8_t>(file[at]);
        if (file.size() - at < 13 + length) return refuseDamaged(kLabelsFile);
        const char* record = file.data() + at;
        label.name.assign(record + 1, length);
        label.hash = readU32(record + 1 + length);
        label.commandIndex = readI32(record + 5 + length);
        label.scriptNumber = readU16(record + 9 + length);
        label.blockDepth = static_cast<uint8_t>(record[11 + length]);
        label.loopDepth = static_cast<uint8_t>(record[12 + length]);
        at += 13 + length;
    }
    return 0;
}

int findLabel(const char* name, size_t length) {
    const uint32_t hash = murmurHash2(name, length);
    const std::vector<LabelRecord>& labels = scriptFiles.labels;
    for (size_t i = std::min<size_t>(scriptFiles.bucketStarts[hash >> 24], labels.size()); i < labels.size(); ++i) {
        if (labels[i].hash == hash && labels[i].name.size() == length &&
            std::memcmp(labels[i].name.data(), name, length) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int loadScript(int number) {
    if (number < 0 || static_cast<size_t>(number) >= scriptFiles.scripts.size()) return 0;
    std::unique_ptr<ScriptRecord>& entry = scriptFiles.scripts[number];
    if (entry) return entry->loaded ? 1 : 0;
    entry = std::make_unique<ScriptRecord>();
    ScriptRecord& script = *entry;
    char name[32];
    std::snprintf(name, sizeof name, "qnbin\\qnt%05d.qbn", number);
    if (readCompiled(name, script.image) != 0) return 0;

    // Header: command count and the four section sizes, which must describe the file exactly.
    std::string& image = script.image;
    if (image.size() < kScriptHeader) return 0;
    const uint64_t count = readU32(image.data() + 8);
    uint64_t sizes[4];
    for (int s = 0; s < 4; ++s) sizes[s] = readU32(image.data() + 12 + 4 * s);
    if (sizes[0] != count * 4 || sizes[3] != count * 4 || sizes[1] % kRecordSize != 0 ||
        kScriptHeader + sizes[0] + sizes[1] + sizes[2] + sizes[3] > image.size())
        return 0;
    uint8_t* section = reinterpret_cast<uint8_t*>(image.data()) + kScriptHeader;
    uint8_t* starts[4];
    const std::array<uint8_t, 4> key = scriptKey();
    for (int s = 0; s < 4; ++s) {
        starts[s] = section;
        scrambleSection({section, sizes[s]}, key);
        section += sizes[s];
    }

    script.commandCount = static_cast<int32_t>(count);
    script.pauseHandlers.assign(count + 1, pauseHandler);
    script.handlers.resize(count + 1);
    script.callShapes.resize(count);
    script.argumentCounts.resize(count);
    script.argumentRecords.resize(count);
    script.lineNumbers.resize(count + 1);
    script.argumentData = starts[2];
    size_t recordsLeft = sizes[1] / kRecordSize;
    const uint8_t* record = starts[1];
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* command = starts[0] + 4 * i;
        if (command[1] > recordsLeft) return 0;  // more records than the section holds
        recordsLeft -= command[1];
        script.handlers[i] =
            command[0] < kCommandSlots && commandTable[command[0]] ? commandTable[command[0]] : defaultCommandHandler;
        script.argumentCounts[i] = command[1];
        script.callShapes[i] = readU16(command + 2);
        script.argumentRecords[i] = record;
        record += kRecordSize * command[1];
        script.lineNumbers[i] = readI32(starts[3] + 4 * i);
    }
    script.handlers[count] = pastEndOfScript;
    script.lineNumbers[count] = count > 0 ? script.lineNumbers[count - 1] : 0;
    if (!recordsFitTheirData(script, sizes[2]) || !positionalRecordsValid(script)) return 0;
    compileFastExpressions(script);
    script.handlerTables = {script.pauseHandlers.data(), script.handlers.data()};
    setLoadTimeMode(true);
    resolveConstantLabels(script);
    setLoadTimeMode(false);
    script.loaded = true;
    // The script's own variables start afresh each time it is loaded (a failure is reported).
    if (!variableDefinitions.file.empty()) initVariables(number);
    return 1;
}

}  // namespace qn

/*
 * Loads the variable definitions file into memory and, at each initialisation, walks its records
 * from offset 10, initialising the variables a filter accepts. Bytes 8 and 9 hold the record
 * count. Each record has 8 fixed bytes, 4 bytes per dimension, then its initial value. The filters
 * pick globals of scope 1 or 3, the scope-2 locals of one script, or scope-1 globals by type and
 * group.
 */
#include "interp/variable_definitions.h"

#include <cstring>

#include "base/little_endian.h"
#include "interp/errors.h"
#include "interp/expression_evaluator.h"
#include "interp/run_loop.h"
#include "interp/variables.h"

namespace qn {

VariableDefinitions variableDefinitions;

namespace {

constexpr const char* kDefinitionsFile = "qnbin\\qnv.qbn";
constexpr size_t kRecordsStart = 10;
constexpr uint8_t kScopeGlobal = 1;
constexpr uint8_t kScopeLocal = 2;
constexpr uint8_t kScopeKept = 3;

// One record of the file, bounds-checked.
struct DefinitionRecord {
    uint8_t scope;
    uint8_t group;
    uint16_t script;
    uint16_t number;
    uint8_t type;
    uint8_t dimCount;
    int64_t dims[kMaxDims];
    const uint8_t* initial;  // 8 bytes, or a 16-bit length and the text's byte code
    uint32_t initialLength;
};

// Advances `at` past one record. It returns false if any part would run past the end or there are
// more than kMaxDims dimensions. For example, a text record with 2 dimensions and a 5-byte initial
// value takes 8 + 8 + 2 + 5 = 23 bytes.
bool readRecord(const std::string& file, size_t& at, DefinitionRecord& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    if (file.size() < at + 8) return false;
    record.scope = bytes[at];
    record.group = bytes[at + 1];
    record.script = readU16(bytes + at + 2);
    record.number = readU16(bytes + at + 4);
    record.type = bytes[at + 6];
    record.dimCount = bytes[at + 7];
    if (record.dimCount > kMaxDims) return false;
    at += 8;
    if (file.size() < at + 4u * record.dimCount) return false;
    for (uint8_t d = 0; d < record.dimCount; ++d) record.dims[d] = readI32(bytes + at + 4 * d);
    at += 4u * record.dimCount;
    if (record.type == kTypeText) {
        if (file.size() < at + 2) return false;
        record.initialLength = readU16(bytes + at);
        if (file.size() - at - 2 < record.initialLength) return false;
        record.initial = bytes + at + 2;
        at += 2 + record.initialLength;
    } else {
        if (file.size() < at + 8) return false;
        record.initial = bytes + at;
        record.initialLength = 8;
        at += 8;
    }
    return true;
}

int initialise(const DefinitionRecord& record) {
    if (record.number >= variables.count) return reportErrorPlain(ErrorCode::VariableNumberBeyondCount, Severity::Stop);
    InitialValue initial;
    // Each call reuses this buffer; storeText copies the text into every element before
    // initVariable returns.
    static char text[kTextBufferSize];
    if (record.type == kTypeText) {
        initial.textLength = evalText(text, 3, record.initial, record.initialLength);
        initial.text = text;
    } else if (record.type == kTypeReal) {
        initial.real = readF64(record.initial);
    } else {
        initial.integer = readI64(record.initial);
    }
    return initVariable(variables[record.number], record.group, record.type, record.dimCount, record.dims, initial);
}

// Walks every record, initialising those `wanted` accepts.
template <typename Wanted>
int initialiseWhere(Wanted&& wanted) {
    const std::string& file = variableDefinitions.file;
    if (file.size() < kRecordsStart) return reportError(ErrorCode::FileUnreadable, Severity::Stop, kDefinitionsFile);
    // The loop below reads exactly this many records; any bytes after them are ignored.
    const uint16_t count = readU16(file.data() + 8);
    size_t at = kRecordsStart;
    DefinitionRecord record;
    for (uint16_t i = 0; i < count; ++i) {
        if (!readRecord(file, at, record))
            return reportError(ErrorCode::FileUnreadable, Severity::Stop, kDefinitionsFile);
        // Stops at the first failed variable, and the records already initialised stay as they
        // are.
        if (wanted(record) && initialise(record) != 0) return -1;
    }
    return 0;
}

}  // namespace

int loadVariableDefinitions() {
    variableDefinitions.reset();
    // A missing readFile hook also gives -1, with no report from this function.
    if (!interp.hooks.readFile || interp.hooks.readFile(kDefinitionsFile, variableDefinitions.file) != 0) return -1;
    return 0;
}

int initVariables(int key) {
    if (key < 0)
        return initialiseWhere(
            [](const DefinitionRecord& r) { return r.scope == kScopeGlobal || r.scope == kScopeKept; });
    return initialiseWhere([key](const DefinitionRecord& r) { return r.scope == kScopeLocal && r.script == key; });
}

int resetGlobalVariables(const bool selected[3][4]) {
    return initialiseWhere([selected](const DefinitionRecord& r) {
        return r.scope == kScopeGlobal && r.type >= 1 && r.type <= 3 && r.group >= 1 && r.group <= 4 &&
               selected[r.type - 1][r.group - 1];
    });
}

}  // namespace qn

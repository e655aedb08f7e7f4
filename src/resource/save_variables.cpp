/*
 * Converts one variable to and from its plain form: type, dimension count, each dimension size and
 * data length as 32-bit words, then the data, with 8 bytes per integer or real element and a
 * length word plus bytes per text. serialiseVariable writes the whole variable or one element with
 * no dimensions; restoreVariable walks the form through PlainReader, checks type, dimensions and
 * lengths against the live variable, and hands the data to restoreElements, which copies numbers
 * in one block or sets texts one by one.
 */
#include "resource/save_variables.h"

#include <cstring>
#include <string>

#include "base/text_encoding.h"
#include "interp/errors.h"
#include "interp/variables.h"

namespace qn {

namespace {

constexpr uint32_t kLargestData = 40000000;
constexpr uint32_t kLongestStoredText = 4096;
constexpr size_t kLargestPlainForm = UINT32_MAX;

// The script's words for the three types, named in the type mismatch report.
const char* typeName(uint32_t type) {
    switch (type) {
        case kTypeInteger: return "int";
        case kTypeReal: return "real";
        default: return "str";
    }
}

// A null text counts as empty, so it is saved as a length word of 0.
uint32_t textLength(const char* text) { return text ? static_cast<uint32_t>(std::strlen(text)) : 0; }

// Bytes the data of elements first..last-1 take in the plain form.
uint64_t dataBytes(const VariableRecord& record, int64_t first, int64_t last) {
    // Integers and reals take 8 bytes each; texts are summed one by one at 4 bytes plus their
    // length: texts "ab" and null give 6 + 4 = 10.
    if (record.type != kTypeText) return uint64_t(last - first) * 8;
    uint64_t total = 0;
    for (int64_t i = first; i < last; ++i) total += 4 + uint64_t(textLength(record.texts[i]));
    return total;
}

// Reads the plain form front to back; every read is checked against the end.
struct PlainReader {
    const uint8_t* at;
    const uint8_t* end;
    bool take(size_t length) {
        // The remaining count is compared with the request before the pointer moves, so a huge
        // length cannot step it past `end`.
        if (size_t(end - at) < length) return false;
        at += length;
        return true;
    }
    bool u32(uint32_t& value) {
        if (size_t(end - at) < 4) return false;
        value = readU32(at);
        at += 4;
        return true;
    }
};

void showDamagedSave(const char* sourceName) {
    static const std::string warning = utf8ToSjis(
        "※不正セーブファイルの可能性※\r\n\r\n[%s]\r\n\r\n"
        "このままこのセーブファイルを読み込むと、予期せぬ動作をおこなう恐れがあります。\r\n"
        "読み込みを強制的に中断します。");
    showMessage("", warning.c_str(), sourceName);
}

// Copies `count` elements from `data` (exactly `length` bytes) into the variable from element
// `first`. 0, or -1 after the report.
int restoreElements(const RestoreTarget& target, int64_t first, int64_t count, const uint8_t* data, uint32_t length) {
    VariableRecord& record = variables[target.number];
    if (record.type != kTypeText) {
        // The data must hold exactly 8 bytes per element: 3 elements need 24.
        if (uint64_t(length) != uint64_t(count) * 8)
            return reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);
        // An element outside the variable is ignored, as every element write does.
        if (first < 0 || first >= record.elementCount) return 0;
        void* elements = record.type == kTypeInteger ? static_cast<void*>(record.ints + first)
                                                     : static_cast<void*>(record.reals + first);
        std::memcpy(elements, data, size_t(count) * 8);
        return 0;
    }
    PlainReader reader{data, data + length};
    for (int64_t i = 0; i < count; ++i) {
        uint32_t size = 0;
        if (!reader.u32(size)) return reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);
        // A text longer than 4096 bytes is treated as a damaged save: the warning naming the
        // source is shown instead of DamagedData.
        if (size > kLongestStoredText) {
            showDamagedSave(target.sourceName);
            return -1;
        }
        // The text is read in place, before take moves past it, and handed to setTextElement with
        // its length.
        const char* text = reinterpret_cast<const char*>(reader.at);
        if (!reader.take(size)) return reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);
        if (setTextElement(target.number, first + i, text, size) != 0) return -1;
    }
    // Bytes left after the last text mean the lengths disagree, which also counts as damage.
    return reader.at == reader.end ? 0 : reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);
}

}  // namespace

bool serialiseVariable(const VariableRecord& record, bool whole, int64_t element, SaveBytes& out) {
    // A single element is saved only from an array; a variable with no dimensions is saved whole
    // even when `whole` is false.
    const bool single = !whole && record.dimCount > 0;
    const int64_t first = single ? element : 0;
    const int64_t last = single ? element + 1 : record.elementCount;
    if (first < 0 || last > record.elementCount) return false;
    const uint32_t dimCount = single ? 0 : record.dimCount;
    const uint64_t data = dataBytes(record, first, last);
    const uint64_t total = 12 + 4 * uint64_t(dimCount) + data;
    // The whole form is sized and reserved up front, so the appends below are not checked one by
    // one.
    if (out.size + total > kLargestPlainForm || !out.reserveMore(size_t(total))) return false;
    out.appendU32(record.type);
    out.appendU32(dimCount);
    for (uint32_t k = 0; k < dimCount; ++k) out.appendU32(static_cast<uint32_t>(record.dims[k]));
    out.appendU32(static_cast<uint32_t>(data));
    if (record.type == kTypeText) {
        for (int64_t i = first; i < last; ++i) {
            const uint32_t length = textLength(record.texts[i]);
            out.appendU32(length);
            out.append(record.texts[i], length);
        }
    } else {
        const void* elements = record.type == kTypeInteger ? static_cast<const void*>(record.ints + first)
                                                           : static_cast<const void*>(record.reals + first);
        out.append(elements, size_t(data));
    }
    return true;
}

int restoreVariable(const uint8_t* plain, size_t size, const RestoreTarget& target) {
    PlainReader reader{plain, plain + size};
    uint32_t type = 0;
    uint32_t dimCount = 0;
    if (!reader.u32(type)) return reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);
    const bool known = variables.isDefinedUser(target.number);
    // An unknown variable or a type unlike the stored one stops the load: an out-of-range type
    // word is damage, a valid one is reported by the stored type's name.
    if (!known || variables[target.number].type != type) {
        if (type < kTypeInteger || type > kTypeText)
            return reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);
        return reportScriptError(ErrorCode::SaveTypeMismatch, Severity::Stop, typeName(type));
    }
    if (!reader.u32(dimCount) || dimCount > uint32_t(kMaxDims))
        return reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);
    const uint8_t* dims = reader.at;
    uint32_t dataLength = 0;
    if (!reader.take(4 * size_t(dimCount)) || !reader.u32(dataLength))
        return reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);
    // A claimed data length over 40,000,000 bytes reports SaveDataTooLarge before the data is
    // located.
    if (dataLength > kLargestData) return reportScriptErrorPlain(ErrorCode::SaveDataTooLarge, Severity::Stop);
    const uint8_t* data = reader.at;
    if (!reader.take(dataLength)) return reportScriptErrorPlain(ErrorCode::DamagedData, Severity::Stop);

    const VariableRecord& record = variables[target.number];
    if (!target.whole) {
        // Restoring one element needs a form saved with no dimensions, that is, one element or a
        // non-array.
        if (dimCount != 0) return reportScriptErrorPlain(ErrorCode::SaveDimensionCountMismatch, Severity::Stop);
        return restoreElements(target, target.element, 1, data, dataLength);
    }
    if (dimCount != record.dimCount)
        return reportScriptErrorPlain(ErrorCode::SaveDimensionCountMismatch, Severity::Stop);
    for (uint32_t k = 0; k < dimCount; ++k) {
        // Each stored dimension size must equal the variable's current size; otherwise nothing is
        // written.
        if (readI32(dims + 4 * k) != record.dims[k])
            return reportScriptErrorPlain(ErrorCode::SaveDimensionSizeMismatch, Severity::Stop);
    }
    return restoreElements(target, 0, record.elementCount, data, dataLength);
}

}  // namespace qn

/*
 * Holds the variable table and the element storage of each record. initVariable caps and computes
 * the element count, allocates the one array for the type and fills it. The readers and writers
 * find the record through elementOwner, ignore variables or elements outside it, and convert
 * between integers and reals. Text elements are separately allocated strings whose capacity only
 * grows, with null meaning empty. Any failed initialisation leaves the record undefined and
 * without arrays.
 */
#include "interp/variables.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "interp/errors.h"

namespace qn {

VariableTable variables;

namespace {

VariableRecord* elementOwner(int32_t variable, int64_t element) {
    if (variable < 0 || variable >= variables.count) return nullptr;
    VariableRecord& record = variables[variable];
    // The unsigned cast turns a negative element into a huge one, so one comparison rejects both
    // ends; -1 becomes 2^64 - 1.
    return static_cast<uint64_t>(element) < static_cast<uint64_t>(record.elementCount) ? &record : nullptr;
}

// The product of the sizes, or 0 when a size is 0 or below. Once the product passes the limit
// it is held just above it, so eight large sizes cannot wrap around to a small count.
int64_t productOfSizes(uint8_t dimCount, const int64_t* dims) {
    int64_t product = 1;
    for (int d = 0; d < dimCount; ++d) {
        if (dims[d] <= 0) return 0;
        // For sizes 3000 and 3000 the product is 9,000,000, which is clamped to 4,000,001. A
        // further size of at most 4,000,000 multiplies that to about 1.6e13, which still fits in
        // int64 before it is clamped again.
        product = dims[d] > kMaxElements ? kMaxElements + 1 : product * dims[d];
        if (product > kMaxElements) product = kMaxElements + 1;
    }
    return product;
}

// Stores `length` bytes into a text element, growing its allocation when needed and keeping
// the larger one.
int storeText(VariableRecord& record, int64_t element, const char* text, uint32_t length) {
    if (length > kMaxTextLength) length = kMaxTextLength;
    char* bytes = record.texts[element];
    // Capacity counts the terminator. Storing 10 bytes into a capacity of 8 reallocates to 11;
    // storing 3 bytes later keeps the 11.
    if (record.textCapacity[element] < length + 1) {
        bytes = static_cast<char*>(std::realloc(bytes, length + 1));
        // A failed realloc leaves the old block with the element, so the element keeps its
        // previous text.
        if (!bytes) return reportScriptError(ErrorCode::OutOfMemory, Severity::Stop);
        record.texts[element] = bytes;
        // length + 1 is at most 4096 after the cut above, so it fits in uint16.
        record.textCapacity[element] = static_cast<uint16_t>(length + 1);
    }
    std::memcpy(bytes, text, length);
    bytes[length] = '\0';
    return 0;
}

// Returns -1 on an unreported allocation failure, or -2 when storeText has already reported one.
int allocateElements(VariableRecord& record, const InitialValue& initial) {
    const size_t count = static_cast<size_t>(record.elementCount);
    switch (record.type) {
        case kTypeInteger:
            record.ints = static_cast<int64_t*>(std::malloc(count * sizeof(int64_t)));
            if (!record.ints) return -1;
            for (size_t i = 0; i < count; ++i) record.ints[i] = initial.integer;
            return 0;
        case kTypeReal:
            record.reals = static_cast<double*>(std::malloc(count * sizeof(double)));
            if (!record.reals) return -1;
            for (size_t i = 0; i < count; ++i) record.reals[i] = initial.real;
            return 0;
        case kTypeText:
            record.texts = static_cast<char**>(std::calloc(count, sizeof(char*)));
            // calloc makes every text null and every capacity 0. releaseElements can then free the
            // whole array even after a partial fill.
            record.textCapacity = static_cast<uint16_t*>(std::calloc(count, sizeof(uint16_t)));
            if (!record.texts || !record.textCapacity) return -1;
            // The empty text needs no allocation: a null element reads as empty.
            if (initial.textLength == 0) return 0;
            for (size_t i = 0; i < count; ++i) {
                if (storeText(record, static_cast<int64_t>(i), initial.text, initial.textLength) != 0) return -2;
            }
            return 0;
        // Any other type allocates nothing and still counts as success.
        default: return 0;
    }
}

}  // namespace

// free does nothing with null, so every array can be freed whatever the type. The pointers are
// nulled, so a second call frees nothing again.
void VariableRecord::releaseElements() {
    if (texts) {
        for (int64_t i = 0; i < elementCount; ++i) std::free(texts[i]);
    }
    std::free(ints);
    std::free(reals);
    std::free(texts);
    std::free(textCapacity);
    ints = nullptr;
    reals = nullptr;
    texts = nullptr;
    textCapacity = nullptr;
}

int createVariableTable(int32_t highest) {
    // For example, highest 1500 gives 1501 records and highest 10 gives 1000.
    const int32_t count = highest < kFirstUserVariable ? kFirstUserVariable : highest + 1;
    // Replacing the array destroys the old records, which releases their elements, even when the
    // new allocation fails.
    variables.records.reset(new (std::nothrow) VariableRecord[static_cast<size_t>(count)]);
    if (!variables.records) {
        variables.count = 0;
        return reportScriptError(ErrorCode::OutOfMemory, Severity::Stop);
    }
    variables.count = count;
    return 0;
}

int initVariable(VariableRecord& record, uint8_t group, uint8_t type, uint8_t dimCount, const int64_t* dims,
                 const InitialValue& initial) {
    // The record is marked undefined first, so every early return below leaves it undefined and
    // without arrays.
    record.releaseElements();
    record.type = kTypeUndefined;
    record.elementCount = 0;
    if (dimCount > kMaxDims) dimCount = kMaxDims;
    const int64_t count = productOfSizes(dimCount, dims);
    // The limit is checked before the zero case. A clamped count of 4,000,001 reports
    // TooManyElements, not NoElements.
    if (count > kMaxElements)
        return reportScriptError(ErrorCode::TooManyElements, Severity::Stop, static_cast<int>(kMaxElements));
    if (count <= 0) return reportScriptError(ErrorCode::NoElements, Severity::Stop);
    record.group = group;
    record.dimCount = dimCount;
    // Each size is positive and no larger than the product, which is at most 4,000,000, so it fits
    // in int32.
    for (int d = 0; d < kMaxDims; ++d) record.dims[d] = d < dimCount ? static_cast<int32_t>(dims[d]) : 0;
    record.type = type;
    record.elementCount = count;
    const int result = allocateElements(record, initial);
    if (result == 0) return 0;
    record.releaseElements();
    record.type = kTypeUndefined;
    record.elementCount = 0;
    // storeText has already reported its failure.
    return result == -2 ? -1 : reportScriptError(ErrorCode::OutOfMemory, Severity::Stop);
}

int setIntElement(int32_t variable, int64_t element, int64_t value) {
    VariableRecord* record = elementOwner(variable, element);
    // Outside elements are ignored and return 0 without a report.
    if (!record) return 0;
    switch (record->type) {
        case kTypeInteger: record->ints[element] = value; return 0;
        case kTypeReal: record->reals[element] = static_cast<double>(value); return 0;
        default: return reportScriptError(ErrorCode::TypeMismatch, Severity::Stop);
    }
}

int setRealElement(int32_t variable, int64_t element, double value) {
    VariableRecord* record = elementOwner(variable, element);
    if (!record) return 0;
    switch (record->type) {
        // For example, 2.9 becomes 2, -2.9 becomes -2, and NaN becomes INT64_MIN.
        case kTypeInteger: record->ints[element] = truncateToInt64(value); return 0;
        case kTypeReal: record->reals[element] = value; return 0;
        default: return reportScriptError(ErrorCode::TypeMismatch, Severity::Stop);
    }
}

int setTextElement(int32_t variable, int64_t element, const char* text, uint32_t length) {
    VariableRecord* record = elementOwner(variable, element);
    if (!record) return 0;
    if (record->type != kTypeText) return reportScriptError(ErrorCode::TypeMismatch, Severity::Stop);
    return storeText(*record, element, text, length);
}

int64_t getIntElement(int32_t variable, int64_t element) {
    const VariableRecord* record = elementOwner(variable, element);
    if (!record) return 0;
    switch (record->type) {
        case kTypeInteger: return record->ints[element];
        case kTypeReal: return truncateToInt64(record->reals[element]);
        default: return 0;
    }
}

double getRealElement(int32_t variable, int64_t element) {
    const VariableRecord* record = elementOwner(variable, element);
    if (!record) return 0.0;
    switch (record->type) {
        case kTypeInteger: return static_cast<double>(record->ints[element]);
        case kTypeReal: return record->reals[element];
        default: return 0.0;
    }
}

const char* getTextElement(int32_t variable, int64_t element, uint32_t* length) {
    const VariableRecord* record = elementOwner(variable, element);
    // A null element or a non-text variable reads as the empty text with length 0.
    const char* text = record && record->type == kTypeText ? record->texts[element] : nullptr;
    if (!text) {
        *length = 0;
        return "";
    }
    *length = static_cast<uint32_t>(std::strlen(text));
    return text;
}

}  // namespace qn

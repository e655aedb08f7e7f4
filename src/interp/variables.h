// Script variables: one record per variable number. Numbers below 1000 are system variables
// (their records only carry the type the compiler gave them; the values are computed on
// demand), numbers from 1000 up are user variables: integer, real or text arrays of up to 8
// dimensions, a plain variable being an array of one element.
#pragma once

#include <cstdint>
#include <memory>

namespace qn {

constexpr int32_t kFirstUserVariable = 1000;
constexpr int kMaxDims = 8;
constexpr int64_t kMaxElements = 4000000;
// Script texts hold at most 4095 bytes; buffers that receive one hold 4096 with the terminator.
constexpr uint32_t kTextBufferSize = 4096;
constexpr uint32_t kMaxTextLength = kTextBufferSize - 1;

// Variable types.
constexpr uint8_t kTypeUndefined = 0;
constexpr uint8_t kTypeInteger = 1;
constexpr uint8_t kTypeReal = 2;
constexpr uint8_t kTypeText = 3;

struct VariableRecord {
    uint8_t group = 0;
    uint8_t type = kTypeUndefined;
    uint8_t dimCount = 0;
    int32_t dims[kMaxDims] = {};
    int64_t elementCount = 0;
    // Exactly one of the element arrays exists, the one of `type`; all come from malloc.
    int64_t* ints = nullptr;
    double* reals = nullptr;
    char** texts = nullptr;            // each 0-terminated, or null for the empty text
    uint16_t* textCapacity = nullptr;  // bytes allocated for each text element

    VariableRecord() = default;
    VariableRecord(const VariableRecord&) = delete;
    VariableRecord& operator=(const VariableRecord&) = delete;
    ~VariableRecord() { releaseElements(); }
    // Frees the element arrays; the record keeps its other fields.
    void releaseElements();
};

struct VariableTable {
    std::unique_ptr<VariableRecord[]> records;
    int32_t count = 0;

    VariableRecord& operator[](int32_t number) { return records[number]; }
    // A user variable that can be read: inside the table and defined.
    bool isDefinedUser(int64_t number) const {
        return number >= kFirstUserVariable && number < count && records[number].type != kTypeUndefined;
    }
    void reset() { *this = VariableTable{}; }
};

extern VariableTable variables;

// The value a variable is initialised with; `text` is read for text variables only.
struct InitialValue {
    int64_t integer = 0;
    double real = 0.0;
    const char* text = "";
    uint32_t textLength = 0;
};

// Creates empty records for the numbers 0 to `highest` (always at least the system numbers).
// 0, or -1 after reporting OutOfMemory.
int createVariableTable(int32_t highest);

// Sets group, type and dimensions, computes the element count, (re)allocates the elements and
// fills each with `initial`. A count above 4,000,000 reports TooManyElements, a size of 0 or below
// NoElements, a failed allocation OutOfMemory; the record is then left undefined. 0 or -1.
int initVariable(VariableRecord& record, uint8_t group, uint8_t type, uint8_t dimCount, const int64_t* dims,
                 const InitialValue& initial);

// Element writers: an element outside the variable is ignored. Integers and reals convert into
// each other (reals are truncated toward zero); a number written to a text variable or a text to
// a numeric one reports TypeMismatch. 0, or -1 after a report. Texts longer than 4095 bytes are cut.
int setIntElement(int32_t variable, int64_t element, int64_t value);
int setRealElement(int32_t variable, int64_t element, double value);
int setTextElement(int32_t variable, int64_t element, const char* text, uint32_t length);

// Element readers: a missing variable or element, or a text read as a number, gives 0, 0.0 or
// the empty text. The text stays valid until the element is written again.
int64_t getIntElement(int32_t variable, int64_t element);
double getRealElement(int32_t variable, int64_t element);
const char* getTextElement(int32_t variable, int64_t element, uint32_t* length);

// A reference value names a user variable element: the variable number in the high 32 bits,
// the element index in the low 32 bits (an element index is added to number << 32).
constexpr int64_t makeReference(int32_t variable, int64_t element) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(variable)) << 32) +
                                static_cast<uint64_t>(element));
}
constexpr int32_t referenceVariable(int64_t reference) {
    return static_cast<int32_t>(static_cast<uint64_t>(reference) >> 32);
}
constexpr int64_t referenceElement(int64_t reference) { return static_cast<uint32_t>(reference); }

// Truncation toward zero as the processor does it: NaN and values outside the int64 range give
// INT64_MIN instead of undefined behaviour.
inline int64_t truncateToInt64(double value) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (!(value >= -kTwoTo63 && value < kTwoTo63)) return INT64_MIN;
    return static_cast<int64_t>(value);
}

}  // namespace qn

// Variables in save data: the plain (uncompressed) form of a whole variable or of one element,
// and its restoration into a variable with every check a damaged or foreign save needs.
//
//   whole variable:  type, dimension count n (0..8), n dimension sizes, data byte count, data
//   one element:     type, 0, data byte count, data
//
// All fields are 32-bit; integers are stored as 8-byte values, reals as doubles, texts as a
// 4-byte length and the bytes, element after element. A plain variable (no dimensions) has the
// same form either way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resource/save_bytes.h"

namespace qn {

struct VariableRecord;

// Appends the plain form of `record`: the whole variable, or only `element`. False when memory
// ran out or the form would not fit the 32-bit sizes of the format.
bool serialiseVariable(const VariableRecord& record, bool whole, int64_t element, SaveBytes& out);

// Where a restored value goes: variable `number`, whole or only `element`. `sourceName` names
// the save in the message about a damaged text ("(mem)" for a memory slot).
struct RestoreTarget {
    int32_t number = 0;
    bool whole = true;
    int64_t element = 0;
    const char* sourceName = "";
};
// Restores `size` plain bytes into the target: the stored type must be the variable's (SaveTypeMismatch,
// or DamagedData for a type that does not exist), the dimension count 0..8 (DamagedData), the data at most
// 40,000,000 bytes (SaveDataTooLarge); the whole form needs the variable's dimensions (SaveDimensionCountMismatch, SaveDimensionSizeMismatch), the
// element form a stored plain value (SaveDimensionCountMismatch). A text longer than 4096 bytes shows the damaged
// save warning. 0, or -1 after the report.
int restoreVariable(const uint8_t* plain, size_t size, const RestoreTarget& target);

}  // namespace qn

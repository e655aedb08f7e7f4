// Arguments that several commands read alike, for the code that handles those commands
// together: the build fails when the command table gives them different numbers.
#pragma once

#include "definitions/command_numbers.h"

namespace qn::command {

// The count of leave_blocks, redo, break and next.
inline constexpr int kCountArgument = leave_blocks::kCount;
static_assert(redo::kCount == kCountArgument && break_::kCount == kCountArgument && next::kCount == kCountArgument);

// The variable with its sizes, and the starting value, of the int, real and str declarations.
inline constexpr int kDeclaredTarget = int_::kTarget;
inline constexpr int kDeclaredValue = int_::kValue;
static_assert(real::kTarget == kDeclaredTarget && str::kTarget == kDeclaredTarget);
static_assert(real::kValue == kDeclaredValue && str::kValue == kDeclaredValue);

}  // namespace qn::command

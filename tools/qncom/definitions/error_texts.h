// Texts the compiler writes into qnbin/qne.qbn (error messages of codes the run
// time has no built-in text for) and qnc.qbn (the C library's error texts).
// Written here in UTF-8; the compiler stores them as Shift-JIS. The run time reads the
// English glosses of the error messages from here too.
#pragma once

#include <span>
#include <string_view>

#include "base/error_codes.h"

namespace qn::definitions {

struct ErrorTextDefinition {
    ErrorCode code;
    std::string_view text;  // printf template; arguments in the order the engine passes them
    // One line of English for the author, shown below the text in development mode. The run
    // time formats it with the text's own arguments, so it has the same conversions in the
    // same order.
    const char* gloss;
};

// Every error code the run time reports that has no built-in text, ascending.
std::span<const ErrorTextDefinition> errorTexts();

// The gloss of a code in errorTexts(), or nullptr for a code the table does not hold.
const char* errorTextGloss(ErrorCode code);

// Texts for the C library error numbers 0..36, in number order.
inline constexpr int kSystemErrorTextCount = 37;
std::span<const std::string_view> systemErrorTexts();

}  // namespace qn::definitions

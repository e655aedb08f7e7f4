// Reading the decoded arguments of the file, clipboard and system commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "interp/argument_decoder.h"

namespace qn::file_arguments {

inline bool given(int k) { return args.given(k); }
inline int64_t value(int k) { return args.argValue[args.position(k)]; }
inline std::string_view text(int k) {
    const int p = args.position(k);
    return {args.argText[p], args.argTextLength[p]};
}

// The variable element a result argument references.
struct Result {
    int32_t variable = 0;
    int64_t element = 0;
};
inline Result result(int k) {
    const int p = args.position(k);
    return {args.argVariable[p], args.argElement[p]};
}

}  // namespace qn::file_arguments

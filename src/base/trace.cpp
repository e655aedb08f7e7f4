/*
 * Formats a printf-style line, sized by a measuring pass, for the installed sink; without a sink
 * nothing is formatted.
 */
#include "base/trace.h"

#include <cstdarg>
#include <cstdio>

namespace qn {

TraceState trace;

void traceLine(const char* format, ...) {
    if (!trace.sink) return;
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    // The measuring pass consumes its argument list, so it works on a copy.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string line;
    if (length > 0) {
        line.resize(static_cast<size_t>(length));
        std::vsnprintf(line.data(), line.size() + 1, format, arguments);
    }
    va_end(arguments);
    trace.sink(line);
}

}  // namespace qn

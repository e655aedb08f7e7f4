// The trace hook: the engine's own diagnostic lines (repair notes of the file pipeline, renderer
// start-up notes, the system information report). A released engine keeps them nowhere, so the
// hook discards every line until a sink is installed (tests and debugging builds do that).
#pragma once

#include <string>

namespace qn {

struct TraceState {
    // Receives each finished line (Shift-JIS, no line feed); null discards it unformatted.
    void (*sink)(const std::string& line) = nullptr;
    void reset() { *this = TraceState{}; }
};

extern TraceState trace;

void traceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qn

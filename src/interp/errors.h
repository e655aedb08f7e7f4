// Error reporting by six-digit code, and plain message boxes for messages outside the codes.
// Only the first report of a process is shown; every report stores its flag into
// `interp.quitRequested` (1: the engine stops after it, 0: execution continues).
#pragma once

#include <cstdint>
#include <string>

namespace qn {

constexpr const char* kDefaultErrorCaption = "QUARNE Debug Info.";

struct ErrorState {
    bool dialogShown = false;
    std::string caption = kDefaultErrorCaption;
    // Shows a finished report text (Shift-JIS); the default shows a message box owned by the
    // game window. Replaced by the full error dialog where one exists.
    void (*showDialog)(const std::string& caption, const std::string& text) = nullptr;
    // The platform handle of window 0 (0 while it does not exist), for owning message boxes.
    int (*ownerWindow)() = nullptr;
    void reset();
};

extern ErrorState errors;

// The text for a code: the built-in text, else the internal-error text.
const char* errorText(int32_t code);

// Report `code`; the text is formatted printf-style with the arguments. Returns -1 so that a
// caller can `return reportError(...)`.
int reportError(int32_t code, int flag, ...);
int reportErrorPlain(int32_t code, int flag);
// A report whose text is given directly rather than through a code.
int reportErrorText(int flag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A system-modal message box with an OK button and no owner; caption and format are Shift-JIS.
void showMessage(const char* caption, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qn

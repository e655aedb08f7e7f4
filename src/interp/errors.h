// Error reporting by six-digit code, and plain message boxes for messages outside the codes.
// Only the first report of a process is shown; every report stores its severity into
// `interp.quitRequested` (1 after Severity::Stop: the engine stops after it, 0 after
// Severity::Continue: execution continues).
//
// The text of a code is the engine's built-in one, else the row of the game's error-message
// file qnbin\qne.qbn, else the internal-error text. A report made while a script runs can carry
// the script's file and line; in development mode (`interp.developmentMode` 1) the dialog then
// offers Edit, which opens that file in the author's editor at that line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error_codes.h"

namespace qn {

constexpr const char* kDefaultErrorCaption = "QUARNE Debug Info.";
constexpr int kErrorTableRows = 256;

// Whether the engine stops after a report or carries on.
enum class Severity { Continue, Stop };

struct ErrorRow {
    int32_t code = 0;
    const char* text = "";  // Shift-JIS, points into ErrorState::tableBytes
};

struct ErrorState {
    bool dialogShown = false;
    std::string caption = kDefaultErrorCaption;

    // Where the last report happened: the script source file (Shift-JIS, as the compiled script
    // names it; empty when no script was running) and its line (1 when none is known).
    std::string errorScriptFile;
    int errorLine = 1;

    // qnbin/qne.qbn, kept whole: the rows point into it. `rowCount` is the count the file
    // gives; `rows` holds the rows actually present (at most kErrorTableRows).
    std::string tableBytes;
    int32_t rowCount = 0;
    std::vector<ErrorRow> rows;

    // The game folder (a machine path ending in '/'): script file names are relative to it.
    std::string exeDir;

    // Set by the layers above the interpreter.
    // Reads a compiled file through the file pipeline: 0, or negative after the pipeline has
    // reported why.
    int (*readFile)(const char* name, std::string& bytes) = nullptr;
    // The running script's source file name and the line of the running command; false when no
    // script is loaded or no command is running.
    bool (*scriptPosition)(std::string& file, int& line) = nullptr;
    // Brings the pointer back when the game has hidden it, before the dialog opens.
    void (*showCursor)() = nullptr;
    // The platform handle of window 0 (0 while it does not exist), for owning the dialog.
    int (*ownerWindow)() = nullptr;
    // Replaces the error dialog (tests collect the finished report texts with it).
    void (*showDialog)(const std::string& caption, const std::string& text) = nullptr;

    void reset();
};

extern ErrorState errors;

// Reads qnbin\qne.qbn through `errors.readFile`: 0, or -1 when it could not be read.
int loadErrorTable();

// The text for a code: the built-in text, else the first table row with the code, else the
// internal-error text. The game's table may hold codes of its own, beyond ErrorCode's names.
const char* errorText(ErrorCode code);

// The English gloss of the text for a code (a printf template taking the same arguments as the
// text), added below the text in development mode. A code whose text comes from the game's
// error-message file has the gloss our compiler's table holds for it, if any; the licences have
// none.
const char* errorGloss(ErrorCode code);
// The codes the engine has texts of its own for (the licences aside).
std::vector<ErrorCode> builtInErrorCodes();

// Report `code`; the text is formatted printf-style with the arguments. Returns -1 so that a
// caller can `return reportError(...)`.
int reportError(ErrorCode code, Severity severity, ...);
int reportErrorPlain(ErrorCode code, Severity severity);
// The same, headed by the running script's file and line when a script command is running.
int reportScriptError(ErrorCode code, Severity severity, ...);
int reportScriptErrorPlain(ErrorCode code, Severity severity);
// A report whose text is given directly rather than through a code.
int reportErrorText(Severity severity, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The arguments that open `path` at `line` in `program` (a path or a bare name): the editors
// the engine knows get their own way of naming the line, any other program gets just the
// path, or "+LINE PATH" when the program came from $VISUAL or $EDITOR (`fromEnvironment`).
std::vector<std::string> editorArguments(const std::string& program, const std::string& path, int line,
                                         bool fromEnvironment);

// A system-modal message box with an OK button and no owner; caption and format are Shift-JIS.
void showMessage(const char* caption, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qn

#include "interp/errors.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/exit_codes.h"
#include "base/little_endian.h"
#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "definitions/error_texts.h"
#include "interp/licence_notices.h"
#include "interp/run_loop.h"
#include "platform/platform.h"

namespace qn {

ErrorState errors;

void ErrorState::reset() { *this = ErrorState{}; }

namespace {

struct BuiltInText {
    ErrorCode code;
    const char* utf8;
    // One line of English for the author, shown after the text in development mode; it takes
    // the text's arguments in the same order.
    const char* gloss;
};

// Texts the engine always knows; they win over the game's own error-message file.
constexpr BuiltInText kBuiltInTexts[] = {
    {ErrorCode::OutOfMemory, "メモリ不足です。", "Out of memory."},
    {ErrorCode::FileUnreadable, "[%s]ファイルを\n読み込めませんでした。", "The file [%s] could not be read."},
    {ErrorCode::FileOutOfMemory, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。",
     "The file [%s] could not be read: out of memory."},
    {ErrorCode::NoSuchFile, "[%s]ファイルが\n存在しません。", "The file [%s] does not exist."},
    {ErrorCode::DamagedArchiveEntry, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s",
     "A damaged file was found in a pack file (pack file %s, file %s)."},
    {ErrorCode::TooManyFolders, "フォルダの数が多すぎます。", "There are too many folders."},
    {ErrorCode::FoldersTooDeep, "フォルダの階層が深すぎます。", "The folders are nested too deeply."},
    {ErrorCode::ArchiveFormatMismatch, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]",
     "The pack file [%s] is not in the format this engine reads."},
    {ErrorCode::TooManyArchives, "パックファイルを同時に扱えるのは %d 個までです。",
     "At most %d pack files can be used at once."},
    {ErrorCode::TooManyArchiveEntries, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。",
     "The pack files hold more than %d files in all."},
    {ErrorCode::DuplicateArchiveEntry, "パックファイル内のファイル\n[%s]が\n重複しています。",
     "The file [%s] is in the pack files twice."},
    {ErrorCode::ExpandOutOfMemory, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。",
     "The file [%s] could not be decompressed: out of memory."},
    {ErrorCode::ExpandBufferTooSmall, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。",
     "[Internal error] The file [%s] could not be decompressed: the buffer is too small."},
    {ErrorCode::ArchiveUnopened, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。",
     "[Internal error] The pack file [%s] could not be opened."},
};
constexpr const char* kInternalErrorText =
    "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。";
constexpr const char* kInternalErrorGloss =
    "[Internal error] This error code has no text; please ask the system's developers.";
// Heads a report made while a script runs: the source file and the line of the command.
constexpr const char* kPositionHeader = "[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n";

constexpr size_t kBuiltInCount = sizeof kBuiltInTexts / sizeof kBuiltInTexts[0];

// The engine's texts are Shift-JIS; the table above is written in UTF-8 and converted once.
struct ConvertedTexts {
    std::string builtIn[kBuiltInCount];
    std::string internalError;
    std::string licence;
    std::string positionHeader;
    ConvertedTexts() {
        for (size_t i = 0; i < kBuiltInCount; ++i) builtIn[i] = utf8ToSjis(kBuiltInTexts[i].utf8);
        internalError = utf8ToSjis(kInternalErrorText);
        licence = utf8ToSjis(licenceNotices());
        positionHeader = utf8ToSjis(kPositionHeader);
    }
};

const ConvertedTexts& convertedTexts() {
    static const ConvertedTexts texts;
    return texts;
}

// Formats without a length limit: a long text (the licence notices) is never cut short.
std::string formatText(const char* format, va_list arguments) {
    va_list measuring;
    va_copy(measuring, arguments);
    int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

std::string formatWith(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatText(format, arguments);
    va_end(arguments);
    return text;
}

// The header is formatted once more, together with the code's text and the report's
// arguments, so a '%' in a file name has to reach that second pass doubled.
std::string escapePercent(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        escaped += c;
        if (c == '%') escaped += '%';
    }
    return escaped;
}

// The report's template: the code's text, headed by the script position when one is asked
// for and a script command is running. Every report sets the error position.
std::string composeTemplate(ErrorCode code, bool withPosition) {
    errors.errorScriptFile.clear();
    errors.errorLine = 1;
    std::string file;
    int line = 1;
    if (!withPosition || !errors.scriptPosition || !errors.scriptPosition(file, line)) return errorText(code);
    errors.errorScriptFile = file;
    errors.errorLine = line;
    return formatWith(convertedTexts().positionHeader.c_str(), escapePercent(file).c_str(), line) + errorText(code);
}

std::vector<std::string> splitWords(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = text; c && *c; ++c) {
        if (*c != ' ' && *c != '\t') {
            word += *c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Edit: opens the failing script's source in the program the desktop associates with it, or
// else in $VISUAL or $EDITOR; nothing happens when there is none.
void launchEditor() {
    std::string name = errors.errorScriptFile;
    replaceChar(name, '\\', '/');
    const std::string path = errors.exeDir + sjisToUtf8(name);
    std::vector<std::string> command;
    bool fromEnvironment = false;
    if (std::string program = associatedProgram(path); !program.empty()) {
        command.push_back(program);
    } else {
        for (const char* variable : {"VISUAL", "EDITOR"}) {
            command = splitWords(std::getenv(variable));
            fromEnvironment = !command.empty();
            if (fromEnvironment) break;
        }
    }
    if (command.empty()) return;
    // An editor variable may carry options of its own ("code --wait"); they come first.
    std::vector<std::string> arguments(command.begin() + 1, command.end());
    for (std::string& argument : editorArguments(command[0], path, errors.errorLine, fromEnvironment))
        arguments.push_back(std::move(argument));
    startProgram(command[0], arguments);
}

void showErrorDialog(const std::string& text) {
    if (errors.dialogShown) return;
    errors.dialogShown = true;
    if (errors.showCursor) errors.showCursor();
    if (errors.showDialog) {
        errors.showDialog(errors.caption, text);
        return;
    }
    ErrorDialogRequest request;
    request.owner = errors.ownerWindow ? errors.ownerWindow() : 0;
    request.caption = sjisToUtf8(errors.caption);
    // The text keeps its line feeds: SDL's box and the terminal want LF, not the CR LF of a
    // Windows edit box.
    request.text = sjisToUtf8(text);
    request.editShown = interp.developmentMode == 1;
    request.editEnabled = request.editShown && !errors.errorScriptFile.empty();
    request.editDefault = request.editEnabled;
    request.onEdit = launchEditor;
    backend().errorDialog(request);
}

// `gloss` is null for a report that has none (one whose text is given directly has no code).
int reportFormatted(const std::string& format, const char* gloss, Severity severity, va_list arguments) {
    const bool stops = severity == Severity::Stop;
    interp.quitRequested = stops ? 1 : 0;
    if (stops) noteFailure(kExitScriptError);
    va_list glossArguments;
    va_copy(glossArguments, arguments);
    std::string text = formatText(format.c_str(), arguments);
    // Players' dialogs keep the texts exactly; the author also reads them in English.
    if (gloss && interp.developmentMode == 1) text += "\n\n" + formatText(gloss, glossArguments);
    va_end(glossArguments);
    showErrorDialog(text);
    return -1;
}

// Editors that take the line on their command line, by program file name (compared without
// regard to case). In a format %d is the line, %s the path and %c a double quote; the quotes
// only group a word, as on a Windows command line, and never reach the program.
struct EditorFormat {
    const char* program;
    const char* format;
};
constexpr EditorFormat kEditorFormats[] = {
    {"apsaly.exe", " /j%d %s"},
    {"EmEditor.exe", " %c%s%c /l %d"},
    {"Ginnie.exe", " %c%s%c /r%d"},
    {"GinnieFE.exe", " %c%s%c /r%d"},
    {"Jcref.exe", " %c%s%c /r%d"},
    {"JmEdit2.exe", " %c%s%c/%d"},
    {"K2Editor.exe", " %s /j%d"},
    {"MIW.exe", " %c%s+%d%c"},
    {"oseditor2.exe", " /j%d %s"},
    {"otbedit.exe", " %s /r%d"},
    {"QXW32.exe", " -J%d %c%s%c"},
    {"tepa.exe", " /j%d %c%s%c"},
    {"TeraPad.exe", " /jl=%d %s"},
    {"whinny.exe", " %c%s/%d%c"},
    {"WZEDITOR.exe", " %s /j%d"},
    {"sakura.exe", " %c%s%c -Y=%d"},
    {"hidemaru.exe", " /j%d %c%s%c"},
    {"code", " -g %s:%d"},
    {"gedit", " +%d %s"},
    {"kate", " -l %d %s"},
    {"emacs", " +%d %s"},
};
constexpr const char* kOtherProgramFormat = " %s";
// vi, nano, emacs and most editors named in $VISUAL or $EDITOR take the line this way.
constexpr const char* kEnvironmentEditorFormat = " +%d %s";

}  // namespace

int loadErrorTable() {
    constexpr const char* kErrorFileName = "qnbin\\qne.qbn";
    constexpr size_t kRowCountOffset = 8;
    constexpr size_t kRowsOffset = 16;
    std::string bytes;
    if (!errors.readFile || errors.readFile(kErrorFileName, bytes) != 0) return -1;
    errors.tableBytes = std::move(bytes);
    errors.rows.clear();
    const std::string& data = errors.tableBytes;
    errors.rowCount = data.size() >= kRowCountOffset + 4 ? readI32(data.data() + kRowCountOffset) : 0;
    // Rows beyond the table's 256 are ignored; so is a row cut off by the end of the file.
    const size_t wanted = static_cast<size_t>(std::clamp(errors.rowCount, 0, kErrorTableRows));
    size_t position = kRowsOffset;
    while (errors.rows.size() < wanted && position + 4 < data.size()) {
        const char* text = data.data() + position + 4;
        const void* terminator = std::memchr(text, 0, data.size() - position - 4);
        if (!terminator) break;
        errors.rows.push_back(ErrorRow{readI32(data.data() + position), text});
        position = static_cast<size_t>(static_cast<const char*>(terminator) - data.data()) + 1;
    }
    return 0;
}

const char* errorText(ErrorCode code) {
    const ConvertedTexts& texts = convertedTexts();
    if (code == ErrorCode::LicenceNotices) return texts.licence.c_str();
    for (size_t i = 0; i < kBuiltInCount; ++i) {
        if (kBuiltInTexts[i].code == code) return texts.builtIn[i].c_str();
    }
    for (const ErrorRow& row : errors.rows) {
        if (row.code == static_cast<int32_t>(code)) return row.text;
    }
    return texts.internalError.c_str();
}

const char* errorGloss(ErrorCode code) {
    if (code == ErrorCode::LicenceNotices) return nullptr;
    for (const BuiltInText& text : kBuiltInTexts) {
        if (text.code == code) return text.gloss;
    }
    for (const ErrorRow& row : errors.rows) {
        if (row.code == static_cast<int32_t>(code)) return definitions::errorTextGloss(code);
    }
    return kInternalErrorGloss;
}

std::vector<ErrorCode> builtInErrorCodes() {
    std::vector<ErrorCode> codes;
    for (const BuiltInText& text : kBuiltInTexts) codes.push_back(text.code);
    return codes;
}

int reportError(ErrorCode code, Severity severity, ...) {
    va_list arguments;
    va_start(arguments, severity);
    int result = reportFormatted(composeTemplate(code, false), errorGloss(code), severity, arguments);
    va_end(arguments);
    return result;
}

int reportErrorPlain(ErrorCode code, Severity severity) { return reportError(code, severity); }

int reportScriptError(ErrorCode code, Severity severity, ...) {
    va_list arguments;
    va_start(arguments, severity);
    int result = reportFormatted(composeTemplate(code, true), errorGloss(code), severity, arguments);
    va_end(arguments);
    return result;
}

int reportScriptErrorPlain(ErrorCode code, Severity severity) { return reportScriptError(code, severity); }

int reportErrorText(Severity severity, const char* format, ...) {
    errors.errorScriptFile.clear();
    errors.errorLine = 1;
    va_list arguments;
    va_start(arguments, format);
    int result = reportFormatted(format, nullptr, severity, arguments);
    va_end(arguments);
    return result;
}

std::vector<std::string> editorArguments(const std::string& program, const std::string& path, int line,
                                         bool fromEnvironment) {
    const size_t slash = program.find_last_of("/\\");
    const std::string fileName = slash == std::string::npos ? program : program.substr(slash + 1);
    const char* format = fromEnvironment ? kEnvironmentEditorFormat : kOtherProgramFormat;
    for (const EditorFormat& editor : kEditorFormats) {
        if (equalIgnoringAsciiCase(fileName, editor.program)) {
            format = editor.format;
            break;
        }
    }
    // Words are separated by spaces outside quotes; the placeholders are filled inside a word,
    // so a path with spaces stays one argument.
    std::vector<std::string> arguments;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (const char* c = format; *c; ++c) {
        if (*c == ' ' && !quoted) {
            if (inWord) arguments.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (*c != '%' || c[1] == '\0') {
            word += *c;
            continue;
        }
        switch (*++c) {
            case 'c': quoted = !quoted; break;
            case 's': word += path; break;
            case 'd': word += std::to_string(line); break;
            default: word += *c; break;
        }
    }
    if (inWord) arguments.push_back(std::move(word));
    return arguments;
}

void showMessage(const char* caption, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string message = formatText(format, arguments);
    va_end(arguments);
    MessageBoxRequest request;
    request.caption = sjisToUtf8(caption);
    request.text = sjisToUtf8(message);
    backend().messageBox(request);
}

}  // namespace qn

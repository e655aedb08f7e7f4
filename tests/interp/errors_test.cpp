/*
 * Tests error reporting: the error-text table, text lookup by code, the first-report-only dialog
 * and its quit flag, the script-position header, the Edit button with the editor it starts, and
 * English glosses in development mode. errorFile builds table bytes, storedErrorFile holds them
 * and readStoredErrorFile serves them through errors.readFile, so loadTable must come before any
 * lookup that needs the file's rows. runningScript stands for the running script command's
 * position. The scriptPosition hook reads it, and SetUp clears it so no test starts inside a
 * script.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/little_endian.h"
#include "base/text_encoding.h"
#include "definitions/error_texts.h"
#include "interp_fixture.h"
#include "support/scoped_variable.h"

namespace qn {
namespace {

namespace fs = std::filesystem;

struct TableRow {
    int32_t code;
    std::string_view utf8;
};

// qne.qbn: an 8-byte header, the row count, 4 unread bytes, then code + terminated text rows.
std::string errorFile(int32_t count, const std::vector<TableRow>& rows) {
    // The count is written apart from the rows so tests can make the two disagree. Each text is
    // stored as Shift-JIS and ended by a zero byte.
    std::string bytes(16, '\0');
    writeU32(bytes.data() + 8, static_cast<uint32_t>(count));
    for (const TableRow& row : rows) {
        char code[4];
        writeU32(code, static_cast<uint32_t>(row.code));
        bytes.append(code, 4);
        bytes += utf8ToSjis(row.utf8);
        bytes += '\0';
    }
    return bytes;
}

// Function-local statics let the captureless hooks reach test state that a plain function pointer
// cannot carry.
std::string& storedErrorFile() {
    static std::string bytes;
    return bytes;
}

int readStoredErrorFile(const char* name, std::string& bytes) {
    // Any other name reads as missing, so the loader must ask for exactly this one.
    if (std::string(name) != "qnbin\\qne.qbn") return -1;
    bytes = storedErrorFile();
    return 0;
}

struct ScriptPosition {
    std::string file;  // empty: no script command is running
    int line = 1;
};

ScriptPosition& runningScript() {
    static ScriptPosition position;
    return position;
}

bool runningScriptPosition(std::string& file, int& line) {
    // An empty file name reports no position, and the Edit button then stays disabled.
    if (runningScript().file.empty()) return false;
    file = runningScript().file;
    line = runningScript().line;
    return true;
}

class ErrorsTest : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        runningScript() = {};
        errors.readFile = readStoredErrorFile;
        errors.scriptPosition = runningScriptPosition;
    }

    void loadTable(const std::string& bytes) {
        storedErrorFile() = bytes;
        ASSERT_EQ(loadErrorTable(), 0);
    }

    // A report in a new process whose reports go to the headless error dialog instead of the
    // fixture's collection.
    const HeadlessBackend::ShownErrorDialog& reportToDialog() {
        // Clearing dialogShown lets this report show even after an earlier one. A null showDialog
        // sends it to the backend's error dialog instead of the fixture's collection.
        errors.dialogShown = false;
        errors.showDialog = nullptr;
        clock->setPrintMessages(false);
        const size_t before = clock->errorDialogs().size();
        reportScriptErrorPlain(ErrorCode::TooManyFolders, Severity::Stop);  // a text without conversions
        EXPECT_EQ(clock->errorDialogs().size(), before + 1);
        return clock->errorDialogs().back();
    }
};

TEST_F(ErrorsTest, TextsByCode) {
    // Code 104060 is in both the file and the built-in texts, 500100 only in the file, and 123456
    // in neither, giving the internal-error text.
    loadTable(errorFile(2, {{104060, "ファイルの文"}, {500100, "表の文 %d"}}));
    const TableRow cases[] = {
        {100010, "メモリ不足です。"},
        {104060, "[%s]ファイルが\n存在しません。"},  // the built-in text wins over the file's row
        {500100, "表の文 %d"},
        {901040, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
        {123456, "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。"},
    };
    for (const TableRow& c : cases) EXPECT_EQ(sjisToUtf8(errorText(ErrorCode{c.code})), c.utf8) << c.code;
}

TEST_F(ErrorsTest, MalformedErrorFilesLoadWhatIsWhole) {
    std::vector<TableRow> many;
    for (int32_t i = 0; i < 300; ++i) many.push_back({700000 + i, "行"});
    std::string cutText = errorFile(2, {{1, "一"}, {2, "二"}});
    cutText.pop_back();  // the last text loses its terminator
    struct Case {
        const char* what;
        std::string bytes;
        size_t rows;
        int32_t lastCode;
    };
    // Rows are kept only while whole, up to 256. A count beyond the rows stops at the last
    // complete row, and a row missing its terminator or part of its code is dropped. A negative
    // count or a file shorter than its 16-byte header loads no row yet still succeeds.
    const Case cases[] = {
        {"more than 256 rows", errorFile(300, many), 256, 700255},
        {"a count beyond the rows present", errorFile(9, {{1, "一"}, {2, "二"}}), 2, 2},
        {"an unterminated last text", cutText, 1, 1},
        {"a row cut inside its code", errorFile(2, {{1, "一"}}) + "\x02\x00", 1, 1},
        {"a negative count", errorFile(-1, {{1, "一"}}), 0, 0},
        {"only a header", std::string(10, '\0'), 0, 0},
    };
    for (const Case& c : cases) {
        loadTable(c.bytes);
        ASSERT_EQ(errors.rows.size(), c.rows) << c.what;
        if (c.rows) {
            EXPECT_EQ(errors.rows.back().code, c.lastCode) << c.what;
        }
    }
    // The header-only load left the table empty, so 700255 now gives the internal-error text: each
    // load replaces the rows.
    EXPECT_EQ(sjisToUtf8(errorText(ErrorCode{700255})),
              "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。")
        << "the last table is the one in use";
}

TEST_F(ErrorsTest, AMissingErrorFileFails) {
    // Both a failing read hook and no hook at all make the load fail.
    errors.readFile = [](const char*, std::string&) { return -1; };
    EXPECT_EQ(loadErrorTable(), -1);
    errors.readFile = nullptr;
    EXPECT_EQ(loadErrorTable(), -1);
}

TEST_F(ErrorsTest, OnlyTheFirstReportIsShownButEverySeverityCounts) {
    // Stop sets quitRequested and Continue clears it. The third report still changes the flag,
    // although only the first report is stored.
    EXPECT_EQ(reportError(ErrorCode::NoSuchFile, Severity::Stop, "bg01.png"), -1);
    EXPECT_EQ(interp.quitRequested, 1);
    reportErrorPlain(ErrorCode::OutOfMemory, Severity::Continue);
    EXPECT_EQ(interp.quitRequested, 0) << "a report that lets execution continue clears the request";
    reportScriptError(ErrorCode::NoSuchFile, Severity::Stop, "bg02.png");
    EXPECT_EQ(interp.quitRequested, 1);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(sjisToUtf8(reports()[0]), "[bg01.png]ファイルが\n存在しません。");
}

TEST_F(ErrorsTest, ScriptReportsAreHeadedByTheScriptPosition) {
    // The % in the name must come through unchanged, so the name is never used as a format.
    runningScript() = {utf8ToSjis("シナリオ\\100%.txt"), 120};
    reportScriptError(ErrorCode::NoSuchFile, Severity::Stop, "bg01.png");
    EXPECT_EQ(sjisToUtf8(errors.errorScriptFile), "シナリオ\\100%.txt");
    EXPECT_EQ(errors.errorLine, 120);
    reportError(ErrorCode::NoSuchFile, Severity::Stop, "bg01.png");
    EXPECT_EQ(errors.errorScriptFile, "") << "every report sets the position";
    EXPECT_EQ(errors.errorLine, 1);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(
        sjisToUtf8(reports()[0]),
        "[対象ファイル]\nシナリオ\\100%.txt\n\n[場所]\n120 行目\n\n[内容]\n\n[bg01.png]ファイルが\n存在しません。");
}

TEST_F(ErrorsTest, EditButtonFollowsDevelopmentModeAndPosition) {
    struct Case {
        const char* what;
        uint8_t developmentMode;
        const char* scriptFile;
        bool shown, enabled, isDefault;
    };
    // Edit is shown only when developmentMode is exactly 1. It is enabled and made the default
    // only when a script position exists.
    const Case cases[] = {
        {"released game", 0, "main.txt", false, false, false},
        {"system error in development", 1, "", true, false, false},
        {"script error in development", 1, "main.txt", true, true, true},
        {"development flag other than 1", 2, "main.txt", false, false, false},
    };
    for (const Case& c : cases) {
        interp.developmentMode = c.developmentMode;
        runningScript() = {c.scriptFile, 7};
        const ErrorDialogRequest& request = reportToDialog().request;
        EXPECT_EQ(request.editShown, c.shown) << c.what;
        EXPECT_EQ(request.editEnabled, c.enabled) << c.what;
        EXPECT_EQ(request.editDefault, c.isDefault) << c.what;
        EXPECT_EQ(request.caption, "QUARNE Debug Info.");
    }
}

TEST_F(ErrorsTest, WithoutADialogHookReportsGoToTheErrorDialog) {
    errors.showDialog = nullptr;
    clock->setPrintMessages(false);
    // With no showDialog hook, the report reaches the backend's error dialog, which its messages
    // also record. showMessage formats its arguments printf-style.
    reportError(ErrorCode::FileUnreadable, Severity::Stop, "bg01.png");
    showMessage("", "%s %d", "QNSnp_Compress", 3);
    ASSERT_EQ(clock->errorDialogs().size(), 1u);
    const ErrorDialogRequest& dialog = clock->errorDialogs()[0].request;
    EXPECT_EQ(dialog.caption, "QUARNE Debug Info.");
    // A Windows edit box would need CR LF; SDL's box and the terminal take LF as it is.
    EXPECT_EQ(dialog.text, "[bg01.png]ファイルを\n読み込めませんでした。");
    ASSERT_EQ(clock->messages().size(), 2u) << "the dialog is recorded as a box too";
    EXPECT_EQ(clock->messages()[0].request.text, dialog.text);
    EXPECT_EQ(clock->messages()[1].request.caption, "");
    EXPECT_EQ(clock->messages()[1].request.text, "QNSnp_Compress 3");
}

// The printf conversions of a text, in order ("%s%d"); Shift-JIS trail bytes are never '%'.
std::string conversionsOf(const std::string& text) {
    // Each '%' is taken with the next character, which is then skipped, so "%%d" yields "%%". A
    // '%' in the last byte is ignored.
    std::string found;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%') continue;
        found += text.substr(i, 2);
        ++i;
    }
    return found;
}

TEST_F(ErrorsTest, EveryTextOfTheEnginesOwnHasAnEnglishGloss) {
    // The error-message file as our compiler writes it, and a row of the game's own.
    std::vector<TableRow> rows;
    // The compiler's definitions plus one game row make the table; the size check confirms no row
    // was dropped.
    for (const definitions::ErrorTextDefinition& row : definitions::errorTexts())
        rows.push_back({static_cast<int32_t>(row.code), row.text});
    rows.push_back({500100, "表の文 %d"});
    loadTable(errorFile(static_cast<int32_t>(rows.size()), rows));
    ASSERT_EQ(errors.rows.size(), rows.size());
    // The codes checked are the built-in ones, every definition's code, and 123456, which has no
    // text anywhere.
    std::vector<ErrorCode> codes = builtInErrorCodes();
    EXPECT_GE(codes.size(), 14u);
    for (const definitions::ErrorTextDefinition& row : definitions::errorTexts()) codes.push_back(row.code);
    codes.push_back(ErrorCode{123456});  // no text anywhere: the internal-error text
    for (ErrorCode errorCode : codes) {
        const int32_t code = static_cast<int32_t>(errorCode);
        const char* gloss = errorGloss(errorCode);
        ASSERT_NE(gloss, nullptr) << code;
        const std::string line = gloss;
        EXPECT_FALSE(line.empty()) << code;
        EXPECT_EQ(line.find('\n'), std::string::npos) << code << ": one line";
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            << code << ": plain English";
        // Same conversions in the same order, so one argument list formats both the text and its
        // gloss.
        EXPECT_EQ(conversionsOf(line), conversionsOf(errorText(errorCode))) << code << ": the text's own arguments";
    }
    EXPECT_EQ(errorGloss(ErrorCode{500100}), nullptr) << "the game's own texts have none";
    EXPECT_EQ(errorGloss(ErrorCode::LicenceNotices), nullptr) << "the licences are no error";
}

TEST_F(ErrorsTest, DevelopmentModeAddsTheGlossBelowTheEnginesOwnTexts) {
    loadTable(errorFile(2, {{101100, "配列の要素数が多すぎます。\n(%d 個まで)"}, {500100, "表の文 %d"}}));
    struct Case {
        uint8_t developmentMode;
        ErrorCode code;
        const char* shown;
    };
    // In development mode the engine's own texts gain a blank line and the gloss, formatted with
    // the same argument 8. The game's row 500100 gets none.
    const Case cases[] = {
        {0, ErrorCode::TooManyArchives, "パックファイルを同時に扱えるのは 8 個までです。"},
        {1, ErrorCode::TooManyArchives,
         "パックファイルを同時に扱えるのは 8 個までです。\n\nAt most 8 pack files can be used at once."},
        {0, ErrorCode::TooManyElements, "配列の要素数が多すぎます。\n(8 個まで)"},
        {1, ErrorCode::TooManyElements,
         "配列の要素数が多すぎます。\n(8 個まで)\n\nThe array has too many elements (at most 8)."},
        {1, ErrorCode{500100}, "表の文 8"},
        {1, ErrorCode{123456},
         "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。\n\n"
         "[Internal error] This error code has no text; please ask the system's developers."},
    };
    for (const Case& c : cases) {
        interp.developmentMode = c.developmentMode;
        // Cleared before each report, because a report is recorded only while no dialog has yet
        // been shown.
        errors.dialogShown = false;
        reportError(c.code, Severity::Stop, 8);
        ASSERT_FALSE(reports().empty());
        EXPECT_EQ(sjisToUtf8(reports().back()), c.shown) << static_cast<int32_t>(c.code);
    }
}

TEST_F(ErrorsTest, EditorArgumentsNameTheLine) {
    const std::string path = "/games/my game/scenario/main.txt";
    struct Case {
        const char* program;
        bool fromEnvironment;
        std::vector<std::string> arguments;
    };
    // TeraPad is matched by base name in any letter case, and an unknown editor such as mousepad
    // gets only the path. code taken from the environment is handled as when named directly.
    const Case cases[] = {
        {"C:\\Program Files\\TeraPad\\TeraPad.exe", false, {"/jl=120", path}},
        {"terapad.EXE", false, {"/jl=120", path}},
        {"EmEditor.exe", false, {path, "/l", "120"}},  // the quotes only group the path
        {"MIW.exe", false, {path + "+120"}},
        {"/usr/share/code/code", false, {"-g", path + ":120"}},
        {"gedit", false, {"+120", path}},
        {"kate", false, {"-l", "120", path}},
        {"mousepad", false, {path}},
        {"/usr/bin/vim", true, {"+120", path}},
        {"code", true, {"-g", path + ":120"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editorArguments(c.program, path, 120, c.fromEnvironment), c.arguments) << c.program;
}

TEST_F(ErrorsTest, EditOpensTheScriptAtTheFailingLine) {
    char pattern[] = "/tmp/qn_edit_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    // An editor that writes down the arguments it was started with, one file for each run.
    const fs::path editor = dir / "record-editor";
    // Writes one argument per line to a file named by the process id, then renames it to .args.
    // The poll therefore sees only finished files, and two runs leave two files.
    std::ofstream(editor) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.$$\" && /bin/mv \"$0.$$\" \"$0.$$.args\"\n";
    fs::permissions(editor, fs::perms::owner_all);
    {
        // No association can be found (no xdg-mime on the search path): $VISUAL is used.
        ScopedVariable path("PATH", dir.c_str());
        // With PATH holding only the test directory, no association is found and $VISUAL is used.
        // Its extra word --wait comes before the editor's own arguments.
        ScopedVariable visual("VISUAL", (editor.string() + " --wait").c_str());
        interp.developmentMode = 1;
        // The script path resolves against exeDir with the backslash turned into a slash, giving
        // dir/シナリオ/main.txt.
        errors.exeDir = dir.string() + "/";
        runningScript() = {utf8ToSjis("シナリオ\\main.txt"), 120};
        // The headless dialog presses Edit twice, so the editor should run twice.
        clock->scriptEditPresses(2);
        const HeadlessBackend::ShownErrorDialog& shown = reportToDialog();
        EXPECT_EQ(shown.editsRun, 2) << "the dialog stays open after Edit";
    }
    std::vector<fs::path> runs;
    // Polls for up to 5 seconds (500 × 10 ms), since the editor runs may finish after the report
    // returns.
    for (int i = 0; i < 500 && runs.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        runs.clear();
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == ".args") runs.push_back(entry.path());
        }
    }
    ASSERT_EQ(runs.size(), 2u);
    for (const fs::path& run : runs) {
        std::stringstream arguments;
        arguments << std::ifstream(run).rdbuf();
        EXPECT_EQ(arguments.str(), "--wait\n+120\n" + dir.string() + "/シナリオ/main.txt\n");
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qn

// What the compiler tells an author about a wrong project: the exact rendered diagnostics,
// so that a message, its line and its column (counted in characters) are all held fixed.

#include "qncom/compiler/project_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace qn::qncom::testing {
namespace {

// One table row per project: `what` names the case in SCOPED_TRACE output, `script` becomes
// main.qns, and `expected` is the whole rendered diagnostic text, so an empty string demands a
// compilation without a single message.
struct DiagnosticCase {
    const char* what;
    std::string script;  // main.qns
    std::string expected;
    // Defaulted to empty so that a case with only main.qns can be written as a three-field brace
    // list; each pair is a project-relative path (it may hold a directory, as in "sub/walk.qns")
    // and that file's text.
    std::vector<std::pair<std::string, std::string>> otherFiles = {};
};

// Exits with status 0 when the project compiles (or fails) with exactly the expected
// diagnostics; otherwise prints what was expected and what came.
[[noreturn]] void compileAndCompare(const TempProject& project, const DiagnosticCase& c, bool compiles) {
    // Runs inside the child process started by EXPECT_EXIT, so a crash here ends only the child,
    // and the parent sees an exit that is not code 0.
    CompileResult result = project.compile();
    std::string rendered = renderedDiagnostics(result);
    // Three checks must all hold: the text matches byte for byte, ok() agrees with `compiles`, and
    // output files exist exactly when compilation succeeded. A failing compile that still produced
    // files is a mismatch, and so is a successful one that wrote none.
    bool asExpected = rendered == c.expected && result.ok() == compiles && result.files.empty() != compiles;
    // Output is written only on a mismatch, to the child's stderr, so the expected and actual text
    // can be compared by eye.
    if (!asExpected)
        std::fprintf(stderr, "expected (%s):\n%sgot (%s):\n%s", compiles ? "compiles" : "fails", c.expected.c_str(),
                     result.ok() ? "compiles" : "fails", rendered.c_str());
    // std::_Exit ends the child without running destructors or atexit handlers, so nothing the
    // child inherited from the test is torn down there. The exit status is the only thing the
    // parent's ExitedWithCode(0) looks at.
    std::_Exit(asExpected ? 0 : 1);
}

// The compilation runs in a child process, so that a compiler crash on a wrong source fails
// its own case instead of ending every test of the suite.
void expectDiagnostics(const DiagnosticCase& c, bool compiles) {
    // The files are written before EXPECT_EXIT, so the child process compiles a project that is
    // already on disk.
    TempProject project;
    project.write("main.qns", c.script);
    // Extra files are written after main.qns, and a case's extra file may name main.qns to replace
    // it.
    for (const auto& [path, text] : c.otherFiles) project.write(path, text);
    // The empty pattern matches any stderr, so only the exit code decides the outcome;
    // compileAndCompare never returns, as EXPECT_EXIT requires of its statement.
    EXPECT_EXIT(compileAndCompare(project, c, compiles), ::testing::ExitedWithCode(0), "");
}

// Each row must fail with no output files. A rendered error is "file:line:column: error: message",
// then the source line, then a caret line. The line number counts from 1. The column counts
// characters, while the caret is padded by display width. In "漢字Ω😀" the emoji is column 4, and its
// caret follows five spaces, because 漢 and 字 take two places each and Ω one. A leading tab in the
// source is copied into the caret line. Rows with several errors show that reporting continues
// past the first one. A fault with no place, as with the missing *SYSTEM_START, renders only
// "qncom: error:" and its message.
const DiagnosticCase kErrorCases[] = {
    // The lexer.
    {"hexadecimal number without digits", "*SYSTEM_START\nglobal int x\nx = 0x\n",
     "main.qns:3:5: error: hexadecimal digits expected after 0x\n"
     "x = 0x\n"
     "    ^\n"},
    {"letters after a number", "*SYSTEM_START\nglobal int x\nx = 12abc\n",
     "main.qns:3:5: error: invalid character 'a' in a number\n"
     "x = 12abc\n"
     "    ^\n"},
    {"integer beyond 64 bits", "*SYSTEM_START\nglobal int x\nx = 99999999999999999999\n",
     "main.qns:3:5: error: integer constant is too large for 64 bits\n"
     "x = 99999999999999999999\n"
     "    ^\n"},
    {"unclosed text constant", "*SYSTEM_START\nlayer path=\"bg\n",
     "main.qns:2:12: error: text constant is not closed with \"\n"
     "layer path=\"bg\n"
     "           ^\n"},
    {"unexpected character", "*SYSTEM_START\nglobal int x\nx = 1 $ 2\n",
     "main.qns:3:7: error: unexpected character '$'\n"
     "x = 1 $ 2\n"
     "      ^\n"},
    {"non-ASCII character in a statement", "*SYSTEM_START\nglobal int x\nx = 1 ＋ 2\n",
     "main.qns:3:7: error: unexpected character (names are ASCII)\n"
     "x = 1 ＋ 2\n"
     "      ^\n"},
    {"lexer error on a declaration line is reported once", "*SYSTEM_START\nconst LIMIT = 0x\n",
     "main.qns:2:15: error: hexadecimal digits expected after 0x\n"
     "const LIMIT = 0x\n"
     "              ^\n"},

    // Prose that starts with a keyword or a command name is read as a statement.
    {"narration starting with a keyword", "*SYSTEM_START\nnext morning, we left early.\n",
     "main.qns:2:28: error: unexpected character '.'; the line starts with the keyword 'next', so it is read as a "
     "statement (a \\ at its start makes it text)\n"
     "next morning, we left early.\n"
     "                           ^\n"},
    {"narration starting with a declaration keyword", "*SYSTEM_START\nreal life is strange?\n",
     "main.qns:2:21: error: unexpected character '?'; the line starts with the keyword 'real', so it is read as a "
     "statement (a \\ at its start makes it text)\n"
     "real life is strange?\n"
     "                    ^\n"},
    {"narration starting with a command name", "*SYSTEM_START\n  wait, is that you?\n",
     "main.qns:2:20: error: unexpected character '?'; the line starts with the command 'wait', so it is read as a "
     "statement (a \\ at its start makes it text)\n"
     "  wait, is that you?\n"
     "                   ^\n"},

    // Names, commands and arguments.
    {"unknown variable", "*SYSTEM_START\nglobal int score\nscor = 1\n",
     "main.qns:3:1: error: unknown name 'scor'; did you mean 'score'?\n"
     "scor = 1\n"
     "^\n"},
    {"unknown argument", "*SYSTEM_START\nlayer path=\"bg\" alfa=3\n",
     "main.qns:2:17: error: 'layer' has no argument 'alfa'; did you mean 'alpha'?\n"
     "layer path=\"bg\" alfa=3\n"
     "                ^\n"},
    {"command without a handler", "*SYSTEM_START\nunused16\n",
     "main.qns:2:1: error: 'unused16' is not bound to any handler\n"
     "unused16\n"
     "^\n"},
    {"missing required argument", "*SYSTEM_START\nlayer alpha=3\n",
     "main.qns:2:1: error: 'layer' needs argument 'path'\n"
     "layer alpha=3\n"
     "^\n"},
    {"argument given twice", "*SYSTEM_START\nlayer path=\"a\" x=1 path+=\"b\"\n",
     "main.qns:2:20: error: argument 'path' is given twice\n"
     "layer path=\"a\" x=1 path+=\"b\"\n"
     "                   ^\n"},
    {"frame rate of 0", "*SYSTEM_START\nfps fps=0 skip=1\n",
     "main.qns:2:9: error: value 0 is outside the range of 'fps' (1..)\n"
     "fps fps=0 skip=1\n"
     "        ^\n"},
    {"constant outside the argument's range", "*SYSTEM_START\nwindow alpha=300\n",
     "main.qns:2:14: error: value 300 is outside the range of 'alpha' (0..256)\n"
     "window alpha=300\n"
     "             ^\n"},
    {"result argument that is not a variable", "*SYSTEM_START\nlayer_get path=\"a\" x var=1\n",
     "main.qns:2:26: error: argument 'var' names the variable that receives the result\n"
     "layer_get path=\"a\" x var=1\n"
     "                         ^\n"},

    // Types.
    {"text where a number is needed", "*SYSTEM_START\nwindow alpha=\"x\"\n",
     "main.qns:2:14: error: a number is needed here, not a text\n"
     "window alpha=\"x\"\n"
     "             ^\n"},
    {"number where a text is needed", "*SYSTEM_START\nglobal str s\ns = 1\n",
     "main.qns:3:5: error: a text is needed here (convert a number with str())\n"
     "s = 1\n"
     "    ^\n"},
    {"text plus number, columns counted in characters", "*SYSTEM_START\nglobal str s = \"あいう\" + 1\n",
     "main.qns:2:22: error: operator + cannot combine text and integer (convert with str() or num())\n"
     "global str s = \"あいう\" + 1\n"
     "                        ^\n"},
    {"% on a real operand", "*SYSTEM_START\nglobal real r\nglobal int n\nn = r % 2\n",
     "main.qns:4:7: error: operator % needs integer operands\n"
     "n = r % 2\n"
     "      ^\n"},
    {"% in an expression computed with reals", "*SYSTEM_START\nglobal real r\n\twindow alpha=r + 5 % 2\n",
     "main.qns:3:21: error: operator % needs integer arithmetic, but a real takes part in this expression\n"
     "\twindow alpha=r + 5 % 2\n"
     "\t                   ^\n"},
    {"num() of a number", "*SYSTEM_START\nglobal int n\nn = num(3)\n",
     "main.qns:3:5: error: num() converts a text; this is already a number\n"
     "n = num(3)\n"
     "    ^\n"},

    // Variables.
    {"wrong number of indices", "*SYSTEM_START\nglobal int a[2, 3]\na[1] = 0\n",
     "main.qns:3:1: error: 'a' has 2 dimensions, not 1\n"
     "a[1] = 0\n"
     "^\n"},
    {"read-only system variable assigned", "*SYSTEM_START\n@os_version = 3\n",
     "main.qns:2:1: error: '@os_version' cannot be assigned\n"
     "@os_version = 3\n"
     "^\n"},
    {"unknown system variable", "*SYSTEM_START\nglobal int x\nx = @tick[0]\n",
     "main.qns:3:5: error: unknown system variable '@tick'; did you mean '@ticks'?\n"
     "x = @tick[0]\n"
     "    ^\n"},
    {"family index out of its row", "*SYSTEM_START\nglobal int x\nx = @mouse_x_of[4]\n",
     "main.qns:3:16: error: '@mouse_x_of' needs one constant index 0..3\n"
     "x = @mouse_x_of[4]\n"
     "               ^\n"},
    {"variable declared twice", "*SYSTEM_START\nglobal int v\nlocal str w\nglobal int v\n",
     "main.qns:4:12: error: 'v' is already declared at main.qns:2\n"
     "global int v\n"
     "           ^\n"},
    {"constant from a variable", "*SYSTEM_START\nglobal int v\nconst C = v\n",
     "main.qns:3:11: error: value must be a constant\n"
     "const C = v\n"
     "          ^\n"},
    {"command name as a variable", "*SYSTEM_START\nglobal int layer\n",
     "main.qns:2:12: error: 'layer' is a keyword or command name\n"
     "global int layer\n"
     "           ^\n"},

    // Labels.
    {"label defined twice, in another script",
     "*SYSTEM_START\ncall *walk\n",
     "sub/walk.qns:3:2: error: label 'walk' is already defined at sub/walk.qns:1\n"
     "*walk\n"
     " ^\n",
     {{"sub/walk.qns", "*walk\nreturn\n*walk\n"}}},
    {"jump and call to undefined labels", "*SYSTEM_START\ncall *greet(1)\njump *未定義\n",
     "main.qns:2:7: error: label 'greet' is not defined\n"
     "call *greet(1)\n"
     "      ^\n"
     "main.qns:3:7: error: label '未定義' is not defined\n"
     "jump *未定義\n"
     "      ^\n"},

    // Blocks and loops.
    {"if never closed: the inner end closes the loop", "*SYSTEM_START\nif 1\n  loop\n  end\n",
     "main.qns:2:1: error: 'if' is never closed with 'end'\n"
     "if 1\n"
     "^\n"},
    {"while never closed", "*SYSTEM_START\nwhile 1\n",
     "main.qns:2:1: error: 'while' is never closed with 'end'\n"
     "while 1\n"
     "^\n"},
    {"elif, else and end without if", "*SYSTEM_START\nelif 1\nloop\nelse\nend\nend\n",
     "main.qns:2:1: error: 'elif' without 'if'\n"
     "elif 1\n"
     "^\n"
     "main.qns:4:1: error: 'else' without 'if'\n"
     "else\n"
     "^\n"
     "main.qns:6:1: error: 'end' without 'if', 'loop' or 'while'\n"
     "end\n"
     "^\n"},
    {"elif after else", "*SYSTEM_START\nif 1\nelse\nelif 2\nend\n",
     "main.qns:4:1: error: 'elif' after 'else'\n"
     "elif 2\n"
     "^\n"},
    {"if without a condition still opens its block", "*SYSTEM_START\nif\nend\n",
     "main.qns:2:3: error: condition expected\n"
     "if\n"
     "  ^\n"},
    {"break outside a loop, break 2 in one loop", "*SYSTEM_START\nbreak\nloop\n  break 2\nend\n",
     "main.qns:2:1: error: break needs an enclosing loop\n"
     "break\n"
     "^\n"
     "main.qns:4:9: error: break 2 needs 2 enclosing loops; there is 1\n"
     "  break 2\n"
     "        ^\n"},
    {"break 0", "*SYSTEM_START\nloop\n  break 0\nend\n",
     "main.qns:3:9: error: break needs a count of 1 or more\n"
     "  break 0\n"
     "        ^\n"},
    {"leave outside an if block", "*SYSTEM_START\nleave\n",
     "main.qns:2:1: error: leave needs an enclosing if block\n"
     "leave\n"
     "^\n"},

    // Files and encodings.
    {"include of a missing file", "*SYSTEM_START\ninclude \"missing.qnh\"\n",
     "main.qns:2:9: error: cannot read 'missing.qnh'\n"
     "include \"missing.qnh\"\n"
     "        ^\n"},
    {"include file with a command",
     "*SYSTEM_START\ninclude \"common.qnh\"\n",
     "common.qnh:2:1: error: an include file holds only const and variable declarations\n"
     "layer path=\"a\"\n"
     "^\n",
     {{"common.qnh", "const A = 1\nlayer path=\"a\"\n"}}},
    {"include file with a label and a system variable",
     "*SYSTEM_START\ninclude \"common.qnh\"\n",
     "common.qnh:1:1: error: an include file holds only const and variable declarations\n"
     "*start\n"
     "^\n"
     "common.qnh:2:1: error: an include file holds only const and variable declarations\n"
     "@close_request = 0\n"
     "^\n",
     {{"common.qnh", "*start\n@close_request = 0\n"}}},
    {"include file with text lines",
     "*SYSTEM_START\ninclude \"common.qnh\"\nx = A\n",
     "common.qnh:2:1: error: an include file holds only const and variable declarations, not message text; did you "
     "mean 'const'?\n"
     "conts X = 2\n"
     "^\n"
     "common.qnh:4:2: error: an include file holds only const and variable declarations, not message text\n"
     "\\Hello.\n"
     " ^\n",
     {{"common.qnh", "const A = 1\nconts X = 2\nglobal int x\n\\Hello.\n"}}},
    // Lines after an include are read as well: the include must not end the file's first pass.
    {"script named by include, after another include",
     "*SYSTEM_START\ninclude \"c.qnh\"\ninclude \"main.qns\"\n",
     "main.qns:3:9: error: 'main.qns' is a script; include files end in .qnh\n"
     "include \"main.qns\"\n"
     "        ^\n",
     {{"c.qnh", "const C = 1\n"}}},
    {"declaration after includes",
     "*SYSTEM_START\ninclude \"a.qnh\"\ninclude \"b.qnh\"\nglobal int x = A + B\nx = y\n",
     "main.qns:5:5: error: unknown name 'y'\n"
     "x = y\n"
     "    ^\n",
     {{"a.qnh", "const A = 1\n"}, {"b.qnh", "const B = 2\n"}}},
    {"include cycle",
     "*SYSTEM_START\ninclude \"a.qnh\"\n",
     "b.qnh:1:9: error: include cycle: a.qnh -> b.qnh -> a.qnh\n"
     "include \"a.qnh\"\n"
     "        ^\n",
     {{"a.qnh", "include \"b.qnh\"\n"}, {"b.qnh", "include \"a.qnh\"\n"}}},
    {"text line with a character Shift-JIS lacks", "*SYSTEM_START\n漢字Ω😀\n",
     "main.qns:2:4: error: text has a character that Shift-JIS cannot represent: '😀'\n"
     "漢字Ω😀\n"
     "     ^\n"},
    {"text constant with a character Shift-JIS lacks", "*SYSTEM_START\nglobal str s\ns = \"ok😀\"\n",
     "main.qns:3:8: error: text has a character that Shift-JIS cannot represent: '😀'\n"
     "s = \"ok😀\"\n"
     "       ^\n"},
    {"file that is not UTF-8, in a comment", "*SYSTEM_START\nglobal int x\nx = 1 // \xe9t\xe9\n",
     "main.qns:3:10: error: the file is not UTF-8 (save it as UTF-8)\n"
     "x = 1 // \xe9t\xe9\n"
     "         ^\n"},
    {"file that is not UTF-8, in a text line", "*SYSTEM_START\n\x82\xa0 text\n",
     "main.qns:2:1: error: the file is not UTF-8 (save it as UTF-8)\n"
     "\x82\xa0 text\n"
     "^\n"},
    // What the other files would report follows from the file that was not read: its label,
    // its variable, its constant.
    {"script that is not UTF-8 is reported alone",
     "*SYSTEM_START\nscore = 1\ncall *park\nlayer path=\"a\" alfa=3\n",
     "park.qns:3:1: error: the file is not UTF-8 (save it as UTF-8)\n"
     "\x82\xa0\n"
     "^\n",
     {{"park.qns", "*park\nglobal int score\n\x82\xa0\nreturn\n"}}},
    {"include that is not UTF-8 is reported alone",
     "*SYSTEM_START\ninclude \"c.qnh\"\nglobal int x = LIMIT\n",
     "c.qnh:1:12: error: the file is not UTF-8 (save it as UTF-8)\n"
     "const A = \"\x82\xa0\"\n"
     "           ^\n",
     {{"c.qnh", "const A = \"\x82\xa0\"\nconst LIMIT = 3\n"}}},
    {"no SYSTEM_START", "*start\njump *start\n", "qncom: error: no label *SYSTEM_START: the game starts there\n"},

    // qnproject.ini.
    {"unknown setting and a line without '='",
     "*SYSTEM_START\n",
     "qnproject.ini:2:1: error: unknown setting 'widht'\n"
     "widht = 800\n"
     "^\n"
     "qnproject.ini:3:3: error: setting expected: key = value\n"
     "  fullscreen\n"
     "  ^\n",
     {{"qnproject.ini", "# screen\nwidht = 800\n  fullscreen\n"}}},
    {"setting that is not a number or out of range",
     "*SYSTEM_START\n",
     "qnproject.ini:1:9: error: sound must be a number from 0 to 2\n"
     "sound = 3\n"
     "        ^\n"
     "qnproject.ini:2:9: error: width must be a number from 0 to 8192\n"
     "width = 12.5\n"
     "        ^\n",
     {{"qnproject.ini", "sound = 3\nwidth = 12.5\n"}}},
    {"suffix order with an unknown or repeated suffix",
     "*SYSTEM_START\n",
     "qnproject.ini:1:15: error: image_order lists png, bmp, jpg, gif, psb, webp, each at most once\n"
     "image_order = png tga\n"
     "              ^\n"
     "qnproject.ini:2:15: error: sound_order lists ogg, wav, each at most once\n"
     "sound_order = ogg ogg\n"
     "              ^\n",
     {{"qnproject.ini", "image_order = png tga\nsound_order = ogg ogg\n"}}},
    {"screen too narrow",
     "*SYSTEM_START\n",
     "qnproject.ini:2:9: error: the screen is 128..8192 wide and 16..8192 high (0 and 0: the desktop's size)\n"
     "width = 100\n"
     "        ^\n",
     {{"qnproject.ini", "height = 600\nwidth = 100\n"}}},
    {"title with a character Shift-JIS lacks",
     "*SYSTEM_START\n",
     "qnproject.ini:1:9: error: the title has a character that Shift-JIS cannot represent: '😀'\n"
     "title = 😀 game\n"
     "        ^\n",
     {{"qnproject.ini", "title = 😀 game\n"}}},
};

// Every case runs in its own child process, so one case that crashes the compiler leaves the
// remaining cases to be checked.
TEST(DiagnosticsTest, WrongSourcesAreReportedWithTheirPlace) {
    for (const DiagnosticCase& c : kErrorCases) {
        // Attaches the case name to any failure reported inside this iteration.
        SCOPED_TRACE(c.what);
        // false: each error case must leave result.ok() false and produce no files.
        expectDiagnostics(c, false);
    }
}

// Warnings are rendered in the same form as errors, with "warning:" in place of "error:". Each row
// must still compile and write files. The "greet" row expects no message for the call that passes
// an integer and a text, nor for calls to routines that test @param_int_given or set the parameter
// themselves.
const DiagnosticCase kWarningCases[] = {
    {"label never used; a label ends unreachable code", "*SYSTEM_START\njump *SYSTEM_START\n*spare\nwait frames=1\n",
     "main.qns:3:2: warning: label 'spare' is never used\n"
     "*spare\n"
     " ^\n"},
    {"code after jump and return, pointed at where it starts",
     "*SYSTEM_START\nglobal int x\nif x\n\tjump *SYSTEM_START\n\tx = 1\nelse\n    return\n    x = 2\nend\n",
     "main.qns:5:2: warning: unreachable code after 'jump' on line 4\n"
     "\tx = 1\n"
     "\t^\n"
     "main.qns:8:5: warning: unreachable code after 'return' on line 7\n"
     "    x = 2\n"
     "    ^\n"},
    // A routine reading a parameter the call does not pass; a routine that asks what it was
    // given, or sets the parameter itself, may be called without it.
    {"call passing a text where the routine reads an integer",
     "*SYSTEM_START\ncall *greet(\"Alice\")\ncall *greet(3, \"Bob\")\ncall *greet(1.5, 2.5)\n"
     "call *optional(\"x\")\ncall *own\njump *SYSTEM_START\n"
     "*greet\nloop @param_int[1]\n\tHello, {@param_str[1]}!\nend\nreturn\n"
     "*optional\nif @param_int_given[1]\n\t{@param_int[1]}\nend\nreturn\n"
     "*own\n@param_int[1] = 4\n{@param_int[1]}\nreturn\n",
     "main.qns:2:7: warning: 'greet' reads @param_int[1] (main.qns:9), but this call passes 1 text\n"
     "call *greet(\"Alice\")\n"
     "      ^\n"
     "main.qns:4:7: warning: 'greet' reads @param_int[1] (main.qns:9), but this call passes 2 reals\n"
     "call *greet(1.5, 2.5)\n"
     "      ^\n"},
    {"code after break; end and else start reachable code again",
     "*SYSTEM_START\nloop\n  break\n  Never shown.\nend\nif 1\n  leave\nelse\n  Shown.\nend\n",
     "main.qns:4:3: warning: unreachable code after 'break' on line 3\n"
     "  Never shown.\n"
     "  ^\n"},
};

// The same runner as the error table, only with `compiles` true.
TEST(DiagnosticsTest, WarningsDoNotStopTheCompilation) {
    for (const DiagnosticCase& c : kWarningCases) {
        SCOPED_TRACE(c.what);
        // true: output files must exist even though the rendered text is not empty.
        expectDiagnostics(c, true);
    }
}

// `count` copies of `piece`.
std::string repeated(std::string_view piece, int count) {
    // A count of 0 returns an empty string.
    std::string text;
    // Reserving the final size once keeps the 100,000-copy strings below from reallocating as they
    // grow.
    text.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// The rendered error on line `line` of main.qns at byte `column` (ASCII lines only).
std::string errorAt(int line, const std::string& text, size_t column, const std::string& message) {
    // `column` is a 0-based byte offset, so the rendered column is column + 1 and the caret
    // follows `column` spaces. For example, errorAt(5, text, 260, m) renders "main.qns:5:261:
    // error: m". Bytes equal characters and display places only on ASCII lines. A tab would also
    // break the match, since the compiler copies tabs into the caret line and this pads with
    // spaces.
    return "main.qns:" + std::to_string(line) + ":" + std::to_string(column + 1) + ": error: " + message + "\n" + text +
           "\n" + std::string(column, ' ') + "^\n";
}

// Input far deeper than any author writes must not exhaust the compiler's stack: long chains
// compile, and nesting beyond the limits is an error at the place where it goes too deep.
TEST(DiagnosticsTest, DeepInputIsCompiledOrRefusedWithoutCrashing) {
    // The line holds "x = " followed by 50,000 copies of "x + " and a final 1. A long flat chain
    // of one operator must compile, unlike the parentheses below, which deepen nesting with every
    // character.
    const std::string longSum = "x = " + repeated("x + ", 50000) + "1";
    // The same length of chain, but mixing * and + on a real variable, so the real-arithmetic path
    // of the compiler handles it too.
    const std::string longRealSum = "r = " + repeated("r * 2 + ", 50000) + "1";
    // A constant's value is computed at compile time, so this chain tests that evaluation rather
    // than code generation. The following "x = C" uses the constant.
    const std::string constantChain = "const C = " + repeated("1 + ", 50000) + "1";
    // 100,000 opening parentheses, far beyond the nesting limit. The first '(' sits at byte 4,
    // after "x = ".
    const std::string parentheses = "x = " + repeated("(", 100000) + "1" + repeated(")", 100000);
    // Prefix ! also nests, one level per operator.
    const std::string negations = "x = " + repeated("!", 100000) + "x";
    // Each "a[" opens an index expression inside the previous one, so nesting grows by one per two
    // bytes.
    const std::string indices = "x = " + repeated("a[", 1000) + "0" + repeated("]", 1000);
    // i1.qnh includes i2.qnh, and so on up to i9000.qnh, which names i9001.qnh. No such file is
    // written, but the depth limit is reached long before that name is read.
    std::vector<std::pair<std::string, std::string>> includeChain;
    for (int i = 1; i <= 9000; ++i)
        includeChain.push_back({"i" + std::to_string(i) + ".qnh", "include \"i" + std::to_string(i + 1) + ".qnh\"\n"});
    const std::string header = "*SYSTEM_START\nglobal int x\nglobal real r\nglobal int a[2]\n";
    // An empty `expected` means no warning or error at all may be rendered.
    const DiagnosticCase compiling[] = {
        {"50,000 terms", header + longSum + "\n", ""},
        {"50,000 terms computed with reals", header + longRealSum + "\n", ""},
        {"a constant of 50,000 terms", header + constantChain + "\nx = C\n", ""},
        {"256 levels of parentheses", header + "x = " + repeated("(", 255) + "x" + repeated(")", 255) + "\n", ""},
    };
    // Each compiling case must succeed, write output files and print nothing.
    for (const DiagnosticCase& c : compiling) {
        SCOPED_TRACE(c.what);
        expectDiagnostics(c, true);
    }
    // The carets point at the first element beyond the limit. Byte 4 + 256 = 260 is the 257th '('
    // or '!'. For indices, 4 + 2 * 255 + 2 = 516 = 4 + 2 * 256, the 'a' of the 257th "a[". The
    // include error is placed in i100.qnh at its include of i101.qnh. Its column 9 is the opening
    // quote after the eight bytes of "include ".
    const DiagnosticCase failing[] = {
        {"100,000 nested parentheses", header + parentheses + "\n",
         errorAt(5, parentheses, 4 + 256, "expression nests more than 256 levels deep")},
        {"100,000 negations", header + negations + "\n",
         errorAt(5, negations, 4 + 256, "expression nests more than 256 levels deep")},
        {"1,000 nested indices", header + indices + "\n",
         errorAt(5, indices, 4 + 2 * 255 + 2, "expression nests more than 256 levels deep")},
        {"an include chain of 9,000 files", "*SYSTEM_START\ninclude \"i1.qnh\"\n",
         "i100.qnh:1:9: error: include files nest more than 100 deep\n"
         "include \"i101.qnh\"\n"
         "        ^\n",
         includeChain},
    };
    // Each failing case must end without a crash, with exactly the one error expected for it and
    // no output files.
    for (const DiagnosticCase& c : failing) {
        SCOPED_TRACE(c.what);
        expectDiagnostics(c, false);
    }
}

}  // namespace
}  // namespace qn::qncom::testing

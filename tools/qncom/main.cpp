// qncom: compiles a project's script sources into the files under qnbin/ that the run time
// reads. `qncom qn` is the compiler side of the development link with a running game.

#include "base/format_version.h"
#include "base/text_encoding.h"
#include "compiler/compiler.h"
#include "compiler/compiler_link.h"
#include "compiler/output_folder.h"
#include "new_project.h"
#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace qn::qncom;

namespace {

// Printed to standard output by --help or -h, which then exit with 0; option mistakes exit with 2,
// while compile errors exit with 1.
const char kUsage[] =
    "Usage: qncom [PROJECTDIR] [-o OUTDIR] [--symbols FILE] [--quiet]\n"
    "       qncom --new DIR [--size WIDTHxHEIGHT] [--title TITLE]\n"
    "Compiles the scripts (*.qns) of PROJECTDIR (default: the current folder) and its\n"
    "qnproject.ini into the compiled files the run time reads.\n"
    "\n"
    "--new creates a project in DIR (a new or empty folder) that plays at once with\n"
    "`quarne DIR`: a first scene in main.qns on the starter kit (kit/: text window, choices,\n"
    "title, save and load screens, settings, backlog), themed by theme.qnh.\n"
    "\n"
    "  -o, --output OUTDIR  write the compiled files here (default: PROJECTDIR/qnbin)\n"
    "      --symbols FILE   also write the numbers given to variables and labels\n"
    "  -q, --quiet          print nothing but errors and warnings\n"
    "      --new DIR        create a new project in DIR from the starter kit\n"
    "      --size WxH       with --new: the game screen (default 1280x720)\n"
    "      --title TITLE    with --new: the game's title (default \"My Game\")\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Errors are reported as FILE:LINE:COLUMN: error: MESSAGE. When there is any error,\n"
    "nothing is written and the exit code is 1.\n"
    "\n"
    "`qncom qn` is run by the game in development mode: it compiles the project the game\n"
    "names and hands the files over through shared memory.\n";

// Handed to runCompilerLink to show a report. A message box opens only when the no-dialogs
// variable is unset and DISPLAY or WAYLAND_DISPLAY is set.
void showLinkError(const std::string& report) {
    // A headless game, or no display at all: standard error already has the report.
    if (std::getenv(qn::kNoDialogsVariable) || (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))) return;
    std::string error;
    // Creating the backend can fail; the reason left in error is not used.
    auto backend = qn::makeSdlBackend(&error);
    if (!backend) return;  // no display: standard error already has the report
    qn::MessageBoxRequest request;
    request.caption = "QNCom";
    // The report is converted from UTF-8 to Shift-JIS before it goes into the message box request.
    request.text = qn::utf8ToSjis(report);
    request.icon = qn::MessageIcon::Error;
    backend->messageBox(request);
}

}  // namespace

int main(int argc, char** argv) {
    // Link mode needs exactly this one argument: `qncom qn -q` instead compiles a project folder
    // named qn, quietly.
    if (argc == 2 && std::strcmp(argv[1], "qn") == 0) return runCompilerLink(showLinkError);
    std::string project = ".";
    std::string output;
    std::string symbols;
    bool quiet = false;
    bool projectGiven = false;
    NewProjectOptions newProject;
    bool creating = false;
    bool newOptionGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and advances i, so the loop skips it; with
        // none left, it prints the message and exits with 2. The value is not checked, so `-o -q`
        // writes into a folder named -q, and --output reports itself as -o.
        auto value = [&](const char* option) -> const char* {
            if (i + 1 < argc) return argv[++i];
            std::fprintf(stderr, "qncom: %s needs a value\n", option);
            std::exit(2);
        };
        // --help and --version act as soon as they are met and end the program, so arguments after
        // them are never checked.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("qncom %s (script format %d)\n", QN_VERSION, qn::kFormatVersion);
            return 0;
        }
        if (arg == "-o" || arg == "--output")
            output = value("-o");
        else if (arg == "--symbols")
            symbols = value("--symbols");
        else if (arg == "-q" || arg == "--quiet")
            quiet = true;
        else if (arg == "--new") {
            newProject.folder = value("--new");
            creating = true;
        } else if (arg == "--title") {
            newProject.title = value("--title");
            newOptionGiven = true;
        } else if (arg == "--size") {
            // parseProjectSize changes newProject only when it accepts the text; a refused size
            // ends the program here with 2.
            if (std::string why = parseProjectSize(value("--size"), newProject); !why.empty()) {
                std::fprintf(stderr, "qncom: %s\n", why.c_str());
                return 2;
            }
            newOptionGiven = true;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "qncom: unknown option '%s' (see qncom --help)\n", arg.c_str());
            return 2;
        } else if (projectGiven) {
            std::fprintf(stderr, "qncom: only one project folder can be compiled (see qncom --help)\n");
            return 2;
        } else {
            project = arg;
            projectGiven = true;
        }
    }
    // A project folder, -o or --symbols given with --new is a usage error, but --quiet is allowed;
    // a later --new replaces the folder of an earlier one.
    if (creating) {
        if (projectGiven || !output.empty() || !symbols.empty()) {
            std::fprintf(stderr, "qncom: --new takes only --size and --title (see qncom --help)\n");
            return 2;
        }
        // Failing to create the project is a run failure (1), not a usage error (2).
        if (std::string why = createNewProject(newProject); !why.empty()) {
            std::fprintf(stderr, "qncom: %s\n", why.c_str());
            return 1;
        }
        if (!quiet)
            std::printf("qncom: a new project in %s; play it with: quarne %s\n", newProject.folder.c_str(),
                        newProject.folder.c_str());
        return 0;
    }
    // Without --new, --size and --title are usage errors even when their values were valid.
    if (newOptionGiven) {
        std::fprintf(stderr, "qncom: --size and --title go with --new (see qncom --help)\n");
        return 2;
    }
    // For example, the project folder game gives the output game/qnbin.
    if (output.empty()) output = project + "/qnbin";

    // The time reported covers compiling, writing the output folder and writing the symbol table.
    auto started = std::chrono::steady_clock::now();
    CompileResult result = compileProject(project);
    const CompileState& state = *result.state;
    // The diagnostics go to standard error whether or not compiling succeeded, so warnings also
    // show on a successful build.
    std::string report = state.diagnostics.render(state.files);
    std::fputs(report.c_str(), stderr);
    // Any error stops the run before the output folder is touched; the message puts the noun in
    // the plural for counts other than one, as in "1 error" and "3 errors".
    if (!result.ok()) {
        std::fprintf(stderr, "qncom: %d error%s, nothing written\n", state.diagnostics.errorCount(),
                     state.diagnostics.errorCount() == 1 ? "" : "s");
        return 1;
    }
    if (std::string why = writeOutputFolder(output, result.files); !why.empty()) {
        std::fprintf(stderr, "qncom: %s\n", why.c_str());
        return 1;
    }
    // The symbol table is written only after the output folder was written; binary mode keeps its
    // bytes free of line-ending translation.
    if (!symbols.empty()) {
        std::ofstream out(symbols, std::ios::binary);
        out << symbolTable(state);
        // A file that could not be opened also leaves the stream failed, so an unusable path is
        // reported here as well.
        if (!out.flush()) {
            std::fprintf(stderr, "qncom: cannot write '%s'\n", symbols.c_str());
            return 1;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // --quiet suppresses only this summary; diagnostics were already printed above.
    if (!quiet)
        std::printf("qncom: %zu script%s, %d lines, %d warning%s -> %s (%.2f s)\n", state.scriptFiles.size(),
                    state.scriptFiles.size() == 1 ? "" : "s", result.lineCount, state.diagnostics.warningCount(),
                    state.diagnostics.warningCount() == 1 ? "" : "s", output.c_str(), seconds);
    return 0;
}

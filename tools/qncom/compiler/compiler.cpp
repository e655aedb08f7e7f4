/*
 * Drives one whole compilation of a project folder. It finds and numbers the scripts, reads the
 * optional configuration, collects declarations, compiles each script, checks labels and limits,
 * and builds output files only when no error was reported. Every stage writes into the one
 * CompileState that the result owns. Later stages therefore see what earlier ones registered, and
 * a caller can still read diagnostics after a failure. symbolTable prints that state's variables
 * and labels.
 */
#include "compiler/compiler.h"

#include "compiler/declarations.h"
#include "compiler/statements.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qn::qncom {
namespace {

namespace fs = std::filesystem;

// Script paths relative to the project, in byte order; compiled output and hidden folders are
// skipped.
std::vector<std::string> findScripts(const fs::path& root) {
    std::vector<std::string> scripts;
    std::error_code error;
    // Errors come back through `error` rather than exceptions. The first one ends the walk but
    // keeps what was found so far, and folders without permission are skipped.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "qnbin" || name.starts_with("."))) {
            // Stops the walk from descending into qnbin or a dot-named folder.
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && it->path().extension() == ".qns")
            scripts.push_back(fs::relative(it->path(), root).generic_string());
    }
    // Byte order fixes the script numbers: "B.qns" comes before "a.qns", and "a/z.qns" comes
    // before "b.qns".
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

const char* typeWord(VariableType type) {
    // Any type that is neither Integer nor Real prints as "str".
    return type == VariableType::Integer ? "int" : type == VariableType::Real ? "real" : "str";
}

}  // namespace

CompileResult compileProject(const std::string& projectDir) {
    CompileResult result;
    result.state = std::make_unique<CompileState>();
    CompileState& state = *result.state;
    state.projectDir = projectDir;
    if (!fs::is_directory(projectDir)) {
        // File -1 marks a diagnostic that has no source location.
        state.diagnostics.error(-1, 0, 0, quotedName(projectDir) + " is not a folder");
        return result;
    }

    for (const std::string& path : findScripts(projectDir)) {
        int file = addSourceFile(state, path, false, -1, 0, 0);
        // A rejected file gets no number, so script numbers stay contiguous: the third accepted
        // script gets number 2.
        if (file < 0) continue;
        state.files[file].scriptNumber = static_cast<int>(state.scriptFiles.size());
        state.scriptFiles.push_back(file);
    }
    if (state.scriptFiles.empty()) {
        state.diagnostics.error(-1, 0, 0, "no scripts (*.qns) in '" + projectDir + "'");
        return result;
    }
    // Compilation goes on so that further errors still show, but the nonzero error count stops the
    // output from being built.
    if (state.scriptFiles.size() > 65535) state.diagnostics.error(-1, 0, 0, "more than 65535 scripts");
    state.scripts.resize(state.scriptFiles.size());

    // The configuration is optional and is added only after every script has its number.
    if (fs::exists(fs::path(projectDir) / kProjectConfigName)) {
        int config = addSourceFile(state, kProjectConfigName, true, -1, 0, 0);
        if (config >= 0) state.config = parseProjectConfig(state.files[config], config, state.diagnostics);
    }

    collectDeclarations(state);
    // A file that is not UTF-8 is not read, so most other errors and warnings would only
    // follow from what it declares: it is reported alone.
    if (!std::all_of(state.files.begin(), state.files.end(), [](const SourceFile& f) { return f.isUtf8; })) {
        // Diagnostics with no file (-1) are dropped along with those of UTF-8 files.
        state.diagnostics.keepOnly([&](const Diagnostic& d) { return d.file >= 0 && !state.files[d.file].isUtf8; });
        return result;
    }
    // Scripts compile in script-number order, after every declaration is known.
    for (int file : state.scriptFiles) compileScript(state, file);
    checkLabels(state);
    if (!state.labelByName.count("SYSTEM_START"))
        state.diagnostics.error(-1, 0, 0, "no label *SYSTEM_START: the game starts there");
    // Files marked as includes are left out of the line count.
    for (const SourceFile& file : state.files)
        if (!file.isInclude) result.lineCount += file.lineCount();
    // Every non-command variable needs one record, each system variable needs one, and a family
    // needs familySize records; the total must fit in 65535.
    size_t records = std::count_if(state.variables.begin(), state.variables.end(),
                                   [](const Variable& v) { return v.scope != VariableScope::Command; });
    for (const definitions::SystemVariable& sys : definitions::systemVariables())
        records += sys.indexing == definitions::SystemIndexing::Family ? sys.familySize : 1;
    if (records > 65535) state.diagnostics.error(-1, 0, 0, "too many global, local and keep variables");
    // Because output is built only with no errors, files stays empty whenever ok() is false.
    if (state.diagnostics.errorCount() == 0) result.files = buildOutputFiles(state);
    return result;
}

std::string symbolTable(const CompileState& state) {
    // Indexed by the value of VariableScope, whose four values run 0 to 3 in this order.
    static const char* kScopes[] = {"command", "global", "local", "keep"};
    std::ostringstream out;
    for (const Variable& v : state.variables) {
        // Writes one line per variable: "variable name number type scope path:line".
        out << "variable " << v.name << ' ' << v.number << ' ' << typeWord(v.type) << ' '
            << kScopes[static_cast<int>(v.scope)] << ' ' << state.files[v.file].path << ':' << v.line << '\n';
    }
    for (const Label& label : state.labels) {
        // Writes one line per label: "label name script command block loop path:line".
        out << "label " << label.name << ' ' << label.script << ' ' << label.commandIndex << ' ' << label.blockDepth
            << ' ' << label.loopDepth << ' ' << state.files[label.file].path << ':' << label.line << '\n';
    }
    return out.str();
}

}  // namespace qn::qncom

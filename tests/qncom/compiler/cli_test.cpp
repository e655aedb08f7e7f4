// The qncom program as an author runs it: options, exit codes, what it prints and what it
// leaves in the output folder.

#include "qncom/compiler/project_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace qn::qncom::testing {
namespace {

namespace fs = std::filesystem;

using FolderContents = std::map<std::string, std::vector<uint8_t>>;

// Maps each top-level entry's file name to its bytes. std::map orders by name, so two folders
// compare equal exactly when they hold the same names with the same contents.
FolderContents readFolder(const fs::path& folder) {
    FolderContents contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        contents[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return contents;
}

// Puts the in-process result in the same shape, so it can be compared with readFolder's.
FolderContents compiledContents(const CompileResult& result) {
    FolderContents contents;
    for (const OutputFile& file : result.files) contents[file.name] = file.bytes;
    return contents;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each case runs qncom on a project that would compile. Exit code 0 is expected for --help and
// --version, 2 for a malformed command line and 1 for a compile error.
TEST(CliTest, CommandLine) {
    TempProject project;
    project.write("main.qns", "*SYSTEM_START\n");
    struct Case {
        std::string arguments;
        int exitCode;
        std::string start;  // the output starts with this ...
        std::string end;    // ... and ends with this (the whole output when both are given in full)
    };
    const std::string dir = project.dir().string();
    const Case cases[] = {
        {"--help", 0, "Usage: qncom [PROJECTDIR] [-o OUTDIR] [--symbols FILE] [--quiet]\n",
         "show the version and exit\n\n"
         "Errors are reported as FILE:LINE:COLUMN: error: MESSAGE. When there is any error,\n"
         "nothing is written and the exit code is 1.\n\n"
         "`qncom qn` is run by the game in development mode: it compiles the project the game\n"
         "names and hands the files over through shared memory.\n"},
        {"--version", 0, "qncom ", " (script format 555)\n"},
        {dir + " --frobnicate", 2, "qncom: unknown option '--frobnicate' (see qncom --help)\n", ""},
        {dir + " " + dir, 2, "qncom: only one project folder can be compiled (see qncom --help)\n", ""},
        {dir + " -o", 2, "qncom: -o needs a value\n", ""},
        {dir + "/missing", 1, "qncom: error: '" + dir + "/missing' is not a folder\nqncom: 1 error, nothing written\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string output;
        EXPECT_EQ(project.runQncom(c.arguments, &output), c.exitCode);
        // An empty end means the whole output must equal start; otherwise only the two ends are
        // fixed, leaving the option list and the version number in between free.
        if (c.end.empty()) {
            EXPECT_EQ(output, c.start);
        } else {
            EXPECT_TRUE(output.starts_with(c.start) && output.ends_with(c.end)) << output;
        }
    }
    // None of the refused command lines may leave a qnbin folder in the project.
    EXPECT_FALSE(fs::exists(project.dir() / "qnbin")) << "a refused command line compiled anyway";
}

// A good compile sets a baseline. The second run has three errors in two files, and all must be
// printed in file order, each with its source line and a caret, while qnbin keeps the baseline
// bytes.
TEST(CliTest, ErrorsInTwoFilesAreAllReportedAndLeaveTheLastOutputAlone) {
    TempProject project;
    project.write("main.qns", "*SYSTEM_START\nglobal int hp\ncall *park\n");
    project.write("scenes/park.qns", "*park\nlayer path=\"bg\" file=\"park\"\nreturn\n");
    ASSERT_EQ(project.runQncom(project.dir().string() + " -q"), 0);
    FolderContents before = readFolder(project.dir() / "qnbin");
    ASSERT_TRUE(before.count("qnt00001.qbn"));

    project.write("main.qns", "*SYSTEM_START\nglobal int hp\nhp = \"full\"\ncall *park\n\tjump *nowhere\n");
    project.write("scenes/park.qns", "*park\nlayer file=\"park\"\nreturn\n");
    std::string output;
    EXPECT_EQ(project.runQncom(project.dir().string(), &output), 1);
    // Columns count from 1 and a tab counts as one: in "\tjump *nowhere" the label name starts at
    // column 8, and the caret line copies the tab so that the caret still lines up under the name.
    EXPECT_EQ(output,
              "main.qns:3:6: error: a number is needed here, not a text\n"
              "hp = \"full\"\n"
              "     ^\n"
              "main.qns:5:8: error: label 'nowhere' is not defined\n"
              "\tjump *nowhere\n"
              "\t      ^\n"
              "scenes/park.qns:2:1: error: 'layer' needs argument 'path'\n"
              "layer file=\"park\"\n"
              "^\n"
              "qncom: 3 errors, nothing written\n");
    EXPECT_EQ(readFolder(project.dir() / "qnbin"), before);
    std::vector<std::string> entries;
    // Only the three source entries may remain, so a staging folder left by the failed run would
    // show up here.
    for (const auto& entry : fs::directory_iterator(project.dir())) entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"main.qns", "qnbin", "scenes"}))
        << "a temporary folder was left behind";
}

// The project is compiled in process first, and qncom's files must match that result byte for
// byte.
TEST(CliTest, GoodCompileWritesWhatTheCompilerBuilds) {
    TempProject project;
    project.write("main.qns",
                  "*SYSTEM_START\nglobal int score\nlocal str name = \"Bob\"\ncall *greet(score)\n"
                  "*greet\nHello, {name}.\nreturn\n");
    project.write("qnproject.ini", "title = Test\nwidth = 800\nheight = 600\n");
    CompileResult expected = project.compile();
    ASSERT_TRUE(expected.ok()) << renderedDiagnostics(expected);

    std::string output;
    ASSERT_EQ(project.runQncom(project.dir().string(), &output), 0) << output;
    // The summary ends with an elapsed time in parentheses, so only its two ends are fixed; 7
    // lines is the line count of main.qns.
    EXPECT_TRUE(output.starts_with("qncom: 1 script, 7 lines, 0 warnings -> " + project.dir().string() + "/qnbin (") &&
                output.ends_with(" s)\n"))
        << output;
    EXPECT_EQ(readFolder(project.dir() / "qnbin"), compiledContents(expected));

    // Elsewhere, quietly, with the symbol table.
    TempProject elsewhere;
    // The build folder does not exist yet, so qncom has to create the output folder together with
    // its parent.
    fs::path out = elsewhere.dir() / "build" / "qnbin";
    fs::path symbols = elsewhere.dir() / "symbols.txt";
    ASSERT_EQ(project.runQncom(
                  project.dir().string() + " -o " + out.string() + " --symbols " + symbols.string() + " -q", &output),
              0);
    EXPECT_EQ(output, "");
    EXPECT_EQ(readFolder(out), compiledContents(expected));
    // Variable lines give name, number, type, scope and place. Label lines give script, command
    // index, block depth and loop depth, as SymbolTableAgreesWithRecords reads them.
    EXPECT_EQ(readText(symbols),
              "variable score 1000 int global main.qns:2\n"
              "variable name 1001 str local main.qns:3\n"
              "label SYSTEM_START 0 0 0 0 main.qns:1\n"
              "label greet 0 1 0 0 main.qns:5\n");
}

// Removing b.qns must remove its compiled script from qnbin, while notes.txt, which the compiler
// did not write, stays.
TEST(CliTest, CompiledScriptOfARemovedSourceIsRemoved) {
    TempProject project;
    project.write("a.qns", "*SYSTEM_START\njump *b\n");
    project.write("b.qns", "*b\njump *SYSTEM_START\n");
    ASSERT_EQ(project.runQncom(project.dir().string() + " -q"), 0);
    ASSERT_TRUE(fs::exists(project.dir() / "qnbin" / "qnt00001.qbn"));
    project.write("qnbin/notes.txt", "mine");

    fs::remove(project.dir() / "b.qns");
    project.write("a.qns", "*SYSTEM_START\njump *SYSTEM_START\n");
    CompileResult expected = project.compile();
    ASSERT_EQ(project.runQncom(project.dir().string() + " -q"), 0);
    FolderContents contents = compiledContents(expected);
    contents["notes.txt"] = {'m', 'i', 'n', 'e'};
    EXPECT_EQ(readFolder(project.dir() / "qnbin"), contents);
}

// An output folder that is a mount point: the files must be put together on its own file
// system, since a rename cannot cross into it. The mount lives in a private mount namespace.
TEST(CliTest, WritesIntoAnOutputFolderThatIsAMountPoint) {
    // Skips where this user cannot create a mount namespace.
    if (runShell("unshare --mount true") != 0) GTEST_SKIP() << "no mount namespace for this test";
    TempProject project;
    project.write("main.qns", "*SYSTEM_START\njump *SYSTEM_START\n");
    CompileResult expected = project.compile();
    ASSERT_TRUE(expected.ok()) << renderedDiagnostics(expected);
    fs::path out = project.dir() / "mounted";
    fs::create_directories(out);
    std::string listing;
    // Mount, compile and listing run in one shell inside the namespace, because the tmpfs mount is
    // gone when that shell ends. The && chain makes any failed step give a nonzero status, which
    // is shown together with the listing.
    ASSERT_EQ(runShell("unshare --mount sh -c 'mount -t tmpfs qncom-test " + out.string() + " && " + QNCOM_PATH + " " +
                           project.dir().string() + " -q -o " + out.string() + " && ls -A " + out.string() + "'",
                       &listing),
              0)
        << listing;
    std::string names;
    // The expected listing is one name per line in the map's name order, the form ls -A gives when
    // its output is not a terminal.
    for (const auto& [name, bytes] : compiledContents(expected)) names += name + "\n";
    EXPECT_EQ(listing, names);
}

}  // namespace
}  // namespace qn::qncom::testing

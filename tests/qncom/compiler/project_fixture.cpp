/*
 * Gives each TempProject its own folder under the system temporary folder and removes it again
 * when the object goes. Files are written into that folder, then compiled either in-process
 * through compileProject or by running the qncom program through the shell. The free helpers read
 * a CompileResult or run a command, and fold its standard error into the captured text.
 */
#include "qncom/compiler/project_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace qn::qncom::testing {

TempProject::TempProject() {
    // The process id keeps parallel test processes apart, and the counter keeps apart the
    // TempProjects of one process; remove_all clears a folder a crashed earlier run with the same
    // id left behind.
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("qncom_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

TempProject::~TempProject() {
    std::error_code error;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, error);
}

void TempProject::write(const std::string& relativePath, const std::string& text) const {
    std::filesystem::path path = dir_ / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

CompileResult TempProject::compile() const { return compileProject(dir_.string()); }

int TempProject::runQncom(const std::string& arguments, std::string* output) const {
    return runShell(std::string(QNCOM_PATH) + " " + arguments, output);
}

int runShell(const std::string& command, std::string* output) {
    // Appending 2>&1 makes the shell send standard error into the same pipe, so output holds both
    // streams in the order they were written.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    std::array<char, 4096> buffer;
    while (size_t got = fread(buffer.data(), 1, buffer.size(), pipe)) text.append(buffer.data(), got);
    int status = pclose(pipe);
    if (output) *output = text;
    // A command ended by a signal, like a failed popen, gives -1 rather than an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::vector<uint8_t>& compiledFile(const CompileResult& result, const std::string& name) {
    for (const OutputFile& file : result.files)
        if (file.name == name) return file.bytes;
    // A missing file fails the test but still returns a reference to a static empty vector, so the
    // caller can go on comparing without a dangling reference.
    ADD_FAILURE() << "no compiled file " << name;
    static const std::vector<uint8_t> none;
    return none;
}

std::string renderedDiagnostics(const CompileResult& result) {
    return result.state->diagnostics.render(result.state->files);
}

}  // namespace qn::qncom::testing

// A project written into a fresh temporary folder, compiled in-process or with the qncom
// program.
#pragma once

#include "compiler/compiler.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qn::qncom::testing {

class TempProject {
public:
    TempProject();
    ~TempProject();
    TempProject(const TempProject&) = delete;
    TempProject& operator=(const TempProject&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    void write(const std::string& relativePath, const std::string& text) const;
    CompileResult compile() const;

    // Runs the qncom program with `arguments` (the project folder is not added); returns its
    // exit code and fills `output` with what it printed on both streams.
    int runQncom(const std::string& arguments, std::string* output = nullptr) const;

private:
    std::filesystem::path dir_;
};

// Runs a shell command; returns its exit code and fills `output` with what it printed on both
// streams.
int runShell(const std::string& command, std::string* output = nullptr);

// The compiled file `name` ("qnt.qbn", "qnt00000.qbn", ...) of a successful compilation.
const std::vector<uint8_t>& compiledFile(const CompileResult& result, const std::string& name);

// The diagnostics of a compilation, rendered as qncom prints them.
std::string renderedDiagnostics(const CompileResult& result);

}  // namespace qn::qncom::testing

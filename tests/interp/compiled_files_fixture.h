// Compiles small projects with qncom in-process and serves their files to the interpreter's
// loaders through the read hook, recording what the error dialog would show.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "interp/script_files.h"
#include "interp/variable_definitions.h"
#include "interp/variables.h"

class CompiledFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        qn::interp.hooks.readFile = serveFile;
        captureErrors();
        reads = 0;
    }
    void TearDown() override {
        qn::interp.hooks.readFile = nullptr;
        qn::variableDefinitions.reset();
        qn::scriptFiles.reset();
        qn::commandDefinitions.reset();
        qn::variables.reset();
        qn::errors.reset();
        served.clear();
    }

    // A fresh error state whose dialogs land in `shown`.
    static void captureErrors() {
        qn::errors.reset();
        qn::errors.showDialog = [](const std::string&, const std::string& text) { shown.push_back(text); };
        shown.clear();
    }

    // Compiles `scripts` (file name → source) and serves the compiled files as "qnbin\\NAME";
    // `symbols` receives the compiler's symbol table.
    static void compile(const std::map<std::string, std::string>& scripts, std::string* symbols = nullptr) {
        namespace fs = std::filesystem;
        fs::path dir = fs::path(testing::TempDir()) / ("compiled_files_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& [name, text] : scripts) std::ofstream(dir / name) << text;
        qn::qncom::CompileResult result = qn::qncom::compileProject(dir.string());
        fs::remove_all(dir);
        ASSERT_TRUE(result.ok()) << result.state->diagnostics.render(result.state->files);
        if (symbols) *symbols = qn::qncom::symbolTable(*result.state);
        for (const qn::qncom::OutputFile& file : result.files)
            served["qnbin\\" + file.name].assign(file.bytes.begin(), file.bytes.end());
    }

    // The boot order's index files: command definitions, variable table size, scripts, labels.
    static void loadIndexFiles() {
        ASSERT_EQ(qn::loadCommandDefinitions(), 0);
        ASSERT_EQ(qn::loadVariableTableSize(), 0);
        ASSERT_EQ(qn::loadScriptList(), 0);
        ASSERT_EQ(qn::loadLabels(), 0);
    }

    static int serveFile(const char* name, std::string& bytes) {
        ++reads;
        auto found = served.find(name);
        if (found == served.end()) return -1;
        bytes = found->second;
        return 0;
    }

    static inline std::map<std::string, std::string> served;
    static inline int reads = 0;
    static inline std::vector<std::string> shown;
};

// Scripts that use the file commands, run in a game folder of the test's own on the headless
// backend, with a configuration folder of their own for the registry.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "interp/script_run_fixture.h"
#include "resource/configuration.h"
#include "resource/file_commands.h"
#include "resource/file_pipeline.h"
#include "resource/loose_files.h"
#include "resource/pack_archives.h"
#include "resource/resource_state.h"

class FileCommandsTest : public ScriptRunTest {
protected:
    static constexpr const char* kIdle = "loop\n    wait frames=1\nend\n";

    void SetUp() override {
        ScriptRunTest::SetUp();
        clock->setPrintMessages(false);
        qn::interp.hooks.bindCommands = qn::bindFileCommands;
        resetResources();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 ("qn_files_" + std::to_string(getpid()) + "_" + test->test_suite_name() + "_" + test->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "game");
        std::filesystem::create_directories(folder / "config");
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        // Loose files are looked up from the current folder, the game folder.
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder / "game");
        qn::resourceSettings.exeDir = (folder / "game").string() + "/";
        qn::configuration.reset();
    }
    void TearDown() override {
        std::filesystem::current_path(previousFolder);
        std::filesystem::remove_all(folder);
        unsetenv("XDG_CONFIG_HOME");
        resetResources();
        qn::configuration.reset();
        ScriptRunTest::TearDown();
    }
    static void resetResources() {
        qn::pipeline.reset();
        qn::archives.reset();
        qn::resourceSettings.reset();
        qn::looseFiles.reset();
    }

    // A file of the game folder.
    void write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder / "game" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string read(const std::filesystem::path& path) const {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    // Boots "main.qns" (declarations, then the commands at SYSTEM_START) and runs one frame.
    void run(const std::string& declarations, const std::string& commands) {
        boot({{"main.qns", declarations + "*SYSTEM_START\n" + commands + kIdle}});
        runFrames(1);
    }

    std::filesystem::path folder;
    std::filesystem::path previousFolder;
};

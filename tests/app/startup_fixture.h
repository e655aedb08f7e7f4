// The whole start-up on the headless backend, with a game of one script compiled through the
// compiler link from a folder of the test's own.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/process_entry.h"
#include "engine_fixture.h"

class StartupTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        gameDir = std::filesystem::path(testing::TempDir()) / ("quarne_startup_" + std::to_string(getpid()));
        std::filesystem::create_directories(gameDir);
        qn::app.exeDir = gameDir.string() + "/";
        qn::app.runtimeDir = std::filesystem::current_path().string() + "/";
        qn::app.pluginDir = qn::app.runtimeDir;
        qn::app.folderGuardOff = 1;       // the process tests cover the guards
        qn::app.options.headless = true;  // the compiler must not open a message box either
        writeSource("main.qns", "*SYSTEM_START\nloop\n    wait frames=1\nend\n");
        workingDir = std::filesystem::current_path();
    }
    void writeSource(const std::string& name, const std::string& text) {
        std::ofstream(gameDir / name, std::ios::binary) << text;
    }
    void TearDown() override {
        // The compiler link makes the project folder current.
        std::filesystem::current_path(workingDir);
        qn::shutdownEngine();
        EngineTest::TearDown();
        std::filesystem::remove_all(gameDir);
    }

    std::filesystem::path gameDir;
    std::filesystem::path workingDir;
};

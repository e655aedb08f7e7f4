// Process tests on small games of their own: a scratch folder holding the games, the folder
// where the run time keeps its guards, and helpers that write a game or a stand-in compiler.
#pragma once

#include <sys/stat.h>

#include <fstream>

#include "process_fixture.h"

// The smallest game: its one script, compiled through the link at start-up, waits frame after
// frame.
inline constexpr const char* kIdleGame = "*SYSTEM_START\nloop\n    wait frames=1\nend\n";

class GameFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(testing::TempDir()) / ("quarne_" + std::string(test->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        runtimeDir = root / "runtime";
        fs::create_directories(runtimeDir);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root); }

    // A game folder `name` under the scratch folder with `script` as its main.qns.
    fs::path writeGame(const std::string& name, const std::string& script = kIdleGame) {
        const fs::path game = root / name;
        fs::create_directories(game);
        std::ofstream(game / "main.qns") << script;
        return game;
    }

    // Makes the game's own compiler (which the run time prefers to `qncom`) this shell script.
    static void writeCompiler(const fs::path& game, const std::string& shellScript) {
        const fs::path compiler = game / "system/QNCom/QNCom";
        fs::create_directories(compiler.parent_path());
        std::ofstream(compiler) << "#!/bin/sh\n" << shellScript << "\n";
        chmod(compiler.c_str(), 0755);
    }

    // Names of the link's shared blocks of the run time with process id `pid`, as /dev/shm shows them.
    static std::vector<fs::path> linkBlocksOf(pid_t pid) {
        std::vector<fs::path> found;
        for (const char* block : {"QUARNECompilerFileMapObject.", "QUARNECompilerFileMapObject2."}) {
            const fs::path path = fs::path("/dev/shm") / (block + std::to_string(pid));
            if (fs::exists(path)) found.push_back(path);
        }
        return found;
    }

    fs::path quarne = fs::current_path() / "quarne";
    fs::path root;
    fs::path runtimeDir;
};

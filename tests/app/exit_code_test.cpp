// The run time's exit code for each way a run can end: 0 only for a normal end, a code of its
// own for each kind of failure.
#include <gtest/gtest.h>
#include <grp.h>

#include "base/exit_codes.h"
#include "game_folder_fixture.h"
#include "platform/platform.h"

namespace {

using namespace std::chrono_literals;

class ExitCodeTest : public GameFolderTest {};

TEST_F(ExitCodeTest, EachWayARunEndsHasItsCode) {
    struct Case {
        const char* name;
        const char* script;                               // main.qns
        const char* compiler;                             // the game's own compiler as a shell script; nullptr: qncom
        std::vector<std::string> options;                 // after the game folder, --headless and --virtual-clock
        std::pair<const char*, const char*> environment;  // one variable changed for the run
        int exitCode;
        const char* message;  // a part of standard error; nullptr: anything
    };
    const std::string missingFolder = (root / "absent").string();
    const Case cases[] = {
        {"the script's quit command",
         "*SYSTEM_START\nwait frames=3\nquit\n",
         nullptr,
         {},
         {},
         qn::kExitNormal,
         nullptr},
        {"the frame limit", kIdleGame, nullptr, {"--frames", "5"}, {}, qn::kExitNormal, nullptr},
        {"the licences asked for", kIdleGame, nullptr, {"--", "/info"}, {}, qn::kExitNormal, "License Information"},
        {"a script error",
         "global int table[2]\n*SYSTEM_START\ntable[5] = 1\n",
         nullptr,
         {"--frames", "30"},
         {},
         qn::kExitScriptError,
         "配列の添字が範囲外です。"},
        {"an unknown option", kIdleGame, nullptr, {"--no-such-option"}, {}, qn::kExitUsage, "unknown option"},
        {"the settings program is missing",
         kIdleGame,
         nullptr,
         {"--", "/qncfg"},
         {},
         qn::kExitStartFailed,
         "エンジン設定.exe が見つかりません。"},
        {"no guard folder",
         kIdleGame,
         nullptr,
         {"--frames", "5"},
         {"XDG_RUNTIME_DIR", missingFolder.c_str()},
         qn::kExitStartFailed,
         "cannot open"},
        {"a compile error",
         "*SYSTEM_START\nundeclared = 1\n",
         nullptr,
         {"--frames", "5"},
         {},
         qn::kExitCompileFailed,
         "undeclared"},
        {"a compiler that crashed",
         kIdleGame,
         "kill -SEGV $$",
         {"--frames", "5"},
         {},
         qn::kExitCompileFailed,
         "was ended by signal 11"},
        {"a compiler that ended without compiling",
         kIdleGame,
         "exit 0",
         {"--frames", "5"},
         {},
         qn::kExitCompileFailed,
         nullptr},
    };
    int number = 0;
    for (const Case& c : cases) {
        const fs::path game = writeGame("game" + std::to_string(number++), c.script);
        if (c.compiler) writeCompiler(game, c.compiler);
        std::vector<std::string> arguments{game.string(), "--headless", "--virtual-clock"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        if (c.environment.first) setenv(c.environment.first, c.environment.second, 1);
        Started run = start(quarne, arguments, "exit_code");
        const int exitCode = waitFor(run, 30s);
        if (c.environment.first) setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        const std::string messages = readAll(run.errorFile);
        EXPECT_EQ(exitCode, c.exitCode) << c.name << "\n" << messages;
        if (c.message) {
            EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << "\n" << messages;
        }
        stop(run);
    }
}

TEST_F(ExitCodeTest, WithoutAWindowSystemStartUpFails) {
    // A video driver that does not exist stands for a machine without a display.
    const char* before = std::getenv("SDL_VIDEODRIVER");
    const std::string saved = before ? before : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    Started run = start(quarne, {writeGame("game").string(), "--frames", "5"}, "no_window");
    if (before)
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(waitFor(run, 30s), qn::kExitStartFailed);
    EXPECT_NE(readAll(run.errorFile).find("cannot open a window"), std::string::npos) << readAll(run.errorFile);
}

TEST_F(ExitCodeTest, TheCompilerMissingShowsTheLicencesAndFails) {
    // A copy of the run time with its plug-ins but no `qncom` beside it.
    const fs::path install = root / "install";
    fs::create_directories(install);
    fs::copy_file(quarne, install / "quarne");
    for (const char* library : {"libqnzlb.so", "libqnsnp.so", "libqnpng.so", "libqnwbp.so"})
        fs::create_symlink(fs::current_path() / library, install / library);
    Started run = start(install / "quarne", {writeGame("game").string(), "--headless", "--frames", "5"}, "no_compiler");
    EXPECT_EQ(waitFor(run, 30s), qn::kExitCompileFailed);
    EXPECT_NE(readAll(run.errorFile).find("License Information"), std::string::npos) << readAll(run.errorFile);
}

// Without $XDG_RUNTIME_DIR the guards live in a folder of each user's own, so one user's games
// never stop another user's; a folder of that name that is not the user's own is refused.
TEST_F(ExitCodeTest, EveryUserHasGuardsOfTheirOwn) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to run a copy as another user";
    constexpr uid_t kOtherUser = 65534;
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = before ? before : "";
    unsetenv("XDG_RUNTIME_DIR");
    // This user is playing: it holds the start-up guard as a copy that is starting does.
    qn::InstanceGuard* held = nullptr;
    ASSERT_EQ(qn::acquireGuard("quarne1", &held), qn::GuardResult::Acquired);

    const fs::path otherFolder = "/tmp/quarne-" + std::to_string(kOtherUser);
    const bool hadFolder = fs::exists(otherFolder);
    const fs::path game = writeGame("game");
    auto runAsOtherUser = [&](const char* name) {
        const std::string errorFile = (root / name).string() + ".stderr";
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            dup2(fd, 2);
            if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(99);
            execl(quarne.c_str(), quarne.c_str(), game.c_str(), "--headless", "--virtual-clock", "--frames", "5",
                  static_cast<char*>(nullptr));
            _exit(98);
        }
        return Started{pid, errorFile};
    };

    if (!hadFolder) {
        fs::create_directories(otherFolder);  // made by this user, in the other user's name
        Started refused = runAsOtherUser("refused");
        EXPECT_EQ(waitFor(refused, 30s), qn::kExitStartFailed);
        EXPECT_NE(readAll(refused.errorFile).find("is not a folder of this user's own"), std::string::npos)
            << readAll(refused.errorFile);
        fs::remove_all(otherFolder);
    }
    Started plays = runAsOtherUser("plays");
    EXPECT_EQ(waitFor(plays, 30s), qn::kExitNormal) << readAll(plays.errorFile);
    EXPECT_TRUE(fs::is_directory(otherFolder));
    if (!hadFolder) fs::remove_all(otherFolder);

    qn::releaseGuard(held);
    if (before) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace

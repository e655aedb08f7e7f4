// The registry stand-in and the opening of files with their programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// The fixture points XDG_CONFIG_HOME at a fresh folder for each process, so the registry lands
// under "<folder>/quarne/registry/". TearDown unsets the variable and removes the folder.
class ConfigFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(testing::TempDir()) / ("config_" + std::to_string(getpid()));
        fs::create_directories(folder);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(folder);
    }
    fs::path folder;
};

using RegistryStoreTest = ConfigFolderTest;

TEST_F(RegistryStoreTest, ValuesLiveInOneFileEachUnderTheirKeyFolders) {
    // Backslashes in the sub-key become folders under the root's folder, and each value is a file
    // named after the value and holding its data.
    ASSERT_TRUE(qn::writeRegistryValue("HKEY_CURRENT_USER", "Software\\Maker\\Game", "Path", "/games/one"));
    // The empty value name is stored as a file named "@", as the check below shows.
    ASSERT_TRUE(qn::writeRegistryValue("HKEY_CURRENT_USER", "Software\\Maker\\Game", "", "default"));
    // The folder ends with '/', so a relative path can be appended directly, as the last check of
    // the next test does.
    EXPECT_EQ(qn::registryFolder(), folder.string() + "/quarne/registry/");
    std::ifstream file(folder / "quarne/registry/HKEY_CURRENT_USER/Software/Maker/Game/Path");
    std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, "/games/one");
    EXPECT_TRUE(fs::exists(folder / "quarne/registry/HKEY_CURRENT_USER/Software/Maker/Game/@"));

    std::string data;
    ASSERT_TRUE(qn::readRegistryValue("HKEY_CURRENT_USER", "Software\\\\Maker\\Game\\", "Path", &data))
        << "empty components are skipped";
    EXPECT_EQ(data, "/games/one");
    ASSERT_TRUE(qn::readRegistryValue("HKEY_CURRENT_USER", "Software\\Maker\\Game", "", &data));
    EXPECT_EQ(data, "default");
    ASSERT_TRUE(qn::writeRegistryValue("HKEY_CURRENT_USER", "Software\\Maker\\Game", "Path", "/games/two"));
    ASSERT_TRUE(qn::readRegistryValue("HKEY_CURRENT_USER", "Software\\Maker\\Game", "Path", &data));
    EXPECT_EQ(data, "/games/two") << "a value written again replaces the old one";
    EXPECT_FALSE(qn::readRegistryValue("HKEY_CURRENT_USER", "Software\\Maker\\Game", "Other", &data));
    // Game is a folder, not a file, so reading it as a value fails.
    EXPECT_FALSE(qn::readRegistryValue("HKEY_CURRENT_USER", "Software\\Maker", "Game", &data)) << "a key is no value";
    // Nothing but the values themselves is left in the key's folder.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder / "quarne/registry/HKEY_CURRENT_USER/Software/Maker/Game")) {
        (void)entry;
        ++files;
    }
    // Only Path and @ remain after the rewrite.
    EXPECT_EQ(files, 2);
}

TEST_F(RegistryStoreTest, ValuesAndKeysWithoutSubKeysAreDeleted) {
    constexpr const char* kRoot = "HKEY_LOCAL_MACHINE";
    ASSERT_TRUE(qn::writeRegistryValue(kRoot, "Maker\\Game", "Path", "/opt/game"));
    // Writing below Game creates the Sub folder.
    ASSERT_TRUE(qn::writeRegistryValue(kRoot, "Maker\\Game\\Sub", "", "default"));
    EXPECT_TRUE(qn::deleteRegistryValue(kRoot, "Maker\\Game", "Path"));
    EXPECT_FALSE(qn::deleteRegistryValue(kRoot, "Maker\\Game", "Path")) << "already gone";
    // A key that still has a sub-key folder is refused, but one that holds only values is deleted
    // together with them.
    EXPECT_FALSE(qn::deleteRegistryKey(kRoot, "Maker\\Game")) << "it still has a sub-key";
    EXPECT_TRUE(qn::deleteRegistryKey(kRoot, "Maker\\Game\\Sub")) << "with its default value";
    EXPECT_TRUE(qn::deleteRegistryKey(kRoot, "Maker\\Game"));
    EXPECT_FALSE(qn::deleteRegistryKey(kRoot, "Maker\\Game"));
    // An empty sub-key names the root's own folder, and deleting it is refused.
    EXPECT_FALSE(qn::deleteRegistryKey(kRoot, "")) << "the root key stays";
    // Only the named key goes; its parent Maker stays.
    EXPECT_TRUE(fs::is_directory(qn::registryFolder() + "HKEY_LOCAL_MACHINE/Maker"));
}

// Every case is refused by all four calls. "..", "Software\..\.." and "../../secret" could reach
// the sibling file "quarne/secret". ".", '/' in a key, '\' in a value name or a root, ".." in a
// root, and an empty root are refused too.
TEST_F(RegistryStoreTest, NamesThatWouldLeaveTheStoreAreRefused) {
    // A file beside the store that a name escaping it would reach.
    fs::create_directories(folder / "quarne");
    std::ofstream(folder / "quarne/secret") << "outside";
    struct Case {
        const char* root;
        const char* subKey;
        const char* valueName;
    };
    const Case cases[] = {
        {"..", "", "secret"},
        {"HKEY_CURRENT_USER", "..", "secret"},
        {"HKEY_CURRENT_USER", "Software\\..\\..", "secret"},
        {"HKEY_CURRENT_USER", "Software\\.", "secret"},
        {"HKEY_CURRENT_USER", "Soft/ware", "secret"},
        {"HKEY_CURRENT_USER", "", "../../secret"},
        {"HKEY_CURRENT_USER", "", ".."},
        {"HKEY_CURRENT_USER", "", "a\\b"},
        {"HKEY_CURRENT_USER\\..", "", "secret"},
        {"", "", "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " | " + c.subKey + " | " + c.valueName);
        std::string data;
        EXPECT_FALSE(qn::readRegistryValue(c.root, c.subKey, c.valueName, &data));
        EXPECT_FALSE(qn::writeRegistryValue(c.root, c.subKey, c.valueName, "x"));
        EXPECT_FALSE(qn::deleteRegistryValue(c.root, c.subKey, c.valueName));
        EXPECT_FALSE(qn::deleteRegistryKey(c.root, c.subKey));
    }
    std::ifstream file(folder / "quarne/secret");
    std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file outside the store still holds what was written at the start.
    EXPECT_EQ(kept, "outside");
}

// Spaces and tabs separate words, double quotes group words and are dropped, \" inside quotes
// gives a literal quote, and "" gives one empty word, while an empty line gives no words.
TEST(CommandLineWordsTest, SplitLikeACommandLine) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"  -a   -b\t-c ", {"-a", "-b", "-c"}},
        {"\"two words\" one", {"two words", "one"}},
        {"\"a \\\"quoted\\\" word\"", {"a \"quoted\" word"}},
        {"\"\"", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(qn::commandLineWords(c.line), c.words);
    }
}

using OpenWithProgramTest = ConfigFolderTest;

TEST_F(OpenWithProgramTest, AnExecutableRunsItselfWithItsParametersAndIsWaitedFor) {
    // The program path holds a space; only the parameter string is split into words, as the output
    // shows.
    const fs::path program = folder / "write args";
    const fs::path output = folder / "out.txt";
    // The script sleeps 0.2 s before writing, so the file holds the result only if the call
    // waited. printf writes each argument followed by '|'.
    std::ofstream(program) << "#!/bin/sh\nsleep 0.2\nprintf '%s|' \"$@\" > \"" << output.string() << "\"\n";
    fs::permissions(program, fs::perms::owner_all);
    // true asks for the wait that the next comment relies on.
    ASSERT_TRUE(qn::openWithProgram(program.string(), "one \"two three\"", true));
    // With the wait the program has finished its work when the call returns.
    std::ifstream file(output);
    std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "one|two three|");
}

TEST_F(OpenWithProgramTest, NothingToStartIsAFailure) {
    EXPECT_FALSE(qn::openWithProgram("", "", true));
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Without xdg-open on the path a document cannot be handed to any program.
    setenv("PATH", folder.c_str(), 1);
    std::ofstream(folder / "notes.txt") << "text";
    EXPECT_FALSE(qn::openWithProgram((folder / "notes.txt").string(), "", false));
    // EXPECT checks do not end the test, so PATH is restored even when one of them fails.
    setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace

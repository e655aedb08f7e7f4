// The system utility command in a running game: each sub-command as a script calls it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "app/debug_log.h"
#include "app/frame_tick.h"
#include "base/text_encoding.h"
#include "graphics/graphics_state.h"
#include "interp/script_timers.h"
#include "interp/variables.h"
#include "platform/platform.h"
#include "resource/configuration.h"
#include "startup_fixture.h"
#include "support/scoped_variable.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// User variables are numbered from kFirstUserVariable in the order they are declared.
int32_t variable(int k) { return qn::kFirstUserVariable + k; }
// intAt and textAt read element `element` of the k-th user variable. textAt copies exactly the
// returned length, not up to a terminator.
int64_t intAt(int k, int64_t element = 0) { return qn::getIntElement(variable(k), element); }
std::string textAt(int k, int64_t element = 0) {
    uint32_t length = 0;
    const char* text = qn::getTextElement(variable(k), element, &length);
    return {text, length};
}

// Read in binary mode so that line ends such as "\r\n" can be compared byte for byte.
std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class SystemUtilityTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        qn::debugLog.reset();  // each test is a run of its own
        qn::graphics.reset();
    }
    // Starts a game that runs `body` once, in its first frame.
    void startGame(const std::string& declarations, const std::string& body) {
        // The body runs once in the first frame. The loop after it waits a frame at a time until
        // the frame limit ends the run.
        writeSource("main.qns", declarations + "*SYSTEM_START\n" + body + "loop\n    wait frames=1\nend\n");
        ASSERT_EQ(qn::initialiseEngine(), 0);
    }
    // Runs it for `frames` frames in all, to its end.
    void runGame(const std::string& declarations, const std::string& body, int frames = 2) {
        // Set before start-up; runMessageLoop stops when the limit is reached. The default of 2
        // gives the body its frame and one more.
        qn::app.options.frameLimit = frames;
        startGame(declarations, body);
        qn::runMessageLoop();
    }
    void makeFile(const fs::path& relative, const std::string& bytes = {}) {
        fs::create_directories((gameDir / relative).parent_path());
        std::ofstream(gameDir / relative, std::ios::binary) << bytes;
    }
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const auto& shown : headless->messages()) texts.push_back(shown.request.text);
        return texts;
    }

    // User variable k (in the order declared) as UTF-8.
    static std::string textVariable(int k) {
        uint32_t length = 0;
        const char* text = qn::getTextElement(qn::kFirstUserVariable + k, 0, &length);
        // Script texts are held in Shift-JIS; converting them lets the tests compare with UTF-8
        // literals.
        return qn::sjisToUtf8({text, length});
    }

    // Whether the error `code` was reported.
    bool reported(qn::ErrorCode code) const {
        // The error text is converted the same way and searched for as a substring, because the
        // box carries more than the error's own text.
        const std::string text = qn::sjisToUtf8(qn::errorText(code));
        for (const auto& shown : headless->messages()) {
            if (shown.request.text.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// Function 1 writes 502, as an integer or as a real. 4294967297 is 2^32 + 1: cut to 32 bits it
// would read as 1 and put 502 into `untouched`. The expected 7 shows it is taken as an unknown
// number, like 99999.
TEST_F(SystemUtilityTest, VersionGoesToNumbersAndUnknownNumbersDoNothing) {
    runGame("global int version\nglobal real real_version\nglobal int untouched = 7\n",
            "system_utility function=1 var=version\n"
            "system_utility function=1 var=real_version\n"
            "system_utility function=99999 var=untouched\n"
            "system_utility function=4294967297 var=untouched\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(qn::getIntElement(qn::kFirstUserVariable, 0), 502);
    EXPECT_EQ(qn::getRealElement(qn::kFirstUserVariable + 1, 0), 502.0);
    EXPECT_EQ(qn::getIntElement(qn::kFirstUserVariable + 2, 0), 7);
}

// Function 2 shows "= " before text1, and 10, 30 and 31 each show "COM:n Deleted.". No box has a
// caption.
TEST_F(SystemUtilityTest, MessageBoxesHaveNoCaption) {
    runGame("",
            "system_utility function=2 text1=\"hello\"\n"
            "system_utility function=10\n"
            "system_utility function=30\n"
            "system_utility function=31\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_THAT(messageTexts(),
                testing::ElementsAre("= hello", "COM:10 Deleted.", "COM:30 Deleted.", "COM:31 Deleted."));
    for (const auto& shown : headless->messages()) EXPECT_EQ(shown.request.caption, "");
}

// name becomes the test's suffix through the naming lambda of the instantiation.
struct SwitchCase {
    const char* name;
    const char* body;
    uint8_t expected;
};

class SystemUtilitySwitchTest : public SystemUtilityTest, public testing::WithParamInterface<SwitchCase> {};

// One runFrame runs the body in the first frame. `expected` drives all checks: 1 after the four
// setting services, 0 once the four clearing ones have followed. Window 0's visibility, in the
// record and in the backend, is always the opposite.
TEST_P(SystemUtilitySwitchTest, SwitchesAndWindow0FollowTheirPairOfServices) {
    startGame("", GetParam().body);
    ASSERT_EQ(qn::runFrame(), 0);
    const uint8_t on = GetParam().expected;
    EXPECT_EQ(qn::frame.drawDuringMovie, on);
    EXPECT_EQ(qn::graphics.offscreenTarget, on);
    EXPECT_EQ(qn::display.pauseWhileDragging, on);
    const qn::WindowRecord& window0 = qn::display.windows[0];
    EXPECT_EQ(window0.visible, !on);
    EXPECT_EQ(headless->window(window0.handle).visible, !on);
}

INSTANTIATE_TEST_SUITE_P(Services, SystemUtilitySwitchTest,
                         testing::Values(SwitchCase{"Set",
                                                    "system_utility function=27\nsystem_utility function=80\n"
                                                    "system_utility function=20011\nsystem_utility function=100\n",
                                                    1},
                                         SwitchCase{"SetThenCleared",
                                                    "system_utility function=27\nsystem_utility function=80\n"
                                                    "system_utility function=20011\nsystem_utility function=100\n"
                                                    "system_utility function=28\nsystem_utility function=81\n"
                                                    "system_utility function=20012\nsystem_utility function=110\n",
                                                    0}),
                         [](const auto& info) { return std::string(info.param.name); });

// timer1 is started by "system timer1=0". ticks[1] is that running timer, ticks[2] a timer that is
// off, ticks[0] the clock. 20013 opens a script pause and 20014 ends it. The ten frames in between
// are taken off the running timer only, while the clock keeps counting.
TEST_F(SystemUtilityTest, ScriptPauseIsNotCountedByTheRunningScriptTimers) {
    runGame(
        "global int before\nglobal int after\nglobal int stopped_before\nglobal int stopped_after\n"
        "global int clock_before\nglobal int clock_after\nglobal int flag = 9\n",
        "system timer1=0\n"
        "before = @ticks[1]\nstopped_before = @ticks[2]\nclock_before = @ticks[0]\n"
        "system_utility function=20013\n"
        "wait frames=5\n"
        "system_utility function=20013\n"  // a second start keeps the first start time
        "wait frames=5\n"
        "system_utility function=20014\n"
        "system_utility function=20014\n"  // no pause runs: nothing more is taken off
        "after = @ticks[1]\nstopped_after = @ticks[2]\nclock_after = @ticks[0]\n"
        "system_utility function=20021 var=flag\n",
        15);
    EXPECT_EQ(qn::app.exitCode, 0);
    // The indexes follow the declarations: 0 and 1 the running timer, 2 and 3 the stopped one, 4
    // and 5 the clock, 6 the flag.
    EXPECT_GT(intAt(5), intAt(4)) << "the clock went on";
    EXPECT_EQ(intAt(1), intAt(0)) << "a running timer skips the whole pause";
    EXPECT_EQ(intAt(3), intAt(2)) << "a timer that is off stays as it was";
    // Once the pause has ended, 20021 turns the flag's 9 into 0.
    EXPECT_EQ(intAt(6), 0);
}

// Function 12 finds Source.txt although the script writes "SOURCE.txt", and copies its bytes.
// Function 15 writes text2 followed by "\r\n".
TEST_F(SystemUtilityTest, FilesAreWrittenInsideTheGameFolder) {
    makeFile("Source.txt", "game bytes");
    runGame("",
            "system_utility function=12 text1=\"SOURCE.txt\" text2=\"copy.bin\"\n"
            "system_utility function=15 text1=\"line.txt\" text2=\"first line\"\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(fileText(gameDir / "copy.bin"), "game bytes");
    EXPECT_EQ(fileText(gameDir / "line.txt"), "first line\r\n");
}

// "../" leads out of the game folder: no file is made, and one box names the refused path.
TEST_F(SystemUtilityTest, AFileOutsideTheGameFoldersIsRefused) {
    runGame("", "system_utility function=15 text1=\"../escaped.txt\" text2=\"x\"\n");
    EXPECT_FALSE(fs::exists(gameDir.parent_path() / "escaped.txt"));
    ASSERT_EQ(headless->messages().size(), 1u);
    EXPECT_THAT(headless->messages()[0].request.text, HasSubstr("escaped.txt\" is refused"));
}

// A missing source is an error that ends the run with a recorded failure before any copy is made.
TEST_F(SystemUtilityTest, MissingGameFileIsReportedByThePipeline) {
    runGame("", "system_utility function=12 text1=\"absent.txt\" text2=\"copy.bin\"\n");
    EXPECT_NE(qn::recordedFailure(), qn::kExitNormal);
    EXPECT_FALSE(fs::exists(gameDir / "copy.bin"));
}

// With the extension "png", only a.png and b.PNG match. d.png.txt has another extension, and
// sub/inner.png lies in a subfolder. The second call names the folder as "List/", in another case
// and with a trailing '/'. It lists all five entries, the subfolder as "sub/".
TEST_F(SystemUtilityTest, FolderListingIsReadThroughSystemVariables) {
    for (const char* name : {"list/b.PNG", "list/a.png", "list/c.txt", "list/d.png.txt", "list/sub/inner.png"})
        makeFile(name);
    runGame("global int png_count\nglobal str png[4]\nglobal int all_count\nglobal str all[8]\n",
            "system_utility function=21 text1=\"list\" text2=\"png\"\n"
            "png_count = @listing_count\npng[0] = @listing[0]\npng[1] = @listing[1]\n"
            "system_utility function=21 text1=\"List/\" value1=1\n"
            "all_count = @listing_count\n"
            "all[0] = @listing[0]\nall[1] = @listing[1]\nall[2] = @listing[2]\nall[3] = @listing[3]\n"
            "all[4] = @listing[4]\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    // Variables in declaration order: 0 png_count, 1 png, 2 all_count, 3 all.
    EXPECT_EQ(intAt(0), 2);
    EXPECT_EQ(textAt(1, 0), "a.png");
    EXPECT_EQ(textAt(1, 1), "b.PNG");
    EXPECT_EQ(intAt(2), 5);
    const std::vector<std::string> all = {textAt(3, 0), textAt(3, 1), textAt(3, 2), textAt(3, 3), textAt(3, 4)};
    EXPECT_THAT(all, testing::ElementsAre("a.png", "b.PNG", "c.txt", "d.png.txt", "sub/"));
}

// Reading past the listing reports IndexOutOfRange.
TEST_F(SystemUtilityTest, ReadingPastTheListingIsAnIndexError) {
    makeFile("list/only.txt");
    // The listing holds one name, so index 1 is one past its end.
    runGame("global str entry\n", "system_utility function=21 text1=\"list\"\nentry = @listing[1]\n");
    EXPECT_NE(qn::recordedFailure(), qn::kExitNormal);
    ASSERT_FALSE(headless->messages().empty());
    EXPECT_THAT(headless->messages()[0].request.text, HasSubstr("配列の添字が範囲外です。"));
}

// 8193 files, 0 to 8192, are one more than the limit. The listing keeps 8192 names, index 8191 is
// filled, and one box reports the stop without failing the run.
TEST_F(SystemUtilityTest, ListingStopsAt8192NamesWithItsMessage) {
    fs::create_directories(gameDir / "many");
    for (int i = 0; i <= 8192; ++i) std::ofstream(gameDir / "many" / std::to_string(i));
    runGame("global int count\nglobal str last\n",
            "system_utility function=21 text1=\"many\"\ncount = @listing_count\nlast = @listing[8191]\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(intAt(0), 8192);
    EXPECT_FALSE(textAt(1).empty());
    EXPECT_THAT(messageTexts(), testing::ElementsAre("リストが 8192 個に達しました. 取得を中断します。"));
}

// Function 34 answers free bytes for a drive path, a game subfolder and a folder that does not
// exist. Function 32 then makes "saves" the current folder. The fixture's TearDown restores the
// working folder afterwards.
TEST_F(SystemUtilityTest, CurrentFolderAndFreeSpace) {
    makeFile("saves/keep.txt");
    const auto before = static_cast<int64_t>(fs::space(gameDir).available);
    runGame("global int drive\nglobal int folder\nglobal int missing\n",
            "system_utility function=34 var=drive text1=\"C:\\\\\"\n"
            "system_utility function=34 var=folder text1=\"saves\"\n"
            "system_utility function=34 var=missing text1=\"no/such/folder\"\n"
            "system_utility function=32 text1=\"saves\"\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(fs::current_path(), fs::canonical(gameDir / "saves"));
    // Other programs write and delete meanwhile: each answer lies within what the drive had
    // free before and after the run.
    const auto after = static_cast<int64_t>(fs::space(gameDir).available);
    // 64 << 20 is 67108864 bytes, 64 MiB, allowed on either side of the before and after figures.
    constexpr int64_t kSlack = 64 << 20;
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(intAt(k), std::min(before, after) - kSlack) << k;
        EXPECT_LE(intAt(k), std::max(before, after) + kSlack) << k;
    }
}

// The value store lives under XDG_CONFIG_HOME, pointed into the game folder. The variable sits in
// an optional so that it is set after the base SetUp and dropped only after the base TearDown has
// shut the engine down.
class SystemUtilityRegistryTest : public SystemUtilityTest {
protected:
    void SetUp() override {
        SystemUtilityTest::SetUp();
        fs::create_directories(gameDir / "config");
        config.emplace("XDG_CONFIG_HOME", (gameDir / "config").c_str());
    }
    void TearDown() override {
        SystemUtilityTest::TearDown();
        config.reset();
    }
    // Reading succeeds only while the value exists.
    static bool has(const char* root, const char* key, const char* value) {
        std::string data;
        return qn::readRegistryValue(root, key, value, &data);
    }
    std::optional<ScopedVariable> config;
};

// Deleting Path with function 33 removes the whole Game key under the user root, its Other value
// included. A missing value, as for Kept, deletes nothing and leaves the key. Function 36 deletes
// only Install under the machine root. Function 37 deletes Leaf but not Tree, which has a sub-key.
// Keys are accepted with '/' or '\\'.
TEST_F(SystemUtilityRegistryTest, ValuesAndKeysAreDeleted) {
    constexpr const char* kUser = "HKEY_CURRENT_USER";
    constexpr const char* kMachine = "HKEY_LOCAL_MACHINE";
    ASSERT_TRUE(qn::writeRegistryValue(kUser, "Software\\Maker\\Game", "Path", "/games"));
    ASSERT_TRUE(qn::writeRegistryValue(kUser, "Software\\Maker\\Game", "Other", "kept with its key?"));
    ASSERT_TRUE(qn::writeRegistryValue(kUser, "Software\\Maker\\Kept", "Path", "/games"));
    ASSERT_TRUE(qn::writeRegistryValue(kMachine, "Software\\Maker\\Game", "Install", "/opt"));
    ASSERT_TRUE(qn::writeRegistryValue(kMachine, "Software\\Maker\\Game", "Stays", "1"));
    ASSERT_TRUE(qn::writeRegistryValue(kMachine, "Software\\Maker\\Tree", "Value", "1"));
    ASSERT_TRUE(qn::writeRegistryValue(kMachine, "Software\\Maker\\Tree\\Branch", "Value", "1"));
    ASSERT_TRUE(qn::writeRegistryValue(kMachine, "Software\\Maker\\Leaf", "Value", "1"));
    runGame("",
            "system_utility function=33 text1=\"Software/Maker/Game\" text2=\"Path\"\n"
            "system_utility function=33 text1=\"Software/Maker/Kept\" text2=\"Missing\"\n"
            "system_utility function=36 text1=\"Software\\\\Maker\\\\Game\" text2=\"Install\"\n"
            "system_utility function=37 text1=\"Software/Maker/Tree\"\n"
            "system_utility function=37 text1=\"Software/Maker/Leaf\"\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    const std::string store = qn::registryFolder();
    EXPECT_FALSE(fs::exists(store + "HKEY_CURRENT_USER/Software/Maker/Game")) << "the key went with its value";
    EXPECT_TRUE(has(kUser, "Software\\Maker\\Kept", "Path")) << "no value deleted, so the key stays";
    EXPECT_FALSE(has(kMachine, "Software\\Maker\\Game", "Install"));
    EXPECT_TRUE(has(kMachine, "Software\\Maker\\Game", "Stays"));
    EXPECT_TRUE(has(kMachine, "Software\\Maker\\Tree", "Value")) << "a key with sub-keys stays";
    EXPECT_FALSE(fs::exists(store + "HKEY_LOCAL_MACHINE/Software/Maker/Leaf"));
}

// The first call splits "name += 12\n" into four tokens and their kinds; count is 4. Element 4
// keeps its "" and -1, since only the tokens found are written. The second text leaves a block
// comment open, so state ends at 1. more_kinds is a real array, so the kind arrives there as 32.0.
TEST_F(SystemUtilityTest, TokenizerFillsTheReferencedArrays) {
    runGame(
        "global str tokens[6]\nglobal int kinds[6] = -1\nglobal int state\nglobal int count\n"
        "global str more[4]\nglobal real more_kinds[4]\nglobal int more_count\n",
        "system_utility function=22 var=count text1=\"name += 12\\n\" value1=`tokens value2=`kinds value3=`state\n"
        "system_utility function=22 var=more_count text1=\"go /* open\" value1=`more value2=`more_kinds "
        "value3=`state\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(intAt(3), 4);
    const std::vector<std::string> tokens = {textAt(0, 0), textAt(0, 1), textAt(0, 2), textAt(0, 3), textAt(0, 4)};
    EXPECT_THAT(tokens, testing::ElementsAre("name", "+=", "12", "\n", ""));
    const std::vector<int64_t> kinds = {intAt(1, 0), intAt(1, 1), intAt(1, 2), intAt(1, 3), intAt(1, 4)};
    EXPECT_THAT(kinds, testing::ElementsAre(32, 12, 32, 16, -1));
    EXPECT_EQ(intAt(2), 1) << "the second line left a block comment open";
    EXPECT_EQ(intAt(6), 1);
    EXPECT_EQ(textAt(4, 0), "go");
    EXPECT_EQ(qn::getRealElement(variable(5), 0), 32.0);
}

// Function 23 stops at the first empty text. texts[2] gets length 0, texts[3] "unseen" is never
// measured, and lengths[3] stays -1; the count is 2. full has two elements: element 2 past its end
// counts as empty, giving 2, 1, 0, -1.
TEST_F(SystemUtilityTest, TextLengthsStopAfterTheFirstEmptyText) {
    runGame(
        "global str texts[4]\nglobal int lengths[4] = -1\nglobal int count\nglobal str full[2]\n"
        "global int full_lengths[4] = -1\nglobal int full_count\n",
        "texts[0] = \"abc\"\ntexts[1] = \"defgh\"\ntexts[3] = \"unseen\"\n"
        "system_utility function=23 var=count value1=`texts value2=`lengths\n"
        "full[0] = \"ab\"\nfull[1] = \"c\"\n"
        "system_utility function=23 var=full_count value1=`full value2=`full_lengths\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_THAT((std::vector<int64_t>{intAt(1, 0), intAt(1, 1), intAt(1, 2), intAt(1, 3)}),
                testing::ElementsAre(3, 5, 0, -1));
    EXPECT_EQ(intAt(2), 2);
    EXPECT_THAT((std::vector<int64_t>{intAt(4, 0), intAt(4, 1), intAt(4, 2), intAt(4, 3)}),
                testing::ElementsAre(2, 1, 0, -1))
        << "the element past the array's end counts as empty";
    EXPECT_EQ(intAt(5), 2);
}

// Function 38 answers 1 only when the effective user id is 0. 21031 gives the data folder from
// XDG_DATA_HOME without its trailing '/'. 120 passes a web address on unchanged. A game file named
// in another case is passed as its path on disk, "manual/index.html".
TEST_F(SystemUtilityTest, DesktopServices) {
    const fs::path data = gameDir / "data";
    ScopedVariable dataHome("XDG_DATA_HOME", (data.string() + "/").c_str());
    makeFile("manual/index.html");
    runGame("global int admin = 7\nglobal str windows\n",
            "system_utility function=38 var=admin\n"
            "system_utility function=21031 var=windows\n"
            "system_utility function=120 text1=\"https://example.com/a b?c=1\"\n"
            "system_utility function=120 text1=\"Manual/Index.html\"\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(intAt(0), geteuid() == 0 ? 1 : 0);
    EXPECT_EQ(textAt(1), data.string());
    EXPECT_THAT(headless->openedAddresses(), testing::ElementsAre("https://example.com/a b?c=1", "manual/index.html"));
}

// A result of the wrong kind is a script error (TypeMismatch) that ends the run.
struct MismatchCase {
    const char* name;
    const char* declarations;
    const char* body;
};

class SystemUtilityMismatchTest : public SystemUtilityTest, public testing::WithParamInterface<MismatchCase> {};

// The first box shown must carry the type-mismatch text, and the run ends with a recorded failure.
TEST_P(SystemUtilityMismatchTest, ReportsTheTypeMismatch) {
    runGame(GetParam().declarations, GetParam().body);
    EXPECT_NE(qn::recordedFailure(), qn::kExitNormal);
    ASSERT_FALSE(headless->messages().empty());
    EXPECT_THAT(headless->messages()[0].request.text, HasSubstr("変数の型が一致しません。"));
}

// Each case puts a result of one kind into a variable of the other. The last one gives token kinds
// to a text array.
INSTANTIATE_TEST_SUITE_P(
    Results, SystemUtilityMismatchTest,
    testing::Values(
        MismatchCase{"TextIntoNumber", "global int folder\n", "system_utility function=21031 var=folder\n"},
        MismatchCase{"NumberIntoText", "global str version\n", "system_utility function=1 var=version\n"},
        MismatchCase{"FreeSpaceIntoText", "global str space\n", "system_utility function=34 var=space text1=\"C:\"\n"},
        MismatchCase{"TokenKindIntoText", "global str tokens[4]\nglobal str kinds[4]\nglobal int state\n",
                     "system_utility function=22 text1=\"a \" value1=`tokens value2=`kinds value3=`state\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class SystemUtilityLogTest : public SystemUtilityTest {
protected:
    fs::path log() const { return gameDir / "debuglog.txt"; }
};

// The pattern is anchored at the start, so the banner must open the file. A line of 76 dashes, a
// line with the date and time, and another dash line.
const std::regex kBanner("^//-{76}\n//\x81\xa1[0-9]{2}/[0-9]{2}/[0-9]{2} time=[0-9]{2}:[0-9]{2}:[0-9]{2}\n//-{76}\n");

// Everything after the banner is the two entries, each on its own line, the '%' written as given.
// bytesAppended equals the file's size, banner included.
TEST_F(SystemUtilityLogTest, OneBannerThenEachEntryOnItsLine) {
    runGame("", "system_utility function=52 text1=\"first\"\nsystem_utility function=52 text1=\"100% second\"\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    const std::string text = fileText(log());
    std::smatch banner;
    ASSERT_TRUE(std::regex_search(text, banner, kBanner)) << text;
    EXPECT_EQ(banner.suffix().str(), "first\n100% second\n");
    EXPECT_EQ(qn::debugLog.bytesAppended, static_cast<int64_t>(text.size()));
    EXPECT_TRUE(headless->messages().empty());
}

// The first entry of the run deletes the earlier log rather than appending to it.
TEST_F(SystemUtilityLogTest, FirstEntryOfARunDeletesTheOldLog) {
    makeFile("debuglog.txt", "entry of an earlier run\n");
    runGame("", "system_utility function=52 text1=\"new\"\n");
    const std::string text = fileText(log());
    EXPECT_THAT(text, testing::Not(HasSubstr("earlier run")));
    EXPECT_THAT(text, testing::EndsWith("\nnew\n"));
}

// Function 51 deletes the log. The entry after it starts a new file with no banner, so the file is
// just "b\n".
TEST_F(SystemUtilityLogTest, DeletedLogStartsAgainWithoutABanner) {
    runGame("",
            "system_utility function=52 text1=\"a\"\nsystem_utility function=51\n"
            "system_utility function=52 text1=\"b\"\n");
    EXPECT_EQ(fileText(log()), "b\n");
}

// Starting one byte below the budget, "under" is written with no warning, though it crosses the
// budget. Every entry after it, "over" and "still logged", is followed by the warning. The warning
// goes into the log and into a box without a caption, so two boxes are shown.
TEST_F(SystemUtilityLogTest, PastTheBudgetEveryEntryIsFollowedByTheWarning) {
    qn::debugLog.bytesAppended = qn::kDebugLogBudget - 1;  // as after 10 MB less one byte of entries
    runGame("",
            "system_utility function=52 text1=\"under\"\nsystem_utility function=52 text1=\"over\"\n"
            "system_utility function=52 text1=\"still logged\"\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    const std::string warning =
        "log が 10MB を超えました。\n\nこのまま続けていくと動作が遅くなっていく可能性があります。\n\n"
        "\t\t\t\t\t\t\t\t\tdebuglog.txt を削除していただくか、\n別の場所に待避させてください。";
    std::smatch banner;
    const std::string text = fileText(log());
    ASSERT_TRUE(std::regex_search(text, banner, kBanner));
    const std::string sjisWarning = qn::utf8ToSjis(warning);
    EXPECT_EQ(banner.suffix().str(), "under\nover\n" + sjisWarning + "\nstill logged\n" + sjisWarning + "\n");
    ASSERT_EQ(headless->messages().size(), 2u);
    for (const auto& shown : headless->messages()) {
        EXPECT_EQ(shown.request.caption, "");
        EXPECT_EQ(shown.request.text, warning);
    }
}

// No file can be made in /proc/, so the entry goes to the configured save folder, and deleteLog
// removes it there. debugLog and configuration are reset at both ends so that this test leaves no
// log state behind.
TEST_F(EngineTest, DebugLogGoesToTheSaveFolderWhenTheGameFolderIsReadOnly) {
    const fs::path save = fs::path(testing::TempDir()) / ("quarne_log_" + std::to_string(getpid())) / "save";
    qn::debugLog.reset();
    qn::app.exeDir = "/proc/";  // no file can be made here, whoever runs the test
    qn::configuration.saveFolder.folder = save.string() + "/";
    EXPECT_GT(qn::writeLogEntry(qn::kDebugLogName, true, qn::kDebugLogBudget, "%s", "entry"), 0);
    EXPECT_THAT(fileText(save / "debuglog.txt"), testing::EndsWith("\nentry\n"));
    qn::deleteLog();
    EXPECT_FALSE(fs::exists(save / "debuglog.txt"));
    qn::debugLog.reset();
    qn::configuration.reset();
    fs::remove_all(save.parent_path());
}

// 25 and 26 ask where to save a BMP or PNG picture, 21000 for a folder; the path chosen goes to
// the result, and a cancelled dialog leaves it empty.
TEST_F(SystemUtilityTest, DialogsStoreTheChosenPathAndEmptyWhenCancelled) {
    // The four answers are taken in order by the four dialogs; the empty one is a cancelled
    // dialog.
    headless->scriptFileDialog("/home/player/shot.bmp");
    headless->scriptFileDialog("/home/player/保存.png");
    headless->scriptFileDialog("");
    headless->scriptFileDialog("/home/player/games");
    // bmp and cancelled start as "old". The cancelled dialog must overwrite its variable with an
    // empty text.
    runGame("global str bmp = \"old\"\nglobal str png\nglobal str cancelled = \"old\"\nglobal str folder\n",
            "system_utility function=25 var=bmp text1=\"shots\\\\first.bmp\"\n"
            "system_utility function=26 var=png\n"
            "system_utility function=21000 var=cancelled text2=\"Pick\"\n"
            "system_utility function=21000 var=folder text2=\"Pick a folder\"\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(qn::sjisToUtf8(textAt(0)), "/home/player/shot.bmp");
    EXPECT_EQ(qn::sjisToUtf8(textAt(1)), "/home/player/保存.png");
    EXPECT_EQ(qn::sjisToUtf8(textAt(2)), "");
    EXPECT_EQ(qn::sjisToUtf8(textAt(3)), "/home/player/games");

    const auto& dialogs = headless->fileDialogs();
    ASSERT_EQ(dialogs.size(), 4u);
    struct Expected {
        qn::FileDialogKind kind;
        const char* title;
        const char* filterName;
        const char* filterPattern;
    };
    const Expected expected[] = {
        {qn::FileDialogKind::SaveFile, "保存する場所を指定してください。", "BMP File(*.bmp)", "*.bmp"},
        {qn::FileDialogKind::SaveFile, "保存する場所を指定してください。", "PNG File(*.png)", "*.png"},
        {qn::FileDialogKind::Folder, "Pick", "", ""},
        {qn::FileDialogKind::Folder, "Pick a folder", "", ""},
    };
    // Every dialog is owned by window 0. The save dialogs get their fixed title and filter, and
    // the folder dialogs take text2 as title.
    for (size_t i = 0; i < dialogs.size(); ++i) {
        const qn::FileDialogRequest& request = dialogs[i].request;
        EXPECT_EQ(request.kind, expected[i].kind) << i;
        EXPECT_EQ(request.title, expected[i].title) << i;
        EXPECT_EQ(request.filterName, expected[i].filterName) << i;
        EXPECT_EQ(request.filterPattern, expected[i].filterPattern) << i;
        EXPECT_EQ(request.owner, qn::display.windows[0].handle) << i;
    }
    // The proposed name is a path of this machine, '\\' read as a separator.
    EXPECT_EQ(dialogs[0].request.initialName, "shots/first.bmp");
    EXPECT_EQ(dialogs[1].request.initialName, "");
}

// The mismatch is reported and the number keeps its 5.
TEST_F(SystemUtilityTest, ChosenPathIntoANumberIsReported) {
    headless->scriptFileDialog("/home/player/shot.png");
    runGame("global int number = 5\n", "system_utility function=26 var=number\n");
    ASSERT_FALSE(headless->messages().empty());
    EXPECT_NE(headless->messages()[0].request.text.find(qn::sjisToUtf8(qn::errorText(qn::ErrorCode::TypeMismatch))),
              std::string::npos)
        << headless->messages()[0].request.text;
    EXPECT_EQ(intAt(0), 5);
}

// The edit control over window 0: made with its text and place, given the focus, typed into,
// its text set and read back; without the focus it takes no typing.
TEST_F(SystemUtilityTest, TheEditControlIsMadeTypedIntoSetAndReadBack) {
    // The player types as soon as the control has the focus.
    headless->startClockJob([this] { return headless->typeIntoEditControl("Taro") ? -1 : 5; }, 5);
    // The clock job keeps trying to type "Taro", and typing succeeds only while the control has
    // the focus. 20005 gives the focus and 20006 takes it away, which is why the control ends
    // unfocused and refuses "x". The height comes from the variable box_height, 22.
    runGame("global str initial\nglobal str typed\nglobal str after_set\nglobal int box_height = 22\n",
            "system_utility function=10102 text1=\"名前\" value1=10 value2=20 value3=120 value4=box_height\n"
            "system_utility function=10105 var=initial\n"
            "system_utility function=10104\n"
            "system_utility function=20005\n"
            "wait frames=5\n"
            "system_utility function=10105 var=typed\n"
            "system_utility function=10104 text1=\"次郎\"\n"
            "system_utility function=20006\n"
            "system_utility function=10105 var=after_set\n",
            12);
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(textVariable(0), "名前");
    EXPECT_EQ(textVariable(1), "Taro");
    EXPECT_EQ(textVariable(2), "次郎");
    const qn::HeadlessBackend::EditControl& control = headless->editControl();
    ASSERT_TRUE(control.open);
    EXPECT_EQ(control.request.window, qn::display.windows[0].handle);
    EXPECT_EQ(control.request.area.x, 10);
    EXPECT_EQ(control.request.area.y, 20);
    EXPECT_EQ(control.request.area.width, 120);
    EXPECT_EQ(control.request.area.height, 22);
    // The length limit and font height are not given by the script; 256 and 14 are what the
    // control is made with.
    EXPECT_EQ(control.request.maxLength, 256);
    EXPECT_EQ(control.request.fontHeight, 14);
    EXPECT_FALSE(control.focused);
    EXPECT_FALSE(headless->typeIntoEditControl("x")) << "without the focus the control takes no keys";
}

// 10103 closes the control. Reading it then replaces "kept" with an empty text, and asking for the
// focus opens nothing.
TEST_F(SystemUtilityTest, AClosedEditControlReadsEmptyAndTakesNoFocus) {
    runGame("global str read_back = \"kept\"\nglobal int box_height = 20\n",
            "system_utility function=10102 text1=\"abc\" value1=0 value2=0 value3=50 value4=box_height\n"
            "system_utility function=10103\n"
            "system_utility function=20005\n"
            "system_utility function=10105 var=read_back\n");
    EXPECT_EQ(textVariable(0), "");
    EXPECT_FALSE(headless->editControl().open);
    EXPECT_FALSE(headless->typeIntoEditControl("x"));
}

// A script reads the control's first 260 characters; a text set by the script may be longer
// than what a player may type.
TEST_F(SystemUtilityTest, ReadingTheEditControlStopsAt260Characters) {
    // The 300 characters are given when the control is made; reading back keeps the first 260.
    const std::string longText(300, 'a');
    runGame("global str read_back\nglobal int box_height = 20\n",
            "system_utility function=10102 text1=\"" + longText +
                "\" value3=50 value4=box_height\nsystem_utility function=10105 var=read_back\n");
    EXPECT_EQ(textVariable(0), std::string(260, 'a'));
}

// Reading the control's text into a number is a type mismatch, and the number keeps its 3.
TEST_F(SystemUtilityTest, TheEditControlsTextIntoANumberIsReported) {
    runGame("global int number = 3\nglobal int box_height = 20\n",
            "system_utility function=10102 text1=\"1\" value3=50 value4=box_height\n"
            "system_utility function=10105 var=number\n");
    EXPECT_TRUE(reported(qn::ErrorCode::TypeMismatch));
    EXPECT_EQ(intAt(0), 3);
}

// The edit dialog answers 1 for OK and 0 for Cancel; the text of the last OK stays for 10205,
// its lines ended by "\r\n" and cut to 4095 bytes.
TEST_F(SystemUtilityTest, TheEditDialogAnswersAndKeepsTheConfirmedText) {
    // Three answers in order: 5000 x's with OK, two lines with OK, then Cancel. The first reads
    // back as 4095 bytes, although the dialog's limit is 256. The second comes back with "\r\n"
    // between its lines, and Cancel leaves that text in place.
    headless->scriptInput(std::string(5000, 'x'));
    headless->scriptInput("一行目\n二行目");
    headless->scriptInputCancel();
    runGame(
        "global int first = -1\nglobal str long_text\nglobal int second = -1\nglobal int third = -1\n"
        "global str kept\n",
        "system_utility function=10201 var=first text1=\"既定\"\n"
        "system_utility function=10205 var=long_text\n"
        "system_utility function=10201 var=second\n"
        "system_utility function=10201 var=third text1=\"捨てる\"\n"
        "system_utility function=10205 var=kept\n");
    EXPECT_EQ(qn::app.exitCode, 0);
    EXPECT_EQ(intAt(0), 1);
    EXPECT_EQ(textVariable(1), std::string(4095, 'x'));
    EXPECT_EQ(intAt(2), 1);
    EXPECT_EQ(intAt(3), 0) << "Cancel";
    EXPECT_EQ(textVariable(4), "一行目\r\n二行目") << "Cancel keeps the text of the last OK";
    // One dialog for each 10201; 10205 only reads the kept text and opens none.
    ASSERT_EQ(headless->inputDialogs().size(), 3u);
    const qn::InputDialogRequest& shown = headless->inputDialogs()[0].request;
    EXPECT_EQ(shown.caption, "Edit");
    EXPECT_EQ(shown.initialText, "既定");
    EXPECT_EQ(shown.maxLength, 256);
    EXPECT_TRUE(shown.multiLine);
    EXPECT_TRUE(shown.cancelButton);
    EXPECT_EQ(shown.owner, qn::display.windows[0].handle);
}

}  // namespace

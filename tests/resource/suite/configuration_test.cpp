// The configuration files: the compiled project configuration (fed through the compiler's
// linked files), the settings tool's qncfg.dat, the save-folder file, the writable-folder test
// and the build-resource check.
#include "resource/configuration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "base/text_encoding.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "platform/headless/headless.h"
#include "resource/file_pipeline.h"
#include "resource/resource_state.h"
#include "support/scoped_variable.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The desktop size passed to every read; a 0 x 0 project takes this size, so the first range case
// expects 1920 x 1080.
constexpr int32_t kDesktopWidth = 1920;
constexpr int32_t kDesktopHeight = 1080;

// The fields of a qncfg.qbn; `bytes()` lays them out.
struct ConfigFile {
    // The defaults make a file that reads without error: 640 x 480 maps to a 1024 x 512 texture
    // and the title "Game".
    int32_t width = 640;
    int32_t height = 480;
    int32_t displayOption = 0;
    std::array<uint8_t, 8> imageOrder{1, 2, 3, 4, 5, 6, 0, 0};
    std::array<uint8_t, 4> soundOrder{1, 2, 0, 0};
    int32_t frameThreadMode = 0;
    // These seven words take bytes 44 to 71; bytes 72 to 75 stay zero.
    int32_t words44to68[7] = {};  // development, sound, resizable, frame, unused, flag A, flag B
    std::string title = "Game";
    size_t titleLengthChange = 0;  // added to the stored title length

    // Lays out a 78-byte fixed part followed by the title bytes; bytes 0 to 15 are left zero and
    // the u16 at 76 holds the title length. The default title "Game" gives 82 bytes with 4 stored
    // at offset 76; with titleLengthChange = 5 the stored 9 runs past the end.
    Bytes bytes() const {
        Bytes out(78 + title.size(), 0);
        writeU32(&out[16], static_cast<uint32_t>(width));
        writeU32(&out[20], static_cast<uint32_t>(height));
        writeU32(&out[24], static_cast<uint32_t>(displayOption));
        std::copy(imageOrder.begin(), imageOrder.end(), &out[28]);
        std::copy(soundOrder.begin(), soundOrder.end(), &out[36]);
        writeU32(&out[40], static_cast<uint32_t>(frameThreadMode));
        for (int i = 0; i < 7; ++i) writeU32(&out[44 + 4 * i], static_cast<uint32_t>(words44to68[i]));
        // The sum is cut to 16 bits, so a length change of 65536 or more wraps around.
        writeU16(&out[76], static_cast<uint16_t>(title.size() + titleLengthChange));
        std::copy(title.begin(), title.end(), out.begin() + 78);
        return out;
    }
};

// Opens with trunc so a case rewrites the whole file; unlike the pipeline test's helper it creates
// no folders, so callers write only into folder_.
void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds `count` little-endian 32-bit words, all zero except the listed (index, value) pairs. For
// example, settingsWords(32, {{21, 2}}) gives 128 bytes with 2 at byte 84.
Bytes settingsWords(size_t count, const std::vector<std::pair<int, int32_t>>& words) {
    Bytes bytes(count * 4, 0);
    for (const auto& [word, value] : words)
        writeU32(&bytes[static_cast<size_t>(word) * 4], static_cast<uint32_t>(value));
    return bytes;
}

class ConfigurationTest : public ::testing::Test {
protected:
    // The backend is owned by installBackend after the move; backend_ keeps a raw pointer only so
    // BuildResourceCheck can inspect the messages it collected.
    void SetUp() override {
        auto headless = std::make_unique<HeadlessBackend>();
        headless->setPrintMessages(false);
        backend_ = headless.get();
        installBackend(std::move(headless));
        resetStates();
        reports().clear();
        // Replacing the dialog with a capture lets each test count and compare reported texts
        // instead of showing them.
        errors.showDialog = [](const std::string&, const std::string& text) { reports().push_back(text); };
        // The two configuration codes have no built-in text; the game's table names them here.
        errors.rows = {{901000, "title"}, {901020, "value"}};

        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is unique per process and test; its last component is "mygame" because the
        // save-folder cases expect that name inside their paths.
        folder_ = fs::temp_directory_path() / ("qn_config_" + std::to_string(getpid()) + "_" + test->name()) / "mygame";
        // Clears anything left by an earlier run under the same name before recreating it.
        fs::remove_all(folder_.parent_path());
        fs::create_directories(folder_);
        previousFolder_ = fs::current_path();
        fs::current_path(folder_);  // no loose qnbin here: the linked file is read
        resourceSettings.exeDir = folder_.string() + "/";
    }

    void TearDown() override {
        // The old current folder is restored before the test folder is deleted, so the process
        // never sits in a removed folder.
        fs::current_path(previousFolder_);
        fs::remove_all(folder_.parent_path());
        resetStates();
    }

    // These are process-wide states; each test starts from reset values. quitRequested is zeroed
    // because a failed read sets it to 1.
    static void resetStates() {
        configuration.reset();
        pipeline.reset();
        resourceSettings.reset();
        errors.reset();
        interp.quitRequested = 0;
    }

    // A function-local static, so the captureless lambda given to showDialog can reach it.
    static std::vector<std::string>& reports() {
        static std::vector<std::string> texts;
        return texts;
    }

    // Hands `bytes` over as the compiler's qnbin\qncfg.qbn and reads it in a fresh "process".
    int readConfiguration(const Bytes& bytes) {
        // linked_ owns the bytes and the linked-file entry only points into linked_.data(). The
        // copy must be made first, and linked_ must outlive the read.
        linked_ = bytes;
        pipeline.linkedFiles = {{"qnbin\\qncfg.qbn", static_cast<uint32_t>(linked_.size()), linked_.data()}};
        // Clearing dialogShown lets the next report reach the capture even if an earlier read
        // already showed one.
        errors.dialogShown = false;
        reports().clear();
        // The tests see 0 on success, 1 when a value is out of range and -1 when the file cannot
        // be read.
        return readProjectConfiguration(kDesktopWidth, kDesktopHeight);
    }

    HeadlessBackend* backend_ = nullptr;
    fs::path folder_;
    fs::path previousFolder_;
    Bytes linked_;
};

// Texture sizes follow the next power of two at or above each side, clamped to 256 through 4096.
// For example, 513 x 257 gives 1024 x 512, 128 x 16 gives 256 x 256 and 8192 gives 4096.
TEST_F(ConfigurationTest, ProjectConfigurationRangesAndTitle) {
    struct Case {
        const char* what;
        ConfigFile file;
        int result;
        const char* report;  // the text reported, or null
        int32_t width, height, textureWidth, textureHeight;
        std::string title;
    };
    // Starts from the default file and applies one change, so each case differs from the defaults
    // in a single field.
    auto with = [](auto change) {
        ConfigFile file;
        change(file);
        return file;
    };
    // A refused size leaves width, height and textures at 0. A refused title or frame mode keeps
    // the size but leaves the textures at 0. A refused title also leaves the title empty, and an
    // empty title is stored as a single space.
    const Case cases[] = {
        {"0 x 0 is the desktop", with([](ConfigFile& f) { f.width = f.height = 0; }), 0, nullptr, 1920, 1080, 2048,
         2048, "Game"},
        {"largest", with([](ConfigFile& f) { f.width = 8192, f.height = 8192; }), 0, nullptr, 8192, 8192, 4096, 4096,
         "Game"},
        {"smallest", with([](ConfigFile& f) { f.width = 128, f.height = 16; }), 0, nullptr, 128, 16, 256, 256, "Game"},
        {"texture steps", with([](ConfigFile& f) { f.width = 513, f.height = 257; }), 0, nullptr, 513, 257, 1024, 512,
         "Game"},
        {"width 0 alone", with([](ConfigFile& f) { f.width = 0, f.height = 600; }), 1, "value", 0, 0, 0, 0, ""},
        {"width 8193", with([](ConfigFile& f) { f.width = 8193; }), 1, "value", 0, 0, 0, 0, ""},
        {"width 127", with([](ConfigFile& f) { f.width = 127; }), 1, "value", 0, 0, 0, 0, ""},
        {"height 15", with([](ConfigFile& f) { f.height = 15; }), 1, "value", 0, 0, 0, 0, ""},
        {"height 8193", with([](ConfigFile& f) { f.height = 8193; }), 1, "value", 0, 0, 0, 0, ""},
        {"title of 128 bytes", with([](ConfigFile& f) { f.title = std::string(128, 'T'); }), 0, nullptr, 640, 480, 1024,
         512, std::string(128, 'T')},
        {"title of 129 bytes", with([](ConfigFile& f) { f.title = std::string(129, 'T'); }), 1, "title", 640, 480, 0, 0,
         ""},
        {"empty title", with([](ConfigFile& f) { f.title.clear(); }), 0, nullptr, 640, 480, 1024, 512, " "},
        {"frame thread mode 2", with([](ConfigFile& f) { f.frameThreadMode = 2; }), 1, "value", 640, 480, 0, 0, "Game"},
        {"frame thread mode -1", with([](ConfigFile& f) { f.frameThreadMode = -1; }), 1, "value", 640, 480, 0, 0,
         "Game"},
    };
    for (const Case& c : cases) {
        // The configuration is reset per case, because a failing case leaves partly filled fields
        // behind.
        configuration.reset();
        interp.quitRequested = 0;
        EXPECT_EQ(readConfiguration(c.file.bytes()), c.result) << c.what;
        // Each failure is one report whose text comes from errors.rows ("title" or "value"), and
        // it also asks the run loop to quit.
        if (c.report) {
            ASSERT_EQ(reports().size(), 1u) << c.what;
            EXPECT_EQ(reports()[0], c.report) << c.what;
            EXPECT_EQ(interp.quitRequested, 1) << c.what;
        } else {
            EXPECT_TRUE(reports().empty()) << c.what;
        }
        // The fields are compared on failures too, which pins down how far the read got before its
        // check stopped.
        const ProjectConfiguration& project = configuration.project;
        EXPECT_EQ(project.width, c.width) << c.what;
        EXPECT_EQ(project.height, c.height) << c.what;
        EXPECT_EQ(project.textureWidth, c.textureWidth) << c.what;
        EXPECT_EQ(project.textureHeight, c.textureHeight) << c.what;
        EXPECT_EQ(project.title, c.title) << c.what;
    }
}

TEST_F(ConfigurationTest, ProjectConfigurationFieldsReachTheirUsers) {
    ConfigFile file;
    // Only the low byte counts here as well, so 0x1203 is read as display option 3.
    file.displayOption = 0x1203;
    file.frameThreadMode = 1;
    // Words stored as bytes: only the low byte of each counts.
    const int32_t words[7] = {0x101, 2, 1, 0, 0x3C, 1, 0x200};
    std::copy(std::begin(words), std::end(words), file.words44to68);
    file.title = "\x83\x51\x81\x5B\x83\x80";    // Shift-JIS, kept as bytes
    configuration.project.textureWidth = 8192;  // a texture size set before is kept
    // With words 0x101, 2, 1, 0, 0x3C, 1 and 0x200, the low bytes give development mode 1, sound
    // mode 2, resizable 1, frame switch 0, unused value 0x3C, flag A 1 and flag B 0.
    ASSERT_EQ(readConfiguration(file.bytes()), 0);
    const ProjectConfiguration& project = configuration.project;
    EXPECT_EQ(project.displayOption, 3);
    EXPECT_EQ(project.frameThreadMode, 1);
    EXPECT_EQ(project.developmentMode, 1);
    EXPECT_EQ(project.soundMode, 2);
    EXPECT_EQ(project.resizableWindow, 1);
    EXPECT_EQ(project.frameSwitch, 0);
    EXPECT_EQ(project.unusedValue, 0x3C);
    EXPECT_EQ(project.title, file.title);
    EXPECT_EQ(project.textureWidth, 8192);
    // The height is still derived from 480 (giving 512), while the preset width of 8192 is not
    // overwritten.
    EXPECT_EQ(project.textureHeight, 512);
    // Flags A and B of the project file become the resource settings that order loose files
    // against archives.
    EXPECT_EQ(resourceSettings.looseFirstUnpacked, 1);
    EXPECT_EQ(resourceSettings.looseFirstPacked, 0);
    EXPECT_EQ(resourceSettings.imageOrder, file.imageOrder);
    EXPECT_EQ(resourceSettings.soundOrder, file.soundOrder);
}

TEST_F(ConfigurationTest, UnreadableProjectConfigurations) {
    ConfigFile longTitle;
    longTitle.titleLengthChange = 5;  // the stored length runs past the end of the file
    Bytes cut = ConfigFile{}.bytes();
    // Seventy bytes ends inside the fixed 78-byte part, before the title length is even reached.
    cut.resize(70);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {{"cut before the title", cut}, {"title past the end", longTitle.bytes()}};
    for (const Case& c : cases) {
        EXPECT_EQ(readConfiguration(c.bytes), -1) << c.what;
        ASSERT_EQ(reports().size(), 1u) << c.what;
        // Both failures give result -1 and the same single report naming qnbin\qncfg.qbn.
        EXPECT_EQ(sjisToUtf8(reports()[0]), "[qnbin\\qncfg.qbn]ファイルを\n読み込めませんでした。") << c.what;
    }
    pipeline.linkedFiles.clear();
    errors.dialogShown = false;
    reports().clear();
    // With no linked file at all, the read also fails with -1 and exactly one report.
    EXPECT_EQ(readProjectConfiguration(kDesktopWidth, kDesktopHeight), -1) << "missing file";
    ASSERT_EQ(reports().size(), 1u);
}

// A present file always sets filePresent, a 512 x 256 surface transfer and renderer switches
// 0b00011, whatever its words hold. A missing file leaves every default in place.
TEST_F(ConfigurationTest, EngineSettingsMapTheirWords) {
    struct Case {
        const char* what;
        bool present;
        Bytes file;
        void (*expect)(EngineSettings&);
    };
    const Case cases[] = {
        {"no file", false, {}, [](EngineSettings&) {}},
        {"all zero", true, settingsWords(32, {}),
         [](EngineSettings& s) {
             s.sseBlending = s.threadedScaling = s.sse2Blending = 0;
             s.maxWorkers = 1;
         }},
        {"64 bytes: words 16 to 31 are 0", true, settingsWords(16, {{2, 1}, {3, 1}, {4, 1}}), [](EngineSettings&) {}},
        {"every mapped word", true,
         settingsWords(32, {{0, 1},
                            {2, 1},
                            {3, 1},
                            {4, 2},
                            {6, 1},
                            {7, 3},
                            {8, 3},
                            {9, 1},
                            {10, 1},
                            {12, 1},
                            {13, 1},
                            {14, 1},
                            {22, 1}}),
         [](EngineSettings& s) {
             s.moviePlayer = 1;
             s.sameAspectModes = 0;
             s.scalingMode = 0;
             s.drawingMethod = 3;
             s.bilinearPresent = 0;
             s.rendererFlags = 1;  // lowered from 3
             s.captionDoubleClick = s.scriptSwitch = s.skipHardwareVertexing = 1;
             s.lowColourTextures = s.ditherUpload = s.disableComposition = 1;
         }},
        {"values outside the lists", true,
         settingsWords(32, {{0, 2}, {2, -1}, {3, 1}, {4, 0x100}, {6, 2}, {7, 4}, {8, 4}, {13, 2}, {22, 5}}),
         [](EngineSettings&) {}},
        {"scaling and drawing steps", true, settingsWords(32, {{2, 1}, {3, 1}, {4, 1}, {7, 2}, {8, 2}}),
         [](EngineSettings& s) {
             s.scalingMode = 3;
             s.drawingMethod = 2;
             s.rendererFlags = 1;
         }},
    };
    for (const Case& c : cases) {
        configuration.reset();
        // The file is removed first so the "no file" case and every other case see only their own
        // contents.
        fs::remove(folder_ / "qncfg.dat");
        if (c.present) writeFile(folder_ / "qncfg.dat", c.file);
        // The read reports 0 whether or not the file exists.
        EXPECT_EQ(readEngineSettings(), 0) << c.what;
        EngineSettings expected;
        if (c.present) {
            expected.filePresent = true;
            expected.surfaceTransferWidth = 512;
            expected.surfaceTransferHeight = 256;
            expected.rendererSwitches = 0b00011;
        }
        c.expect(expected);
        const EngineSettings& got = configuration.engine;
        // All fields, including the derived textureFormat(), go into one vector, so a mismatch
        // prints the whole set at once.
        auto fields = [](const EngineSettings& s) {
            return std::vector<int>{s.filePresent,          s.moviePlayer,
                                    s.sseBlending,          s.threadedScaling,
                                    s.sse2Blending,         s.maxWorkers,
                                    s.sameAspectModes,      s.scalingMode,
                                    s.drawingMethod,        s.bilinearPresent,
                                    s.rendererFlags,        s.captionDoubleClick,
                                    s.scriptSwitch,         s.skipHardwareVertexing,
                                    s.lowColourTextures,    s.ditherUpload,
                                    s.disableComposition,   s.magnifyFilter,
                                    s.minifyFilter,         s.mipFilter,
                                    s.surfaceTransferWidth, s.surfaceTransferHeight,
                                    s.rendererSwitches,     s.textureFormat()};
        };
        EXPECT_EQ(fields(got), fields(expected)) << c.what;
    }
}

TEST_F(ConfigurationTest, SaveFolderFollowsItsMode) {
    // Fixes the data and documents folders for this test, so modes 1 to 3 build predictable paths.
    ScopedVariable data("XDG_DATA_HOME", "/home/player/.local/share");
    ScopedVariable documents("XDG_DOCUMENTS_DIR", "/home/player/Documents");
    struct Case {
        const char* what;
        bool present;
        int32_t word21;
        const char* makerWord;
        int32_t mode;
        const char* folder;
    };
    // Word 21 selects modes 0 to 3; any other value, like 7 or -1, falls back to mode 0 and the
    // relative "save/". Without a maker word the game folder's name "mygame" names the subfolder.
    const Case cases[] = {
        {"no file", false, 0, "", 0, "save/"},
        {"mode 0", true, 0, "", 0, "save/"},
        {"mode 1", true, 1, "", 1, "/home/player/.local/share/QUARNE_SaveData/mygame/save/"},
        {"mode 2", true, 2, "", 2, "/home/player/Documents/QUARNE_SaveData/mygame/save/"},
        {"mode 3", true, 3, "", 3, "/home/player/Documents/My Games/QUARNE_SaveData/mygame/save/"},
        {"mode 7", true, 7, "", 0, "save/"},
        {"mode -1", true, -1, "", 0, "save/"},
        {"a maker word set", true, 2, "Studio", 2, "/home/player/Documents/QUARNE_SaveData/Studio/save/"},
    };
    for (const Case& c : cases) {
        configuration.reset();
        // The maker word is set after the reset, which would otherwise clear it, and before the
        // read that builds the path.
        configuration.saveFolder.makerWord = c.makerWord;
        fs::remove(folder_ / "qnsfs.dat");
        if (c.present) writeFile(folder_ / "qnsfs.dat", settingsWords(32, {{21, c.word21}}));
        EXPECT_EQ(readSaveFolderSettings(), 0) << c.what;
        EXPECT_EQ(configuration.saveFolder.mode, c.mode) << c.what;
        EXPECT_EQ(configuration.saveFolder.folder, c.folder) << c.what;
    }
}

TEST_F(ConfigurationTest, WritableGameFolderTest) {
    writeFile(folder_ / "file", {});
    struct Case {
        const char* what;
        fs::path folder;
        uint8_t readOnly;
    };
    // A missing path and a path that is a plain file both count as read-only, while the real game
    // folder does not.
    const Case cases[] = {
        {"the game folder", folder_, 0},
        {"a missing folder", folder_ / "missing", 1},
        {"a file, not a folder", folder_ / "file", 1},
    };
    for (const Case& c : cases) {
        configuration.reset();
        // The check returns 0 in every case and reports only through projectReadOnly.
        EXPECT_EQ(testGameFolderWritable(c.folder.string()), 0) << c.what;
        EXPECT_EQ(configuration.projectReadOnly, c.readOnly) << c.what;
    }
    // No entry whose name begins with "ini" may be left behind; a check that wrote into the folder
    // must remove its probe file.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
        EXPECT_NE(entry.path().filename().string().rfind("ini", 0), 0u) << "the test file is removed";
}

TEST_F(ConfigurationTest, BuildResourceCheck) {
    // Sizes 0 and 4 pass and return 0, while 5 and -1 return 1.
    const std::pair<int64_t, int> cases[] = {{0, 0}, {4, 0}, {5, 1}, {-1, 1}};
    for (const auto& [size, result] : cases) EXPECT_EQ(checkBuildResource(size), result) << size;
    // Each of the two failing sizes shows one message, "IDR miss." with an empty caption.
    ASSERT_EQ(backend_->messages().size(), 2u);
    EXPECT_EQ(backend_->messages()[0].request.text, "IDR miss.");
    EXPECT_EQ(backend_->messages()[0].request.caption, "");
}

}  // namespace
}  // namespace qn

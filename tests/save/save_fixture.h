// Save data as scripts use it: small projects compiled in-process and run on the headless
// backend with the layer tree, the drawing and save commands and the codec plug-ins bound, and
// a save folder of the test's own. Save files are read and written byte for byte here.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "graphics/graphics_state.h"
#include "graphics/layer_command.h"
#include "graphics/save_commands.h"
#include "interp/script_run_fixture.h"
#include "platform/atomic_file.h"
#include "platform/platform.h"
#include "resource/codec_libraries.h"
#include "resource/configuration.h"
#include "resource/save_format.h"
#include "resource/save_staging.h"

using Bytes = std::vector<uint8_t>;

class SaveTest : public ScriptRunTest {
protected:
    static constexpr const char* kIdle = "loop\n    wait frames=1\nend\n";

    void SetUp() override {
        ScriptRunTest::SetUp();
        clock->setPrintMessages(false);
        qn::graphics.reset();
        qn::saveData.reset();
        qn::interp.hooks.bindCommands = [] {
            qn::bindDrawingCommands();
            qn::bindSaveCommands();
        };
        // The plug-ins are built beside the test programs.
        qn::bindCodecLibraries(std::filesystem::path(qn::executablePath()).parent_path().string());
        ASSERT_TRUE(qn::codecs.zlib.compress && qn::codecs.snappy.compress) << "the codec plug-ins are not built";
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() / ("qn_save_" + std::to_string(getpid()) + "_" + test->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Not made yet: the first save makes it.
        qn::configuration.saveFolder.folder = (folder / "save").string() + "/";
    }
    void TearDown() override {
        qn::failAtomicWritesAt(-1);
        std::filesystem::remove_all(folder);
        qn::saveData.reset();
        qn::configuration.reset();
        qn::releaseCodecLibraries();
        ScriptRunTest::TearDown();
    }

    // Compiles `source` as "main.qns" and boots it with the main layer set "W0", as start-up
    // does; a second call starts a new run (save files and memory slots stay, staged blocks go).
    void boot(const std::string& source) {
        qn::interp.reset();
        qn::variables.reset();
        qn::graphics.reset();
        qn::args.reset();
        qn::discardStagedBlocks();
        captureErrors();
        qn::errors.readFile = serveFile;
        qn::errors.scriptPosition = qn::runningScriptPosition;
        messagesBefore = clock->messages().size();
        compile({{"main.qns", source}}, &symbols);
        ASSERT_EQ(qn::createStartupTrees(), 0);
        ASSERT_NE(qn::setUpLayerRoot(8, 6), nullptr);
        ASSERT_EQ(qn::bootSystemTask(), 0) << reportText();
    }
    // Boots `source` and runs one frame: the script's commands up to its first wait.
    void run(const std::string& source) {
        boot(source);
        runFrames(1);
    }

    std::string path(const std::string& name) const { return (folder / "save" / name).string(); }
    Bytes file(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void writeFile(const std::string& name, const Bytes& bytes) const {
        std::filesystem::create_directories(folder / "save");
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The text of an error code as the report shows it, up to its first argument.
    static std::string codeText(qn::ErrorCode code) {
        const std::string text = qn::sjisToUtf8(qn::errorText(code));
        return text.substr(0, text.find('%'));
    }
    bool reported(qn::ErrorCode code) const {
        return !shown.empty() && reportText().find(codeText(code)) != std::string::npos;
    }
    // The texts of the plain message boxes shown in this run, in UTF-8.
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (size_t i = messagesBefore; i < clock->messages().size(); ++i)
            texts.push_back(clock->messages()[i].request.text);
        return texts;
    }

    std::filesystem::path folder;
    size_t messagesBefore = 0;
};

// Little-endian fields and compressed blocks as the layout describes them.
inline void put32(Bytes& out, uint32_t value) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(value >> (8 * k)));
}
inline void put64(Bytes& out, uint64_t value) {
    put32(out, uint32_t(value));
    put32(out, uint32_t(value >> 32));
}
inline void putText(Bytes& out, const std::string& text) {
    put32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}
inline Bytes snappy(const Bytes& plain) {
    Bytes out(qn::codecs.snappy.compressedLength(uint32_t(plain.size())));
    uint32_t length = uint32_t(out.size());
    EXPECT_EQ(qn::codecs.snappy.compress(plain.data(), uint32_t(plain.size()), out.data(), &length), 0);
    out.resize(length);
    return out;
}
inline Bytes zlib(const Bytes& plain, int level) {
    Bytes out(plain.size() * 2 + 64);
    uint32_t length = uint32_t(out.size());
    EXPECT_EQ(qn::codecs.zlib.compress(out.data(), &length, plain.data(), uint32_t(plain.size()), level), 0);
    out.resize(length);
    return out;
}
// A block record: the 12-byte header, then the payload.
inline Bytes record(uint8_t kind, uint16_t variable, const Bytes& payload, uint32_t plainSize) {
    Bytes out = {kind, 1, uint8_t(variable), uint8_t(variable >> 8)};
    put32(out, uint32_t(payload.size()));
    put32(out, plainSize);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
inline Bytes variableRecord(uint16_t variable, const Bytes& plain) {
    return record(qn::kBlockVariable, variable, snappy(plain), uint32_t(plain.size()));
}
// A save file holding `blocks` (DNO, record) in the order given, the directory pointing at each.
inline Bytes saveFile(const std::vector<std::pair<int, Bytes>>& blocks) {
    Bytes out = {'Q', 'N', 'S', 'D'};
    put32(out, 480);
    put32(out, uint32_t(blocks.size()));
    put32(out, 1024);
    out.resize(qn::kSaveBlocksStart, 0);
    for (const auto& [dno, block] : blocks) {
        qn::writeU32(&out[qn::directoryOffset(dno)], uint32_t(out.size()));
        put32(out, uint32_t(dno));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}
inline uint32_t directoryEntry(const Bytes& file, int dno) { return qn::readU32(&file[qn::directoryOffset(dno)]); }
inline uint32_t blockCount(const Bytes& file) { return qn::readU32(&file[qn::kCountOffset]); }

// libFuzzer target: a save file as the load command reads it. Every block the directory names
// is loaded: a picture into a layer, the memory-slot bundle into the slots, variable blocks into
// the variables they name and into one element. Each corpus folder named on the command line is
// seeded with saves the engine writes itself: single variables, groups, a layer's picture, and
// the bundle of memory slots.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "graphics/graphics_state.h"
#include "graphics/layer_command.h"
#include "graphics/layer_save.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "interp/variables.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "resource/codec_libraries.h"
#include "resource/configuration.h"
#include "resource/save_files.h"
#include "resource/save_load.h"
#include "resource/save_staging.h"

namespace {

namespace fs = std::filesystem;

// The variables a save may name: numbers 1000 on, every type, plain and arrays, two groups.
struct Declared {
    uint8_t group;
    uint8_t type;
    uint8_t dimCount;
    int64_t dims[2];
};
constexpr Declared kVariables[] = {
    {1, qn::kTypeInteger, 0, {}},  {1, qn::kTypeReal, 0, {}},     {1, qn::kTypeText, 0, {}},
    {2, qn::kTypeInteger, 1, {3}}, {2, qn::kTypeText, 2, {2, 2}}, {2, qn::kTypeReal, 1, {4}},
};
constexpr int32_t kFirst = qn::kFirstUserVariable;

void declareVariables() {
    qn::variables.reset();
    if (qn::createVariableTable(kFirst + int32_t(std::size(kVariables)) - 1) != 0) std::abort();
    for (size_t i = 0; i < std::size(kVariables); ++i) {
        const Declared& d = kVariables[i];
        qn::InitialValue initial;
        initial.integer = int64_t(i) * 1000 + 7;
        initial.real = 0.25 * double(i);
        initial.text = "saved words";
        initial.textLength = 11;
        if (qn::initVariable(qn::variables[kFirst + int32_t(i)], d.group, d.type, d.dimCount, d.dims, initial) != 0)
            std::abort();
    }
}

// Damaged saves show message boxes; the headless backend would keep each one, so that every
// input would leave memory behind.
class QuietBackend : public qn::HeadlessBackend {
public:
    int messageBox(const qn::MessageBoxRequest&) override { return qn::kAnswerOk; }
};

qn::NamedLayer layerP() {
    qn::NamedLayer layer;
    layer.ok = true;
    layer.path = "W0/p";
    layer.node = qn::findNode(qn::interp.layerRoot, layer.path, qn::kFindLeaf);
    return layer;
}

// Saves the engine writes: each seed is a file made by the save code from staged blocks.
void seedCorpusFolders(int argc, char** argv) {
    const fs::path folder = fs::temp_directory_path() / ("fuzz_save_seeds_" + std::to_string(getpid()));
    fs::create_directories(folder);
    qn::configuration.saveFolder.folder = folder.string() + "/";
    qn::setIntElement(kFirst, 0, -5);
    qn::setTextElement(kFirst + 2, 0, "\x82\xa0 kana", 7);
    // A 3 x 2 picture in the layer "p".
    qn::TaskNode* node = qn::createPlainLayer("W0/p", 1);
    qn::CgBuffer picture;
    if (!node || qn::allocateCg(&picture, 3, 2) != 0) std::abort();
    for (int i = 0; i < 6; ++i) qn::writeU32(picture.pixels + i * 4, 0xFF102030u + uint32_t(i) * 0x010101u);
    qn::NodeState& record = *qn::layerState(node);
    std::swap(record.baseBuffer, picture);
    qn::releaseCg(&picture);
    qn::SaveBytes plain;
    if (!qn::layerPicturePlain(record, plain)) std::abort();

    const auto write = [&](const char* name) {
        qn::SaveFileName file;
        if (qn::resolveSaveFileName(name, file) != 0 || qn::writeStagedToFile(file) != 0) std::abort();
    };
    qn::stageVariable(1, kFirst, true, 0);
    qn::stageVariable(2, kFirst + 4, true, 0);
    qn::stageVariable(3, kFirst + 3, false, 2);
    write("variables");
    qn::stageVariableGroup(5, 2, qn::kTypeText);
    qn::stageVariableGroup(6, 1, qn::kTypeReal);
    qn::stagePicture(7, plain.data, plain.size);
    write("groups");
    qn::stageVariable(1, kFirst + 2, true, 0);
    qn::writeStagedToMemorySlot(3);
    qn::stageMemorySlotBundle();
    write("bundle");
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' || !fs::is_directory(argv[i])) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const fs::path seed = fs::path(argv[i]) / entry.path().filename();
            if (!fs::exists(seed)) fs::copy_file(entry.path(), seed);
        }
    }
    fs::remove_all(folder);
    qn::saveData.reset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qn::installBackend(std::make_unique<QuietBackend>());
    qn::errors.showDialog = [](const std::string&, const std::string&) {};
    // The codec plug-ins are built beside the fuzzer.
    qn::bindCodecLibraries(fs::path(qn::executablePath()).parent_path().string());
    if (!qn::codecs.zlib.uncompress || !qn::codecs.snappy.uncompress) std::abort();
    qn::graphics.reset();
    if (qn::createStartupTrees() != 0 || !qn::setUpLayerRoot(8, 6)) std::abort();
    declareVariables();
    seedCorpusFolders(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qn::SaveSource source{{data, size}, "fuzz.sd", false};
    for (int dno = 1; dno <= qn::kDnoCount; ++dno) {
        // Block 1 is always tried, so that a file without a directory is refused too.
        if (dno > 1 && (size < qn::kSaveBlocksStart || qn::readU32(data + qn::directoryOffset(dno)) == 0)) continue;
        qn::BlockView block;
        if (qn::findSavedBlock(source, dno, block) != 0) continue;
        if (dno == qn::kBundleDno) {
            qn::restoreMemorySlotBundle(block.payload, block.header.payloadLength);
        } else if (block.header.kind == qn::kBlockPicture) {
            qn::SaveBytes plain;
            if (qn::uncompressPicture(source, dno, block, plain) == 0)
                qn::restoreLayerPicture(layerP(), 1, plain.data, plain.size);
        } else {
            qn::restoreVariableBlock(source, dno, block, {});
            qn::restoreVariableBlock(source, dno, block, {kFirst + 3, false, 1, ""});
        }
    }
    // Every report stores its quitting flag, and a bundle fills the memory slots: the next input
    // starts afresh (with nothing kept, each input frees what it allocated, which spares the
    // fuzzer a leak search after every input).
    qn::interp.quitRequested = 0;
    qn::saveData.reset();
    return 0;
}

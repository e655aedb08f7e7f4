// Saving game state: 10,000 integer and 1,000 string variables, each group staged as a kind-2
// block, written to a new save file (compression, the file image, the temporary file, its
// fsync, the rename and the folder's fsync), against writing the same number of bytes to a new
// file with write and fsync. The two take turns run by run, so that both meet the same disk.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "best_time.h"
#include "interp/variables.h"
#include "platform/platform.h"
#include "resource/codec_libraries.h"
#include "resource/configuration.h"
#include "resource/save_files.h"
#include "resource/save_staging.h"

namespace {

namespace fs = std::filesystem;

constexpr int kIntegers = 10000;
constexpr int kStrings = 1000;
constexpr int kRuns = 60;

void declareVariables() {
    if (qn::createVariableTable(qn::kFirstUserVariable + kIntegers + kStrings) != 0) std::abort();
    for (int i = 0; i < kIntegers + kStrings; ++i) {
        const bool text = i >= kIntegers;
        const std::string value = "save slot " + std::to_string(i) + ": chapter 3, the harbour at dusk";
        qn::InitialValue initial;
        initial.integer = int64_t(i) * 7919 - 40000;
        initial.text = value.c_str();
        initial.textLength = uint32_t(value.size());
        qn::VariableRecord& record = qn::variables[qn::kFirstUserVariable + i];
        if (qn::initVariable(record, 1, text ? qn::kTypeText : qn::kTypeInteger, 0, nullptr, initial) != 0)
            std::abort();
    }
}

void writeAndSync(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || fsync(fd) != 0) std::abort();
    close(fd);
}

}  // namespace

int main() {
    const fs::path folder = fs::current_path() / ("bench_save_" + std::to_string(getpid()));
    fs::create_directories(folder);
    qn::configuration.saveFolder.folder = folder.string() + "/";
    qn::bindCodecLibraries(fs::path(qn::executablePath()).parent_path().string());
    if (!qn::codecs.snappy.compress) {
        std::fprintf(stderr, "the codec plug-ins are not built beside the benchmark\n");
        return 1;
    }
    declareVariables();
    qn::SaveFileName file;
    if (qn::resolveSaveFileName("bench", file) != 0) return 1;

    const auto save = [&] {
        fs::remove(file.path);
        if (qn::stageVariableGroup(1, 1, qn::kTypeInteger) != 0 || qn::stageVariableGroup(2, 1, qn::kTypeText) != 0 ||
            qn::writeStagedToFile(file) != 0)
            std::abort();
    };
    save();
    const size_t saveBytes = fs::file_size(file.path);
    const std::vector<uint8_t> same(saveBytes, 0x5A);
    const std::string plainPath = (folder / "plain.bin").string();
    const auto plainWrite = [&] {
        fs::remove(plainPath);
        writeAndSync(plainPath, same);
    };

    double saveSeconds = 1e9;
    double writeSeconds = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        saveSeconds = std::min(saveSeconds, bestSeconds(1, save));
        writeSeconds = std::min(writeSeconds, bestSeconds(1, plainWrite));
    }
    // The staging alone, for the record: what the save adds besides its file.
    const double stageSeconds = bestSeconds(kRuns, [] {
        if (qn::stageVariableGroup(1, 1, qn::kTypeInteger) != 0 || qn::stageVariableGroup(2, 1, qn::kTypeText) != 0)
            std::abort();
        qn::discardStagedBlocks();
    });
    fs::remove_all(folder);
    std::printf("variables=%d file_bytes=%zu stage_ms=%.3f save_ms=%.3f write_fsync_ms=%.3f\n", kIntegers + kStrings,
                saveBytes, stageSeconds * 1e3, saveSeconds * 1e3, writeSeconds * 1e3);
    std::printf("save_10k_vars ratio_vs_write=%.2f\n", saveSeconds / writeSeconds);
    return 0;
}

// What qnpack does with inputs larger than the memory, and with files that claim more than
// they hold: large files go by in pieces, and nothing is allocated by what an entry declares.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "qnpack_runner.h"
#include "resource/pack_archives.h"

namespace qn::test {
namespace {

namespace fs = std::filesystem;

// Far below the files these tests make, well above what qnpack needs to work in pieces.
constexpr size_t kMemoryLimitMiB = 48;

// A file of zeros of `size` bytes that takes no room on disk.
void makeSparseFile(const fs::path& path, uint64_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, size);
}

bool allZeros(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        if (std::any_of(piece.begin(), piece.begin() + in.gcount(), [](char c) { return c != 0; })) return false;
    }
    return true;
}

TEST(QnpackLimitsTest, LargeFilesArePackedCheckedExtractedAndAppendedInPieces) {
    TestFolder folder;
    constexpr uint64_t kLarge = 64u << 20;
    makeSparseFile(folder.path / "stage" / "movie.bin", kLarge);
    writeBytes(folder.path / "stage" / "small.txt", {'s'});
    struct Case {
        const char* compress;
        uint8_t storage;
    };
    for (const Case& c : {Case{"auto", archive::kCompressed}, Case{"never", archive::kStored}}) {
        SCOPED_TRACE(c.compress);
        const fs::path archivePath = folder.path / (std::string(c.compress) + ".qpf");
        const std::string stage = (folder.path / "stage").string();
        ToolRun create =
            runQnpackWithin(kMemoryLimitMiB, {"create", archivePath.string(), stage, "--compress", c.compress});
        ASSERT_EQ(create.exitCode, 0) << create.err;
        const std::vector<archive::Entry> entries = readEntries(archivePath);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].plainSize, kLarge);
        EXPECT_EQ(entries[0].storage, c.storage);

        ToolRun verify = runQnpackWithin(kMemoryLimitMiB, {"verify", archivePath.string()});
        EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
        EXPECT_NE(verify.out.find("2 files, all intact"), std::string::npos) << verify.out;

        const fs::path target = folder.path / "out";
        fs::remove_all(target);
        ToolRun extract = runQnpackWithin(kMemoryLimitMiB, {"extract", archivePath.string(), target.string()});
        EXPECT_EQ(extract.exitCode, 0) << extract.err;
        EXPECT_EQ(fs::file_size(target / "movie.bin"), kLarge);
        EXPECT_TRUE(allZeros(target / "movie.bin"));
        fs::remove_all(target);

        const fs::path packaged = folder.path / "game";
        ToolRun append =
            runQnpackWithin(kMemoryLimitMiB, {"append", PACKAGE_PROBE_PATH, archivePath.string(), packaged.string()});
        EXPECT_EQ(append.exitCode, 0) << append.err;
        EXPECT_EQ(fs::file_size(packaged), fs::file_size(PACKAGE_PROBE_PATH) + 12 + fs::file_size(archivePath));
        fs::remove(packaged);
    }
}

// A 16 KiB archive whose entry claims 4 GiB: verify and extract judge it by what it really
// holds, and fail at once with a clear word instead of taking gigabytes.
TEST(QnpackLimitsTest, EntriesClaimingMoreThanTheArchiveHoldsAreRefused) {
    TestFolder folder;
    const fs::path archivePath = folder.path / "claims.qpf";
    writeArchive(archivePath, {{"ok.txt", {'o', 'k'}},
                               {"packed.bin", randomBytes(16 << 10, 4), true, 0xFFFFFFFFu},
                               {"stored.bin", randomBytes(100, 5), false, 0xFFFFFFFFu}});
    ToolRun verify = runQnpackWithin(kMemoryLimitMiB, {"verify", archivePath.string()});
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_NE(verify.out.find("packed.bin: damaged, does not unpack to its size"), std::string::npos) << verify.out;
    EXPECT_NE(verify.out.find("stored.bin: damaged, cut short by the end of the file"), std::string::npos)
        << verify.out;

    const fs::path target = folder.path / "out";
    ToolRun extract = runQnpackWithin(kMemoryLimitMiB, {"extract", archivePath.string(), target.string()});
    EXPECT_EQ(extract.exitCode, 1);
    EXPECT_NE(extract.err.find("cannot extract 'packed.bin': damaged, does not unpack to its size"), std::string::npos)
        << extract.err;
    EXPECT_TRUE(fs::exists(target / "ok.txt"));
    EXPECT_FALSE(fs::exists(target / "packed.bin"));
    EXPECT_FALSE(fs::exists(target / "stored.bin"));
}

// The run time refuses to start when its archives hold this many files; an archive that it
// would refuse is not made.
TEST(QnpackLimitsTest, CreateRefusesMoreFilesThanTheRunTimeOpens) {
    TestFolder folder;
    const fs::path stage = folder.path / "stage";
    fs::create_directories(stage);
    for (uint32_t i = 0; i < kMaxArchiveEntries; ++i) {
        const int file = ::open((stage / std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
    }
    const fs::path archivePath = folder.path / "many.qpf";
    ToolRun run = runQnpack({"create", archivePath.string(), stage.string()});
    EXPECT_EQ(run.exitCode, 1);
    const std::string count = std::to_string(kMaxArchiveEntries);
    EXPECT_NE(run.err.find("cannot pack " + count + " files: the run time refuses to start when its archives hold " +
                           count + " files or more"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(archivePath));
}

// A PNG with a 1 GiB text chunk (a sparse file) before its pixels: the run time shows the
// picture, and qcg converts it without reading the text into memory.
TEST(QnpackLimitsTest, QcgConvertsAPictureWithAHugeTextChunkInLittleMemory) {
    TestFolder folder;
    constexpr uint32_t kTextLength = 1u << 30;
    const std::vector<uint8_t> rgba = {10, 20, 30, 40};
    const std::vector<uint8_t> small = makePng(rgba, 1, 1);
    const uint8_t textHeader[] = {kTextLength >> 24, 0, 0, 0, 't', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    const fs::path png = folder.path / "text.png";
    {
        std::ofstream out(png, std::ios::binary);
        out.write(reinterpret_cast<const char*>(small.data()), kPngHeaderEnd);
        out.write(reinterpret_cast<const char*>(textHeader), sizeof textHeader);
        // The rest of the text (zeros) and its checksum are a hole in the file.
        out.seekp(static_cast<std::streamoff>(kPngHeaderEnd + 8 + kTextLength + 4));
        out.write(reinterpret_cast<const char*>(small.data() + kPngHeaderEnd),
                  static_cast<std::streamsize>(small.size() - kPngHeaderEnd));
    }
    const fs::path qcg = folder.path / "text.qcg";
    ToolRun run = runQnpackWithin(kMemoryLimitMiB, {"qcg", png.string(), qcg.string(), "--method", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> file = readBytes(qcg);
    ASSERT_EQ(file.size(), 56u + 4u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 56, file.end()), (std::vector<uint8_t>{30, 20, 10, 40}));
}

}  // namespace
}  // namespace qn::test

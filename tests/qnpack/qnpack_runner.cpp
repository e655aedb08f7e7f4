/*
 * Helpers for qnpack tests: they start programs through /bin/sh and collect their exit status,
 * standard output and standard error, give each test a temporary folder of its own, and read and
 * write whole files. writeArchive builds a complete archive in memory, with header, name table,
 * and data followed by repair blocks, so tests can make archives without qnpack; readEntries reads
 * the table back from any offset within a file. makePng and randomBytes produce file contents that
 * tests can predict.
 */
#include "qnpack_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "base/crc32.h"
#include "base/murmur_hash.h"

namespace qn::test {

namespace fs = std::filesystem;

namespace {

// Wraps the text in single quotes and writes each quote inside it as '\'' so the shell takes it
// literally; for example, it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The capture folder is removed when the function returns, after both files have been read into
// the result.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    TestFolder capture;
    std::string command = shellQuoted(program);
    for (const std::string& argument : arguments) command += " " + shellQuoted(argument);
    command +=
        " >" + shellQuoted((capture.path / "out").string()) + " 2>" + shellQuoted((capture.path / "err").string());
    // Standard output and standard error go to separate files, so the two streams never mix.
    int status = std::system(command.c_str());
    ToolRun run;
    // A program stopped by a signal has no exit status, and then -1 is reported.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readText(capture.path / "out");
    run.err = readText(capture.path / "err");
    return run;
}

ToolRun runQnpackWithin(size_t megabytes, const std::vector<std::string>& arguments) {
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the limit is set with max_allocation_size_mb and joined to any
    // ASAN_OPTIONS already set; ${ASAN_OPTIONS:+...:} adds the colon only when that variable is
    // non-empty.
    const std::string limit =
        "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=" + std::to_string(megabytes) +
        "\"";
#else
    // ulimit -v counts kilobytes, so 64 megabytes become 65536.
    const std::string limit = "ulimit -v " + std::to_string(megabytes * 1024);
#endif
    // QNPACK_PATH becomes $0 of the inner shell and the arguments become $@; exec replaces that
    // shell with qnpack, so the limit applies to qnpack and its exit code is the one reported.
    std::vector<std::string> shell = {"-c", limit + " && exec \"$0\" \"$@\"", QNPACK_PATH};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return runProgram("/bin/sh", shell);
}

ToolRun runQnpackOnTerminal(const std::vector<std::string>& arguments) {
    std::string command = shellQuoted(QNPACK_PATH);
    for (const std::string& argument : arguments) command += " " + shellQuoted(argument);
    // script(1) runs the command on a pseudo-terminal of its own and copies what it shows.
    return runProgram("/bin/sh", {"-c", "script -qec \"$0\" /dev/null </dev/null", command});
}

TestFolder::TestFolder() {
    static int serial = 0;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::ostringstream name;
    // The test name, the process id and a counter that only increases make each folder's name
    // distinct, including across parallel test processes and repeated calls within one test.
    name << "qnpack_" << (test ? test->name() : "run") << "_" << getpid() << "_" << serial++;
    path = fs::path(testing::TempDir()) / name.str();
    // A folder left by an earlier run with the same name is cleared, so the test always starts
    // empty.
    fs::remove_all(path);
    fs::create_directories(path);
}

TestFolder::~TestFolder() {
    std::error_code error;
    // The error_code form of remove_all does not throw, so a failed removal cannot raise an
    // exception from the destructor.
    fs::remove_all(path, error);
}

void writeArchive(const fs::path& path, const std::vector<ArchiveFile>& files) {
    std::vector<uint8_t> table;
    uint64_t tableSize = 0;
    // The whole table size is needed first, because each entry's dataOffset counts the header, the
    // full table and all data written before that entry.
    for (const ArchiveFile& file : files) tableSize += archive::kEntryFixedSize + file.name.size();
    std::vector<uint8_t> data;
    for (const ArchiveFile& file : files) {
        std::vector<uint8_t> stored = file.bytes;
        if (file.compressed) {
            uLongf length = compressBound(file.bytes.size());
            stored.resize(length);
            // ASSERT_EQ in a void function returns at once on failure, and then no archive file is
            // written.
            ASSERT_EQ(compress2(stored.data(), &length, file.bytes.data(), file.bytes.size(), 9), Z_OK);
            stored.resize(length);
        }
        archive::Entry entry;
        entry.hash = murmurHash2(file.name.data(), file.name.size());
        entry.name = file.name;
        entry.storage = file.compressed ? archive::kCompressed : archive::kStored;
        // A claimed plain size lets a test store an entry whose stated size differs from its real
        // bytes.
        entry.plainSize = file.claimedPlainSize.value_or(static_cast<uint32_t>(file.bytes.size()));
        entry.storedSize = static_cast<uint32_t>(stored.size());
        entry.dataOffset = archive::kHeaderSize + tableSize + data.size();
        // The checksum covers the bytes as stored, so for a compressed entry it covers the
        // compressed bytes.
        entry.checksum = murmurHash2(stored.data(), stored.size());
        ASSERT_TRUE(archive::appendEntry(entry, table));
        data.insert(data.end(), stored.begin(), stored.end());
        // The repair block follows its entry's data, so the next entry's dataOffset also moves
        // past it.
        std::vector<uint8_t> repair = archive::makeRepairBlock(stored);
        data.insert(data.end(), repair.begin(), repair.end());
    }
    archive::Header header;
    header.entryCount = static_cast<uint32_t>(files.size());
    header.tableSize = static_cast<uint32_t>(table.size());
    std::vector<uint8_t> bytes(archive::kHeaderSize);
    archive::writeHeader(header, bytes.data());
    bytes.insert(bytes.end(), table.begin(), table.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    writeBytes(path, bytes);
}

std::vector<archive::Entry> readEntries(const fs::path& path, uint64_t archiveStart) {
    std::vector<uint8_t> bytes = readBytes(path);
    archive::Header header;
    // EXPECT is used rather than ASSERT, so after a failure the entries are still read and
    // returned for later checks to report on.
    EXPECT_TRUE(bytes.size() >= archiveStart + archive::kHeaderSize &&
                archive::readHeader(bytes.data() + archiveStart, header));
    EXPECT_EQ(header.version, 555);
    std::span<const uint8_t> table(bytes.data() + archiveStart + archive::kHeaderSize, header.tableSize);
    std::vector<archive::Entry> entries(header.entryCount);
    size_t offset = 0;
    for (archive::Entry& entry : entries) EXPECT_TRUE(archive::readEntry(table, offset, entry));
    // The offset reached after the last entry must equal tableSize, so the table cannot hold bytes
    // that belong to no entry.
    EXPECT_EQ(offset, table.size());
    return entries;
}

// Each row is filter byte 0 and the pixels.
std::vector<uint8_t> makePng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    // The pixels are taken 4 bytes each, row after row, so rgba must hold width × height × 4
    // bytes.
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), rgba.begin() + y * width * 4, rgba.begin() + (y + 1) * width * 4);
    }
    uLongf packed = compressBound(rows.size());
    std::vector<uint8_t> idat(packed);
    compress2(idat.data(), &packed, rows.data(), rows.size(), 9);
    idat.resize(packed);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& body) {
        uint8_t length[4] = {static_cast<uint8_t>(body.size() >> 24), static_cast<uint8_t>(body.size() >> 16),
                             static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
        png.insert(png.end(), length, length + 4);
        std::vector<uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        png.insert(png.end(), typed.begin(), typed.end());
        uint32_t crc = qn::crc32(0, typed.data(), typed.size());
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(crc >> shift));
    };
    // Width and height each fill only the last byte of their 4-byte big-endian field, so sizes
    // above 255 are not kept; 8 and 6 mean 8 bits per channel with RGBA colour, as PNG defines
    // them.
    std::vector<uint8_t> header = {0, 0, 0, static_cast<uint8_t>(width), 0, 0, 0, static_cast<uint8_t>(height), 8, 6,
                                   0, 0, 0};
    chunk("IHDR", header);
    chunk("IDAT", idat);
    chunk("IEND", {});
    return png;
}

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    // The same seed always gives the same bytes; each byte is the low 8 bits of one 32-bit draw.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator());
    return bytes;
}

}  // namespace qn::test

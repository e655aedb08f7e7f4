// Pack archives: the on-disk format helpers, the folder scan, registration limits, the merged
// index with update archives and duplicates, packaged mode, and malformed files.
#include "resource/pack_archives.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/little_endian.h"
#include "base/murmur_hash.h"
#include "base/text_encoding.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "resource/archive_format.h"
#include "resource/resource_state.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// One file for packArchive to store: its name inside the archive, its bytes, and optionally a hash
// that replaces the name's own so tests can force hash collisions.
struct PackedFile {
    std::string name;
    std::string contents;
    std::optional<uint32_t> hash = std::nullopt;  // forced hash; by default the name's own
};

// A whole archive made with the format's writer helpers: stored entries, each followed by its
// repair block.
Bytes packArchive(const std::vector<PackedFile>& files, int32_t version = kFormatVersion) {
    std::vector<archive::Entry> entries;
    Bytes data;
    for (const PackedFile& file : files) {
        archive::Entry entry;
        entry.name = file.name;
        // The default hash is the same murmurHash2 of the name that hashOf computes, so rowsOf can
        // find rows for files packed without a forced hash.
        entry.hash = file.hash ? *file.hash : murmurHash2(file.name.data(), file.name.size());
        // Files are stored as they are, so the plain and stored sizes are equal; the entry's
        // storage field keeps its default.
        entry.plainSize = entry.storedSize = static_cast<uint32_t>(file.contents.size());
        // For now this offset is relative to the start of the data area; the second pass below
        // adds the real start once the table size is known.
        entry.dataOffset = data.size();
        // The checksum covers only the file's contents, not the repair block that follows them.
        entry.checksum = murmurHash2(file.contents.data(), file.contents.size());
        data.insert(data.end(), file.contents.begin(), file.contents.end());
        // The repair block goes straight after the contents, so the next file's dataOffset skips
        // past it. Offsets therefore cannot be summed from content sizes alone.
        const Bytes repair =
            archive::makeRepairBlock({reinterpret_cast<const uint8_t*>(file.contents.data()), file.contents.size()});
        data.insert(data.end(), repair.begin(), repair.end());
        entries.push_back(entry);
    }
    // Entry sizes do not depend on the offsets: encode once to learn where the data starts.
    Bytes table;
    // This first pass only measures the table. The encoded offsets are thrown away by the clear
    // below.
    for (const archive::Entry& entry : entries) archive::appendEntry(entry, table);
    // Data begins right after the fixed-size header and the table. For example, two entries with
    // 10-byte names start at kHeaderSize + 2 * (kEntryFixedSize + 10).
    const uint64_t dataStart = archive::kHeaderSize + table.size();
    table.clear();
    for (archive::Entry& entry : entries) {
        // The second pass turns each relative offset into an absolute one from the start of the
        // archive. The table length is unchanged, so dataStart stays valid.
        entry.dataOffset += dataStart;
        archive::appendEntry(entry, table);
    }
    archive::Header header;
    header.version = version;
    header.entryCount = static_cast<uint32_t>(entries.size());
    header.tableSize = static_cast<uint32_t>(table.size());
    // The buffer starts as a zeroed header area that writeHeader fills. The table and data are
    // then appended in the order the offsets assume.
    Bytes out(archive::kHeaderSize);
    archive::writeHeader(header, out.data());
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A header announcing `entryCount` entries over a zero-filled table that just holds them.
Bytes announcingArchive(uint32_t entryCount) {
    // Only the entry count and table size are set; the version and other fields keep the Header
    // defaults.
    archive::Header header;
    header.entryCount = entryCount;
    // The table size allows exactly kEntryFixedSize bytes per entry, with no name bytes. The
    // zero-filled table is therefore just large enough for the announced count to pass the size
    // check.
    header.tableSize = entryCount * static_cast<uint32_t>(archive::kEntryFixedSize);
    Bytes out(archive::kHeaderSize + header.tableSize, 0);
    archive::writeHeader(header, out.data());
    return out;
}

// Writes a test file relative to the current directory, which the fixture has set to its temporary
// folder.
void writeFile(const fs::path& path, const Bytes& bytes) {
    // Creating the parent folders lets callers write nested paths such as "pac/pac/c.qpf"
    // directly.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Must hash names exactly as packArchive's default does, or rowsOf would never match.
uint32_t hashOf(const std::string& name) { return murmurHash2(name.data(), name.size()); }

// Fixture that runs each test in its own empty temporary folder, which also serves as the working
// directory and the executable folder. It also captures every reported message instead of showing
// it.
class ArchivesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter gives each test a distinct folder within one process, and the process id
        // keeps concurrent test processes apart.
        static int counter = 0;
        previous_ = fs::current_path();
        folder_ =
            fs::temp_directory_path() / ("qn_archives_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(folder_);
        // Archive paths in the tests and in the expected messages are relative ("./a0.qpf"), so
        // the working directory must be the temporary folder.
        fs::current_path(folder_);
        resetAll();
        // Set after resetAll, which resets resourceSettings and would otherwise discard this
        // value.
        resourceSettings.exeDir = folder_.string() + "/";
    }

    void TearDown() override {
        // The old working directory is restored before the folder is deleted, so later tests do
        // not run inside a removed directory.
        fs::current_path(previous_);
        fs::remove_all(folder_);
        // Resetting again keeps registered archives and captured reports from leaking into the
        // next test.
        resetAll();
    }

    // A fresh process: nothing registered, no report shown yet.
    void resetAll() {
        // Clears archive registration, settings, interpreter state and errors, in that order. The
        // report list is cleared before a fresh capturing dialog is installed.
        archives.reset();
        resourceSettings.reset();
        interp.reset();
        errors.reset();
        reports().clear();
        // The dialog's title is ignored; only the message text is recorded. The lambda captures
        // nothing because it reaches the list through the static function.
        errors.showDialog = [](const std::string&, const std::string& text) { reports().push_back(text); };
    }

    // A function-local static, shared by every test and cleared only by resetAll.
    static std::vector<std::string>& reports() {
        static std::vector<std::string> texts;
        return texts;
    }

    // The one report shown so far, in UTF-8 ("" when none).
    static std::string shownReport() { return reports().empty() ? "" : sjisToUtf8(reports()[0]); }

    // The plain name an index row points at, read back from its archive.
    static std::string nameAtRow(size_t row) {
        // The row's archive is reopened and read directly, so the check passes only if
        // namePositions really points at a stored name.
        ArchiveHandle file = openArchiveFile(archives.archiveOf[row]);
        uint8_t code = 0;
        // The name is stored as a one-byte length code, followed by scrambled name bytes.
        if (!file.seek(archives.namePositions[row]) || !file.read(&code, 1)) return "<unreadable>";
        // The code is turned into the real length through plainLength. The string is sized to that
        // length before the read fills it.
        std::string name(archive::plainLength(code), '\0');
        // A failed seek or read returns a marker string, so the comparing test fails by mismatch
        // instead of reading garbage.
        if (!file.read(name.data(), name.size())) return "<unreadable>";
        // Unscrambling is done in place on the bytes just read.
        archive::unscrambleName({reinterpret_cast<uint8_t*>(name.data()), name.size()});
        return name;
    }

    // Index rows that a lookup of `name` can match.
    static std::vector<size_t> rowsOf(const std::string& name) {
        // A linear scan over every row that compares stored hashes only. Rows given the same
        // forced hash also match, whatever their names. The update test expects overridden rows to
        // stop matching here even though they stay in the index.
        std::vector<size_t> rows;
        for (size_t row = 0; row < archives.hashes.size(); ++row)
            if (archives.hashes[row] == hashOf(name)) rows.push_back(row);
        return rows;
    }

    // The per-test temporary folder; it is also the working directory while the test runs.
    fs::path folder_;
    fs::path previous_;
};

// ---------------------------------------------------------------------------------------------
// Format helpers

TEST(ArchiveFormat, EntriesOfEveryNameLengthRoundTripAndTruncatedTablesAreRefused) {
    // The length table must be a permutation of 0 to 255, so that every name length has exactly
    // one code and every code maps back to one length.
    const auto& table = archive::lengthTable();
    EXPECT_TRUE(std::is_permutation(table.begin(), table.end(),
                                    [] {
                                        std::array<uint8_t, 256> identity;
                                        for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
                                        return identity;
                                    }()
                                        .begin()));

    Bytes encoded;
    std::vector<archive::Entry> written;
    // Covers every length a one-byte code allows, 0 through 255 inclusive: 256 entries in one
    // buffer.
    for (size_t length = 0; length <= 255; ++length) {
        archive::Entry entry;
        // Characters stay in the range 0x20 to 0xEF and change with both position and length, so
        // no two names are alike.
        for (size_t i = 0; i < length; ++i) entry.name.push_back(static_cast<char>(0x20 + (i * 7 + length) % 0xD0));
        // The product wraps in 32 bits; it only serves to give each entry a different hash.
        entry.hash = static_cast<uint32_t>(length * 2654435761u);
        entry.type = static_cast<uint8_t>(length % 11);
        entry.storage = static_cast<uint8_t>(length & 1);
        entry.plainSize = static_cast<uint32_t>(length * 1000 + 1);
        entry.storedSize = static_cast<uint32_t>(length * 999);
        // Shifting by 33 pushes the offset above 32 bits for every length from 1 upward. This
        // checks that the full 64-bit offset survives the round trip.
        entry.dataOffset = (uint64_t{length} << 33) + 5;
        entry.checksum = ~entry.hash;
        ASSERT_TRUE(archive::appendEntry(entry, encoded));
        written.push_back(entry);
    }
    archive::Entry tooLong;
    tooLong.name.assign(256, 'x');
    // A 256-byte name cannot be coded and is refused. Because the offset must still reach
    // encoded.size() below, the refusal must leave the buffer unchanged.
    EXPECT_FALSE(archive::appendEntry(tooLong, encoded));

    // Entries are read back in order from one running offset. Each readEntry advances the offset
    // past the entry it decodes.
    size_t offset = 0;
    for (const archive::Entry& expected : written) {
        archive::Entry got;
        ASSERT_TRUE(archive::readEntry(encoded, offset, got));
        EXPECT_EQ(got.name, expected.name);
        EXPECT_EQ(got.hash, expected.hash);
        EXPECT_EQ(got.type, expected.type);
        EXPECT_EQ(got.storage, expected.storage);
        EXPECT_EQ(got.plainSize, expected.plainSize);
        EXPECT_EQ(got.storedSize, expected.storedSize);
        EXPECT_EQ(got.dataOffset, expected.dataOffset);
        EXPECT_EQ(got.checksum, expected.checksum);
    }
    EXPECT_EQ(offset, encoded.size());

    // Every cut of the last entry (a 255-byte name) is refused without moving the offset.
    const size_t lastStart = encoded.size() - (archive::kEntryFixedSize + 255);
    // Cuts run from lastStart, which leaves none of the entry, up to one byte short of complete.
    // Every cut must fail and leave `at` where it was.
    for (size_t cut = lastStart; cut < encoded.size(); ++cut) {
        Bytes truncated(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(cut));
        size_t at = lastStart;
        archive::Entry entry;
        EXPECT_FALSE(archive::readEntry(truncated, at, entry)) << cut;
        EXPECT_EQ(at, lastStart);
    }
}

TEST(ArchiveFormat, RepairBlockRebuildsALostBlockFromTheParity) {
    // 2500 bytes make three 1024-byte blocks, the last one holding 2500 - 2048 = 452 bytes.
    Bytes data(2500);
    // A fixed seed keeps the data, and so every expected CRC and parity byte, the same on every
    // run.
    std::mt19937 random(3);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    const Bytes block = archive::makeRepairBlock(data);

    // The block holds a 4-byte block length, a 4-byte block count, one 16-bit CRC per block (3 × 2
    // bytes) and 1024 parity bytes: 1038 bytes in all.
    ASSERT_EQ(block.size(), 4 + 4 + 3 * 2 + 1024u);
    EXPECT_EQ(readU32(block.data()), 1024u);
    EXPECT_EQ(readU32(block.data() + 4), 3u);
    for (size_t j = 0; j < 3; ++j) {
        // The short last block is measured as is. For j = 2 this gives 452 bytes.
        const size_t length = std::min<size_t>(1024, data.size() - j * 1024);
        // Only the low 16 bits of each block's CRC-32 are kept.
        EXPECT_EQ(readU16(block.data() + 8 + j * 2), crc32(0, data.data() + j * 1024, length) & 0xFFFF) << j;
    }
    // Parity XOR the other blocks (the short last one zero-padded) gives back the middle block.
    const uint8_t* parity = block.data() + 14;
    for (size_t k = 0; k < 1024; ++k) {
        uint8_t rebuilt = parity[k] ^ data[k];
        // Past byte 452 the last block adds nothing, which is the same as XOR with its zero
        // padding.
        if (2048 + k < data.size()) rebuilt ^= data[2048 + k];
        ASSERT_EQ(rebuilt, data[1024 + k]) << k;
    }

    EXPECT_EQ(archive::makeRepairBlock({}), Bytes(4, 0)) << "empty data: parity length 0 alone";
}

// ---------------------------------------------------------------------------------------------
// Registration

TEST_F(ArchivesTest, RegistrationLimitsAndMessages) {
    // The file is cut to 10 bytes past the header, so the table the header announces runs past the
    // end of the file.
    Bytes truncatedTable = packArchive({{"a.txt", "abc"}});
    truncatedTable.resize(archive::kHeaderSize + 10);
    Bytes countTooLarge = packArchive({{"a.txt", "abc"}});
    writeU32(countTooLarge.data() + 8, 2);  // two entries cannot fit a 32-byte table
    // An empty archive cut to 20 bytes, which is less than a full header.
    Bytes shortHeader = packArchive({});
    shortHeader.resize(20);

    struct Case {
        const char* label;
        std::optional<Bytes> bytes;  // nullopt: the file does not exist
        // Each copy is written as a0.qpf, a1.qpf and so on. The copies are registered one after
        // another, and only the last registration result is compared.
        int copies;                  // registered in turn; the last result is checked
        ArchiveRegistration lastResult;
        // The number of archives left in archives.names after all copies have been registered.
        size_t registered;
        const char* message;  // "" when nothing is reported
    };
    // The cases show that versions from 234 upward are accepted and 233 is refused. A wrong or
    // incomplete magic is accepted but not registered, and nothing is reported. The 100th and any
    // later archive are refused, and only 99 are kept. The entry total is checked across archives:
    // 100,000 + 100,000 fails on the second.
    const Case cases[] = {
        {"version 234", packArchive({{"a", "1"}}, 234), 1, ArchiveRegistration::Accepted, 1, ""},
        {"version 555", packArchive({{"a", "1"}}, 555), 1, ArchiveRegistration::Accepted, 1, ""},
        {"version 233", packArchive({{"a", "1"}}, 233), 1, ArchiveRegistration::Refused, 0,
         "パックファイル仕様が現在の仕様と一致しません。\n\n[./a0.qpf]"},
        {"wrong magic", Bytes{'Q', 'P', 'X', 0, 0x2B, 2, 0, 0}, 1, ArchiveRegistration::Accepted, 0, ""},
        {"shorter than the magic", Bytes{'Q', 'P'}, 1, ArchiveRegistration::Accepted, 0, ""},
        {"99 archives", packArchive({}), 99, ArchiveRegistration::Accepted, 99, ""},
        {"100 archives", packArchive({}), 100, ArchiveRegistration::Refused, 99,
         "パックファイルを同時に扱えるのは 100 個までです。"},
        {"after the archive limit", packArchive({}), 101, ArchiveRegistration::Refused, 99,
         "パックファイルを同時に扱えるのは 100 個までです。"},
        {"199,999 entries", announcingArchive(199999), 1, ArchiveRegistration::Accepted, 1, ""},
        {"200,000 entries in two archives", announcingArchive(100000), 2, ArchiveRegistration::Refused, 1,
         "パックファイル内に含まれるファイルが、合計 200000 個を超えました。"},
        {"missing", std::nullopt, 1, ArchiveRegistration::Unopened, 0,
         "[内部エラー]\n\nパックファイル[./a0.qpf]が\nオープンできませんでした。"},
        {"header cut short", shortHeader, 1, ArchiveRegistration::Refused, 0,
         "[内部エラー]\n\nパックファイル[./a0.qpf]が\nオープンできませんでした。"},
        {"table past the end", truncatedTable, 1, ArchiveRegistration::Refused, 0,
         "[内部エラー]\n\nパックファイル[./a0.qpf]が\nオープンできませんでした。"},
        {"count past the table", countTooLarge, 1, ArchiveRegistration::Refused, 0,
         "[内部エラー]\n\nパックファイル[./a0.qpf]が\nオープンできませんでした。"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty registration. The folder is emptied at the end of the
        // loop body.
        resetAll();
        ArchiveRegistration result = ArchiveRegistration::Accepted;
        for (int i = 0; i < c.copies; ++i) {
            const std::string path = "./a" + std::to_string(i) + ".qpf";
            // When there are no bytes, nothing is written, so registerArchive sees a missing file.
            if (c.bytes) writeFile(path, *c.bytes);
            result = registerArchive(path);
        }
        EXPECT_EQ(result, c.lastResult) << c.label;
        EXPECT_EQ(archives.names.size(), c.registered) << c.label;
        EXPECT_EQ(shownReport(), c.message) << c.label;
        // Every case that reports a message also requests a quit, and a silent case does not.
        EXPECT_EQ(interp.quitRequested, *c.message ? 1 : 0) << c.label;
        // Only plain files are created here, so removing each entry is enough to empty the folder.
        for (const auto& item : fs::directory_iterator(".")) fs::remove(item.path());
    }
}

// Every cut of a valid archive: refused (or ignored when even the magic is cut) until the
// whole entry table is present; never a read past the end.
TEST_F(ArchivesTest, TruncatedOrDamagedArchivesAreRefusedCleanly) {
    const Bytes whole = packArchive({{"bg\\one.png", "first"}, {"se\\two.ogg", "second"}, {"three", "3"}});
    // The table size is read from header offset 12, so tableEnd is the first byte after the entry
    // table.
    const size_t tableEnd = archive::kHeaderSize + readU32(whole.data() + 12);
    // Cuts inside the data area all behave alike (entries are only read on demand): try the
    // first few and the whole file.
    for (size_t cut = 0; cut <= whole.size(); cut = cut == tableEnd + 8 ? whole.size() : cut + 1) {
        resetAll();
        writeFile("a.qpf", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        const bool opened = openArchives();
        // Below 4 bytes even the magic is incomplete, and the file is silently skipped. From
        // tableEnd on, all three entries are indexed, since data bytes are not checked at open.
        if (cut < 4 || cut >= tableEnd) {
            EXPECT_TRUE(opened) << cut;
            EXPECT_EQ(shownReport(), "") << cut;
            EXPECT_EQ(archives.hashes.size(), cut < 4 ? 0u : 3u) << cut;
        } else {
            EXPECT_FALSE(opened) << cut;
            EXPECT_EQ(shownReport(), "[内部エラー]\n\nパックファイル[./a.qpf]が\nオープンできませんでした。") << cut;
        }
    }

    // A name-length code that runs the last name past the end of the table.
    Bytes overrun = whole;
    // Both earlier names, "bg\\one.png" and "se\\two.ogg", are 10 bytes long, so the third entry
    // starts after two entries of kEntryFixedSize + 10 bytes.
    const size_t lastEntry = archive::kHeaderSize + (archive::kEntryFixedSize + 10) + (archive::kEntryFixedSize + 10);
    // The byte at offset 4 of the entry holds the name-length code. Claiming 200 bytes for the
    // 5-byte name "three" runs past the end of the table.
    overrun[lastEntry + 4] = archive::lengthCode(200);
    resetAll();
    writeFile("a.qpf", overrun);
    EXPECT_FALSE(openArchives());
    EXPECT_EQ(shownReport(), "[内部エラー]\n\nパックファイル[./a.qpf]が\nオープンできませんでした。");
    EXPECT_EQ(interp.quitRequested, 1);
}

// ---------------------------------------------------------------------------------------------
// The scan

TEST_F(ArchivesTest, ScanSearchesTheGameFolderAndOnePacFolderOnly) {
    // The top-level archive is found. The upper-case ".QPF" under pac/ is also found, while the
    // nested pac/pac, the other folder, the .txt file and the directory named like an archive are
    // not.
    writeFile("a.qpf", packArchive({{"top", "1"}}));
    writeFile("pac/b.QPF", packArchive({{"in pac", "2"}}));
    writeFile("pac/pac/c.qpf", packArchive({{"below pac", "3"}}));
    writeFile("other/d.qpf", packArchive({{"elsewhere", "4"}}));
    writeFile("notes.txt", Bytes{'x'});
    fs::create_directories("folder.qpf");

    ASSERT_TRUE(openArchives()) << shownReport();
    // The start folder's archive comes before the pac folder's archive.
    EXPECT_EQ(archives.names, (std::vector<std::string>{"./a.qpf", "./pac/b.QPF"}));
    EXPECT_EQ(rowsOf("in pac").size(), 1u);
    EXPECT_TRUE(rowsOf("below pac").empty());
    EXPECT_FALSE(archives.configurationPacked);
    EXPECT_EQ(shownReport(), "");
}

TEST_F(ArchivesTest, ScanStopsAt32Levels) {
    // Builds 32 nested "pac" folders below the start folder, which is one level too many for the
    // scan.
    std::string deepest = ".";
    for (int level = 0; level < 32; ++level) deepest += "/pac";
    fs::create_directories(deepest);
    EXPECT_FALSE(scanArchiveFolders(40, "."));
    EXPECT_EQ(shownReport(), "フォルダの階層が深すぎます。");

    resetAll();
    // This removes only the innermost, empty folder, which leaves 31 levels.
    fs::remove(deepest);  // 31 levels of "pac" below the start folder: still allowed
    EXPECT_TRUE(scanArchiveFolders(40, "."));
    EXPECT_EQ(shownReport(), "");
}

TEST_F(ArchivesTest, ConfigurationInsideAnArchiveMarksTheGamePacked) {
    const struct {
        const char* name;
        bool packed;
    } cases[] = {{"QnBin\\QNCFG.qbn", true}, {"qnbin\\qncfg.qbn.bak", false}, {"qnbin/qncfg.qbn", false}};
    for (const auto& c : cases) {
        resetAll();
        writeFile("data.qpf", packArchive({{"x", "1"}, {c.name, "cfg"}}));
        ASSERT_TRUE(openArchives());
        EXPECT_EQ(archives.configurationPacked, c.packed) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// The merged index

TEST_F(ArchivesTest, UpdateArchivesOverrideEarlierEntries) {
    struct Case {
        const char* label;
        std::vector<std::string> updates;  // paths of update archives holding "bg\\a.png"
        const char* survivor;              // the archive whose row a lookup can still match
    };
    const Case cases[] = {
        {"update2 over the base", {"update2.qpf"}, "./update2.qpf"},
        {"update5 over update2", {"update5.qpf", "update2.qpf"}, "./update5.qpf"},
        {"capitals", {"UPDATE3.QPF"}, "./UPDATE3.QPF"},
        {"update in pac", {"update2.qpf", "pac/update5.qpf"}, "./pac/update5.qpf"},
    };
    for (const Case& c : cases) {
        resetAll();
        // remove_all is needed because one case leaves a pac subfolder behind.
        for (const auto& item : fs::directory_iterator(".")) fs::remove_all(item.path());
        // The base archive sorts after the update archives, yet is registered before them.
        writeFile("zz.qpf", packArchive({{"bg\\a.png", "base"}, {"keep.txt", "k"}}));
        // Each update stores its own path as the contents, so every archive holds a different
        // version of the same name.
        for (const std::string& path : c.updates) writeFile(path, packArchive({{"bg\\a.png", path}}));

        ASSERT_TRUE(openArchives()) << c.label << ": " << shownReport();
        EXPECT_EQ(shownReport(), "") << c.label;
        EXPECT_EQ(archives.names.front(), "./zz.qpf") << c.label;
        EXPECT_EQ(archives.hashes.size(), 2 + c.updates.size()) << c.label << ": overridden rows stay, disabled";
        const std::vector<size_t> rows = rowsOf("bg\\a.png");
        // Only one row still matches the name however many archives hold it. The update5 archive
        // wins over update2 whether it sits at the top level or in pac.
        ASSERT_EQ(rows.size(), 1u) << c.label;
        EXPECT_EQ(archives.names[archives.archiveOf[rows[0]]], c.survivor) << c.label;
        // The surviving row must point at a stored copy of the name itself, not only at a matching
        // hash.
        EXPECT_EQ(nameAtRow(rows[0]), "bg\\a.png") << c.label;
        // An entry that no update replaces keeps its single row from the base archive.
        EXPECT_EQ(rowsOf("keep.txt").size(), 1u) << c.label;
    }
}

TEST_F(ArchivesTest, TheSameNameInTwoOrdinaryArchivesIsRefused) {
    writeFile("a.qpf", packArchive({{"bg\\a.png", "one"}}));
    writeFile("b.qpf", packArchive({{"other", "x"}, {"bg\\a.png", "two"}}));
    // The second archive repeats a name from the first and neither is an update archive, so
    // opening fails.
    EXPECT_FALSE(openArchives());
    EXPECT_EQ(shownReport(), "パックファイル内のファイル\n[bg\\a.png]が\n重複しています。");
    EXPECT_EQ(interp.quitRequested, 0) << "reported with flag 0";
}

// The index is sorted by hash with the three columns moved together; rows of equal hash (here
// forced, with different names) keep their registration order.
TEST_F(ArchivesTest, IndexIsSortedByHashAndStable) {
    // A forced hash shared by 18 entries with different names, so that only registration order can
    // decide their relative order.
    const uint32_t shared = 0x80000000u;
    // The expected order: archive 0 to 5, and within each archive i = 0, 100, 200, which is the
    // order in which they are registered.
    std::vector<std::string> expected;
    for (int a = 0; a < 6; ++a)
        for (int i = 0; i < 300; i += 100)
            expected.push_back("same hash " + std::to_string(a) + "_" + std::to_string(i));
    for (int a = 0; a < 6; ++a) {
        std::vector<PackedFile> files;
        for (int i = 0; i < 300; ++i) {
            // 300 ordinary files per archive, plus one forced-hash file every 100, makes 303
            // entries in each archive.
            files.push_back({"f" + std::to_string(a) + "_" + std::to_string(i), "x"});
            if (i % 100 == 0)
                files.push_back({"same hash " + std::to_string(a) + "_" + std::to_string(i), "y", shared});
        }
        writeFile("a" + std::to_string(a) + ".qpf", packArchive(files));
    }
    ASSERT_TRUE(openArchives()) << shownReport();
    ASSERT_EQ(archives.hashes.size(), 6 * 303u);
    EXPECT_TRUE(std::is_sorted(archives.hashes.begin(), archives.hashes.end()));

    std::vector<std::string> sharedNames;
    for (size_t row = 0; row < archives.hashes.size(); ++row) {
        const std::string name = nameAtRow(row);
        if (archives.hashes[row] == shared) {
            sharedNames.push_back(name);
        } else {
            EXPECT_EQ(archives.hashes[row], hashOf(name)) << row;
            // Ordinary names look like "f<a>_<i>", so the character at position 1 is the archive
            // digit. This works because a stays below 10.
            EXPECT_EQ(archives.names[archives.archiveOf[row]], "./a" + name.substr(1, 1) + ".qpf") << name;
        }
    }
    // Equal hashes must keep registration order, as the stable sort requires.
    EXPECT_EQ(sharedNames, expected);
}

// ---------------------------------------------------------------------------------------------
// Packaged mode

TEST_F(ArchivesTest, PackagedModeReadsOnlyTheAppendedArchive) {
    // 1000 filler bytes stand in front of the appended package, so the package's own offsets start
    // 1000 bytes into the executable.
    constexpr uint64_t kOffset = 1000;
    Bytes executable(kOffset, 0xCC);
    const Bytes package = packArchive({{"qnbin\\qnt.qbn", "script"}, {"bg\\a.png", "picture"}});
    executable.insert(executable.end(), package.begin(), package.end());
    writeFile("game", executable);
    // Neither the loose archive nor the update archive beside the executable may be read in
    // packaged mode.
    writeFile("beside.qpf", packArchive({{"beside", "1"}}));
    writeFile("update1.qpf", packArchive({{"bg\\a.png", "patched"}}));
    resourceSettings.packagedMode = true;
    resourceSettings.executablePath = (folder_ / "game").string();
    resourceSettings.packageOffset = kOffset;

    ASSERT_TRUE(openArchives()) << shownReport();
    EXPECT_EQ(archives.names.size(), 1u);
    // Packaged mode is expected to mark the configuration as packed.
    EXPECT_TRUE(archives.configurationPacked);
    EXPECT_EQ(archives.baseOffset, kOffset);
    EXPECT_TRUE(rowsOf("beside").empty());
    const std::vector<size_t> rows = rowsOf("bg\\a.png");
    ASSERT_EQ(rows.size(), 1u);
    // The row comes from the package, not from update1.qpf, whose contents would be "patched".
    EXPECT_EQ(nameAtRow(rows[0]), "bg\\a.png");

    // Positions are relative to the package: the entry's data offset leads to its bytes.
    ArchiveHandle file = openArchiveFile(0);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.position(), 0u);
    EXPECT_EQ(file.length(), package.size());
    // The table size comes from the package header at offset 12, the same field used in the
    // truncation test.
    Bytes table(readU32(package.data() + 12));
    ASSERT_TRUE(file.seek(archive::kHeaderSize) && file.read(table.data(), table.size()));
    EXPECT_EQ(file.position(), archive::kHeaderSize + table.size());
    size_t offset = 0;
    archive::Entry entry;
    // The second read yields the second entry, "bg\\a.png".
    ASSERT_TRUE(archive::readEntry(table, offset, entry) && archive::readEntry(table, offset, entry));
    std::string contents(entry.storedSize, '\0');
    // The entry's data offset is relative to the package, so seeking to it through the handle
    // reaches the stored bytes.
    ASSERT_TRUE(file.seek(entry.dataOffset) && file.read(contents.data(), contents.size()));
    EXPECT_EQ(contents, "picture");
}

}  // namespace
}  // namespace qn

/*
 * Exercises the built qnpack tool end to end: each test runs it as a child process through the
 * runner helpers, on folders and archives made inside its own TestFolder, and checks the exit
 * code, the text on its output streams and the bytes it leaves on disk. Archives are read back
 * with readEntries, and writeArchive makes archives with names, repeats or layouts that create
 * itself would not write. Damage is made by flipping or cutting bytes of a copy of an archive the
 * tool wrote. Tests share no state, and every TestFolder is removed when its test ends.
 */
#include <gtest/gtest.h>
#include <snappy-c.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "base/little_endian.h"
#include "base/murmur_hash.h"
#include "base/shift_jis.h"
#include "base/text_encoding.h"
#include "qnpack_runner.h"
#include "resource/archive_format.h"
#include "resource/file_pipeline.h"

namespace qn::test {
namespace {

namespace fs = std::filesystem;

// Every regular file under `root`, by relative path.
std::map<std::string, std::vector<uint8_t>> folderContents(const fs::path& root) {
    // Keys use generic_string, so separators are '/' and the expected maps can spell paths that
    // way; folders themselves are not listed, so an empty folder left behind does not show.
    std::map<std::string, std::vector<uint8_t>> contents;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file())
            contents[item.path().lexically_relative(root).generic_string()] = readBytes(item.path());
    }
    return contents;
}

// A thousand small files in nested folders with Japanese names, among them characters whose
// second Shift-JIS byte is 0x5C ('\\': 表, ソ, 能), half compressible and half not, sizes from
// empty to a few repair blocks, some with suffixes in capitals.
TEST(QnpackTest, CreateVerifyExtractRoundTripsJapaneseNames) {
    TestFolder folder;
    const char* folders[] = {"画像", "表示/ソース", "能力", "bgm"};
    const char* stems[] = {"背景", "立ち絵", "表情", "ソ"};
    const char* suffixes[] = {".png", ".ogg", ".txt", ".QCG", ""};
    fs::path source = folder.path / "source";
    std::map<std::string, std::vector<uint8_t>> written;
    // Name parts cycle at different rates so their combinations vary; for i = 7 the name is
    // "bgm/立ち絵_7.txt" (folders[3], stems[1], suffixes[2]), and the number in every name keeps all
    // 1000 unique.
    for (int i = 0; i < 1000; ++i) {
        std::string name =
            std::string(folders[i % 4]) + "/" + stems[i / 4 % 4] + "_" + std::to_string(i) + suffixes[i % 5];
        // Sizes rise and wrap: i = 0 gives an empty file, i = 70 gives 2590 bytes and i = 71 wraps
        // to 2627 − 2600 = 27.
        size_t size = (static_cast<size_t>(i) * 37) % 2600;
        std::vector<uint8_t> bytes = randomBytes(size, i);
        // Even files keep random bytes in their first quarter and repeat 'q' after it, so they
        // shrink under compression while odd files stay random; an empty file has nothing to fill.
        if (i % 2 == 0) std::fill(bytes.begin() + static_cast<long>(size / 4), bytes.end(), 'q');
        writeBytes(source / name, bytes);
        // Names are stored, and so extracted, with ASCII letters in lower case.
        std::string extracted = name;
        // Only 'A' to 'Z' change; the bytes of multi-byte characters lie outside that range, so
        // ".QCG" becomes ".qcg" and the Japanese parts stay as they are.
        std::transform(extracted.begin(), extracted.end(), extracted.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        written[extracted] = bytes;
    }
    fs::path archivePath = folder.path / "data.qpf";

    ToolRun create = runQnpack({"create", archivePath.string(), source.string()});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    EXPECT_EQ(create.err, "") << "progress lines are for a terminal, not for a log";

    std::vector<archive::Entry> entries = readEntries(archivePath);
    ASSERT_EQ(entries.size(), 1000u);
    bool sawStored = false, sawCompressed = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const archive::Entry& entry = entries[i];
        // Strictly increasing names also rule out any name stored twice.
        if (i > 0) {
            EXPECT_LT(entries[i - 1].name, entry.name) << "sorted by name";
        }
        // The hash is taken over the stored name bytes, which are Shift-JIS with backslash
        // separators, not over the path on disk.
        EXPECT_EQ(entry.hash, murmurHash2(entry.name.data(), entry.name.size())) << entry.name;
        EXPECT_EQ(entry.type, resourceTypeOf(entry.name)) << entry.name;
        EXPECT_EQ(findChar(entry.name, '/'), std::string::npos) << "separators are '\\\\'";
        sawStored |= entry.storage == archive::kStored;
        sawCompressed |= entry.storage == archive::kCompressed;
    }
    // Only the even files shrink, so auto must leave both kinds of entry.
    EXPECT_TRUE(sawStored && sawCompressed) << "auto compresses only what gets smaller";

    ToolRun verify = runQnpack({"verify", archivePath.string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("1000 files, all intact"), std::string::npos) << verify.out;
    // On a pseudo-terminal the tool does write progress, so the run's text must hold the final
    // count after a carriage return.
    ToolRun watched = runQnpackOnTerminal({"verify", archivePath.string()});
    EXPECT_EQ(watched.exitCode, 0) << watched.out;
    EXPECT_NE(watched.out.find("\r[1000/1000]"), std::string::npos) << "more than 200 files show progress";

    fs::path target = folder.path / "target";
    ToolRun extract = runQnpack({"extract", archivePath.string(), target.string()});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    // Map equality fails on any missing, extra or differing file, so this checks names, case
    // lowering and contents at once.
    EXPECT_TRUE(folderContents(target) == written);

    // The same folder packs to the same bytes.
    fs::path again = folder.path / "again.qpf";
    // Byte-for-byte equality of two runs means the archive can hold nothing that changes between
    // runs, such as times or the order the file system lists files in.
    ASSERT_EQ(runQnpack({"create", again.string(), source.string()}).exitCode, 0);
    EXPECT_TRUE(readBytes(again) == readBytes(archivePath));
}

// Two 300-byte files, one repeated byte that compresses and one random that does not, are packed
// once for each --compress value; auto must store only the random one.
TEST(QnpackTest, CreateAppliesNamePrefixAndCompressionChoice) {
    TestFolder folder;
    writeBytes(folder.path / "in" / "qncfg.qbn", std::vector<uint8_t>(300, 'x'));
    writeBytes(folder.path / "in" / "noise.bin", randomBytes(300, 7));
    struct Case {
        const char* compress;
        uint8_t noiseStorage;
        uint8_t repeatStorage;
    };
    const Case cases[] = {
        {"auto", archive::kStored, archive::kCompressed},
        {"always", archive::kCompressed, archive::kCompressed},
        {"never", archive::kStored, archive::kStored},
    };
    for (const Case& c : cases) {
        fs::path archivePath = folder.path / (std::string(c.compress) + ".qpf");
        ToolRun run = runQnpack({"create", archivePath.string(), (folder.path / "in").string(), "--compress",
                                 c.compress, "--name-prefix", "qnbin/"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<archive::Entry> entries = readEntries(archivePath);
        ASSERT_EQ(entries.size(), 2u);
        // The "qnbin/" prefix is stored with a backslash, and "noise.bin" sorts before
        // "qncfg.qbn", so entry 0 is the noise file.
        EXPECT_EQ(entries[0].name, "qnbin\\noise.bin");
        EXPECT_EQ(entries[1].name, "qnbin\\qncfg.qbn");
        EXPECT_EQ(entries[0].storage, c.noiseStorage) << c.compress;
        EXPECT_EQ(entries[1].storage, c.repeatStorage) << c.compress;
        EXPECT_EQ(runQnpack({"verify", archivePath.string()}).exitCode, 0) << c.compress;
    }
}

TEST(QnpackTest, CreateRefusesNamesShiftJisCannotHold) {
    TestFolder folder;
    fs::path source = folder.path / "in";
    writeBytes(source / "fine.txt", {1});
    // The emoji has no Shift-JIS form, so this name alone cannot be packed.
    writeBytes(source / "smile😀.txt", {2});
    // 264 bytes in Shift-JIS ("い" takes two), though each component fits the file system.
    std::string deep = std::string(60, 'b');
    for (int i = 0; i < 50; ++i) deep += "い";
    writeBytes(source / "あ" / std::string(100, 'a') / deep, {3});
    fs::path archivePath = folder.path / "out.qpf";
    ToolRun run = runQnpack({"create", archivePath.string(), source.string()});
    // Bad names are a failure (1), not a usage error (2), and both bad names must be reported
    // before the tool gives up.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("qnpack: cannot pack 'smile😀.txt'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("longer than 255 bytes"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("fine.txt"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(archivePath));
    // The TestFolder holds only "in", so a count of one means neither the archive nor a temporary
    // file was left.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), {}), 1) << "no temporary file left behind";
}

TEST(QnpackTest, ExtractRefusesNamesOutsideTheFolderAndWritesTheRest) {
    TestFolder folder;
    fs::path archivePath = folder.path / "evil.qpf";
    // Hand-written entries that climb out with "..", start at a root or carry a drive letter,
    // beside names that only look alike: ".." inside a component, and 表, whose second Shift-JIS
    // byte is a backslash.
    writeArchive(archivePath, {
                                  {"ok.txt", {'o', 'k'}},
                                  {"..\\..\\x", {'x'}},
                                  {"sub\\..\\..\\..\\y", {'y'}},
                                  {"../z", {'z'}},
                                  {"\\w", {'w'}},
                                  {"/v", {'v'}},
                                  {"C:\\u", {'u'}},
                                  {utf8ToSjis("画像\\表.txt"), {'h'}},
                                  {"dots..ok\\..fine", {'d'}},
                              });
    // The target sits two folders deep, so "..\..\x" would land at a/x and "sub\..\..\..\y" at
    // a/y, both still inside the TestFolder where the final listing would catch them.
    fs::path target = folder.path / "a" / "b" / "out";
    ToolRun run = runQnpack({"extract", archivePath.string(), target.string()});
    // Refused names make the run fail, yet the other entries are still written.
    EXPECT_EQ(run.exitCode, 1);
    for (const char* refused : {"..\\..\\x", "sub\\..\\..\\..\\y", "../z", "\\w", "/v", "C:\\u"})
        EXPECT_NE(run.err.find(std::string("refused '") + refused + "'"), std::string::npos) << refused << "\n"
                                                                                             << run.err;
    // The listing covers the whole TestFolder, so the archive itself is expected and nothing may
    // appear beside the target; "表.txt" sits whole in 画像, so its backslash byte was not taken for
    // a separator.
    std::map<std::string, std::vector<uint8_t>> expected = {
        {"a/b/out/ok.txt", {'o', 'k'}},
        {"a/b/out/画像/表.txt", {'h'}},
        {"a/b/out/dots..ok/..fine", {'d'}},
        {"evil.qpf", readBytes(archivePath)},
    };
    EXPECT_TRUE(folderContents(folder.path) == expected) << "nothing written outside the target folder";
}

TEST(QnpackTest, VerifyTellsWhetherTheRepairBlockMendsDamage) {
    TestFolder folder;
    std::vector<uint8_t> original = randomBytes(5000, 3);
    writeBytes(folder.path / "in" / "data.bin", original);
    fs::path pristine = folder.path / "pristine.qpf";
    ASSERT_EQ(runQnpack({"create", pristine.string(), (folder.path / "in").string(), "--compress", "never"}).exitCode,
              0);
    std::vector<archive::Entry> entries = readEntries(pristine);
    ASSERT_EQ(entries.size(), 1u);
    // With compression off the entry's bytes are data.bin's bytes, so a damaged offset in data.bin
    // is dataOffset plus that offset in the archive.
    uint64_t data = entries[0].dataOffset;

    struct Case {
        std::vector<uint64_t> damaged;  // offsets inside the entry's bytes
        int exitCode;
        const char* report;
        bool extracts;
    };
    // No damage; one changed byte in the middle; the very last byte; and two changed bytes far
    // apart, which the repair data cannot mend, so extraction must fail too.
    const Case cases[] = {
        {{}, 0, "1 files, all intact", true},
        {{1500}, 1, "data.bin: damaged, repairable", true},
        {{4999}, 1, "data.bin: damaged, repairable", true},
        {{100, 3000}, 1, "data.bin: damaged, not repairable", false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = readBytes(pristine);
        // XOR with a non-zero mask always changes the byte.
        for (uint64_t offset : c.damaged) bytes[data + offset] ^= 0x5A;
        fs::path damaged = folder.path / "damaged.qpf";
        writeBytes(damaged, bytes);
        ToolRun verify = runQnpack({"verify", damaged.string()});
        EXPECT_EQ(verify.exitCode, c.exitCode) << c.report;
        EXPECT_NE(verify.out.find(c.report), std::string::npos) << verify.out;

        fs::path target = folder.path / "out";
        // Clearing the target keeps one case's output from counting for the next.
        fs::remove_all(target);
        ToolRun extract = runQnpack({"extract", damaged.string(), target.string()});
        EXPECT_EQ(extract.exitCode, c.extracts ? 0 : 1) << c.report << extract.err;
        if (c.extracts) {
            EXPECT_TRUE(readBytes(target / "data.bin") == original) << c.report;
        } else {
            // An entry that cannot be mended is not written at all, rather than written damaged.
            EXPECT_FALSE(fs::exists(target / "data.bin")) << c.report;
        }
    }
}

// The repair block of intact bytes is checked too: one that cannot mend a later damage makes
// the archive damaged, though its files still extract.
TEST(QnpackTest, VerifyChecksTheRepairDataOfIntactEntries) {
    TestFolder folder;
    const std::vector<uint8_t> original = randomBytes(3000, 8);
    writeBytes(folder.path / "in" / "data.bin", original);
    const fs::path pristine = folder.path / "pristine.qpf";
    const std::string source = (folder.path / "in").string();
    ASSERT_EQ(runQnpack({"create", pristine.string(), source, "--compress", "never"}).exitCode, 0);
    // With compression off the repair block starts right after the entry's 3000 bytes.
    const uint64_t repairStart = readEntries(pristine)[0].dataOffset + original.size();
    const std::vector<uint8_t> bytes = readBytes(pristine);
    // Every case's length or offset below is counted from repairStart against this layout, so a
    // change in the repair block's size must move them too.
    ASSERT_EQ(bytes.size(), repairStart + 8 + 3 * 2 + 1024) << "the data's repair block ends the archive";

    struct Case {
        const char* what;
        size_t keep;      // bytes of the archive kept
        int64_t damaged;  // offset in the repair block, or -1
        const char* condition;
    };
    // The cut cases end the file one byte early, before the whole parity, and two bytes into the
    // block; the changed cases flip one bit at the offset each name gives.
    const Case cases[] = {
        {"the last parity byte cut off", bytes.size() - 1, -1, "its repair data cut short by the end of the file"},
        {"the whole parity cut off", bytes.size() - 1024, -1, "its repair data cut short by the end of the file"},
        {"the repair block cut off", repairStart + 2, -1, "its repair data cut short by the end of the file"},
        {"a parity byte changed", bytes.size(), 8 + 6 + 1000, "its repair data does not match its contents"},
        {"a block check changed", bytes.size(), 8 + 3, "its repair data does not match its contents"},
        {"the block count changed", bytes.size(), 4, "its repair data does not match its contents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + static_cast<long>(c.keep));
        // One bit, so that a block count of 3 becomes 2 and the block still fits the file.
        if (c.damaged >= 0) damaged[repairStart + static_cast<uint64_t>(c.damaged)] ^= 0x01;
        const fs::path archivePath = folder.path / "damaged.qpf";
        writeBytes(archivePath, damaged);
        ToolRun verify = runQnpack({"verify", archivePath.string()});
        EXPECT_EQ(verify.exitCode, 1);
        EXPECT_NE(verify.out.find(std::string("data.bin: damaged, ") + c.condition), std::string::npos) << verify.out;
        // Damaged repair data counts as damage that cannot be repaired, so verify fails though the
        // contents are whole.
        EXPECT_NE(verify.out.find("1 files, 1 damaged (0 repairable)"), std::string::npos) << verify.out;

        const fs::path target = folder.path / "out";
        fs::remove_all(target);
        ToolRun extract = runQnpack({"extract", archivePath.string(), target.string()});
        // Extraction needs only the contents, which are intact, so it succeeds and says so on
        // stderr.
        EXPECT_EQ(extract.exitCode, 0) << extract.err;
        EXPECT_TRUE(readBytes(target / "data.bin") == original);
        EXPECT_NE(extract.err.find("extracted its contents, which are intact"), std::string::npos) << extract.err;
    }
}

// The run time refuses to start with an archive that holds one name twice; verify says so.
TEST(QnpackTest, VerifyRefusesAnArchiveHoldingANameTwice) {
    TestFolder folder;
    const fs::path archivePath = folder.path / "twice.qpf";
    writeArchive(archivePath, {{"a.txt", {1}}, {"b.txt", {2}}, {"a.txt", {3}}});
    ToolRun verify = runQnpack({"verify", archivePath.string()});
    EXPECT_EQ(verify.exitCode, 1);
    // Entries are numbered from 1 in the report, so the two "a.txt" are entries 1 and 3.
    EXPECT_NE(verify.out.find("a.txt: held twice (entries 1 and 3); the run time refuses the archive"),
              std::string::npos)
        << verify.out;
    EXPECT_NE(verify.out.find("3 files, 0 damaged (0 repairable), names held twice"), std::string::npos) << verify.out;

    // In an update archive the later entry wins.
    const fs::path update = folder.path / "Update3.qpf";
    // The same bytes under an "Update3" file name verify cleanly, so whether a repeated name is
    // allowed depends on the archive's file name.
    fs::copy_file(archivePath, update);
    EXPECT_EQ(runQnpack({"verify", update.string()}).exitCode, 0);

    // Names that differ in case only are two names to the run time (their hashes differ).
    writeArchive(archivePath, {{"a.txt", {1}}, {"A.txt", {3}}});
    EXPECT_EQ(runQnpack({"verify", archivePath.string()}).exitCode, 0);
}

// A write that fails part-way (here: onto a device that is always full) leaves no truncated
// file that looks whole, says why, and stops.
TEST(QnpackTest, ExtractRemovesAFileItCannotFinish) {
    TestFolder folder;
    const fs::path archivePath = folder.path / "data.qpf";
    writeArchive(archivePath, {{"a.bin", randomBytes(5000, 1)}, {"b.bin", randomBytes(10, 2)}});
    const fs::path target = folder.path / "out";
    fs::create_directories(target);
    // Writes through the link go to /dev/full, where every write fails with "No space left on
    // device".
    fs::create_symlink("/dev/full", target / "a.bin");
    ToolRun extract = runQnpack({"extract", archivePath.string(), target.string()});
    EXPECT_EQ(extract.exitCode, 1);
    EXPECT_NE(extract.err.find("cannot write '" + (target / "a.bin").string() +
                               "': No space left on device; the partial file was removed and extraction stopped"),
              std::string::npos)
        << extract.err;
    // symlink_status looks at the link itself; exists() on the path alone would follow it to
    // /dev/full, which always exists.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / "a.bin")));
    // b.bin comes after a.bin, so its absence shows extraction stopped at the first failed write.
    EXPECT_FALSE(fs::exists(target / "b.bin"));

    // A file that cannot be made at all (its folder is a file) is passed over; the rest is written.
    writeArchive(archivePath, {{"a", {1}}, {"a\\b", {2}}, {"c", {3}}});
    const fs::path other = folder.path / "other";
    ToolRun passedOver = runQnpack({"extract", archivePath.string(), other.string()});
    EXPECT_EQ(passedOver.exitCode, 1);
    EXPECT_NE(passedOver.err.find("cannot create '" + (other / "a" / "b").string() + "': Not a directory"),
              std::string::npos)
        << passedOver.err;
    // "c" comes after the failed entry and is still written: a failure to create does not stop
    // extraction, unlike a failure to write.
    EXPECT_TRUE(readBytes(other / "c") == std::vector<uint8_t>{3});
}

TEST(QnpackTest, CreateAndAppendMakeTheOutputFolder) {
    TestFolder folder;
    writeBytes(folder.path / "stage" / "a.txt", {'a'});
    const fs::path archivePath = folder.path / "release" / "data.qpf";
    // Neither "release" nor "dist/linux" exists beforehand, so each command must create its
    // output's folders.
    ToolRun create = runQnpack({"create", archivePath.string(), (folder.path / "stage").string()});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    EXPECT_EQ(readEntries(archivePath).size(), 1u);
    const fs::path packaged = folder.path / "dist" / "linux" / "game";
    ToolRun append = runQnpack({"append", PACKAGE_PROBE_PATH, archivePath.string(), packaged.string()});
    ASSERT_EQ(append.exitCode, 0) << append.err;
    // The probe prints the same "packaged 12" the append test below expects of a packaged program.
    EXPECT_EQ(runProgram(packaged.string(), {}).out, "packaged 12\n");
}

// A run killed before it renamed its output leaves "<out>.tmp<pid>"; the next run removes the
// leftovers of processes that no longer exist, and only those.
TEST(QnpackTest, TemporaryFilesOfInterruptedRunsAreRemoved) {
    TestFolder folder;
    writeBytes(folder.path / "stage" / "a.txt", {'a'});
    // The child exits at once and is reaped, so its pid names a process that has ended.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const fs::path out = folder.path / "data.qpf";
    const std::string stale = out.string() + ".tmp" + std::to_string(dead);
    // The test's own pid stands for a run still going on, since this process is alive throughout
    // the create.
    const std::string live = out.string() + ".tmp" + std::to_string(getpid());
    // A suffix that is not a pid must be kept, whatever it looks like.
    const std::string other = out.string() + ".tmpfile";
    for (const std::string& path : {stale, live, other}) writeBytes(path, randomBytes(100, 1));

    ToolRun create = runQnpack({"create", out.string(), (folder.path / "stage").string()});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    EXPECT_NE(create.err.find("removed '" + stale + "', left behind by an interrupted run"), std::string::npos)
        << create.err;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live)) << "a run still going on keeps its file";
    EXPECT_TRUE(fs::exists(other));
}

TEST(QnpackTest, ListShowsSizesAndStorage) {
    TestFolder folder;
    std::vector<uint8_t> text(1000, 'a');
    writeBytes(folder.path / "in" / "a.txt", text);
    writeBytes(folder.path / "in" / "画像" / "b.png", randomBytes(10, 1));
    fs::path archivePath = folder.path / "list.qpf";
    ASSERT_EQ(runQnpack({"create", archivePath.string(), (folder.path / "in").string()}).exitCode, 0);
    // The expected stored size is recomputed with zlib at level 9, so the listing matches only if
    // the tool packs a.txt to the same length.
    uLongf packed = compressBound(text.size());
    std::vector<uint8_t> deflated(packed);
    ASSERT_EQ(compress2(deflated.data(), &packed, text.data(), text.size(), 9), Z_OK);

    ToolRun list = runQnpack({"list", archivePath.string()});
    EXPECT_EQ(list.exitCode, 0);
    char expected[512];
    // Sizes are right-aligned to ten characters; the 10-byte random PNG does not shrink and stays
    // stored, so the stored total is packed + 10, and uLongf is unsigned long, which %lu prints.
    std::snprintf(expected, sizeof expected,
                  "      size     stored  storage name\n"
                  "      1000 %10lu  zlib    a.txt\n"
                  "        10         10  stored  画像\\b.png\n"
                  "2 files, 1010 bytes (%lu stored), format version 555\n",
                  packed, packed + 10);
    EXPECT_EQ(list.out, expected);
}

TEST(QnpackTest, AppendMakesAProgramThatStartsPackaged) {
    TestFolder folder;
    writeBytes(folder.path / "in" / "qnbin" / "qncfg.qbn", randomBytes(100, 2));
    fs::path archivePath = folder.path / "game.qpf";
    ASSERT_EQ(runQnpack({"create", archivePath.string(), (folder.path / "in").string()}).exitCode, 0);
    fs::path packaged = folder.path / "game";
    ToolRun append = runQnpack({"append", PACKAGE_PROBE_PATH, archivePath.string(), packaged.string()});
    ASSERT_EQ(append.exitCode, 0) << append.err;

    std::vector<uint8_t> runtime = readBytes(PACKAGE_PROBE_PATH);
    std::vector<uint8_t> archiveBytes = readBytes(archivePath);
    std::vector<uint8_t> out = readBytes(packaged);
    const size_t built = runtime.size();
    // The packaged program is the probe, a 12-byte head, then the archive, with nothing between or
    // after.
    ASSERT_EQ(out.size(), built + 12 + archiveBytes.size());
    EXPECT_EQ(std::memcmp(&out[built], "QNER", 4), 0);
    // readU32 reads little-endian; the head holds "QNER", its own length 12, then 0.
    EXPECT_EQ(readU32(&out[built + 4]), 12u);
    EXPECT_EQ(readU32(&out[built + 8]), 0u) << "not a screen saver";
    EXPECT_TRUE(std::equal(archiveBytes.begin(), archiveBytes.end(), out.begin() + static_cast<long>(built + 12)));
    // The program itself differs in the built size alone, where it held 4.
    std::vector<size_t> changed;
    for (size_t i = 0; i < built; ++i) {
        if (out[i] != runtime[i]) changed.push_back(i);
    }
    ASSERT_FALSE(changed.empty());
    // All changed bytes must lie within one 4-byte window.
    ASSERT_LT(changed.back() - changed.front(), 4u);
    bool patched = false;
    // Each 4-byte window that covers every changed byte is tried; changes at 100 and 101 try
    // windows starting at 98, 99 and 100, one of which must hold 4 before and the built size
    // after.
    for (size_t at = changed.back() >= 3 ? changed.back() - 3 : 0; at <= changed.front(); ++at)
        patched |= readU32(&runtime[at]) == 4 && readU32(&out[at]) == built;
    EXPECT_TRUE(patched);

    EXPECT_EQ(runProgram(PACKAGE_PROBE_PATH, {}).out, "not packaged\n");
    EXPECT_EQ(runProgram(packaged.string(), {}).out, "packaged 12\n");

    // Packaging a packaged program again replaces its package.
    fs::path repackaged = folder.path / "game2";
    // Appending to a packaged program drops its old package, so the result equals the first
    // packaged file byte for byte.
    ASSERT_EQ(runQnpack({"append", packaged.string(), archivePath.string(), repackaged.string()}).exitCode, 0);
    EXPECT_TRUE(readBytes(repackaged) == out);
}

TEST(QnpackTest, QcgHoldsThePictureInCgOrderInTwoParts) {
    TestFolder folder;
    const uint32_t width = 3, height = 3;
    std::vector<uint8_t> rgba = randomBytes(width * height * 4, 9);
    std::vector<uint8_t> bgra = rgba;
    // Swapping bytes 0 and 2 of each pixel turns RGBA into the BGRA order the QCG file must hold.
    for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    writeBytes(folder.path / "in.png", makePng(rgba, width, height));

    // Method 0 stores each part, 1 uses zlib and 2 Snappy, as the decoding below shows.
    for (int method = 0; method <= 2; ++method) {
        fs::path qcg = folder.path / ("out" + std::to_string(method) + ".qcg");
        ToolRun run =
            runQnpack({"qcg", (folder.path / "in.png").string(), qcg.string(), "--method", std::to_string(method)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<uint8_t> file = readBytes(qcg);
        ASSERT_GE(file.size(), 56u);
        // Four bytes compare "QCG" together with its terminating zero.
        EXPECT_EQ(std::memcmp(file.data(), "QCG", 4), 0);
        EXPECT_EQ(readU32(&file[4]), width);
        EXPECT_EQ(readU32(&file[8]), height);
        EXPECT_EQ(readU32(&file[16]), static_cast<uint32_t>(method));
        // The two parts' plain and packed sizes sit in the header at 32/36 and 48/52.
        uint32_t sizes[2] = {readU32(&file[32]), readU32(&file[48])};
        uint32_t packedSizes[2] = {readU32(&file[36]), readU32(&file[52])};
        // With 3 rows, part 1 holds 2 rows of 3 × 4 bytes, 24, and part 2 the last row's 12.
        EXPECT_EQ(sizes[0], 2 * width * 4) << "part 1 is the first half of the rows, rounded up";
        // The packed parts follow the 56-byte header directly and end the file.
        ASSERT_EQ(file.size(), 56u + packedSizes[0] + packedSizes[1]);
        std::vector<uint8_t> picture;
        const uint8_t* part = file.data() + 56;
        for (int i = 0; i < 2; ++i) {
            std::vector<uint8_t> unpacked(sizes[i]);
            size_t length = sizes[i];
            if (method == 0) {
                ASSERT_EQ(packedSizes[i], sizes[i]);
                std::copy(part, part + sizes[i], unpacked.begin());
            } else if (method == 1) {
                uLongf zlibLength = sizes[i];
                ASSERT_EQ(uncompress(unpacked.data(), &zlibLength, part, packedSizes[i]), Z_OK);
                // zlib reports the length it wrote, which must equal the part's plain size.
                length = zlibLength;
            } else {
                ASSERT_EQ(snappy_uncompress(reinterpret_cast<const char*>(part), packedSizes[i],
                                            reinterpret_cast<char*>(unpacked.data()), &length),
                          SNAPPY_OK);
            }
            EXPECT_EQ(length, sizes[i]);
            picture.insert(picture.end(), unpacked.begin(), unpacked.end());
            part += packedSizes[i];
        }
        EXPECT_TRUE(picture == bgra) << "method " << method;
    }
}

TEST(QnpackTest, UsageErrorsExitWithTwoAndFailuresWithOne) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    // Unknown commands, missing operands, bad or missing option values and options a command does
    // not take are usage errors (2); a missing file, or a program with no archive in it, is a
    // failure (1).
    const Case cases[] = {
        {{}, 2},
        {{"pack", "a", "b"}, 2},
        {{"list"}, 2},
        {{"extract", "a"}, 2},
        {{"create", "o.qpf", "dir", "--compress", "sometimes"}, 2},
        {{"create", "o.qpf", "dir", "--compress"}, 2},
        {{"list", "a.qpf", "--method", "1"}, 2},
        {{"qcg", "a.png", "b.qcg", "--method", "3"}, 2},
        {{"list", "/nonexistent/a.qpf"}, 1},
        {{"verify", PACKAGE_PROBE_PATH}, 1},
    };
    for (const Case& c : cases) {
        ToolRun run = runQnpack(c.arguments);
        std::string line = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(run.exitCode, c.exitCode) << line << ": " << run.err;
        // rfind from position 0 matches only at the start, so every message, of either kind, must
        // begin with "qnpack: ".
        EXPECT_EQ(run.err.rfind("qnpack: ", 0), 0u) << line << ": " << run.err;
    }
}

}  // namespace
}  // namespace qn::test

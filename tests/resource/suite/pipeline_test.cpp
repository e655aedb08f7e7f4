// The file read pipeline over real files: loose files, archives written here with their repair
// blocks, the compiler's linked files and the memory cache; the search orders, the letter-case
// rules of each source, block repair and the failures of archive reads.
#include "resource/file_pipeline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/little_endian.h"
#include "base/murmur_hash.h"
#include "base/text_encoding.h"
#include "base/trace.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "resource/archive_format.h"
#include "resource/codec_libraries.h"
#include "resource/configuration.h"
#include "resource/loose_files.h"
#include "resource/pack_archives.h"
#include "resource/resource_state.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes sampleBytes(size_t size, uint32_t seed) {
    // Eight byte values: zlib shrinks it, but not to a single repair block.
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>('a' + random() % 8);
    return bytes;
}

Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

void writeFile(const fs::path& path, const Bytes& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct PackedFile {
    std::string name;
    Bytes bytes;
    uint8_t storage = archive::kStored;
    int32_t plainSizeChange = 0;  // added to the true plain size in the entry
};

// Writes an archive with a repair block after every entry; returns where each entry's stored
// bytes begin and how many there are.
struct StoredSpan {
    uint64_t offset;
    size_t size;
};
std::vector<StoredSpan> writeArchive(const fs::path& path, const std::vector<PackedFile>& files) {
    std::vector<Bytes> stored;
    size_t tableSize = 0;
    for (const PackedFile& file : files) {
        tableSize += archive::kEntryFixedSize + file.name.size();
        if (file.storage == archive::kCompressed) {
            uLongf length = compressBound(file.bytes.size());
            Bytes packed(length);
            compress2(packed.data(), &length, file.bytes.data(), file.bytes.size(), 9);
            packed.resize(length);
            stored.push_back(std::move(packed));
        } else {
            stored.push_back(file.bytes);
        }
    }
    Bytes table, data;
    std::vector<StoredSpan> spans;
    uint64_t dataOffset = archive::kHeaderSize + tableSize;
    for (size_t i = 0; i < files.size(); ++i) {
        archive::Entry entry;
        entry.name = files[i].name;
        entry.hash = murmurHash2(entry.name.data(), entry.name.size());
        entry.type = resourceTypeOf(entry.name);
        entry.storage = files[i].storage;
        entry.plainSize = static_cast<uint32_t>(files[i].bytes.size() + files[i].plainSizeChange);
        entry.storedSize = static_cast<uint32_t>(stored[i].size());
        entry.dataOffset = dataOffset + data.size();
        entry.checksum = murmurHash2(stored[i].data(), stored[i].size());
        archive::appendEntry(entry, table);
        spans.push_back({entry.dataOffset, stored[i].size()});
        const Bytes repair = archive::makeRepairBlock(stored[i]);
        data.insert(data.end(), stored[i].begin(), stored[i].end());
        data.insert(data.end(), repair.begin(), repair.end());
    }
    archive::Header header;
    header.entryCount = static_cast<uint32_t>(files.size());
    header.tableSize = static_cast<uint32_t>(table.size());
    Bytes bytes(archive::kHeaderSize);
    archive::writeHeader(header, bytes.data());
    bytes.insert(bytes.end(), table.begin(), table.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    writeFile(path, bytes);
    return spans;
}

void damageFile(const fs::path& path, uint64_t offset) {
    Bytes bytes = readFile(path);
    bytes[offset] ^= 0x5A;
    writeFile(path, bytes);
}

// The text a report with `code` shows.
std::string reportText(ErrorCode code, const char* first, const char* second = nullptr) {
    char text[512];
    std::snprintf(text, sizeof text, errorText(code), first, second);
    return text;
}

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto headless = std::make_unique<HeadlessBackend>();
        headless->setPrintMessages(false);
        installBackend(std::move(headless));
        errors.reset();
        reports().clear();
        errors.showDialog = [](const std::string&, const std::string& text) { reports().push_back(text); };
        traces().clear();
        trace.sink = [](const std::string& line) { traces().push_back(line); };
        resetStates();

        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / ("qn_pipeline_" + std::to_string(getpid()) + "_" + test->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        previousFolder_ = fs::current_path();
        // Loose names are relative to the current folder, archives to the game folder.
        fs::current_path(folder_);
        resourceSettings.exeDir = folder_.string() + "/";
    }

    void TearDown() override {
        fs::current_path(previousFolder_);
        fs::remove_all(folder_);
        releaseCodecLibraries();
        resetStates();
        errors.reset();
        trace.reset();
    }

    static void resetStates() {
        pipeline.reset();
        archives.reset();
        resourceSettings.reset();
        looseFiles.reset();
    }

    static std::vector<std::string>& reports() {
        static std::vector<std::string> texts;
        return texts;
    }
    static std::vector<std::string>& traces() {
        static std::vector<std::string> lines;
        return lines;
    }

    // Each read gets a fresh "process": the error dialog shows only the first report.
    int read(const char* name, FileBuffer& out) {
        errors.dialogShown = false;
        reports().clear();
        return readResource(name, out);
    }

    static Bytes contents(const FileBuffer& buffer) { return Bytes(buffer.data, buffer.data + buffer.size); }

    void addLinkedFile(const char* name, const Bytes& bytes) {
        linkedStore_.push_back({name, bytes});
        pipeline.linkedFiles.clear();
        for (const auto& [storedName, storedBytes] : linkedStore_) {
            pipeline.linkedFiles.push_back(
                {storedName.c_str(), static_cast<uint32_t>(storedBytes.size()), storedBytes.data()});
        }
    }

    void addCacheEntry(int group, const char* name, const Bytes& bytes) {
        pipeline.cache[group].entries.push_back({name, bytes, resourceTypeOf(name)});
        pipeline.cache[group].totalBytes += bytes.size();
    }

    fs::path folder_;
    fs::path previousFolder_;
    std::vector<std::pair<std::string, Bytes>> linkedStore_;
};

TEST_F(PipelineTest, ArchiveEntriesAreCheckedRepairedAndExpanded) {
    bindCodecLibraries(QN_PLUGIN_DIR);
    ASSERT_TRUE(codecs.zlib.uncompress);

    const Bytes original = sampleBytes(12000, 3);
    // Damage is given as positions in the entry's stored bytes; -1 stands for the last byte
    // (of a zlib stream: its Adler-32, so the stream certainly fails as corrupt input).
    struct Case {
        const char* what;
        uint8_t storage;
        int32_t plainSizeChange;
        std::vector<int64_t> damage;
        int expectedResult;
        std::optional<ErrorCode> expectedCode;  // none: no report
        size_t expectedTraces;
    };
    const Case cases[] = {
        {"stored, intact", archive::kStored, 0, {}, 0, {}, 0},
        {"stored, one damaged byte", archive::kStored, 0, {5000}, 0, {}, 2},
        {"stored, damage in the short last block", archive::kStored, 0, {11999}, 0, {}, 2},
        {"stored, two damaged blocks", archive::kStored, 0, {100, 1100}, -2, ErrorCode::DamagedArchiveEntry, 1},
        {"compressed, intact", archive::kCompressed, 0, {}, 0, {}, 0},
        {"compressed, damaged stream", archive::kCompressed, 0, {-1}, 0, {}, 2},
        {"compressed, two damaged blocks", archive::kCompressed, 0, {0, -1}, -2, ErrorCode::DamagedArchiveEntry, 1},
        {"compressed, plain size too small", archive::kCompressed, -1, {}, -2, ErrorCode::ExpandBufferTooSmall, 0},
        {"unknown storage", 2, 0, {}, -3, ErrorCode::ArchiveUnopened, 0},
        // A damaged table naming more bytes than the archive holds is refused before allocating.
        {"stored, size past the end of the archive",
         archive::kStored,
         2000000000,
         {},
         -2,
         ErrorCode::DamagedArchiveEntry,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetStates();
        resourceSettings.exeDir = folder_.string() + "/";
        const fs::path path = folder_ / "data.qpf";
        const auto spans = writeArchive(
            path, {{"qnbin\\other.qbn", textBytes("other")}, {"bg\\sky.bmp", original, c.storage, c.plainSizeChange}});
        for (int64_t at : c.damage) damageFile(path, spans[1].offset + (at < 0 ? spans[1].size - 1 : at));
        ASSERT_TRUE(openArchives());
        traces().clear();

        FileBuffer buffer;
        EXPECT_EQ(read("bg\\sky.bmp", buffer), c.expectedResult);
        EXPECT_EQ(traces().size(), c.expectedTraces);
        if (c.expectedResult == 0) {
            EXPECT_TRUE(reports().empty());
            EXPECT_EQ(contents(buffer), original);
            continue;
        }
        EXPECT_EQ(buffer.data, nullptr);
        ASSERT_EQ(reports().size(), 1u);
        if (c.expectedCode == ErrorCode::DamagedArchiveEntry) {
            EXPECT_EQ(reports()[0], reportText(*c.expectedCode, archives.names[0].c_str(), "bg\\sky.bmp"));
        } else if (c.expectedCode == ErrorCode::ArchiveUnopened) {
            EXPECT_EQ(reports()[0], reportText(*c.expectedCode, archives.names[0].c_str()));
        } else {
            EXPECT_EQ(reports()[0], reportText(*c.expectedCode, "bg\\sky.bmp"));
        }
    }
}

// Without the compression library a compressed entry cannot be expanded: the report names
// the missing plug-in, as binding it did, rather than a shortage of memory.
TEST_F(PipelineTest, CompressedEntryWithoutTheCompressionLibraryNamesThePlugIn) {
    const std::string noPlugins = (folder_ / "no_plugins").string();
    fs::create_directories(noPlugins);
    struct Case {
        const char* what;
        bool libraryOpens;
        std::string expectedStart;
    };
    const Case cases[] = {
        {"library missing", false, "QNZLB.DLL エラーです。\r\n\r\nエラー番号 = 0\r\n\r\n"},
        {"entry point missing", true, "QNZLB_PRELOAD が見つかりません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetStates();
        releaseCodecLibraries();
        resourceSettings.exeDir = folder_.string() + "/";
        bindCodecLibraries(c.libraryOpens ? QN_PLUGIN_DIR : noPlugins);
        codecs.zlib.uncompress = nullptr;
        writeArchive(folder_ / "data.qpf", {{"bg\\sky.bmp", sampleBytes(3000, 5), archive::kCompressed}});
        ASSERT_TRUE(openArchives());

        FileBuffer buffer;
        EXPECT_EQ(read("bg\\sky.bmp", buffer), -2);
        EXPECT_EQ(buffer.data, nullptr);
        ASSERT_EQ(reports().size(), 1u);
        const std::string text = sjisToUtf8(reports()[0]);
        EXPECT_EQ(text.substr(0, c.expectedStart.size()), c.expectedStart);
        if (!c.libraryOpens) {
            EXPECT_NE(text.find(noPlugins + "/libqnzlb.so"), std::string::npos) << text;
        }
        EXPECT_EQ(interp.quitRequested, 1);
        interp.quitRequested = 0;
    }
}

TEST_F(PipelineTest, RepairTracesItsStartAndSuccess) {
    const Bytes original = sampleBytes(3000, 4);
    const auto spans = writeArchive("data.qpf", {{"a.bin", original}});
    damageFile("data.qpf", spans[0].offset + 2500);
    ASSERT_TRUE(openArchives());
    FileBuffer buffer;
    ASSERT_EQ(read("a.bin", buffer), 0);
    ASSERT_EQ(traces().size(), 2u);
    EXPECT_EQ(sjisToUtf8(traces()[0]), "[a.bin] ファイルに破損が見つかりました。修復を試みます。");
    EXPECT_EQ(sjisToUtf8(traces()[1]), "[a.bin] ファイルの修復に成功しました。");
}

// repairEntry over a repair block edited by hand, with guard bytes after the data that no
// repair may touch.
TEST_F(PipelineTest, RepairBlocksOutsideTheirLimitsAreRefused) {
    constexpr uint32_t kSize = 1500;  // one whole block and one of 476 bytes
    const Bytes original = sampleBytes(kSize, 5);
    const uint32_t checksum = murmurHash2(original.data(), kSize);
    struct Case {
        const char* what;
        std::vector<uint32_t> damage;
        // Changes the repair block as written by the packer; `data` is the damaged data.
        void (*edit)(Bytes& block, const Bytes& data);
        EntryRepair expected;
    };
    const Case cases[] = {
        {"intact data", {}, nullptr, EntryRepair::Intact},
        {"one damaged byte", {700}, nullptr, EntryRepair::Repaired},
        {"no repair data", {700}, [](Bytes& b, const Bytes&) { b = Bytes(4, 0); }, EntryRepair::Unrepairable},
        {"parity shorter than a block",
         {700},
         [](Bytes& b, const Bytes&) { b[0] = 0xFF, b[1] = 0x03; },
         EntryRepair::Unrepairable},
        {"more blocks than the data has", {700}, [](Bytes& b, const Bytes&) { b[4] = 3; }, EntryRepair::Unrepairable},
        {"repair block cut short", {700}, [](Bytes& b, const Bytes&) { b.pop_back(); }, EntryRepair::Unrepairable},
        // Block 0's check is made to fit its damage and the short block's check is wrong, so the
        // short block is rebuilt at the damaged position 1000, which lies beyond the data's end.
        {"damage blamed on the short block",
         {1000},
         [](Bytes& b, const Bytes& data) {
             writeU16(b.data() + 8, static_cast<uint16_t>(crc32(0, data.data(), 1024)));
             b[10] ^= 1;
         },
         EntryRepair::Unrepairable},
        {"two damaged blocks", {10, 1034}, nullptr, EntryRepair::Unrepairable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data = original;
        data.resize(kSize + 1024, 0xEE);
        for (uint32_t at : c.damage) data[at] ^= 0x81;
        Bytes repairBlock = archive::makeRepairBlock(original);
        if (c.edit) c.edit(repairBlock, data);
        writeFile("repair.bin", repairBlock);

        ArchiveHandle handle = openArchivePath("repair.bin");
        ASSERT_TRUE(handle.isOpen());
        EXPECT_EQ(repairEntry(handle, data.data(), kSize, checksum, "x"), c.expected);
        if (c.expected != EntryRepair::Unrepairable) {
            EXPECT_TRUE(std::equal(original.begin(), original.end(), data.begin()));
        }
        EXPECT_TRUE(std::all_of(data.begin() + kSize, data.end(), [](uint8_t b) { return b == 0xEE; }));
    }
}

TEST_F(PipelineTest, LooseFilesWinForGenericLoadersWhateverTheFlags) {
    writeArchive("data.qpf", {{"qnbin\\qnt.qbn", textBytes("packed")}});
    writeFile("qnbin/qnt.qbn", textBytes("loose"));
    for (int flags = 0; flags < 8; ++flags) {
        ASSERT_TRUE(openArchives());
        resourceSettings.looseFirstUnpacked = flags & 1;
        resourceSettings.looseFirstPacked = (flags >> 1) & 1;
        archives.configurationPacked = (flags >> 2) & 1;
        FileBuffer buffer;
        ASSERT_EQ(read("qnbin\\qnt.qbn", buffer), 0) << flags;
        EXPECT_EQ(contents(buffer), textBytes("loose")) << flags;
    }
}

TEST_F(PipelineTest, CacheFirstOrderAndTheConfiguredOrderOfLooseAndArchives) {
    writeArchive("data.qpf", {{"cg\\both.png", textBytes("packed")}, {"cg\\all.png", textBytes("packed")}});
    writeFile("cg/both.png", textBytes("loose"));
    writeFile("cg/all.png", textBytes("loose"));
    addCacheEntry(2, "cg\\all.png", textBytes("cached"));
    struct Case {
        const char* name;
        uint8_t flagA, flagB;
        bool packed, packagedMode;
        int expected;
    };
    const Case cases[] = {
        {"cg\\all.png", 1, 1, false, false, kFoundCache},
        {"cg\\both.png", 0, 0, false, false, kFoundArchive},
        {"cg\\both.png", 1, 0, false, false, kFoundLoose},  // unpacked: flag A decides
        {"cg\\both.png", 0, 1, false, false, kFoundArchive},
        {"cg\\both.png", 0, 1, true, false, kFoundLoose},  // packed: flag B decides
        {"cg\\both.png", 1, 0, true, false, kFoundArchive},
        {"cg\\both.png", 1, 1, false, true, kFoundArchive},  // a packaged game never prefers loose files
    };
    ASSERT_TRUE(openArchives());
    for (const Case& c : cases) {
        resourceSettings.looseFirstUnpacked = c.flagA;
        resourceSettings.looseFirstPacked = c.flagB;
        archives.configurationPacked = c.packed;
        resourceSettings.packagedMode = c.packagedMode;
        // In packaged mode the archive is read from the executable; point it at the archive.
        resourceSettings.executablePath = (folder_ / "data.qpf").string();
        ResourceLocation location;
        EXPECT_EQ(locateResource(c.name, location, true, SearchOrder::CacheFirst), c.expected)
            << c.name << " A=" << int(c.flagA) << " B=" << int(c.flagB) << " packed=" << c.packed;
        EXPECT_EQ(location.type, kTypePng);
    }
}

TEST_F(PipelineTest, LetterCaseRulesOfEachSource) {
    writeArchive("data.qpf", {{"pack\\Entry.bin", textBytes("archive")}});
    writeFile("data/loose.txt", textBytes("loose"));
    addLinkedFile("qnbin\\qnc.qbn", textBytes("linked"));
    // 0x83 0x41 is one double-byte character whose trail byte is 'A'; 0x83 0x61 another one.
    addLinkedFile("\x83\x41.txt", textBytes("katakana"));
    addCacheEntry(3, "bg\\Cached.png", textBytes("cached"));
    ASSERT_TRUE(openArchives());
    struct Case {
        const char* request;
        SearchOrder order;
        int expected;
        const char* bytes;
    };
    const Case cases[] = {
        {"DATA\\Loose.TXT", SearchOrder::General, kFoundLoose, "loose"},
        {"QNBIN\\QNC.QBN", SearchOrder::General, kFoundLinked, "linked"},
        {"\x83\x41.TXT", SearchOrder::General, kFoundLinked, "katakana"},
        {"\x83\x61.txt", SearchOrder::General, kNotFound, nullptr},
        {"BG\\CACHED.PNG", SearchOrder::CacheFirst, kFoundCache, "cached"},
        {"bg\\cached.png", SearchOrder::General, kNotFound, nullptr},  // the cache is not searched
        {"pack\\Entry.bin", SearchOrder::General, kFoundArchive, "archive"},
        // The archive index is searched by the hash of the name exactly as asked for.
        {"pack\\entry.bin", SearchOrder::General, kNotFound, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        ResourceLocation location;
        ASSERT_EQ(locateResource(c.request, location, false, c.order), c.expected);
        if (!c.bytes) continue;
        using ReadFn = int (*)(ResourceLocation&, const char*);
        static constexpr ReadFn kReaders[] = {nullptr, readLooseFile, readArchiveEntry, readLinkedFile, readCachedFile};
        ASSERT_EQ(kReaders[c.expected](location, c.request), 0);
        EXPECT_EQ(contents(location.buffer), textBytes(c.bytes));
    }
}

TEST_F(PipelineTest, LooseFileEdgeCasesAndMissingSources) {
    writeFile("empty.dat", {});
    fs::create_directories("folder.png");
    writeArchive("data.qpf", {{"gone.bin", textBytes("x")}});
    ASSERT_TRUE(openArchives());
    fs::remove("data.qpf");
    const std::string archivePath = archives.names[0];  // as the folder scan registered it
    struct Case {
        const char* name;
        int expected;
        std::string report;
    };
    const Case cases[] = {
        {"empty.dat", 0, ""},
        {"folder.png", -1, reportText(ErrorCode::NoSuchFile, "folder.png")},
        {"missing.txt", -1, reportText(ErrorCode::NoSuchFile, "missing.txt")},
        // Names are compared in memory, so a vanished archive is noticed when the entry is read.
        {"gone.bin", -3, reportText(ErrorCode::ArchiveUnopened, archivePath.c_str())},
    };
    for (const Case& c : cases) {
        FileBuffer buffer;
        EXPECT_EQ(read(c.name, buffer), c.expected) << c.name;
        EXPECT_EQ(buffer.size, 0);
        EXPECT_EQ(reports(), c.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report})
            << c.name;
    }
}

TEST_F(PipelineTest, MediaNamesAreCompletedInTheConfiguredOrder) {
    writeFile("cg/face.png", textBytes("png"));
    writeFile("cg/face.bmp", textBytes("bmp"));
    writeFile("se/click.wav", textBytes("wav"));
    writeArchive("data.qpf", {{"se\\click.ogg", textBytes("ogg")}});
    ASSERT_TRUE(openArchives());
    struct Case {
        const char* name;
        int kind;
        std::array<uint8_t, 8> imageOrder;
        int expected;
        const char* result;
    };
    const Case cases[] = {
        {"CG\\Face", 0, {1, 2}, 0, "cg\\face.png"},
        {"cg/face", 0, {2, 1}, 0, "cg\\face.bmp"},
        {"cg\\x\\..\\.\\face", 0, {9, 0, 2}, 0, "cg\\face.bmp"},  // unknown codes skip their place
        {"cg\\face", 0, {3, 4, 5, 6}, 1, nullptr},
        {"cg\\face.bmp", 0, {1, 2}, 0, "cg\\face.bmp"},  // a suffix of its kind is kept
        {"se\\click", 1, {}, 0, "se\\click.ogg"},        // sound order: ogg, then wav
        {"cg\\face", 9, {1, 2}, 1, nullptr},             // exact name only
        {"se\\click.wav", 9, {}, 0, "se\\click.wav"},
        {"cg\\face", 3, {1, 2}, -1, nullptr},
    };
    resourceSettings.soundOrder = {1, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resourceSettings.imageOrder = c.imageOrder;
        std::string result = "untouched";
        ResourceLocation location;
        EXPECT_EQ(probeMediaName(result, location, c.name, c.kind), c.expected);
        if (c.result) {
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(location.type, resourceTypeOf(c.result));
        }
    }
}

// Game files were made on a case-insensitive file system: their names may differ in case from
// the files on disk in any component, and that must not hide the file here.
TEST_F(PipelineTest, LooseNamesResolveWithoutRegardToCase) {
    writeFile("Data/BG/Sky.PNG", textBytes("sky"));
    writeFile("Data/BG/sky.png", textBytes("exact"));
    writeFile("Data/Text/readme.txt", textBytes("text"));
    writeFile(sjisToUtf8("\x83\x41/Face.png"), textBytes("katakana folder"));
    struct Case {
        const char* name;
        const char* bytes;  // null: not found
    };
    const Case cases[] = {
        {"Data\\BG\\sky.png", "exact"},  // the exact name wins over other spellings
        {"data\\bg\\SKY.png", "sky"},    // of the spellings on disk, the byte-wise smallest
        {"DATA/TEXT/README.TXT", "text"},
        {"data\\.\\text\\..\\text\\readme.txt", "text"},
        {"\x83\x41\\face.PNG", "katakana folder"},  // Shift-JIS names are found as UTF-8
        {"\x83\x61\\face.png", nullptr},            // other double-byte characters are other names
        {"data\\text", nullptr},                    // a folder is not a file
        {"data\\text\\readme.txt\\", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = findLooseFile(c.name);
        if (!c.bytes) {
            EXPECT_EQ(path, "");
            continue;
        }
        EXPECT_EQ(readFile(path), textBytes(c.bytes));
        FileBuffer buffer;
        ASSERT_EQ(read(c.name, buffer), 0);
        EXPECT_EQ(contents(buffer), textBytes(c.bytes));
    }
}

// A folder listing is kept while the folder's modification time stays as it was. A file added
// later changes that time and is then found; only a folder whose time was already old when it
// was listed is trusted, because a file added within the same tick of the file system's clock
// would leave the time unchanged.
TEST_F(PipelineTest, FolderListingsSeeFilesAddedLater) {
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Case {
        const char* what;
        bool folderOld;  // the folder's time is old when it is first listed
        bool keepTime;   // the time is set back after the file is added
        bool expectFound;
    };
    const Case cases[] = {
        {"fresh folder: listed again every time", false, false, true},
        {"old folder: a new file changes its time", true, false, true},
        {"old folder whose time did not change: the listing is trusted", true, true, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = "Round" + std::to_string(++round);
        writeFile(folder + "/first.txt", textBytes("1"));
        if (c.folderOld) fs::last_write_time(folder, anHourAgo);
        const std::string request = folder + "\\LATER.TXT";
        EXPECT_EQ(findLooseFile(request), "");
        writeFile(folder + "/later.txt", textBytes("2"));
        if (c.keepTime) fs::last_write_time(folder, anHourAgo);
        EXPECT_EQ(findLooseFile(request) == folder + "/later.txt", c.expectFound);
        looseFiles.reset();
        EXPECT_EQ(findLooseFile(request), folder + "/later.txt") << "a forgotten listing is read again";
    }
}

// Runs `read` while `fifo` has no writer. True when it returned by itself; otherwise a writer
// comes and goes so that the waiting read ends, and false is returned.
bool returnsWithoutAWriter(const fs::path& fifo, const std::function<void()>& read) {
    auto finished = std::async(std::launch::async, read);
    if (finished.wait_for(std::chrono::seconds(2)) == std::future_status::ready) return true;
    const int writer = open(fifo.c_str(), O_WRONLY);
    if (writer >= 0) close(writer);
    finished.wait();
    return false;
}

// A FIFO under the name of a settings file, a loose file or an archive is refused at once, as
// any file that cannot be read, instead of holding start-up until someone writes to it.
TEST_F(PipelineTest, FifosAreNeverWaitedOn) {
    struct Case {
        const char* name;
        std::function<void()> read;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"qncfg.dat", [] { readEngineSettings(); }, [] { EXPECT_FALSE(configuration.engine.filePresent); }},
        {"qnsfs.dat",
         [] {
             configuration.saveFolder.mode = 0;
             readSaveFolderSettings();
         },
         [] { EXPECT_EQ(configuration.saveFolder.folder, "save/"); }},
        {"bg.png",
         [] {
             ResourceLocation location;
             location.loosePath = "bg.png";
             EXPECT_EQ(readLooseFile(location, "bg.png"), -3);
         },
         [] { EXPECT_EQ(reports(), std::vector<std::string>{reportText(ErrorCode::FileUnreadable, "bg.png")}); }},
        {"data.qpf", [] { EXPECT_FALSE(openArchives()); },
         [] { EXPECT_EQ(reports(), std::vector<std::string>{reportText(ErrorCode::ArchiveUnopened, "./data.qpf")}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configuration.reset();
        errors.dialogShown = false;
        reports().clear();
        const fs::path fifo = folder_ / c.name;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        EXPECT_TRUE(returnsWithoutAWriter(fifo, c.read));
        c.check();
        fs::remove(fifo);
    }
    configuration.reset();
}

}  // namespace
}  // namespace qn

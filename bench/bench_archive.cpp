// Archive reads through the file pipeline, each against a baseline measured in the same run:
//   archive_lookup_100k: locating names among 100,000 entries in 10 archives, against an
//                        unordered_map from name to entry;
//   compressed_read:     reading a 4 MiB compressed entry, against zlib's uncompress alone on
//                        the same stored bytes.
// Prints the two ratios last: compressed_read on the line before archive_lookup_100k.

#include "base/murmur_hash.h"
#include "interp/errors.h"
#include "platform/platform.h"
#include "resource/archive_format.h"
#include "resource/codec_libraries.h"
#include "resource/file_pipeline.h"
#include "resource/resource_state.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Ten archives of 10,000 entries make the 100,000 names the lookup benchmark is named after. The
// 200,000 queries are drawn from them with repetition, so each name is looked up about twice on
// average.
constexpr int kArchives = 10;
constexpr int kEntriesPerArchive = 10000;
constexpr int kLookups = 200000;

// Gives a distinct backslash-separated name for each (archive, entry) pair; for example,
// entryName(3, 42) gives "data\set3\file_42.bin". The same strings build the archives, key the map
// and form the queries, so both lookups search identical name sets.
std::string entryName(int archive, int entry) {
    return "data\\set" + std::to_string(archive) + "\\file_" + std::to_string(entry) + ".bin";
}

// Writes an archive of small stored entries (and, for archive 0, one large compressed one).
void writeArchive(const fs::path& path, int number, const std::vector<uint8_t>* bigPlain,
                  std::vector<uint8_t>* bigStored) {
    std::vector<qn::archive::Entry> entries;
    std::vector<uint8_t> data;
    std::vector<uint8_t> table;
    // Hashes the name and checksums the stored bytes, then appends those bytes followed by their
    // repair block to data. dataOffset is recorded relative to the start of data until the table's
    // size is known.
    auto add = [&](const std::string& name, const std::vector<uint8_t>& stored, uint8_t storage, uint32_t plainSize) {
        qn::archive::Entry entry;
        entry.name = name;
        entry.hash = qn::murmurHash2(name.data(), name.size());
        entry.storage = storage;
        entry.plainSize = plainSize;
        entry.storedSize = static_cast<uint32_t>(stored.size());
        entry.dataOffset = data.size();  // relative for now
        entry.checksum = qn::murmurHash2(stored.data(), stored.size());
        data.insert(data.end(), stored.begin(), stored.end());
        std::vector<uint8_t> repair = qn::archive::makeRepairBlock(stored);
        data.insert(data.end(), repair.begin(), repair.end());
        entries.push_back(entry);
    };
    // The buffer is reused for every entry: only its first sizeof(int) bytes are overwritten with
    // the entry index, and the remaining bytes stay zero, so each stored entry is 16 bytes.
    std::vector<uint8_t> small(16);
    for (int i = 0; i < kEntriesPerArchive; ++i) {
        std::memcpy(small.data(), &i, sizeof i);
        add(entryName(number, i), small, qn::archive::kStored, 16);
    }
    // Only archive 0 gets the large entry. bigStored is passed for every archive but is read only
    // when bigPlain is non-null.
    if (bigPlain)
        add("big\\compressed.bin", *bigStored, qn::archive::kCompressed, static_cast<uint32_t>(bigPlain->size()));
    // This first pass serialises the table only to learn its size. The second pass rewrites it
    // with absolute offsets and relies on the table keeping that size once the offsets change.
    for (const qn::archive::Entry& entry : entries) qn::archive::appendEntry(entry, table);
    // The file is laid out as header, then table, then data, so the data begins after the header
    // and the whole table.
    uint64_t dataStart = qn::archive::kHeaderSize + table.size();
    table.clear();
    for (qn::archive::Entry& entry : entries) {
        entry.dataOffset += dataStart;
        qn::archive::appendEntry(entry, table);
    }
    qn::archive::Header header;
    header.entryCount = static_cast<uint32_t>(entries.size());
    header.tableSize = static_cast<uint32_t>(table.size());
    uint8_t head[qn::archive::kHeaderSize];
    qn::archive::writeHeader(header, head);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    out.write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Returns the shortest wall time over the given number of runs, which damps noise from the
// scheduler and caches. With zero runs it returns 1e9.
template <typename F>
double bestSeconds(int runs, F&& work) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main() {
    // The process id in the folder name keeps concurrent runs from sharing archives.
    fs::path folder = fs::temp_directory_path() / ("bench_archive_" + std::to_string(getpid()));
    fs::create_directories(folder);

    // 4 MiB of compressible but not trivial data.
    std::vector<uint8_t> bigPlain(4 << 20);
    // The fixed seed gives the same data on every run. Each byte's low four bits are random
    // (0..15), and its high part changes every 4096 bytes, cycling through 0..6. For example, at i
    // = 8192, 8192 / 4096 % 7 = 2, so the byte falls in 32..47.
    std::mt19937 random(7);
    for (size_t i = 0; i < bigPlain.size(); ++i)
        bigPlain[i] = static_cast<uint8_t>((random() % 16) + (i / 4096 % 7) * 16);
    // compressBound gives the worst-case size. compress2 at level 9 shrinks storedLength to the
    // real size, which the resize then trims to.
    uLongf storedLength = compressBound(bigPlain.size());
    std::vector<uint8_t> bigStored(storedLength);
    compress2(bigStored.data(), &storedLength, bigPlain.data(), bigPlain.size(), 9);
    bigStored.resize(storedLength);

    for (int a = 0; a < kArchives; ++a)
        writeArchive(folder / ("set" + std::to_string(a) + ".qpf"), a, a == 0 ? &bigPlain : nullptr, &bigStored);

    fs::current_path(folder);
    // Resets the global resource settings and archive state, and points exeDir at the folder
    // holding the set*.qpf files before openArchives runs.
    qn::resourceSettings.reset();
    qn::resourceSettings.exeDir = folder.string() + "/";
    qn::archives.reset();
    // Passes the executable's directory, up to and including its last '/'.
    qn::bindCodecLibraries(qn::executablePath().substr(0, qn::executablePath().rfind('/') + 1));
    if (!qn::openArchives()) {
        std::fprintf(stderr, "openArchives failed\n");
        return 1;
    }

    std::vector<std::string> names;
    std::unordered_map<std::string, uint32_t> map;
    for (int a = 0; a < kArchives; ++a)
        for (int i = 0; i < kEntriesPerArchive; ++i) {
            names.push_back(entryName(a, i));
            // The map's value is the name's 1-based position, used only to feed sink.
            map.emplace(names.back(), static_cast<uint32_t>(names.size()));
        }
    std::vector<const std::string*> queries;
    // random continues the sequence it used to generate bigPlain, so the queries are also the same
    // on every run.
    for (int i = 0; i < kLookups; ++i) queries.push_back(&names[random() % names.size()]);

    // Every timed loop adds its results to sink, which is printed modulo 10, so the work's result
    // is always used.
    uint64_t sink = 0;
    double mapSeconds = bestSeconds(5, [&] {
        for (const std::string* name : queries) sink += map.find(*name)->second;
    });
    double locateSeconds = bestSeconds(5, [&] {
        qn::ResourceLocation location;
        for (const std::string* name : queries) {
            // Aborts on any miss, so no timing ever includes a failed lookup.
            if (qn::locateInArchiveIndex(name->c_str(), location) != qn::kFoundArchive) std::abort();
            sink += static_cast<uint64_t>(location.entryNumber);
        }
    });

    std::vector<uint8_t> out(bigPlain.size());
    double zlibSeconds = bestSeconds(7, [&] {
        uLongf length = out.size();
        uncompress(out.data(), &length, bigStored.data(), bigStored.size());
        sink += out[length / 2];
    });
    double readSeconds = bestSeconds(7, [&] {
        qn::FileBuffer buffer;
        // Requires a zero return and exactly 4,194,304 bytes, the size of bigPlain.
        if (qn::readResource("big\\compressed.bin", buffer) != 0 ||
            buffer.size != static_cast<int32_t>(bigPlain.size()))
            std::abort();
        sink += buffer.data[buffer.size / 2];
    });

    // Leaves the folder before deleting it, since it is the current directory.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    // Lookup times are per query: seconds × 1e9 / 200,000.
    std::printf("lookups=%d map_ns=%.1f locate_ns=%.1f zlib_ms=%.2f read_ms=%.2f (%llu)\n", kLookups,
                mapSeconds * 1e9 / kLookups, locateSeconds * 1e9 / kLookups, zlibSeconds * 1e3, readSeconds * 1e3,
                static_cast<unsigned long long>(sink % 10));
    // A ratio above 1 means the pipeline is slower than its baseline.
    std::printf("compressed_read ratio_vs_zlib_uncompress=%.2f\n", readSeconds / zlibSeconds);
    std::printf("archive_lookup_100k ratio_vs_unordered_map=%.2f\n", locateSeconds / mapSeconds);
    return 0;
}

// qnpack create: packs every file under a folder into a .qpf archive.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "archive_names.h"
#include "base/murmur_hash.h"
#include "commands.h"
#include "console.h"
#include "file_io.h"
#include "resource/archive_format.h"
#include "resource/file_pipeline.h"

namespace qn::qnpack {

namespace fs = std::filesystem;

namespace {

struct SourceFile {
    fs::path path;
    std::string diskName;  // UTF-8, relative, for messages
    std::string name;      // the archive name: Shift-JIS, '\\' separators
    uint64_t size = 0;
};

// The archive being written (and its temporary file) must not pack itself when it is placed
// inside the folder.
struct OwnOutput {
    fs::path finalPath;
    fs::path temporaryPath;

    bool matches(const fs::path& file) const {
        if (file.filename() != finalPath.filename() && file.filename() != temporaryPath.filename()) return false;
        std::error_code error;
        fs::path canonical = fs::weakly_canonical(file, error);
        return canonical == finalPath || canonical == temporaryPath;
    }
};

bool collectFiles(const CreateOptions& options, const OwnOutput& own, std::vector<SourceFile>& files) {
    std::error_code error;
    if (!fs::is_directory(options.folder, error)) {
        complain("'%s' is not a folder", options.folder.c_str());
        return false;
    }
    bool refused = false;
    fs::recursive_directory_iterator walk(options.folder, error), end;
    for (; !error && walk != end; walk.increment(error)) {
        // Entries that cannot be examined (a dangling link) are not files to pack.
        std::error_code unreadable;
        if (!walk->is_regular_file(unreadable) || own.matches(walk->path())) continue;
        SourceFile file;
        file.path = walk->path();
        file.diskName = options.namePrefix + file.path.lexically_relative(options.folder).generic_string();
        file.size = walk->file_size(unreadable);
        std::string why;
        file.name = archiveNameOf(file.diskName, why);
        if (file.name.empty()) {
            complain("cannot pack '%s': the name %s", file.diskName.c_str(), why.c_str());
            refused = true;
        }
        files.push_back(std::move(file));
    }
    if (error) {
        complain("cannot read the folder '%s': %s", options.folder.c_str(), error.message().c_str());
        return false;
    }
    // Sorted by the archive name's bytes, so that the same folder always gives the same archive.
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    // Two names that are different on disk can meet in Shift-JIS; the run time refuses an
    // archive that holds one name twice.
    for (size_t i = 1; i < files.size(); ++i) {
        if (!files[i].name.empty() && files[i].name == files[i - 1].name) {
            complain("cannot pack '%s' and '%s': both have the same Shift-JIS name", files[i - 1].diskName.c_str(),
                     files[i].diskName.c_str());
            refused = true;
        }
    }
    return !refused;
}

// zlib at level 9, the bytes compress2() gives. One stream serves every file: setting up a
// level-9 stream costs a quarter megabyte of fresh memory, which dominates for small files.
struct Deflater {
    z_stream stream{};
    bool ready = deflateInit(&stream, 9) == Z_OK;

    Deflater() = default;
    ~Deflater() { deflateEnd(&stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // False when the library fails.
    bool pack(const std::vector<uint8_t>& plain, std::vector<uint8_t>& packed) {
        if (!ready || deflateReset(&stream) != Z_OK) return false;
        packed.resize(deflateBound(&stream, plain.size()));
        stream.next_in = const_cast<Bytef*>(plain.data());
        stream.avail_in = static_cast<uInt>(plain.size());
        stream.next_out = packed.data();
        stream.avail_out = static_cast<uInt>(packed.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return false;
        packed.resize(stream.total_out);
        return true;
    }
};

bool packFile(const SourceFile& file, Compression compression, Deflater& deflater, PendingOutput& out,
              archive::Entry& entry) {
    std::vector<uint8_t> plain;
    if (!readWholeFile(file.path.string(), plain)) return false;
    std::vector<uint8_t> packed;
    bool compressed = compression != Compression::Never && deflater.pack(plain, packed) &&
                      (compression == Compression::Always || packed.size() < plain.size());
    const std::vector<uint8_t>& stored = compressed ? packed : plain;
    entry.hash = murmurHash2(file.name.data(), file.name.size());
    entry.name = file.name;
    entry.type = resourceTypeOf(file.name);
    entry.storage = compressed ? archive::kCompressed : archive::kStored;
    entry.plainSize = static_cast<uint32_t>(plain.size());
    entry.storedSize = static_cast<uint32_t>(stored.size());
    entry.dataOffset = out.position();
    entry.checksum = murmurHash2(stored.data(), stored.size());
    out.write(stored);
    out.write(archive::makeRepairBlock(stored));
    return true;
}

}  // namespace

int createArchive(const CreateOptions& options) {
    std::error_code error;
    PendingOutput out(options.output);
    if (!out.isOpen()) return kExitFailure;
    OwnOutput own{fs::weakly_canonical(out.finalPath, error), fs::weakly_canonical(out.temporaryPath, error)};
    std::vector<SourceFile> files;
    if (!collectFiles(options, own, files)) {
        complain("nothing written");
        return kExitFailure;
    }

    // The table's size is known from the names alone, so the data can follow it at once and
    // the table is filled in at the end.
    uint64_t tableSize = 0;
    uint64_t totalBytes = 0;
    for (const SourceFile& file : files) {
        tableSize += archive::kEntryFixedSize + file.name.size();
        totalBytes += file.size;
    }
    out.write(std::vector<uint8_t>(archive::kHeaderSize + tableSize));

    std::vector<uint8_t> table;
    table.reserve(tableSize);
    {
        Progress progress(files.size(), totalBytes);
        Deflater deflater;
        for (const SourceFile& file : files) {
            progress.step(file.diskName);
            archive::Entry entry;
            if (!packFile(file, options.compression, deflater, out, entry)) return kExitFailure;
            archive::appendEntry(entry, table);
        }
    }
    uint64_t archiveSize = out.position();
    archive::Header header;
    header.entryCount = static_cast<uint32_t>(files.size());
    header.tableSize = static_cast<uint32_t>(tableSize);
    uint8_t headerBytes[archive::kHeaderSize];
    archive::writeHeader(header, headerBytes);
    out.writeAt(0, headerBytes);
    out.write(table);
    if (!out.commit()) return kExitFailure;
    std::printf("%s: %zu files, %llu bytes packed into %llu\n", options.output.c_str(), files.size(),
                static_cast<unsigned long long>(totalBytes), static_cast<unsigned long long>(archiveSize));
    return 0;
}

}  // namespace qn::qnpack

// qnpack create: packs every file under a folder into a .qpf archive.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "archive_names.h"
#include "base/murmur_hash.h"
#include "commands.h"
#include "console.h"
#include "entry_digest.h"
#include "file_io.h"
#include "resource/archive_format.h"
#include "resource/file_pipeline.h"
#include "resource/pack_archives.h"

namespace qn::qnpack {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kLargestFile = 0xFFFFFFFFu;  // sizes are kept in 32 bits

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
        if (file.size > kLargestFile) {
            complain("cannot pack '%s': it is 4 GiB or larger", file.diskName.c_str());
            refused = true;
        }
        files.push_back(std::move(file));
    }
    if (error) {
        complain("cannot read the folder '%s': %s", options.folder.c_str(), error.message().c_str());
        return false;
    }
    // Sorted by the archive name's bytes, so that the same folder always gives the same archive.
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) {
        return a.name != b.name ? a.name < b.name : a.diskName < b.diskName;
    });
    // Two names that are different on disk meet once in lower case, or in Shift-JIS; the run
    // time refuses an archive that holds one name twice.
    for (size_t i = 1; i < files.size(); ++i) {
        if (!files[i].name.empty() && files[i].name == files[i - 1].name) {
            complain("cannot pack '%s' and '%s': both would be stored as '%s'", files[i - 1].diskName.c_str(),
                     files[i].diskName.c_str(), displayName(files[i].name).c_str());
            refused = true;
        }
    }
    if (files.size() >= kMaxArchiveEntries) {
        complain("cannot pack %zu files: the run time refuses to start when its archives hold %u files or more",
                 files.size(), kMaxArchiveEntries);
        refused = true;
    }
    return !refused;
}

// zlib at level 9, the bytes compress2() gives. One stream serves every file: setting up a
// level-9 stream costs a quarter megabyte of fresh memory, which dominates for small files.
struct Deflater {
    z_stream stream{};
    bool ready = deflateInit(&stream, 9) == Z_OK;
    std::vector<uint8_t> output = std::vector<uint8_t>(kPieceSize);

    Deflater() = default;
    ~Deflater() { deflateEnd(&stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Writes the zlib stream of `in` to `out` and gives its length; stops early once the
    // stream has reached `giveUpAt` bytes. False, after saying why, when the file cannot be read
    // or the library fails.
    bool pack(InputFile& in, PendingOutput& out, uint64_t giveUpAt, uint64_t& packedSize) {
        bool libraryFailed = !ready || deflateReset(&stream) != Z_OK;
        stream.next_in = nullptr;  // a file given up early leaves the last piece's place behind
        stream.avail_in = 0;
        packedSize = 0;
        auto run = [&](int flush) {
            int result = Z_OK;
            do {
                stream.next_out = output.data();
                stream.avail_out = static_cast<uInt>(output.size());
                result = deflate(&stream, flush);
                const size_t length = output.size() - stream.avail_out;
                out.write({output.data(), length});
                packedSize += length;
            } while (result == Z_OK && stream.avail_out == 0 && packedSize < giveUpAt);
            libraryFailed |= result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR;
        };
        const bool read = in.forEachPiece(0, in.size(), [&](std::span<const uint8_t> piece) {
            stream.next_in = const_cast<Bytef*>(piece.data());
            stream.avail_in = static_cast<uInt>(piece.size());
            run(Z_NO_FLUSH);
            return !libraryFailed && packedSize < giveUpAt;
        });
        if (!read) return false;
        if (!libraryFailed && packedSize < giveUpAt) run(Z_FINISH);
        if (libraryFailed) complain("cannot compress '%s': the zlib library failed", in.path().c_str());
        return !libraryFailed;
    }
};

// The checksum and repair block of the `length` bytes written at `start`, read back piece by
// piece: a zlib stream's length is known only at its end, and the checksum starts from it.
bool digestWritten(PendingOutput& out, uint64_t start, uint64_t length, EntryDigest& digest) {
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(length, kPieceSize)));
    for (uint64_t done = 0; done < length;) {
        std::span<uint8_t> next(piece.data(), static_cast<size_t>(std::min<uint64_t>(length - done, kPieceSize)));
        if (!out.readAt(start + done, next)) {
            complain("cannot read back '%s': %s", out.temporaryPath.c_str(), std::strerror(errno));
            return false;
        }
        digest.add(next);
        done += next.size();
    }
    return true;
}

// Packs one file at the output's end, its bytes going by in pieces: zlib-compressed when
// allowed and, with auto, only when that makes it smaller.
bool packFile(const SourceFile& file, Compression compression, Deflater& deflater, PendingOutput& out,
              archive::Entry& entry) {
    InputFile in;
    if (!in.open(file.path.string())) return false;
    const uint64_t plainSize = in.size();
    if (plainSize > kLargestFile) {
        complain("cannot pack '%s': it is 4 GiB or larger", file.diskName.c_str());
        return false;
    }
    const uint64_t start = out.position();
    uint64_t storedSize = 0;
    bool compressed = false;
    if (compression != Compression::Never) {
        const uint64_t giveUpAt = compression == Compression::Always ? UINT64_MAX : plainSize;
        if (!deflater.pack(in, out, giveUpAt, storedSize)) return false;
        compressed = storedSize < giveUpAt;
        if (!compressed) out.truncate(start);
    }
    std::optional<EntryDigest> digest;
    if (compressed) {
        digest.emplace(storedSize);
        if (!digestWritten(out, start, storedSize, *digest)) return false;
    } else {
        storedSize = plainSize;
        digest.emplace(storedSize);
        if (!in.forEachPiece(0, plainSize, [&](std::span<const uint8_t> piece) {
                digest->add(piece);
                out.write(piece);
                return true;
            }))
            return false;
    }
    entry.hash = murmurHash2(file.name.data(), file.name.size());
    entry.name = file.name;
    entry.type = resourceTypeOf(file.name);
    entry.storage = compressed ? archive::kCompressed : archive::kStored;
    entry.plainSize = static_cast<uint32_t>(plainSize);
    entry.storedSize = static_cast<uint32_t>(storedSize);
    entry.dataOffset = start;
    entry.checksum = digest->checksum();
    out.write(digest->repairBlock());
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
    if (!options.quiet)
        std::printf("%s: %zu files, %llu bytes packed into %llu\n", options.output.c_str(), files.size(),
                    static_cast<unsigned long long>(totalBytes), static_cast<unsigned long long>(archiveSize));
    return 0;
}

}  // namespace qn::qnpack

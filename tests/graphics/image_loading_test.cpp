// Loading layer CGs from image files in a game folder made here: pictures written by libpng,
// libjpeg and libwebp (not by the engine's plug-ins) are decoded through the engine and compared
// pixel by pixel; .qcg pictures are packed by the codec plug-ins' own compressors; the lookup by
// name and configured suffix order, types stored in a pack archive, the blank and transparent
// rules of loadCg, and every refusal.
#include "graphics/image_file.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>
#include <webp/encode.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/little_endian.h"
#include "base/murmur_hash.h"
#include "graphics/decode_qcg.h"
#include "graphics/layer_state.h"
#include "graphics/worker_pool.h"
#include "interp/command_table.h"
#include "interp/interp_fixture.h"
#include "platform/platform.h"
#include "resource/archive_format.h"
#include "resource/codec_libraries.h"
#include "resource/file_pipeline.h"
#include "resource/loose_files.h"
#include "resource/pack_archives.h"
#include "resource/resource_state.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// CG pixels as little-endian values 0xAARRGGBB, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    // Each value goes out through writeU32, four bytes per pixel, so 0xFF123456 becomes 56 34 12
    // FF. Byte order is blue, green, red, alpha, which is the order the BGRA encoders and the .qcg
    // parts take.
    Bytes bytes() const {
        Bytes out(pixels.size() * 4);
        for (size_t i = 0; i < pixels.size(); ++i) writeU32(&out[i * 4], pixels[i]);
        return out;
    }
};

// Smooth colour ramps and soft shapes, as pictures have; with `alpha`, a fade with fully
// transparent pixels that still carry colour.
Picture scene(int width, int height, bool alpha) {
    // The dimensions are set here and the pixels are appended row by row, top row first, to match
    // the Picture layout.
    Picture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red runs from 0 in the left column to 255 in the right one. The max with 1 keeps a
            // one-column picture from dividing by zero. For width 37, x = 36 gives 36 * 255 / 36 =
            // 255 and x = 18 gives 127.
            const uint32_t r = uint32_t(x * 255 / std::max(width - 1, 1));
            const uint32_t g = uint32_t(y * 255 / std::max(height - 1, 1));
            const int dx = x - width / 2, dy = y - height / 2;
            // Blue is 200 inside a disc around the centre and 40 outside it. For 37 x 23 the bound
            // is 851 / 6 = 141, so the disc is points within about 11.9 pixels of the middle.
            const uint32_t b = dx * dx + dy * dy < width * height / 6 ? 200 : 40;
            // With alpha, every pixel whose x + y is a multiple of 7 gets alpha 0 but keeps its
            // colour. The others range from 56 to 255 because the modulo is below 200. Without
            // alpha every pixel is 255.
            const uint32_t a = !alpha ? 255 : (x + y) % 7 == 0 ? 0 : uint32_t(255 - (x * 11 + y * 5) % 200);
            picture.pixels.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    }
    return picture;
}

// Channel values from a handful of levels, in no order: the Paeth predictor meets every kind
// of tie between its three neighbours.
Picture speckles(int width, int height, bool alpha) {
    Picture picture{width, height, {}};
    // A fixed seed makes every run build the same speckles. Each channel advances a linear
    // congruential step.
    uint32_t state = 12345;
    for (int i = 0; i < width * height; ++i) {
        uint32_t pixel = 0;
        for (int channel = 0; channel < 4; ++channel) {
            state = state * 1103515245u + 12345u;
            // (state >> 16) % 5 is 0 to 4, so each channel is one of 20, 70, 120, 170 or 220.
            // Channel 0 is the lowest byte and channel 3 the alpha byte. Alpha is therefore never
            // 0, and filled leaves speckle pictures unchanged.
            pixel |= ((state >> 16) % 5 * 50 + 20) << (8 * channel);
        }
        // The opaque variant overwrites whatever alpha the generator chose with 0xFF.
        picture.pixels.push_back(alpha ? pixel : pixel | 0xFF000000);
    }
    return picture;
}

// What loadCg makes of a picture: alpha-0 pixels become TRANSPARENT_FILL.
Picture filled(Picture picture) {
    for (uint32_t& pixel : picture.pixels) {
        // Only the alpha byte decides. The colour kept in a fully transparent pixel is thrown away
        // and the whole pixel is replaced.
        if (pixel >> 24 == 0) pixel = TRANSPARENT_FILL;
    }
    return picture;
}

// --- Outside encoders. libpng and libwebp are reached through the platform's library loader, so
// the engine's own targets need not link them.

// The libraries stay open for the rest of the run.
template <typename Fn>
Fn* symbolOf(const char* library, const char* name) {
    // The symbol address is cast to Fn, which callers name with decltype of the library header's
    // own declaration. Calls through the pointer are therefore checked against the real signature.
    return reinterpret_cast<Fn*>(librarySymbol(openLibrary(library, nullptr), name));
}

// libpng's simplified writer takes the CG's blue, green, red (and alpha) order as it is.
Bytes encodePng(const Picture& picture, bool withAlpha) {
    // The static means the lookup happens once per run. When the symbol is missing an empty result
    // comes back, and tests assert against that.
    static auto* write = symbolOf<decltype(png_image_write_to_memory)>("libpng16.so.16", "png_image_write_to_memory");
    if (!write) return {};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(picture.width);
    image.height = uint32_t(picture.height);
    // PNG_FORMAT_BGR(A) matches the bytes built below, where channel 0 is the low byte (blue),
    // then green, red, and alpha last.
    image.format = withAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    Bytes rows;
    for (uint32_t pixel : picture.pixels) {
        // With three channels the alpha byte is left out.
        for (int channel = 0; channel < (withAlpha ? 4 : 3); ++channel) rows.push_back(uint8_t(pixel >> (8 * channel)));
    }
    png_alloc_size_t size = 0;
    // The simplified writer's first call has a null buffer and only reports the size needed. The
    // zero arguments ask for tightly packed rows and no colour map.
    if (!write(&image, nullptr, &size, 0, rows.data(), 0, nullptr)) return {};
    Bytes file(size);
    if (!write(&image, file.data(), &size, 0, rows.data(), 0, nullptr)) return {};
    // The second call may write fewer bytes than it first estimated, so the buffer is trimmed to
    // the size it reports.
    file.resize(size);
    return file;
}

Bytes encodeWebp(const Picture& picture) {
    // Both functions come from the same libwebp handle, so the output buffer is released by the
    // library that allocated it.
    static auto* encode = symbolOf<decltype(WebPEncodeLosslessBGRA)>("libwebp.so.7", "WebPEncodeLosslessBGRA");
    static auto* release = symbolOf<decltype(WebPFree)>("libwebp.so.7", "WebPFree");
    if (!encode || !release) return {};
    const Bytes pixels = picture.bytes();
    uint8_t* output = nullptr;
    // picture.bytes() is already blue, green, red, alpha per pixel. That is exactly the BGRA input
    // the lossless encoder takes, with a stride of four bytes per pixel.
    const size_t size = encode(pixels.data(), picture.width, picture.height, picture.width * 4, &output);
    Bytes file(output, output + size);
    // The encoder allocates output itself. It is copied into the vector and then handed back
    // through WebPFree.
    release(output);
    return file;
}

// libjpeg's compressor, from a picture's colour (or, with one component, its blue byte).
Bytes encodeJpeg(const Picture& picture, int components) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errorManager{};
    info.err = jpeg_std_error(&errorManager);
    jpeg_create_compress(&info);
    unsigned char* output = nullptr;
    unsigned long size = 0;
    // With a null buffer, jpeg_mem_dest lets libjpeg allocate and grow the output. output and size
    // are final only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &output, &size);
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    info.input_components = components;
    // The colour space has to be set before jpeg_set_defaults, which chooses its defaults from it.
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    // Quality 90 is lossy. That is why the JPEG cases expect libjpeg's own decode of the file
    // rather than the source picture.
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    Bytes row(size_t(picture.width) * size_t(components));
    while (info.next_scanline < info.image_height) {
        const uint32_t* source = &picture.pixels[size_t(info.next_scanline) * size_t(picture.width)];
        for (int x = 0; x < picture.width; ++x) {
            // c = 0 takes bits 16 to 23, c = 1 bits 8 to 15 and c = 2 bits 0 to 7. A one-component
            // file therefore takes the same byte that the first of three components would.
            for (int c = 0; c < components; ++c) row[size_t(x * components + c)] = uint8_t(source[x] >> (16 - 8 * c));
        }
        JSAMPROW rows[] = {row.data()};
        // Each call writes one scanline and advances next_scanline, which ends the loop after
        // image_height rows.
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes file(output, output + size);
    // The buffer that jpeg_mem_dest allocated outlives jpeg_destroy_compress and is freed with
    // std::free once copied.
    std::free(output);
    return file;
}

// libjpeg's own decode of a file, as red, green, blue (or grey), turned into opaque CG pixels.
Picture decodeJpegReference(const Bytes& file) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errorManager{};
    info.err = jpeg_std_error(&errorManager);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // output_width, output_height and output_components are valid only after
    // jpeg_start_decompress. They are read after this line for that reason.
    jpeg_start_decompress(&info);
    Picture picture{int(info.output_width), int(info.output_height), {}};
    const int components = info.output_components;
    Bytes row(size_t(picture.width) * size_t(components));
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* sample = &row[size_t(x * components)];
            // A grey sample is copied into red, green and blue alike, so a grey JPEG compares as
            // an opaque grey picture.
            const uint32_t r = sample[0], g = sample[components == 3 ? 1 : 0], b = sample[components == 3 ? 2 : 0];
            // JPEG carries no alpha, so every reference pixel is opaque and the JPEG cases expect
            // hasAlpha 0.
            picture.pixels.push_back(0xFF000000 | r << 16 | g << 8 | b);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

// A PNG writer of the test's own, for what libpng's simplified writer does not let one choose:
// the row filters (row y gets filter (firstFilter + y) mod 5, by the textbook definitions),
// image data spread over chunks of `chunkSize` bytes, and damage.
struct PngLayout {
    int firstFilter = 0;
    // At 1 MiB a test picture fits in one image-data chunk unless a case asks for smaller chunks.
    size_t chunkSize = 1u << 20;
    int rowsWritten = -1;     // fewer rows of image data than the header says
    bool badFilter = false;   // the last row names filter 5
    bool damagedCrc = false;  // in the last image-data chunk
    bool withoutEnd = false;  // no IEND chunk
};

// This returns whichever of a, b and c is closest to a + b - c, with ties going to a, then b. For
// a = 70, b = 120, c = 20: p = 170, pa = 100, pb = 50, pc = 150, so b is chosen.
uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

void appendChunk(Bytes& file, const char* type, const Bytes& data) {
    Bytes chunk(type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the four type letters and the data but not the length field. This is what PNG
    // checks and what damagedCrc spoils.
    const uint32_t crc = crc32(0, chunk.data(), chunk.size());
    // The length and CRC fields are big-endian. The length counts data bytes only.
    const uint8_t header[4] = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                               uint8_t(data.size())};
    file.insert(file.end(), header, header + 4);
    file.insert(file.end(), chunk.begin(), chunk.end());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(crc >> shift));
}

Bytes bigEndian(std::initializer_list<uint32_t> values) {
    Bytes bytes;
    for (uint32_t value : values) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(value >> shift));
    }
    return bytes;
}

Bytes writeFilteredPng(const Picture& picture, bool withAlpha, const PngLayout& layout) {
    const int channels = withAlpha ? 4 : 3;
    // This is the byte count of one row without its leading filter-type byte.
    const size_t length = size_t(picture.width) * size_t(channels);
    // above starts as zeros, so the first row's Up, Average and Paeth filters see zero above and
    // to the upper left.
    Bytes above(length, 0), filtered;
    // With rowsWritten set, fewer rows are compressed while the header built below still declares
    // the full height.
    const int rows = layout.rowsWritten < 0 ? picture.height : layout.rowsWritten;
    for (int y = 0; y < rows; ++y) {
        Bytes row;
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t pixel = picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)];
            // PNG stores red, green, blue, then alpha. c = 0 to 2 take bits 16, 8 and 0, and c = 3
            // takes the alpha byte at bit 24.
            for (int c = 0; c < channels; ++c) row.push_back(uint8_t(pixel >> (c == 3 ? 24 : 16 - 8 * c)));
        }
        // With firstFilter 3, row 0 uses Average, row 1 Paeth, row 2 None and so on. Across the
        // five files of the filter test, every filter lands on the first row once.
        const int filter = (layout.firstFilter + y) % 5;
        // badFilter only rewrites the type byte to 5. The row's bytes are still filtered with the
        // real filter.
        filtered.push_back(uint8_t(layout.badFilter && y == rows - 1 ? 5 : filter));
        for (size_t i = 0; i < length; ++i) {
            // a is the same channel of the pixel to the left and c the one above that, both zero
            // in the first pixel of a row. b is the byte directly above.
            const int a = i >= size_t(channels) ? row[i - size_t(channels)] : 0;
            const int b = above[i];
            const int c = i >= size_t(channels) ? above[i - size_t(channels)] : 0;
            // The index is the filter type: None, Sub, Up, Average (rounded down, as PNG defines
            // it) and Paeth.
            const int predictor[] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
            // The uint8_t conversion wraps the difference modulo 256, which PNG's filters require.
            filtered.push_back(uint8_t(row[i] - predictor[filter]));
        }
        // The next row predicts from this row's unfiltered bytes, not from the filtered ones.
        above = row;
    }
    // The buffer leaves room for compressed output larger than the input, plus 1% and 64 bytes. A
    // non-zero return from the plug-in's compress yields an empty file.
    Bytes stream(filtered.size() + filtered.size() / 100 + 64);
    uint32_t streamLength = uint32_t(stream.size());
    if (codecs.zlib.compress(stream.data(), &streamLength, filtered.data(), uint32_t(filtered.size()), 9) != 0)
        return {};
    stream.resize(streamLength);

    // This is the fixed eight-byte PNG signature.
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header = bigEndian({uint32_t(picture.width), uint32_t(picture.height)});
    // The fields are bit depth 8, colour type 6 (RGBA) or 2 (RGB), and zero for compression,
    // filter method and interlace.
    header.insert(header.end(), {8, uint8_t(withAlpha ? 6 : 2), 0, 0, 0});
    appendChunk(file, "IHDR", header);
    // With the filter test's chunk size of 37, chunks end in the middle of rows. Rows are 53 bytes
    // with alpha (13 * 4 + 1) and 43 without (14 * 3 + 1).
    for (size_t at = 0; at < stream.size(); at += layout.chunkSize) {
        const size_t end = std::min(stream.size(), at + layout.chunkSize);
        appendChunk(file, "IDAT", Bytes(stream.begin() + long(at), stream.begin() + long(end)));
    }
    // IEND is not appended yet, so the file's last byte is the last CRC byte of the last
    // image-data chunk.
    if (layout.damagedCrc) file.back() ^= 1;
    if (!layout.withoutEnd) appendChunk(file, "IEND", {});
    return file;
}

// A 24-bit bitmap of one opaque pixel.
Bytes bitmapOfOnePixel(uint32_t rgb) {
    // The file is a 14-byte file header, a 40-byte info header and one pixel row of 3 bytes padded
    // to 4.
    Bytes file(14 + 40 + 4, 0);
    file[0] = 'B', file[1] = 'M';
    writeU32(&file[2], uint32_t(file.size()));
    // The pixel data starts right after both headers, at byte 54.
    writeU32(&file[10], 54);
    writeU32(&file[14], 40);
    writeU32(&file[18], 1);
    writeU32(&file[22], 1);
    // The fields are one colour plane and 24 bits per pixel.
    writeU16(&file[26], 1);
    writeU16(&file[28], 24);
    // A bitmap stores blue, green, red. 0x123456 is written as 56 34 12, and loading it gives the
    // opaque pixel 0xFF123456.
    file[54] = uint8_t(rgb), file[55] = uint8_t(rgb >> 8), file[56] = uint8_t(rgb >> 16);
    return file;
}

// --- .qcg files: the first (height + 1) / 2 rows are part 1, the rest part 2.

struct QcgParts {
    Bytes first;
    Bytes second;
};

Bytes qcgFile(const Picture& picture, uint32_t method, const QcgParts& packed, uint32_t unpackedFirst,
              uint32_t unpackedSecond) {
    // The header starts zeroed, and only the fields written below are set. Copying 4 bytes takes
    // "QCG" with its terminating zero.
    Bytes file(QCG_HEADER_SIZE, 0);
    std::memcpy(file.data(), "QCG", 4);
    writeU32(&file[4], uint32_t(picture.width));
    writeU32(&file[8], uint32_t(picture.height));
    writeU32(&file[16], method);
    // Each part records its unpacked size and then its packed size. The parts follow the header
    // back to back, so part 2 begins at QCG_HEADER_SIZE plus part 1's packed size.
    writeU32(&file[32], unpackedFirst);
    writeU32(&file[36], uint32_t(packed.first.size()));
    writeU32(&file[48], unpackedSecond);
    writeU32(&file[52], uint32_t(packed.second.size()));
    file.insert(file.end(), packed.first.begin(), packed.first.end());
    file.insert(file.end(), packed.second.begin(), packed.second.end());
    return file;
}

Bytes packZlib(const Bytes& part) {
    // As with the PNG stream, the room allowed is the input plus 1% and 64 bytes, and a non-zero
    // return gives an empty part.
    Bytes out(part.size() + part.size() / 100 + 64);
    uint32_t length = uint32_t(out.size());
    if (codecs.zlib.compress(out.data(), &length, part.data(), uint32_t(part.size()), 9) != 0) return {};
    out.resize(length);
    return out;
}

Bytes packSnappy(const Bytes& part) {
    // compressedLength gives the room to reserve. The call takes its source first and writes the
    // real length back.
    Bytes out(codecs.snappy.compressedLength(uint32_t(part.size())));
    uint32_t length = uint32_t(out.size());
    if (codecs.snappy.compress(part.data(), uint32_t(part.size()), out.data(), &length) != 0) return {};
    out.resize(length);
    return out;
}

// A WebP part is a picture of the part's rows.
Bytes packWebp(const Bytes& part, int width) {
    // The row count is bytes / 4 / width. readU32 turns the bytes back into pixels, so the encoder
    // receives the part's bytes exactly.
    Picture rows{width, int(part.size() / 4 / size_t(width)), {}};
    for (size_t i = 0; i < part.size(); i += 4) rows.pixels.push_back(readU32(&part[i]));
    return encodeWebp(rows);
}

// Packs both parts with `method` (0 stores them).
Bytes packQcg(const Picture& picture, uint32_t method) {
    const Bytes pixels = picture.bytes();
    // Part 1 takes (height + 1) / 2 rows. For 37 x 23 that is 12 rows of 37 * 4 bytes, so 1776
    // bytes, leaving 11 rows for part 2.
    const size_t split = size_t(picture.height + 1) / 2 * size_t(picture.width) * 4;
    const Bytes first(pixels.begin(), pixels.begin() + long(split));
    const Bytes second(pixels.begin() + long(split), pixels.end());
    // These are indexed by method: 0 stores, 1 zlib, 2 Snappy, 3 WebP. method must be 0 to 3.
    const std::function<Bytes(const Bytes&)> packers[] = {
        [](const Bytes& part) { return part; }, packZlib, packSnappy,
        [&](const Bytes& part) { return packWebp(part, picture.width); }};
    // The unpacked sizes are those of the raw parts, whatever method packed them.
    return qcgFile(picture, method, {packers[method](first), packers[method](second)}, uint32_t(first.size()),
                   uint32_t(second.size()));
}

// --- The game folder.

struct GameFile {
    std::string name;  // loose: a path with '/'; archived: the entry's name
    Bytes bytes;
    uint8_t archiveType = 0;  // 0: a loose file; otherwise an entry of data.qpf with this type
};

void writeFile(const fs::path& path, const Bytes& bytes) {
    // Missing folders such as cg/ are created first, and an existing file is overwritten.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A pack archive of stored entries, each followed by its repair block.
void writeArchive(const fs::path& path, const std::vector<const GameFile*>& files) {
    // The table's full size is needed first because every entry's data offset counts from the end
    // of the header plus the whole table.
    size_t tableSize = 0;
    for (const GameFile* file : files) tableSize += archive::kEntryFixedSize + file->name.size();
    Bytes table, data;
    for (const GameFile* file : files) {
        archive::Entry entry;
        entry.name = file->name;
        // The entry stores a hash of its name and a separate checksum of its contents, both by
        // murmurHash2.
        entry.hash = murmurHash2(entry.name.data(), entry.name.size());
        entry.type = file->archiveType;
        // Equal plain and stored sizes mean the entry is stored as is, without packing.
        entry.plainSize = entry.storedSize = uint32_t(file->bytes.size());
        // The first entry's data starts right after the table. Each later one also skips the
        // earlier entries' bytes and their repair blocks, because data already holds both.
        entry.dataOffset = archive::kHeaderSize + tableSize + data.size();
        entry.checksum = murmurHash2(file->bytes.data(), file->bytes.size());
        archive::appendEntry(entry, table);
        // The repair block follows the entry's bytes and is not counted in storedSize.
        const Bytes repair = archive::makeRepairBlock(file->bytes);
        data.insert(data.end(), file->bytes.begin(), file->bytes.end());
        data.insert(data.end(), repair.begin(), repair.end());
    }
    archive::Header header;
    header.entryCount = uint32_t(files.size());
    header.tableSize = uint32_t(table.size());
    Bytes bytes(archive::kHeaderSize);
    archive::writeHeader(header, bytes.data());
    bytes.insert(bytes.end(), table.begin(), table.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    writeFile(path, bytes);
}

// This reads width * height little-endian values from the record's pixel memory, in row order.
std::vector<uint32_t> cgPixels(const NodeState& record) {
    std::vector<uint32_t> values(size_t(record.width) * size_t(record.height));
    for (size_t i = 0; i < values.size(); ++i) values[i] = readU32(record.pixels + i * 4);
    return values;
}

class ImageLoadingTest : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        clock->setPrintMessages(false);
        // Resource state left over from another test is cleared before this test configures it.
        resetStates();
        commandDefinitions.reset();
        // The decoders' texts come from the game's error-message file; these rows stand in for
        // it, each showing its code and the names it is given (the command and the file for 100030,
        // the file for the decoders' codes).
        for (const char* text : kCodeTexts) errors.rows.push_back(ErrorRow{std::atoi(text), text});

        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name give each test its own folder, so concurrent runs do not
        // share files.
        folder_ = fs::temp_directory_path() / ("qn_images_" + std::to_string(getpid()) + "_" + test->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        previousFolder_ = fs::current_path();
        // Relative paths resolve inside the game folder. TearDown restores the previous folder.
        fs::current_path(folder_);
        // All six codes are used. The lookup test shows that 1 puts .png first and 2 puts .bmp
        // first.
        useImageOrder({1, 2, 3, 4, 5, 6});

        // The plug-ins are built beside the test programs.
        const std::string pluginDir = fs::path(executablePath()).parent_path().string();
        // Both binders read plug-ins from the test program's own folder. The assert below stops
        // the test when any codec entry point is missing.
        bindCodecLibraries(pluginDir);
        bindWebpLibrary(pluginDir);
        ASSERT_TRUE(codecs.png.preload && codecs.zlib.compress && codecs.snappy.compress && codecs.webp.loaded)
            << "the codec plug-ins are not built in " << pluginDir;
    }

    void TearDown() override {
        // The old working folder is restored before the test folder is removed, so the folder
        // being deleted is not the current one.
        fs::current_path(previousFolder_);
        fs::remove_all(folder_);
        // Workers are stopped, then the codec libraries released, then the resource state cleared,
        // before the fixture's own teardown.
        stopWorkers();
        releaseCodecLibraries();
        resetStates();
        InterpTest::TearDown();
    }

    static void resetStates() {
        pipeline.reset();
        archives.reset();
        resourceSettings.reset();
        looseFiles.reset();
    }

    void useImageOrder(std::vector<uint8_t> codes) {
        // The slots are cleared to zero first, so a shorter order leaves zeros after its codes.
        // The lookup test shows that 0 and other codes outside 1 to 6 are skipped.
        resourceSettings.imageOrder = {};
        std::copy(codes.begin(), codes.end(), resourceSettings.imageOrder.begin());
    }

    // Writes the loose files and the archive of the archived ones, and registers the archive.
    void setUpGame(const std::vector<GameFile>& files) {
        // The trailing '/' is kept so the folder can be joined directly with file names.
        resourceSettings.exeDir = folder_.string() + "/";
        std::vector<const GameFile*> archived;
        for (const GameFile& file : files) {
            if (file.archiveType) {
                // These are pointers into files, which outlives the writeArchive call below.
                archived.push_back(&file);
            } else {
                writeFile(folder_ / file.name, file.bytes);
            }
        }
        // data.qpf is written only when at least one file has an archive type. openArchives must
        // still succeed when there is none.
        if (!archived.empty()) writeArchive(folder_ / "data.qpf", archived);
        ASSERT_TRUE(openArchives());
    }

    // Each load is a fresh "process": the error dialog shows only the first report.
    int load(const char* name) {
        // The dialog flag and reports are reset, and the current message count is remembered, so
        // failure() sees only what this load produced.
        errors.dialogShown = false;
        reports().clear();
        shownBefore_ = clock->messages().size();
        return loadCg(record, name);
    }

    // What the last load reported or showed, or "".
    std::string failure() const {
        // A report takes precedence over a dialog text. When neither is new, the result is "".
        if (!reports().empty()) return reports().back();
        return clock->messages().size() > shownBefore_ ? clock->messages().back().request.text : "";
    }

    // atoi reads the leading code, so each row is keyed by its number and keeps the full text as
    // the message.
    static constexpr const char* kCodeTexts[] = {"100030 [%s] [%s]", "100091 [%s]", "100200 [%s]", "100210 [%s]",
                                                 "100220 [%s]"};

    // The same record takes every load within a test. That lets the refusal test check that a
    // failed load leaves the previous CG in place.
    NodeState record;
    fs::path folder_;
    fs::path previousFolder_;
    size_t shownBefore_ = 0;
};

TEST_F(ImageLoadingTest, PicturesMatchWhatTheirEncodersWrote) {
    const Picture withAlpha = scene(37, 23, true);
    const Picture opaque = scene(29, 17, false);
    const Bytes colourJpeg = encodeJpeg(opaque, 3);
    const Bytes greyJpeg = encodeJpeg(opaque, 1);
    const Bytes pngWithAlpha = encodePng(withAlpha, true);
    const Bytes webp = encodeWebp(withAlpha);
    // The libpng and libwebp encoders return empty bytes when their symbols are missing, so the
    // test stops here in that case.
    ASSERT_FALSE(pngWithAlpha.empty() || webp.empty()) << "libpng or libwebp is missing";

    struct Case {
        const char* what;
        const char* name;  // as a script names it
        GameFile file;
        Picture expected;  // before the transparent fill
        bool hasAlpha;
    };
    // A 2 x 2 picture of zero pixels is what the three-byte .psb is expected to load as.
    const Picture blankSquare{2, 2, std::vector<uint32_t>(4, 0)};
    // Archived entries are named with '\\' and end in .png, yet their archive type marks them as
    // .qcg.
    const Case cases[] = {
        {"PNG with alpha, found by the suffix order", "cg/alpha", {"cg/alpha.png", pngWithAlpha}, withAlpha, true},
        {"PNG without alpha, named in capitals with '\\'",
         "CG\\Opaque.PNG",
         {"cg/opaque.png", encodePng(opaque, false)},
         opaque,
         false},
        {"WebP", "cg/clear.webp", {"cg/clear.webp", webp}, withAlpha, true},
        {"colour JPEG", "cg/photo", {"cg/photo.jpg", colourJpeg}, decodeJpegReference(colourJpeg), false},
        {"grey JPEG", "cg/grey.jpg", {"cg/grey.jpg", greyJpeg}, decodeJpegReference(greyJpeg), false},
        {"stored .qcg in an archive entry of type 8",
         "cg/q0",
         {"cg\\q0.png", packQcg(withAlpha, 0), kTypeQcg},
         withAlpha,
         true},
        {"zlib .qcg", "cg/q1", {"cg\\q1.png", packQcg(withAlpha, 1), kTypeQcg}, withAlpha, true},
        {"Snappy .qcg", "cg/q2", {"cg\\q2.png", packQcg(withAlpha, 2), kTypeQcg}, withAlpha, true},
        {"WebP .qcg", "cg/q3", {"cg\\q3.png", packQcg(withAlpha, 3), kTypeQcg}, withAlpha, true},
        {"model file: a 2 x 2 stand-in", "cg/model.psb", {"cg/model.psb", Bytes{1, 2, 3}}, blankSquare, false},
    };
    std::vector<GameFile> files;
    for (const Case& c : cases) files.push_back(c.file);
    setUpGame(files);

    // The .qcg parts are unpacked one after the other with one worker, at once with two.
    for (int workers : {1, 2}) {
        // Each pass loads every case again, first with one worker and then with two.
        startWorkers(workers);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", workers " + std::to_string(workers));
            // A tone-adjusted copy of the previous picture must not survive the load.
            ASSERT_EQ(allocateCg(&record.adjustedBuffer, 3, 3), 0);
            record.pixels = record.adjustedBuffer.pixels;
            record.hasAlpha = 1;

            ASSERT_EQ(load(c.name), 0) << failure();
            EXPECT_EQ(failure(), "");
            // Expected pixels go through the same transparent fill as loadCg applies.
            const Picture expected = filled(c.expected);
            EXPECT_EQ(record.width, expected.width);
            EXPECT_EQ(record.height, expected.height);
            EXPECT_EQ(record.loadedWidth, expected.width);
            EXPECT_EQ(record.loadedHeight, expected.height);
            EXPECT_EQ(record.hasAlpha, c.hasAlpha ? 1 : 0);
            // A fresh load holds no texture.
            EXPECT_EQ(record.textureHeld, 0);
            EXPECT_EQ(record.adjustedBuffer.pixels, nullptr);
            EXPECT_EQ(record.pixels, record.baseBuffer.pixels);
            EXPECT_EQ(cgPixels(record), expected.pixels);
        }
    }
}

// Every row filter, on the first row (where the row above counts as zeros) and on later ones,
// for pictures with and without alpha, with the image data split inside rows.
TEST_F(ImageLoadingTest, PngRowFiltersAndChunkedImageData) {
    // Each picture has five or more rows, so each file uses every filter and the first row meets
    // the filter named by firstFilter.
    const Picture withAlpha = speckles(13, 11, true);
    const Picture opaque = speckles(14, 10, false);
    std::vector<GameFile> files;
    for (int alpha = 0; alpha < 2; ++alpha) {
        for (int first = 0; first < 5; ++first) {
            const std::string name = "cg/f" + std::to_string(alpha) + std::to_string(first) + ".png";
            // The layout sets firstFilter and a chunk size of 37. The names run from cg/f00.png to
            // cg/f14.png, with the alpha digit first.
            files.push_back({name, writeFilteredPng(alpha ? withAlpha : opaque, alpha, {first, 37})});
        }
    }
    setUpGame(files);
    for (const GameFile& file : files) {
        SCOPED_TRACE(file.name);
        // Character 4 of "cg/fAF.png" is the alpha digit.
        const bool alpha = file.name[4] == '1';
        ASSERT_EQ(load(file.name.c_str()), 0) << failure();
        EXPECT_EQ(record.hasAlpha, alpha ? 1 : 0);
        EXPECT_EQ(cgPixels(record), filled(alpha ? withAlpha : opaque).pixels);
    }
}

TEST_F(ImageLoadingTest, LookupFollowsSuffixesOrderAndStoredTypes) {
    // This is a 2 x 1 opaque PNG that shares its base name with the bitmap, so the order alone
    // decides which is found.
    const Bytes png = encodePng(scene(2, 1, false), false);
    setUpGame({
        {"cg/a.png", png},
        {"cg/a.bmp", bitmapOfOnePixel(0x123456)},
        {"cg/b.qcg", packQcg(scene(3, 3, true), 0)},
        {"cg/only.gif", Bytes{'G', 'I', 'F'}},
        // An archive entry's own type decides, whatever its name says.
        {"cg\\packed.png", packQcg(scene(4, 4, true), 0), kTypeQcg},
    });
    struct Case {
        const char* what;
        std::vector<uint8_t> order;
        const char* name;
        int expected;  // findImageFile's result
        const char* foundName;
        uint8_t type;
    };
    // An expected value of 1 means findImageFile found nothing. "cg/b.qcg" fails because the
    // suffixes are added after ".qcg", and "cg/only.png" fails because only the .gif exists.
    const Case cases[] = {
        {".png first when the order starts with 1", {1, 2}, "cg/a", 0, "cg\\a.png", kTypePng},
        {".bmp first when the order starts with 2", {2, 1}, "cg/a", 0, "cg\\a.bmp", kTypeBmp},
        {"codes outside 1..6 are skipped", {9, 0, 2}, "cg/a", 0, "cg\\a.bmp", kTypeBmp},
        {"an explicit suffix is searched alone", {1, 2}, "cg/a.bmp", 0, "cg\\a.bmp", kTypeBmp},
        {"an explicit suffix that is missing", {1, 2}, "cg/only.png", 1, "", 0},
        {"dot segments and letter case", {1}, "cg/../CG/./A", 0, "cg\\a.png", kTypePng},
        {"a suffix the order lacks", {3, 6}, "cg/a", 1, "", 0},
        {".qcg names get the suffixes appended", {1, 2, 3, 4, 5, 6}, "cg/b.qcg", 1, "", 0},
        {"the archive's type code", {1}, "cg/packed", 0, "cg\\packed.png", kTypeQcg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useImageOrder(c.order);
        ImageFileMatch match;
        // A found name comes back in lower case with '\\', as the archive and the reports write
        // it.
        ASSERT_EQ(findImageFile(c.name, match), c.expected);
        if (c.expected != 0) continue;
        EXPECT_EQ(match.name, c.foundName);
        EXPECT_EQ(int(match.type), int(c.type));
    }

    // loadCg agrees: the bitmap's one pixel with the order that puts .bmp first.
    useImageOrder({2, 1});
    // With .bmp first, loadCg loads the bitmap's single opaque pixel, not the PNG.
    ASSERT_EQ(load("cg/a"), 0);
    EXPECT_EQ(cgPixels(record), std::vector<uint32_t>{0xFF123456});
}

TEST_F(ImageLoadingTest, EmptyNamesAndMissingFilesGiveTheBlankCg) {
    setUpGame({{"cg/alpha.png", encodePng(scene(5, 4, true), true)}});
    for (const char* name : {"", "cg/missing"}) {
        SCOPED_TRACE(name);
        // A picture with alpha is loaded first, so the blank result is seen to replace a real CG
        // and to clear hasAlpha.
        ASSERT_EQ(load("cg/alpha"), 0);
        ASSERT_EQ(record.hasAlpha, 1);
        ASSERT_EQ(load(name), 0);
        EXPECT_EQ(failure(), "");
        EXPECT_EQ(record.width, 1);
        EXPECT_EQ(record.height, 1);
        EXPECT_EQ(record.loadedWidth, 1);
        EXPECT_EQ(record.loadedHeight, 1);
        EXPECT_EQ(record.hasAlpha, 0);
        // Both an empty name and a missing file give a 1 x 1 CG of the value 0, with nothing
        // reported.
        EXPECT_EQ(cgPixels(record), std::vector<uint32_t>{0});
    }
}

// The decoders' reports name the picture file, as the game found it; the fixed texts of the
// plug-in messages stay as they are.
TEST_F(ImageLoadingTest, RefusedFilesAreReportedAndLeaveThePreviousCg) {
    const Picture small = scene(6, 5, true);
    // At 8193 columns the picture is one more than the 8192 limit that the width cases test.
    const Picture wide = scene(8193, 1, false);
    const Bytes png = encodePng(small, true);
    const Bytes zlibQcg = packQcg(small, 1);
    const Bytes snappyQcg = packQcg(small, 2);
    // The packed size of part 1 sits at offset 36, and part 2 starts that many bytes after the
    // header.
    const size_t zlibFirst = readU32(&zlibQcg[36]);
    const size_t snappyFirst = readU32(&snappyQcg[36]);
    // Two adjacent bytes are flipped with different masks, so damage at one offset cannot cancel
    // itself out.
    auto damaged = [](Bytes file, size_t at) {
        file[at] ^= 0x55;
        file[at + 1] ^= 0xAA;
        return file;
    };
    // One 32-bit header field is overwritten and the rest of the file is left as it is.
    auto withField = [](Bytes file, size_t offset, uint32_t value) {
        writeU32(&file[offset], value);
        return file;
    };
    // The picture is 6 * 5 * 4 = 120 bytes, so the part 1 size of 124 set below exceeds the whole
    // picture.
    const size_t pictureBytes = small.pixels.size() * 4;
    // The message for a missing WebP plug-in is a fixed text with no code, compared exactly.
    const std::string noWebp = "WebP の読込に対応していません。";

    struct Case {
        const char* what;
        GameFile file;
        const char* name;
        std::string expected;
        // This is run just before the refused load. The loop rebinds every plug-in afterwards.
        void (*before)() = nullptr;  // unbinds a plug-in
    };
    // Damage at QCG_HEADER_SIZE + 2 falls inside packed part 1. At QCG_HEADER_SIZE + zlibFirst + 2
    // it falls inside part 2, and the Snappy case hits part 2's first byte.
    const Case cases[] = {
        {"a sound entry", {"cg\\sound.png", Bytes(8, 0), kTypeWav}, "cg/sound", "100030 [] [cg\\sound.png]"},
        {"a Photoshop document", {"cg\\layers.png", Bytes(40, 0), kTypePsd}, "cg/layers", "100220 [cg\\layers.png]"},
        {"a damaged PNG",
         {"cg/cut.png", Bytes(png.begin(), png.begin() + long(png.size() / 2))},
         "cg/cut",
         "100200 [cg\\cut.png]"},
        {"a PNG with a damaged image-data chunk",
         {"cg/crc.png", writeFilteredPng(small, true, {.damagedCrc = true})},
         "cg/crc",
         "100200 [cg\\crc.png]"},
        {"a PNG with too few rows of data",
         {"cg/rows.png", writeFilteredPng(small, true, {.rowsWritten = 4})},
         "cg/rows",
         "100200 [cg\\rows.png]"},
        {"a PNG with an unknown row filter",
         {"cg/filter.png", writeFilteredPng(small, false, {.badFilter = true})},
         "cg/filter",
         "100200 [cg\\filter.png]"},
        {"a PNG without its end chunk",
         {"cg/end.png", writeFilteredPng(small, true, {.withoutEnd = true})},
         "cg/end",
         "100200 [cg\\end.png]"},
        {"a PNG wider than 8192", {"cg/wide.png", encodePng(wide, false)}, "cg/wide", "100091 [cg\\wide.png]"},
        {"a PNG without the plug-in",
         {"cg/alpha.png", png},
         "cg/alpha",
         "100200 [cg\\alpha.png]",
         [] { codecs.png.preload = nullptr; }},
        {"a damaged JPEG",
         {"cg/cut.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 3, 9}},
         "cg/cut.jpg",
         "100210 [cg\\cut.jpg]"},
        {"a JPEG wider than 8192", {"cg/wide.jpg", encodeJpeg(wide, 3)}, "cg/wide.jpg", "100091 [cg\\wide.jpg]"},
        {"a PNG named .jpg is decoded as JPEG", {"cg/named.jpg", png}, "cg/named.jpg", "100210 [cg\\named.jpg]"},
        {"a WebP without the plug-in",
         {"cg/clear.webp", encodeWebp(small)},
         "cg/clear.webp",
         noWebp,
         [] { codecs.webp.loaded = false; }},
        {"a WebP of the wrong form",
         {"cg/riff.webp", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
         "cg/riff.webp",
         "File Check Error."},
        {"a WebP wider than 8192", {"cg/wide.webp", encodeWebp(wide)}, "cg/wide.webp", "100091 [cg\\wide.webp]"},
        {".qcg, damaged part 1",
         {"cg\\z1.png", damaged(zlibQcg, QCG_HEADER_SIZE + 2), kTypeQcg},
         "cg/z1",
         "Uncompress Status Error 1."},
        {".qcg, damaged part 2",
         {"cg\\z2.png", damaged(zlibQcg, QCG_HEADER_SIZE + zlibFirst + 2), kTypeQcg},
         "cg/z2",
         "Uncompress Status Error 2."},
        {".qcg by Snappy, damaged part 2: named as part 1",
         {"cg\\s2.png", damaged(snappyQcg, QCG_HEADER_SIZE + snappyFirst), kTypeQcg},
         "cg/s2",
         "Uncompress Status Error 1."},
        {".qcg, part 1 larger than the picture",
         {"cg\\big.png", withField(zlibQcg, 32, uint32_t(pictureBytes + 4)), kTypeQcg},
         "cg/big",
         "Uncompress Status Error 1."},
        {".qcg, part 2 past the end of the file",
         {"cg\\short.png", withField(zlibQcg, 52, uint32_t(zlibQcg.size())), kTypeQcg},
         "cg/short",
         "Uncompress Status Error 2."},
        {".qcg by WebP without the plug-in",
         {"cg\\w.png", packQcg(small, 3), kTypeQcg},
         "cg/w",
         "Uncompress Status Error 1.",
         [] { codecs.webp.loaded = false; }},
    };
    std::vector<GameFile> files;
    for (const Case& c : cases) files.push_back(c.file);
    // This PNG with alpha is loaded before every case, so each refusal can be checked against a
    // known CG.
    files.push_back({"cg/before.png", encodePng(scene(3, 2, true), true)});
    setUpGame(files);
    // Plug-ins are rebound from the same folder that SetUp used.
    const std::string pluginDir = fs::path(executablePath()).parent_path().string();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load("cg/before"), 0);
        const std::vector<uint32_t> before = cgPixels(record);
        ASSERT_EQ(record.hasAlpha, 1);
        // Unbinding happens after the previous CG is loaded, so only the refused load runs without
        // the plug-in.
        if (c.before) c.before();
        // A refusal returns -1, unlike a missing file, which gives the blank CG and 0.
        EXPECT_EQ(load(c.name), -1);
        EXPECT_EQ(failure(), c.expected);
        // The 3 x 2 picture loaded before stays, with the same size and pixels.
        EXPECT_EQ(record.width, 3);
        EXPECT_EQ(record.height, 2);
        EXPECT_EQ(cgPixels(record), before);
        // hasAlpha is cleared before the decoder runs and only a successful decode sets it.
        EXPECT_EQ(record.hasAlpha, 0);
        // Every plug-in is rebound after each case, so an unbound codec does not carry into the
        // next one.
        releaseCodecLibraries();
        bindCodecLibraries(pluginDir);
        bindWebpLibrary(pluginDir);
    }
}

}  // namespace
}  // namespace qn

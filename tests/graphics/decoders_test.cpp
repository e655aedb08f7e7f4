// The bitmap, GIF, stored .qcg and .psd decoders, fed with files made here: a bitmap writer and
// a GIF encoder with its own LZW encoder. Damaged files must give the decoder's error, never a
// crash; every file is handed over in a heap block of exactly its size, so that the sanitizer
// build sees any read past its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "graphics/decode_bmp.h"
#include "graphics/decode_gif.h"
#include "graphics/decode_psd.h"
#include "graphics/decode_qcg.h"
#include "interp/interp_fixture.h"

namespace qn {
namespace {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>;
using Decoder = int (*)(const uint8_t*, size_t, DecodedImage&);

// The alpha byte at full. It is ORed onto 0xRRGGBB palette or pixel colours to build the opaque
// pixels a decoder is expected to give.
constexpr uint32_t kOpaque = 0xFF000000;

// The decoders' texts come from the game's error-message file; the fixture stands in for it
// with rows whose text is their own code.
constexpr const char* kCodeTexts[] = {"100070", "100080", "100090", "100091", "100092", "100215", "100220"};

// Every test decodes into the single `image` member, and TearDown releases its picture. A test
// that decodes several files in a loop reads each result through `pixels()` before the next decode
// replaces it.
class DecoderTest : public InterpTest {
protected:
    // Message printing is switched off, so shown messages are only collected and `messages()` can
    // read them. Each error row gets its own code, parsed from the text, as its number. A report
    // can therefore be compared directly with a code string such as "100091".
    void SetUp() override {
        InterpTest::SetUp();
        clock->setPrintMessages(false);
        for (const char* text : kCodeTexts) errors.rows.push_back(ErrorRow{std::atoi(text), text});
    }

    void TearDown() override {
        releaseCg(&image.cg);
        InterpTest::TearDown();
    }

    // The report list and the dialog flag are cleared first, so `report()` reflects only this
    // call. The file is copied into a heap block of exactly its size. For an empty file, `new
    // uint8_t[0]` still yields a pointer that must not be read. The copy is skipped then because
    // `data()` of an empty vector may be null, and memcpy from null is undefined even for zero
    // bytes.
    int decode(Decoder decoder, const Bytes& file) {
        reports().clear();
        errors.dialogShown = false;
        std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size()]);
        if (!file.empty()) std::memcpy(copy.get(), file.data(), file.size());
        return decoder(copy.get(), file.size(), image);
    }

    // Returns the last report, or "" when the decode reported nothing. A success therefore
    // compares equal to the empty string.
    std::string report() const { return reports().empty() ? "" : reports().back(); }

    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& shown : clock->messages()) texts.push_back(shown.request.text);
        return texts;
    }

    // Reads width × height 32-bit values, four bytes apart, from the decoded picture. A picture
    // with a zero width or height gives an empty vector.
    Pixels pixels() const {
        Pixels values(size_t(image.cg.width) * size_t(image.cg.height));
        for (size_t i = 0; i < values.size(); ++i) values[i] = readU32(image.cg.pixels + i * 4);
        return values;
    }

    // Every prefix and every single-byte change of `file` is decoded: the result is a success
    // or a report of one of `codes`.
    void expectDamageRefused(Decoder decoder, const Bytes& file, const std::set<std::string>& codes) {
        // Every proper prefix is tried, from the empty file up to one byte short. Only failures
        // are checked: a prefix that decodes may give any pixels. A crash, or a sanitizer finding,
        // fails the whole run instead.
        for (size_t length = 0; length < file.size(); ++length) {
            const Bytes prefix(file.begin(), file.begin() + long(length));
            if (decode(decoder, prefix) != 0) {
                EXPECT_TRUE(codes.count(report())) << "cut at " << length << ": " << report();
            }
        }
        for (size_t at = 0; at < file.size(); ++at) {
            // Each byte is flipped three ways: its low bit, its high bit, and all eight bits. A
            // file of n bytes is therefore decoded 3n more times, after the n prefixes.
            for (uint8_t change : {0x01, 0x80, 0xFF}) {
                Bytes damaged = file;
                damaged[at] ^= change;
                if (decode(decoder, damaged) != 0) {
                    EXPECT_TRUE(codes.count(report())) << "byte " << at << ": " << report();
                }
            }
        }
    }

    DecodedImage image;
};

// ---------------------------------------------------------------------------------------------
// Bitmaps

struct BmpPicture {
    // The bit depth written to the header: 1, 4 or 8 for palette indices, 24 or 32 for direct
    // colour.
    int bits;
    int width;
    int height;
    Pixels values;        // top row first: palette indices, or 0xAARRGGBB pixels
    Pixels palette = {};  // 0xRRGGBB entries written to the file
    // Written to the colour-count field at offset 46. It is independent of how many palette
    // entries are actually written, so the two can disagree on purpose.
    uint32_t paletteSizeField = 0;
    // The info header's size. It also moves the palette and the pixel offset, since both follow
    // the info header; 108 gives a longer header.
    uint32_t infoSize = 40;
    uint32_t compression = 0;
};

// Bits per row, rounded up to a multiple of 32 and returned in bytes. For example, 13 pixels of 1
// bit: (13 + 31) / 32 × 4 = 4 bytes. Three pixels of 24 bits: (72 + 31) / 32 × 4 = 12 bytes.
size_t bmpRowBytes(const BmpPicture& picture) { return (size_t(picture.width) * size_t(picture.bits) + 31) / 32 * 4; }

// Rows are written bottom first; the padding bytes, and the palette's reserved bytes, are
// filled with values that must not show in the picture.
Bytes writeBmp(const BmpPicture& picture) {
    const size_t rowBytes = bmpRowBytes(picture);
    // The pixels start after the 14-byte file header, the info header, and four bytes for each
    // palette entry.
    const size_t offset = 14 + picture.infoSize + picture.palette.size() * 4;
    Bytes file(offset + rowBytes * size_t(picture.height), 0);
    file[0] = 'B';
    file[1] = 'M';
    // Header fields at their fixed offsets: file size at 2, pixel offset at 10, info size at 14,
    // width at 18, height at 22, planes at 26, depth at 28, compression at 30.
    writeU32(&file[2], uint32_t(file.size()));
    writeU32(&file[10], uint32_t(offset));
    writeU32(&file[14], picture.infoSize);
    writeU32(&file[18], uint32_t(picture.width));
    writeU32(&file[22], uint32_t(picture.height));
    writeU16(&file[26], 1);
    writeU16(&file[28], uint16_t(picture.bits));
    writeU32(&file[30], picture.compression);
    writeU32(&file[46], picture.paletteSizeField);
    for (size_t i = 0; i < picture.palette.size(); ++i)
        writeU32(&file[14 + picture.infoSize + i * 4], picture.palette[i] | 0x7F000000);
    // The bytes a row's pixels actually fill; the rest up to rowBytes is padding. For 13 pixels of
    // 1 bit, 2 bytes are used and 2 are padding set to 0xEE.
    const size_t usedBytes = (size_t(picture.width) * size_t(picture.bits) + 7) / 8;
    for (int fileRow = 0; fileRow < picture.height; ++fileRow) {
        uint8_t* row = &file[offset + size_t(fileRow) * rowBytes];
        std::memset(row + usedBytes, 0xEE, rowBytes - usedBytes);
        // File row 0 is the picture's bottom row, so file row r takes picture row height − 1 − r.
        const uint32_t* values = &picture.values[size_t(picture.height - 1 - fileRow) * size_t(picture.width)];
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t value = values[x];
            if (picture.bits == 24) {
                // The three low bytes are written low first, giving blue, green, red. Any alpha in
                // the value is dropped, so a 24-bit picture is expected opaque.
                for (int c = 0; c < 3; ++c) row[x * 3 + c] = uint8_t(value >> (8 * c));
            } else if (picture.bits == 32) {
                writeU32(row + x * 4, value);
            } else {
                const int bit = x * picture.bits;
                // Indices are packed most significant bits first within each byte. With 4 bits, x
                // = 0 shifts by 8 − 4 − 0 = 4 into the high nibble, and x = 1 shifts by 0 into the
                // low nibble. Values must fit in `bits` bits, which the callers' `pattern` moduli
                // ensure.
                row[bit / 8] |= uint8_t(value << (8 - picture.bits - bit % 8));
            }
        }
    }
    return file;
}

// Palette depths go through `at()`, which throws on an index past the palette. A test with
// out-of-range indices must therefore build its expected pixels by hand.
Pixels expectedBmpPixels(const BmpPicture& picture) {
    Pixels expected;
    for (uint32_t value : picture.values) {
        if (picture.bits <= 8) expected.push_back(kOpaque | picture.palette.at(value));
        if (picture.bits == 24) expected.push_back(kOpaque | (value & 0xFFFFFF));
        if (picture.bits == 32) expected.push_back(value);
    }
    return expected;
}

// width × height values from a small generator, each below `modulus` (0: any 32-bit value).
Pixels pattern(int width, int height, uint32_t modulus, uint32_t seed = 1) {
    Pixels values;
    for (int i = 0; i < width * height; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t value = seed >> 4 ^ seed << 20;
        values.push_back(modulus ? value % modulus : value);
    }
    return values;
}

// Colours from a fixed linear step kept to 24 bits. Entry 0 is 0x102030, and entry 1 is 0x102030 +
// 0x3B1D27 = 0x4B3D57.
Pixels colours(size_t count) {
    Pixels palette;
    for (size_t i = 0; i < count; ++i) palette.push_back(uint32_t(i * 0x3B1D27u + 0x102030u) & 0xFFFFFF);
    return palette;
}

struct BmpCase {
    const char* name;
    BmpPicture picture;
};

TEST_F(DecoderTest, BitmapsOfEveryDepthDecodeToTheirPixels) {
    // The positional fields are bits, width, height, values, palette, palette-size field, then
    // info size. "Palette of 5" therefore writes 5 entries and a count of 5. The longer-header
    // case writes 9 entries, a count of 9, and a 108-byte info header.
    const BmpCase cases[] = {
        {"1 bit, rows padded, palette size 0", {1, 13, 3, pattern(13, 3, 2), colours(2)}},
        {"4 bits, palette size 0", {4, 5, 2, pattern(5, 2, 16), colours(16)}},
        {"4 bits, palette of 5", {4, 7, 3, pattern(7, 3, 5), colours(5), 5}},
        {"8 bits, palette size 0", {8, 3, 4, pattern(3, 4, 256), colours(256)}},
        {"8 bits, palette after a longer info header", {8, 6, 2, pattern(6, 2, 9), colours(9), 9, 108}},
        {"24 bits, one pixel", {24, 1, 1, {0x00123456}}},
        {"24 bits, rows padded", {24, 5, 3, pattern(5, 3, 0)}},
        {"32 bits keep their alpha",
         {32, 3, 2, {0x00112233, 0x80445566, 0xFF778899, 0x01AABBCC, 0x7FDDEEFF, 0xFE000000}}},
    };
    for (const BmpCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(decode(decodeBmp, writeBmp(c.picture)), 0) << report();
        EXPECT_EQ(image.cg.width, c.picture.width);
        EXPECT_EQ(image.cg.height, c.picture.height);
        EXPECT_EQ(pixels(), expectedBmpPixels(c.picture));
        // Alpha is reported only for 32-bit bitmaps; every other depth is expected opaque.
        EXPECT_EQ(image.hasAlpha, c.picture.bits == 32);
    }
}

TEST_F(DecoderTest, BitmapIndicesBeyondThePaletteAreOpaqueBlack) {
    // The palette has two entries and a count of 2. Indices 2 and 200 lie past it and are expected
    // to decode as opaque black rather than reading further bytes.
    BmpPicture picture{8, 3, 1, {0, 2, 200}, colours(2), 2};
    ASSERT_EQ(decode(decodeBmp, writeBmp(picture)), 0);
    EXPECT_EQ(pixels(), (Pixels{kOpaque | colours(2)[0], kOpaque, kOpaque}));
}

TEST_F(DecoderTest, BitmapFaultsReportTheirCode) {
    const BmpPicture base{24, 2, 2, pattern(2, 2, 0)};
    // Each call writes a fresh copy of the 24-bit base file with one 32-bit header field replaced,
    // so every case differs from a valid file in that field alone.
    auto withField = [&](size_t at, uint32_t value) {
        Bytes file = writeBmp(base);
        writeU32(&file[at], value);
        return file;
    };
    BmpPicture rle8{8, 2, 2, pattern(2, 2, 4), colours(4), 4};
    rle8.compression = 1;
    BmpPicture rle4{4, 2, 2, pattern(2, 2, 4), colours(4), 4};
    rle4.compression = 2;
    const Bytes whole = writeBmp(base);
    Bytes notBm = whole;
    notBm[1] = 'A';
    // "Headers cut short" keeps 40 of the 54 header bytes. A pixel offset of 10 points inside the
    // header. A negative height asks for rows stored top first, which is refused with its own
    // code. Both compressed depths give the same code.
    const struct {
        const char* name;
        Bytes file;
        const char* code;
    } cases[] = {
        {"empty file", {}, "100070"},
        {"not BM", notBm, "100070"},
        {"headers cut short", Bytes(whole.begin(), whole.begin() + 40), "100080"},
        {"pixel offset 10", withField(10, 10), "100080"},
        {"width 8193", withField(18, 8193), "100091"},
        {"negative width", withField(18, uint32_t(-2)), "100091"},
        {"height 8193", withField(22, 8193), "100091"},
        {"rows stored top first", withField(22, uint32_t(-2)), "100092"},
        {"run-length 8 bits", writeBmp(rle8), "100090"},
        {"run-length 4 bits", writeBmp(rle4), "100090"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(decodeBmp, c.file), -1);
        EXPECT_EQ(report(), c.code);
        // Every fault here also asks the interpreter to quit.
        EXPECT_EQ(interp.quitRequested, 1);
    }
}

TEST_F(DecoderTest, TruncatedBitmapGivesTheRowsItHolds) {
    const BmpPicture picture{24, 3, 3, pattern(3, 3, 0)};
    Bytes file = writeBmp(picture);
    // The bottom row (12 bytes with padding), then one pixel and part of the next of the middle row.
    file.resize(file.size() - 2 * bmpRowBytes(picture) + 5);
    ASSERT_EQ(decode(decodeBmp, file), 0) << report();
    Pixels expected = expectedBmpPixels(picture);
    // Missing pixels are expected as 0, not opaque black. The whole top row (indices 0–2) is 0. In
    // the middle row only the first pixel survives, and the pixel with two of its three bytes
    // present is also 0.
    std::fill(expected.begin(), expected.begin() + 3, 0);
    std::fill(expected.begin() + 4, expected.begin() + 6, 0);
    EXPECT_EQ(pixels(), expected);
}

TEST_F(DecoderTest, DamagedBitmapsGiveTheirErrorNeverACrash) {
    const std::set<std::string> codes = {"100070", "100080", "100090", "100091", "100092"};
    // A 4-bit file with a palette-size field of 0, and a 32-bit file. Together they exercise the
    // palette path and the direct-colour path under damage.
    expectDamageRefused(decodeBmp, writeBmp({4, 5, 2, pattern(5, 2, 16), colours(16), 0}), codes);
    expectDamageRefused(decodeBmp, writeBmp({32, 2, 2, pattern(2, 2, 0)}), codes);
}

// ---------------------------------------------------------------------------------------------
// GIF

struct GifImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // One palette index per pixel, width × height of them.
    Pixels indices;            // top row first
    Pixels localPalette = {};  // 0xRRGGBB; empty: the image uses the global table
    bool interlaced = false;
    int transparentIndex = -1;  // 0 or more: a graphic control extension precedes the image
    // The LZW minimum code size written before the image data; the clear code is 2^minCodeSize.
    int minCodeSize = 2;
    bool clearWhenFull = true;  // false: the encoder lets the table stay full (a deferred clear)
    Bytes stream = {};          // given: the image data as it is, in place of the encoder's
};

// Packs codes least significant bit first. Bits that do not yet fill a byte wait in `pending`, so
// fewer than 8 remain there after each put. A 12-bit code plus up to 7 waiting bits still fits in
// 32 bits.
struct BitWriter {
    Bytes bytes;
    uint32_t pending = 0;
    int pendingBits = 0;

    void put(int code, int bits) {
        pending |= uint32_t(code) << pendingBits;
        for (pendingBits += bits; pendingBits >= 8; pendingBits -= 8, pending >>= 8) bytes.push_back(uint8_t(pending));
    }
    // A partly filled last byte is written with its unused high bits zero. For example, codes 4
    // then 0 at 3 bits each leave 6 bits and finish as the single byte 0x04.
    Bytes finish() {
        if (pendingBits > 0) bytes.push_back(uint8_t(pending));
        return bytes;
    }
};

// The encoder's half of GIF's LZW. It makes a new code for every string it emits; its code
// size grows one code later than the decoder's would, since the decoder makes each code one
// step after the encoder.
Bytes lzwEncode(const Pixels& indices, int minCodeSize, bool clearWhenFull) {
    // With minCodeSize 2, the clear code is 4, the end code 5, the first free code 6, and codes
    // start 3 bits wide.
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    BitWriter writer;
    // Maps a (string code, next index) pair to the code made for that longer string. A lookup
    // therefore extends the current string one index at a time.
    std::map<std::pair<int, int>, int> table;
    int codeBits = minCodeSize + 1;
    int nextCode = endCode + 1;
    writer.put(clearCode, codeBits);
    int string = -1;
    for (uint32_t index : indices) {
        // The first index of a run starts the string without emitting anything.
        if (string < 0) {
            string = int(index);
            continue;
        }
        auto found = table.find({string, int(index)});
        if (found != table.end()) {
            string = found->second;
            continue;
        }
        // The longest known string is emitted when it cannot be extended by this index.
        writer.put(string, codeBits);
        if (nextCode < 4096) {
            table[{string, int(index)}] = nextCode++;
            // The code width widens once the next code to be made no longer fits. With 3-bit
            // codes, adding code 8 makes nextCode 9, which exceeds 8, so codes become 4 bits.
            if (nextCode > 1 << codeBits && codeBits < 12) ++codeBits;
        } else if (clearWhenFull) {
            writer.put(clearCode, codeBits);
            table.clear();
            codeBits = minCodeSize + 1;
            nextCode = endCode + 1;
        }
        string = int(index);
    }
    // The last pending string is flushed before the end code. An image with no indices gives just
    // a clear and an end.
    if (string >= 0) writer.put(string, codeBits);
    writer.put(endCode, codeBits);
    return writer.finish();
}

// The rows of an image in the order the file holds them.
Pixels fileOrder(const GifImage& image) {
    if (!image.interlaced) return image.indices;
    Pixels ordered;
    // GIF's four interlace passes: every 8th row from 0, every 8th from 4, every 4th from 2, and
    // every 2nd from 1. Nineteen rows come out in the order 0, 8, 16, 4, 12, 2, 6, …, 18, 1, 3, …,
    // 17.
    const int starts[4] = {0, 4, 2, 1};
    const int steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < image.height; y += steps[pass]) {
            auto row = image.indices.begin() + long(y) * image.width;
            ordered.insert(ordered.end(), row, row + image.width);
        }
    }
    return ordered;
}

void putU16(Bytes& file, int value) {
    file.push_back(uint8_t(value));
    file.push_back(uint8_t(value >> 8));
}

// The colour table's size field: the table holds 2^(field+1) entries, unused ones black.
void putColourTable(Bytes& file, const Pixels& palette) {
    // The table is the smallest power of two of at least 2 entries that holds the palette. A
    // palette of 3 gets 4 entries and one of 5 gets 8, with the extra entries black.
    size_t entries = 2;
    while (entries < palette.size()) entries *= 2;
    for (size_t i = 0; i < entries; ++i) {
        const uint32_t colour = i < palette.size() ? palette[i] : 0;
        file.insert(file.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
    }
}

uint8_t colourTableField(const Pixels& palette) {
    uint8_t field = 0;
    while ((size_t(2) << field) < palette.size()) ++field;
    return 0x80 | field;
}

Bytes encodeGif(int screenWidth, int screenHeight, const Pixels& globalPalette, const std::vector<GifImage>& images) {
    Bytes file = {'G', 'I', 'F', '8', '9', 'a'};
    putU16(file, screenWidth);
    putU16(file, screenHeight);
    // The packed field, then a background index and an aspect byte, both 0. With no global palette
    // the field is 0, so no table follows.
    file.insert(file.end(), {globalPalette.empty() ? uint8_t(0) : colourTableField(globalPalette), 0, 0});
    if (!globalPalette.empty()) putColourTable(file, globalPalette);
    for (const GifImage& image : images) {
        if (image.transparentIndex >= 0)
            file.insert(file.end(), {'!', 0xF9, 4, 0x09, 10, 0, uint8_t(image.transparentIndex), 0});
        file.push_back(',');
        for (int value : {image.left, image.top, image.width, image.height}) putU16(file, value);
        // 0x40 is the interlace flag of the image descriptor. A local table adds its own present
        // flag and size field.
        uint8_t packed = image.interlaced ? 0x40 : 0;
        if (!image.localPalette.empty()) packed |= colourTableField(image.localPalette);
        file.push_back(packed);
        if (!image.localPalette.empty()) putColourTable(file, image.localPalette);
        file.push_back(uint8_t(image.minCodeSize));
        const Bytes stream =
            image.stream.empty() ? lzwEncode(fileOrder(image), image.minCodeSize, image.clearWhenFull) : image.stream;
        // The image data is split into sub-blocks of at most 255 bytes, each preceded by its
        // length. A zero-length block ends the data.
        for (size_t at = 0; at < stream.size(); at += 255) {
            const size_t length = std::min<size_t>(255, stream.size() - at);
            file.push_back(uint8_t(length));
            file.insert(file.end(), stream.begin() + long(at), stream.begin() + long(at + length));
        }
        file.push_back(0);
    }
    file.push_back(';');
    return file;
}

// The screen as the first image alone paints it.
Pixels expectedGifPixels(int screenWidth, int screenHeight, const Pixels& globalPalette, const GifImage& image) {
    // Pixels outside the first image stay 0, fully transparent black.
    Pixels screen(size_t(screenWidth) * size_t(screenHeight), 0);
    // Lookups use the palette as given, not the padded table. An index past it is black here,
    // matching the black entries putColourTable pads with.
    const Pixels& palette = image.localPalette.empty() ? globalPalette : image.localPalette;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int sx = image.left + x;
            const int sy = image.top + y;
            // Right and bottom clipping only: offsets are never negative in these cases.
            if (sx >= screenWidth || sy >= screenHeight) continue;
            const uint32_t index = image.indices[size_t(y) * size_t(image.width) + size_t(x)];
            const uint32_t colour = kOpaque | (index < palette.size() ? palette[index] : 0);
            screen[size_t(sy) * size_t(screenWidth) + size_t(sx)] =
                int(index) == image.transparentIndex ? colour & 0xFFFFFF : colour;
        }
    }
    return screen;
}

GifImage gifImage(int left, int top, int width, int height, uint32_t colourCount, uint32_t seed = 1) {
    GifImage image;
    image.left = left;
    image.top = top;
    image.width = width;
    image.height = height;
    image.indices = pattern(width, height, colourCount, seed);
    return image;
}

struct GifCase {
    const char* name;
    int screenWidth;
    int screenHeight;
    Pixels globalPalette;
    std::vector<GifImage> images;
};

std::vector<GifCase> gifCases() {
    std::vector<GifCase> cases;
    // Each case is a screen size, a global palette and its images. Only the first image is
    // expected on the screen.
    cases.push_back({"one image filling the screen", 5, 4, colours(4), {gifImage(0, 0, 5, 4, 4)}});
    GifImage interlaced = gifImage(0, 0, 6, 19, 4);
    interlaced.interlaced = true;
    cases.push_back({"interlaced", 6, 19, colours(4), {interlaced}});
    GifImage transparent = gifImage(0, 0, 4, 3, 4);
    transparent.transparentIndex = 1;
    cases.push_back({"transparent index", 4, 3, colours(4), {transparent}});
    GifImage local = gifImage(2, 1, 4, 3, 8);
    local.localPalette = colours(8);
    // Reversing the local palette puts different colours at each index than the 2-entry global
    // one. Using the wrong table would therefore show.
    std::reverse(local.localPalette.begin(), local.localPalette.end());
    local.minCodeSize = 3;
    local.interlaced = true;
    cases.push_back({"local table, offset inside the screen", 7, 6, colours(2), {local}});
    cases.push_back({"image larger than the screen is clipped", 4, 3, colours(4), {gifImage(2, 1, 5, 4, 4)}});
    // The image starts at column 4 of a 4-wide screen, so nothing of it is drawn and the whole
    // screen stays 0.
    cases.push_back({"image offset past the screen", 4, 3, colours(4), {gifImage(4, 0, 2, 2, 4)}});
    cases.push_back({"indices beyond the table are black", 3, 2, colours(3), {gifImage(0, 0, 3, 2, 4)}});
    GifImage second = gifImage(0, 0, 5, 5, 4, 7);
    second.transparentIndex = 0;
    // The second image covers the whole screen and has a transparent index. Only the first image
    // is drawn, so the second must leave no trace.
    cases.push_back({"only the first image is drawn", 5, 5, colours(4), {gifImage(1, 1, 2, 2, 4), second}});
    GifImage runs;
    runs.width = 64;
    runs.height = 64;
    // 4096 equal indices build ever longer strings from one colour.
    runs.indices = Pixels(64 * 64, 3);
    cases.push_back({"one colour: long strings", 64, 64, colours(4), {runs}});
    // 160 × 90 = 14400 pixels of up to 256 colours with 8-bit codes, enough to fill the 4096-code
    // table. The same picture is then encoded again with the table left full.
    GifImage full = gifImage(0, 0, 160, 90, 256, 3);
    full.minCodeSize = 8;
    cases.push_back({"table filled and cleared", 160, 90, colours(256), {full}});
    full.clearWhenFull = false;
    cases.push_back({"table left full (deferred clear)", 160, 90, colours(256), {full}});
    return cases;
}

TEST_F(DecoderTest, GifsDecodeToTheFirstImagesPixels) {
    for (const GifCase& c : gifCases()) {
        SCOPED_TRACE(c.name);
        const Bytes file = encodeGif(c.screenWidth, c.screenHeight, c.globalPalette, c.images);
        ASSERT_EQ(decode(decodeGif, file), 0) << report();
        EXPECT_EQ(image.cg.width, c.screenWidth);
        EXPECT_EQ(image.cg.height, c.screenHeight);
        EXPECT_EQ(pixels(), expectedGifPixels(c.screenWidth, c.screenHeight, c.globalPalette, c.images[0]));
        // Alpha is reported exactly when the first image has a transparent index.
        EXPECT_EQ(image.hasAlpha, c.images[0].transparentIndex >= 0);
    }
}

TEST_F(DecoderTest, GifTransparentIndexNeedsTheTransparencyFlag) {
    GifImage flagged = gifImage(0, 0, 4, 3, 4);
    flagged.transparentIndex = 1;
    Bytes file = encodeGif(4, 3, colours(4), {flagged});
    // 13 bytes of signature and screen descriptor, a global table of 4 entries × 3 bytes, then the
    // introducer, label and block size. That reaches the extension's packed byte, whose bit 0 is
    // cleared here.
    const size_t controlFields = 13 + 4 * 3 + 3;  // after the header, the table, '!', label and size
    file[controlFields] &= ~1;
    ASSERT_EQ(decode(decodeGif, file), 0) << report();
    // The same pixels are expected as from a file with no transparency at all, and no alpha.
    flagged.transparentIndex = -1;
    EXPECT_EQ(pixels(), expectedGifPixels(4, 3, colours(4), flagged));
    EXPECT_FALSE(image.hasAlpha);
}

TEST_F(DecoderTest, SmallestTransparentGifInCommonUse) {
    const Bytes file = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0xff,
                        0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
                        0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    ASSERT_EQ(decode(decodeGif, file), 0) << report();
    // The single pixel keeps its colour bits with alpha 0, and the picture is reported as having
    // alpha.
    EXPECT_EQ(pixels(), Pixels{0x00FFFFFF});
    EXPECT_TRUE(image.hasAlpha);
}

// An image of 2 × 2 pixels with the LZW codes given (3 bits each: 4 clears, 5 ends).
Bytes gifWithCodes(std::initializer_list<int> codes) {
    BitWriter writer;
    for (int code : codes) writer.put(code, 3);
    // The indices made here are not used for the pixels, since a given stream replaces the
    // encoder's output; only the 2 × 2 size and the 4-colour palette matter.
    GifImage image = gifImage(0, 0, 2, 2, 4);
    image.stream = writer.finish();
    return encodeGif(2, 2, colours(4), {image});
}

TEST_F(DecoderTest, GifFaultsReportTheirCode) {
    const Bytes valid = encodeGif(3, 2, colours(4), {gifImage(0, 0, 3, 2, 4)});
    Bytes wrongSignature = valid;
    // Byte 4 is the second '9' of the signature, so the file starts "GIF88a".
    wrongSignature[4] = '8';
    Bytes wide = valid;
    writeU16(&wide[6], 8193);
    Bytes tall = valid;
    writeU16(&tall[8], 8193);
    GifImage bigCodes = gifImage(0, 0, 3, 2, 4);
    bigCodes.minCodeSize = 9;
    Bytes unknownBlock = valid;
    // The inserted byte lands just before the trailer, after the image, where a block introducer
    // is read.
    unknownBlock.insert(unknownBlock.end() - 1, '?');
    Bytes shortControl = valid;
    // A graphic control extension whose block size is 2 instead of 4, placed before the trailer.
    shortControl.insert(shortControl.end() - 1, {'!', 0xF9, 2, 1, 0, 0});
    const struct {
        const char* name;
        Bytes file;
        const char* code;
    } cases[] = {
        {"signature GIF88a", wrongSignature, "100215"},
        {"screen 8193 wide", wide, "100091"},
        {"screen 8193 tall", tall, "100091"},
        {"code size 9", encodeGif(3, 2, colours(4), {bigCodes}), "100215"},
        {"code not yet in the table", gifWithCodes({4, 0, 7}), "100215"},
        {"string code first after a clear", gifWithCodes({4, 6}), "100215"},
        {"end code before the last pixel", gifWithCodes({4, 0, 1, 5}), "100215"},
        {"data ends before the last pixel", gifWithCodes({4, 0}), "100215"},
        {"unknown block", unknownBlock, "100215"},
        {"graphic control extension too short", shortControl, "100215"},
        {"no trailer", Bytes(valid.begin(), valid.end() - 1), "100215"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(decodeGif, c.file), -1);
        EXPECT_EQ(report(), c.code);
    }
    // Codes 4, 0, 1, 6, 5: clear, pixel 0, then pixel 1, which makes code 6 as "0 1". Code 6 then
    // gives 0 and 1 again and makes 7 as "1 0", and 5 ends after four pixels.
    ASSERT_EQ(decode(decodeGif, gifWithCodes({4, 0, 1, 6, 5})), 0) << "the codes above, completed";
    const Pixels palette = colours(4);
    EXPECT_EQ(pixels(),
              (Pixels{kOpaque | palette[0], kOpaque | palette[1], kOpaque | palette[0], kOpaque | palette[1]}));
}

TEST_F(DecoderTest, DamagedGifsGiveTheirErrorNeverACrash) {
    GifImage local = gifImage(1, 2, 3, 9, 8);
    local.localPalette = colours(8);
    local.minCodeSize = 3;
    local.interlaced = true;
    local.transparentIndex = 2;
    // A damaged two-image file with a local table, interlacing and a transparent index. Width or
    // height bytes flipped high can exceed the size limit, hence the second code.
    expectDamageRefused(decodeGif, encodeGif(5, 9, colours(4), {local, gifImage(0, 0, 2, 2, 4)}), {"100215", "100091"});
}

// ---------------------------------------------------------------------------------------------
// .qcg and .psd

Bytes makeQcg(uint32_t width, uint32_t height, uint32_t method, const Pixels& picture) {
    // The header is all zeros but for the fields written below. Copying 4 bytes includes the
    // string's terminating NUL, which is byte 3 of the magic.
    Bytes file(QCG_HEADER_SIZE, 0);
    std::memcpy(file.data(), "QCG", 4);
    writeU32(&file[4], width);
    writeU32(&file[8], height);
    writeU32(&file[16], method);
    // Both fields at 32 and 36 hold the picture's byte count, four bytes per pixel. The stored
    // pixels follow the header.
    writeU32(&file[32], uint32_t(picture.size() * 4));
    writeU32(&file[36], uint32_t(picture.size() * 4));
    for (uint32_t pixel : picture) {
        file.resize(file.size() + 4);
        writeU32(&file[file.size() - 4], pixel);
    }
    return file;
}

TEST_F(DecoderTest, StoredQcgLoadsItsBytesUnchanged) {
    const Pixels picture = pattern(3, 2, 0);
    ASSERT_EQ(decode(decodeQcgStored, makeQcg(3, 2, QCG_METHOD_STORED, picture)), 0);
    // A stored picture comes back byte for byte, alpha included, and shows no message.
    EXPECT_EQ(pixels(), picture);
    EXPECT_TRUE(image.hasAlpha);
    EXPECT_TRUE(messages().empty());
}

TEST_F(DecoderTest, QcgWithWrongMagicIsShownAndStillDecoded) {
    const Pixels picture = pattern(2, 2, 0);
    Bytes file = makeQcg(2, 2, QCG_METHOD_STORED, picture);
    // Byte 3 is the NUL after "QCG". The decoder shows a message for it but still decodes the
    // pixels.
    file[3] = '!';
    ASSERT_EQ(decode(decodeQcgStored, file), 0);
    EXPECT_EQ(pixels(), picture);
    EXPECT_EQ(messages(), std::vector<std::string>{"File Check Error."});
}

TEST_F(DecoderTest, QcgFaults) {
    const Bytes stored = makeQcg(2, 2, QCG_METHOD_STORED, pattern(2, 2, 0));
    const struct {
        const char* name;
        Bytes file;
        const char* report;
        const char* message;
    } cases[] = {
        {"width 8193", makeQcg(8193, 1, QCG_METHOD_STORED, {}), "100091", nullptr},
        {"height 8193", makeQcg(1, 8193, QCG_METHOD_STORED, {}), "100091", nullptr},
        {"header cut short", Bytes(stored.begin(), stored.begin() + 55), "", "File Check Error."},
        {"stored picture cut short", Bytes(stored.begin(), stored.end() - 1), "", "Uncompress Status Error 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages are counted from before the decode, since the clock keeps all messages shown in
        // the test.
        const size_t shownBefore = clock->messages().size();
        EXPECT_EQ(decode(decodeQcgStored, c.file), -1);
        EXPECT_EQ(report(), c.report);
        EXPECT_EQ(messages().size(), shownBefore + (c.message ? 1 : 0));
        if (c.message) {
            EXPECT_EQ(messages().back(), c.message);
        }
    }
}

TEST_F(DecoderTest, PackedQcgIsRecognisedAndLeftForItsCodec) {
    for (uint32_t method : {1u, 2u, 3u}) {
        // Methods 1 to 3 are neither decoded nor reported; the decoder returns QCG_PACKED and
        // leaves the picture empty.
        EXPECT_EQ(decode(decodeQcgStored, makeQcg(2, 2, method, {})), QCG_PACKED);
        EXPECT_EQ(image.cg.pixels, nullptr);
        EXPECT_TRUE(reports().empty());
    }
}

TEST_F(DecoderTest, PhotoshopDocumentIsRefused) {
    const Bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 8, 0, 3};
    // The document is refused with its code, and no pixels are made.
    EXPECT_EQ(decode(refusePsd, psd), -1);
    EXPECT_EQ(report(), "100220");
    EXPECT_EQ(image.cg.pixels, nullptr);
}

}  // namespace
}  // namespace qn

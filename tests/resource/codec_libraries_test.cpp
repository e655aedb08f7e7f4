// The codec plug-in libraries, called through the run time's binder, and the binder's messages
// when a library or an entry point is missing.
#include "resource/codec_libraries.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace qn {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// A fixed seed gives the same bytes on every run; values fall from 0 to maxValue, both ends
// included.
Bytes randomBytes(size_t size, uint32_t seed, int maxValue = 255) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, maxValue);
    Bytes bytes(size);
    for (auto& b : bytes) b = uint8_t(value(random));
    return bytes;
}

// Compressible but not trivial: random bytes over an alphabet of eight values.
Bytes sampleData(size_t size) { return randomBytes(size, 7, 7); }

// The save buffer size the engine offers encoders.
uint32_t encodeCapacity(int width, int height) {
    // At least 1 MiB, or 1.2 times the 32-bit pixels: 37 × 23 gives 1.2 × 3404 ≈ 4084 bytes, so
    // the floor wins, as it does for every picture in this file.
    return std::max<uint32_t>(1u << 20, uint32_t(1.2 * width * height * 4));
}

// Each test starts with a fresh headless back end that records messages instead of printing them
// and with `codecs` reset, so bindings of an earlier test do not carry over; TearDown releases the
// libraries again.
class CodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto headless = std::make_unique<HeadlessBackend>();
        headless->setPrintMessages(false);
        // The pointer is taken before ownership moves to installBackend, so backend_ does not own
        // the back end.
        backend_ = headless.get();
        installBackend(std::move(headless));
        codecs.reset();
    }
    void TearDown() override {
        releaseCodecLibraries();
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    void bindBuilt() {
        // Binding from the build's plug-in folder must show no message at all.
        bindCodecLibraries(QN_PLUGIN_DIR);
        bindWebpLibrary(QN_PLUGIN_DIR);
        EXPECT_TRUE(messageTexts().empty());
    }

    // A fresh folder holding `files` (source path → file name in the folder).
    std::string makeFolder(const std::vector<std::pair<std::string, std::string>>& files) {
        std::string pattern = (fs::temp_directory_path() / "qn_codecs_XXXXXX").string();
        // mkdtemp replaces the X's with a unique suffix and creates the folder; it is remembered
        // so TearDown removes it.
        folder_ = mkdtemp(pattern.data());
        // Copying under a chosen name lets one library be found under another library's file name.
        for (const auto& [source, name] : files) fs::copy_file(source, fs::path(folder_) / name);
        return folder_;
    }

    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const auto& shown : backend_->messages()) {
            // Every message is expected with an empty caption.
            EXPECT_EQ(shown.request.caption, "");
            texts.push_back(shown.request.text);
        }
        return texts;
    }

    HeadlessBackend* backend_ = nullptr;
    std::string folder_;
};

std::string built(const char* file) { return std::string(QN_PLUGIN_DIR) + "/" + file; }

// --- binding -----------------------------------------------------------------------------------

TEST_F(CodecTest, BindsEveryEntryPointOfTheBuiltLibraries) {
    bindBuilt();
    EXPECT_TRUE(codecs.zlib.loaded && codecs.png.loaded && codecs.snappy.loaded && codecs.webp.loaded);
    EXPECT_TRUE(codecs.zlib.uncompress && codecs.zlib.compress);
    EXPECT_TRUE(codecs.png.preload && codecs.png.load && codecs.png.end && codecs.png.save);
    EXPECT_TRUE(codecs.snappy.compressedLength && codecs.snappy.compress && codecs.snappy.uncompressedLength &&
                codecs.snappy.uncompress);
    EXPECT_TRUE(codecs.webp.version && codecs.webp.getInfo && codecs.webp.decode && codecs.webp.encode);
    // Calling the version entry point shows the bound address is really callable.
    EXPECT_GT(codecs.webp.version(), 0);
}

TEST_F(CodecTest, MissingLibrariesShowTheirMessagesAndWebpStaysSilent) {
    // An empty folder, so every library is absent.
    std::string dir = makeFolder({});
    bindCodecLibraries(dir);
    bindWebpLibrary(dir);
    auto texts = messageTexts();
    const char* names[] = {"QNZLB.DLL", "QNPNG.DLL", "QNSNP.DLL"};
    const char* files[] = {"libqnzlb.so", "libqnpng.so", "libqnsnp.so"};
    // Three messages for four libraries: a missing WebP library shows none.
    ASSERT_EQ(texts.size(), 3u);
    for (size_t i = 0; i < texts.size(); ++i) {
        // Each message starts with the library's DLL name and error number 0, followed by the
        // loader's reason.
        std::string head = std::string(names[i]) + " エラーです。\r\n\r\nエラー番号 = 0\r\n\r\n";
        EXPECT_EQ(texts[i].substr(0, head.size()), head);
        // The loader's reason names the file that did not open.
        EXPECT_NE(texts[i].find(std::string(dir) + "/" + files[i]), std::string::npos) << texts[i];
    }
    EXPECT_FALSE(codecs.zlib.loaded || codecs.png.loaded || codecs.snappy.loaded || codecs.webp.loaded);
    // No entry point is bound from a library that did not open.
    EXPECT_FALSE(codecs.zlib.uncompress || codecs.png.preload || codecs.snappy.compress);
}

TEST_F(CodecTest, MissingEntryPointsShowTheirMessagesInOrder) {
    // Each file is a real library that lacks the entry points its name promises.
    std::string dir = makeFolder({{QN_MISSING_ORDINAL2_LIBRARY, "libqnzlb.so"},
                                  {built("libqnsnp.so"), "libqnpng.so"},
                                  {built("libqnzlb.so"), "libqnsnp.so"},
                                  {built("libqnzlb.so"), "libqnwbp.so"}});
    bindCodecLibraries(dir);
    bindWebpLibrary(dir);
    std::vector<std::string> expected = {
        "QNZLB_PRELOAD が見つかりません。",  // ordinal 2 reports under ordinal 1's name
        "QNPNG_PRELOAD が見つかりません。",
        "QNPNG_LOAD が見つかりません。",
        "QNPNG_END が見つかりません。",
        "QNSnp_Compress が見つかりません。",
        "QNSnp_UncompressedLength が見つかりません。",
        "QNSnp_Uncompress が見つかりません。",
    };
    // The messages must come in exactly this order: zlib's, then PNG's, then Snappy's, and none
    // for WebP.
    EXPECT_EQ(messageTexts(), expected);
    // The zlib file keeps the entry point it has and lacks only compress.
    EXPECT_TRUE(codecs.zlib.loaded && codecs.zlib.uncompress);
    EXPECT_FALSE(codecs.zlib.compress);
    EXPECT_TRUE(codecs.snappy.loaded);  // opened, so start-up goes on
    EXPECT_FALSE(codecs.snappy.compress || codecs.snappy.uncompress);
    EXPECT_FALSE(codecs.webp.loaded);  // an incomplete WebP library counts as absent
}

// --- QNZLB -------------------------------------------------------------------------------------

TEST_F(CodecTest, ZlibRoundTripsAtBothLevelsAsRealZlibStreams) {
    bindBuilt();
    const Bytes plain = sampleData(100000);
    for (int level : {1, 9}) {
        SCOPED_TRACE(level);
        // A buffer 1.2 times the input leaves room even for data that barely shrinks.
        Bytes packed(plain.size() * 12 / 10);
        uint32_t packedLength = uint32_t(packed.size());
        ASSERT_EQ(codecs.zlib.compress(packed.data(), &packedLength, plain.data(), uint32_t(plain.size()), level), 0);
        ASSERT_LT(packedLength, plain.size());

        // Archives are written by other tools: the stream must be plain zlib.
        Bytes viaZlib(plain.size());
        uLongf zlibLength = viaZlib.size();
        ASSERT_EQ(uncompress(viaZlib.data(), &zlibLength, packed.data(), packedLength), Z_OK);
        EXPECT_EQ(viaZlib, plain);

        Bytes unpacked(plain.size());
        uint32_t unpackedLength = uint32_t(unpacked.size());
        ASSERT_EQ(codecs.zlib.uncompress(unpacked.data(), &unpackedLength, packed.data(), packedLength), 0);
        EXPECT_EQ(unpackedLength, plain.size());
        EXPECT_EQ(unpacked, plain);

        uint32_t shortLength = uint32_t(plain.size() - 1);
        // One byte short of room gives -5, the value of zlib's Z_BUF_ERROR.
        EXPECT_EQ(codecs.zlib.uncompress(unpacked.data(), &shortLength, packed.data(), packedLength), -5);
        uint32_t cutLength = uint32_t(unpacked.size());
        // Half of the stream gives -3, the value of zlib's Z_DATA_ERROR.
        EXPECT_EQ(codecs.zlib.uncompress(unpacked.data(), &cutLength, packed.data(), packedLength / 2), -3);
    }
    Bytes garbage = randomBytes(1000, 3);
    Bytes out(4000);
    uint32_t outLength = uint32_t(out.size());
    // Random bytes are no zlib stream and give the same -3.
    EXPECT_EQ(codecs.zlib.uncompress(out.data(), &outLength, garbage.data(), uint32_t(garbage.size())), -3);
}

// --- QNSNP -------------------------------------------------------------------------------------

TEST_F(CodecTest, SnappyRoundTripsAndRefusesBadInput) {
    bindBuilt();
    const Bytes plain = sampleData(70000);
    // The buffer is sized by compressedLength for the input length; compress then lowers
    // packedLength to what it wrote.
    Bytes packed(codecs.snappy.compressedLength(uint32_t(plain.size())));
    uint32_t packedLength = uint32_t(packed.size());
    ASSERT_EQ(codecs.snappy.compress(plain.data(), uint32_t(plain.size()), packed.data(), &packedLength), 0);
    ASSERT_LT(packedLength, plain.size());

    uint32_t stated = 0;
    // The stated length is read from the stream's head, without decoding the rest.
    ASSERT_EQ(codecs.snappy.uncompressedLength(packed.data(), packedLength, &stated), 0);
    EXPECT_EQ(stated, plain.size());

    Bytes unpacked(plain.size());
    uint32_t unpackedLength = uint32_t(unpacked.size());
    ASSERT_EQ(codecs.snappy.uncompress(packed.data(), packedLength, unpacked.data(), &unpackedLength), 0);
    EXPECT_EQ(unpackedLength, plain.size());
    EXPECT_EQ(unpacked, plain);

    uint32_t shortLength = uint32_t(plain.size() - 1);
    // A buffer one byte short and a stream cut in half must both fail; only a non-zero result is
    // required, not a particular code.
    EXPECT_NE(codecs.snappy.uncompress(packed.data(), packedLength, unpacked.data(), &shortLength), 0);
    uint32_t cutLength = uint32_t(unpacked.size());
    EXPECT_NE(codecs.snappy.uncompress(packed.data(), packedLength / 2, unpacked.data(), &cutLength), 0);
}

// --- QNPNG -------------------------------------------------------------------------------------

struct PngCase {
    const char* name;
    uint8_t colorType;
    uint8_t interlace;
    // The noAlpha flag PRELOAD must report: 1 when the PNG has neither alpha nor transparency.
    bool expectNoAlpha;
};

constexpr int kPngWidth = 9;  // wide and tall enough for every pass of an interlaced picture
constexpr int kPngHeight = 10;
constexpr spng_plte_entry kPalette[4] = {{255, 0, 0, 0}, {0, 200, 0, 0}, {10, 20, 250, 0}, {7, 8, 9, 0}};
// Palette transparency is given separately, as the tRNS entries, so only the first three indices
// carry it.
constexpr uint8_t kPaletteAlpha[3] = {0, 128, 255};  // the fourth entry is opaque

// The colour of pixel (x, y) as red, green, blue, alpha.
std::array<uint8_t, 4> samplePixel(int x, int y) {
    // Values wrap at 256 through the uint8_t casts: (8, 9) gives red 329 − 256 = 73; alpha runs
    // from 250 down to 81, so no pixel is opaque.
    return {uint8_t(x * 40 + y), uint8_t(y * 25 + x), uint8_t(x * y * 7), uint8_t(250 - x * 20 - y)};
}

// A PNG of the case's colour type made with libspng, and the CG pixels it must decode to.
void makePng(const PngCase& c, Bytes* png, Bytes* expected) {
    Bytes raw;
    expected->clear();
    for (int y = 0; y < kPngHeight; ++y) {
        for (int x = 0; x < kPngWidth; ++x) {
            auto [r, g, b, a] = samplePixel(x, y);
            // raw takes each pixel in the PNG's layout for the colour type, while expected gets
            // what the decoder must produce: blue, green, red, alpha, with alpha 255 where the PNG
            // holds none.
            switch (c.colorType) {
                case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: raw.insert(raw.end(), {r, g, b, a}); break;
                case SPNG_COLOR_TYPE_TRUECOLOR:
                    raw.insert(raw.end(), {r, g, b});
                    a = 255;
                    break;
                case SPNG_COLOR_TYPE_GRAYSCALE:
                    raw.push_back(r);
                    // Grey keeps only red, so the decoded pixel repeats it in all three colours.
                    g = b = r;
                    a = 255;
                    break;
                case SPNG_COLOR_TYPE_INDEXED: {
                    // Indices cycle along the diagonals, so all four palette entries are used, the
                    // last one opaque.
                    uint8_t index = uint8_t((x + y) % 4);
                    raw.push_back(index);
                    r = kPalette[index].red;
                    g = kPalette[index].green;
                    b = kPalette[index].blue;
                    a = index < 3 ? kPaletteAlpha[index] : 255;
                    break;
                }
            }
            expected->insert(expected->end(), {b, g, r, a});
        }
    }
    spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
    // Bit depth 8, compression and filter method 0, and the case's interlace flag.
    spng_ihdr header{uint32_t(kPngWidth), uint32_t(kPngHeight), 8, c.colorType, 0, 0, c.interlace};
    spng_set_ihdr(context, &header);
    if (c.colorType == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte palette{};
        palette.n_entries = 4;
        std::copy(std::begin(kPalette), std::end(kPalette), palette.entries);
        spng_set_plte(context, &palette);
        spng_trns transparency{};
        transparency.n_type3_entries = 3;
        std::copy(std::begin(kPaletteAlpha), std::end(kPaletteAlpha), transparency.type3_alpha);
        spng_set_trns(context, &transparency);
    }
    ASSERT_EQ(spng_encode_image(context, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    size_t size = 0;
    int error = 0;
    // The encoded buffer is allocated by libspng and belongs to the caller, hence std::free after
    // copying it.
    auto* bytes = static_cast<uint8_t*>(spng_get_png_buffer(context, &size, &error));
    ASSERT_EQ(error, 0);
    png->assign(bytes, bytes + size);
    std::free(bytes);
    spng_ctx_free(context);
}

// Runs PRELOAD, LOAD and END into rows wider than the picture; the bytes past each row must
// stay untouched. Returns the first non-zero result, 0 when both calls succeed.
int32_t decodePng(const Bytes& png, Bytes* pixels, int32_t* width, int32_t* height, int32_t* noAlpha) {
    int32_t result = codecs.png.preload(png.data(), uint32_t(png.size()), width, height, noAlpha);
    if (result == 0) {
        // Each row gets 8 spare bytes filled with 0xCD; with width 9 the stride is 44 and a row's
        // pixels take 36 bytes.
        const int32_t padding = 8;
        const int32_t stride = *width * 4 + padding;
        Bytes rows(size_t(stride) * *height, 0xCD);
        // LOAD gets PRELOAD's noAlpha, the height and the stride in bytes.
        result = codecs.png.load(*noAlpha, rows.data(), *height, stride);
        pixels->clear();
        for (int32_t y = 0; y < *height; ++y) {
            const uint8_t* row = rows.data() + size_t(y) * stride;
            pixels->insert(pixels->end(), row, row + *width * 4);
            // A changed spare byte means LOAD wrote past the row's width.
            EXPECT_TRUE(std::all_of(row + *width * 4, row + stride, [](uint8_t b) { return b == 0xCD; }));
        }
    }
    // END runs whatever PRELOAD or LOAD returned, so a refused file leaves no state for the next
    // decode.
    codecs.png.end();
    return result;
}

TEST_F(CodecTest, PngDecodesEveryColourTypeIntoCgPixels) {
    bindBuilt();
    const PngCase cases[] = {
        {"truecolour with alpha", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, false},
        {"truecolour", SPNG_COLOR_TYPE_TRUECOLOR, 0, true},
        {"grey", SPNG_COLOR_TYPE_GRAYSCALE, 0, true},
        {"palette with transparency", SPNG_COLOR_TYPE_INDEXED, 0, false},
        {"interlaced truecolour with alpha", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes png, expected, pixels;
        makePng(c, &png, &expected);
        // noAlpha starts at -1, so a PRELOAD that never sets it cannot pass for either value.
        int32_t width = 0, height = 0, noAlpha = -1;
        ASSERT_EQ(decodePng(png, &pixels, &width, &height, &noAlpha), 0);
        EXPECT_EQ(width, kPngWidth);
        EXPECT_EQ(height, kPngHeight);
        // Truecolour and grey report no alpha; RGBA and a palette with tRNS do.
        EXPECT_EQ(noAlpha, c.expectNoAlpha ? 1 : 0);
        EXPECT_EQ(pixels, expected);
    }
}

TEST_F(CodecTest, PngSaveRoundTripsWithAndWithoutAlpha) {
    bindBuilt();
    const int width = 37, height = 23;
    // Alpha is random too, so with alpha kept every byte must come back exactly.
    const Bytes picture = randomBytes(size_t(width) * height * 4, 11);
    for (int withAlpha : {1, 0}) {
        for (int level : {0, 9}) {
            SCOPED_TRACE(testing::Message() << "alpha " << withAlpha << " level " << level);
            Bytes png(encodeCapacity(width, height));
            // The stride is width × 4 with no padding; a result of 0 means the save failed.
            uint32_t written = codecs.png.save(picture.data(), width, height, width * 4, withAlpha, level, png.data(),
                                               uint32_t(png.size()));
            ASSERT_GT(written, 0u);
            png.resize(written);
            Bytes pixels;
            int32_t w = 0, h = 0, noAlpha = -1;
            ASSERT_EQ(decodePng(png, &pixels, &w, &h, &noAlpha), 0);
            // Saving without alpha must give a PNG that PRELOAD reports as having none.
            EXPECT_EQ(noAlpha, withAlpha ? 0 : 1);
            Bytes expected = picture;
            if (!withAlpha) {
                // A picture saved without alpha decodes with alpha 255, so every fourth byte from
                // index 3 is set to 255.
                for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
            }
            EXPECT_EQ(pixels, expected);
        }
    }
    // 64 bytes cannot hold a 37 × 23 picture of random bytes, and save must report 0 rather than a
    // cut file.
    Bytes tooSmall(64);
    EXPECT_EQ(
        codecs.png.save(picture.data(), width, height, width * 4, 1, 9, tooSmall.data(), uint32_t(tooSmall.size())),
        0u);
}

TEST_F(CodecTest, PngRefusesDamagedAndOversizedFiles) {
    bindBuilt();
    Bytes png, expected;
    makePng({"", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, false}, &png, &expected);
    Bytes damagedData = png;
    damagedData[png.size() - 20] ^= 0x55;  // inside the picture data, before its checksum
    // An all-zero row compresses well, so the 8192-wide picture fits the 1 MiB buffer.
    const Bytes picture(8192 * 4, 0);
    Bytes wide(encodeCapacity(8192, 1));
    // The encoder refuses widths above 8192, so an 8192-wide picture gets its header's width
    // raised to 8193 and the header's checksum redone.
    wide.resize(codecs.png.save(picture.data(), 8192, 1, 8192 * 4, 1, 9, wide.data(), uint32_t(wide.size())));
    ASSERT_FALSE(wide.empty());
    wide[16 + 3] = 0x01;  // the width's low byte: big-endian 0x2000 becomes 0x2001
    // After the 8-byte signature come IHDR's length, its type at 12 and its width at 16; the CRC
    // covers type and data, 4 + 13 = 17 bytes from 12, and is stored big-endian at 29.
    uint32_t crc = crc32(0, wide.data() + 12, 17);
    for (int i = 0; i < 4; ++i) wide[29 + i] = uint8_t(crc >> (24 - 8 * i));

    struct RefusalCase {
        const char* name;
        Bytes file;
        int32_t expected;
    } cases[] = {
        {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, kQnpngRefused},
        {"cut inside the header", Bytes(png.begin(), png.begin() + 20), kQnpngRefused},
        {"cut inside the picture data", Bytes(png.begin(), png.end() - 30), kQnpngRefused},
        {"damaged picture data", damagedData, kQnpngRefused},
        {"wider than 8192", wide, kQnpngTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels;
        int32_t width = 0, height = 0, noAlpha = 0;
        EXPECT_EQ(decodePng(c.file, &pixels, &width, &height, &noAlpha), c.expected);
    }
    // A refused decode leaves nothing behind: the next one works.
    Bytes pixels;
    int32_t width = 0, height = 0, noAlpha = 0;
    ASSERT_EQ(decodePng(png, &pixels, &width, &height, &noAlpha), 0);
    EXPECT_EQ(pixels, expected);
}

// --- QNWBP -------------------------------------------------------------------------------------

TEST_F(CodecTest, WebpLosslessRoundTripIsExactAndLossyStaysClose) {
    bindBuilt();
    const int width = 41, height = 17;
    Bytes noise = randomBytes(size_t(width) * height * 4, 5);
    for (size_t i = 3; i < noise.size(); i += 16) noise[i] = 0;  // colour kept under alpha 0
    Bytes gradient;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red rises by 6 per column and green by 15 per row, both up to 240, with blue fixed
            // and every pixel opaque: smooth enough for lossy coding.
            gradient.insert(gradient.end(), {uint8_t(x * 6), uint8_t(y * 15), 128, 255});
        }
    }
    const struct {
        int32_t quality;
        const Bytes& picture;
        int maxDifference;
    } cases[] = {{kQnwbpLossless, noise, 0}, {90, gradient, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        Bytes webp(encodeCapacity(width, height));
        uint32_t written =
            codecs.webp.encode(c.picture.data(), webp.data(), uint32_t(webp.size()), width, height, 6, c.quality);
        ASSERT_GT(written, 0u);
        webp.resize(written);
        int32_t w = 0, h = 0;
        // getInfo must report the encoded size, which the decode below is then given.
        ASSERT_EQ(codecs.webp.getInfo(webp.data(), uint32_t(webp.size()), &w, &h), 0);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        Bytes pixels(c.picture.size());
        ASSERT_EQ(codecs.webp.decode(webp.data(), pixels.data(), uint32_t(webp.size()), w, h), 0);
        int difference = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            difference = std::max(difference, std::abs(int(pixels[i]) - int(c.picture[i])));
        }
        EXPECT_LE(difference, c.maxDifference);
        // The picture must have the size the caller allocated for.
        EXPECT_EQ(codecs.webp.decode(webp.data(), pixels.data(), uint32_t(webp.size()), w - 1, h), -1);
    }
    Bytes garbage = randomBytes(100, 9);
    int32_t w = 7, h = 7;
    // On garbage getInfo fails with -1 and sets both sizes to 0, replacing the 7s.
    EXPECT_EQ(codecs.webp.getInfo(garbage.data(), uint32_t(garbage.size()), &w, &h), -1);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    Bytes tooSmall(32);
    // A 32-byte buffer cannot hold the encoded picture, so encode reports 0.
    EXPECT_EQ(
        codecs.webp.encode(noise.data(), tooSmall.data(), uint32_t(tooSmall.size()), width, height, 6, kQnwbpLossless),
        0u);
}

}  // namespace
}  // namespace qn

// The file command saving a layer's picture in the four formats.
#include "base/little_endian.h"
#include "file_commands_fixture.h"
#include "graphics/decode_bmp.h"
#include "graphics/decode_jpeg.h"
#include "graphics/decode_png.h"
#include "graphics/decode_webp.h"
#include "graphics/graphics_state.h"
#include "graphics/layer_command.h"
#include "graphics/layer_state.h"
#include "graphics/picture_save.h"
#include "resource/codec_libraries.h"

namespace {

namespace fs = std::filesystem;

// A 5 by 3 picture, 15 pixels, small enough to compare pixel by pixel after each save.
constexpr int kWidth = 5;
constexpr int kHeight = 3;

// A 32-bit BMP file of opaque pixels 0xFFRRGGBB, top row first in `pixels`.
std::string bitmapFile(const std::vector<uint32_t>& pixels) {
    // 54 bytes is the 14-byte BMP file header plus the 40-byte info header. The height is written
    // as positive, so rows are stored bottom-up.
    std::vector<uint8_t> file(54 + pixels.size() * 4, 0);
    file[0] = 'B', file[1] = 'M';
    qn::writeU32(&file[2], uint32_t(file.size()));
    qn::writeU32(&file[10], 54);
    qn::writeU32(&file[14], 40);
    qn::writeU32(&file[18], kWidth);
    qn::writeU32(&file[22], kHeight);
    qn::writeU16(&file[26], 1);
    qn::writeU16(&file[28], 32);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            qn::writeU32(&file[54 + size_t((kHeight - 1 - y) * kWidth + x) * 4], pixels[size_t(y * kWidth + x)]);
    }
    return std::string(file.begin(), file.end());
}

// The fixture binds drawing, file and picture-saving commands, loads the codecs from the plugin
// folder and writes cg/pic.bmp from the test pixels.
class PictureSaveTest : public FileCommandsTest {
protected:
    void SetUp() override {
        FileCommandsTest::SetUp();
        qn::graphics.reset();
        qn::interp.hooks.bindCommands = [] {
            qn::bindDrawingCommands();
            qn::bindFileCommands();
            qn::installPictureSaving();
        };
        qn::bindCodecLibraries(QN_PLUGIN_DIR "/");
        qn::bindWebpLibrary(QN_PLUGIN_DIR "/");
        qn::resourceSettings.imageOrder = {2};
        // Pixel i is opaque with colour i * 0x0B1D2F, so i = 2 gives 0xFF163A5E. The largest, i =
        // 14, is 0x9B9892, so no product spills into the alpha byte.
        for (int i = 0; i < kWidth * kHeight; ++i) pixels.push_back(0xFF000000u | uint32_t(i * 0x0B1D2F));
        write("cg/pic.bmp", bitmapFile(pixels));
    }
    void TearDown() override {
        qn::releaseCodecLibraries();
        qn::fileCommandHooks.reset();
        FileCommandsTest::TearDown();
    }
    void runWithLayer(const std::string& commands) {
        boot({{"main.qns",
               std::string("*SYSTEM_START\nlayer path=\"pic\" number=2 file=\"cg/pic\"\n") + commands + kIdle}});
        // The layer root is set up after boot and before the first frame, so the layer command in
        // that frame has a root to attach "pic" number 2 to.
        ASSERT_NE(qn::setUpLayerRoot(8, 6), nullptr);
        runFrames(1);
    }
    // The saved file decoded back as 0xRRGGBB values.
    std::vector<uint32_t> decoded(const fs::path& path, int (*decode)(const uint8_t*, size_t, qn::DecodedImage&)) {
        const std::string bytes = read(path);
        qn::DecodedImage image;
        // A failed decode returns an empty vector, which the caller's size check then reports. The
        // alpha byte is masked off so that only colour is compared.
        if (decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image) != 0) return {};
        std::vector<uint32_t> colours;
        for (int i = 0; i < image.cg.width * image.cg.height; ++i)
            colours.push_back(qn::readU32(image.cg.pixels + i * 4) & 0xFFFFFF);
        qn::releaseCg(&image.cg);
        return colours;
    }
    std::vector<uint32_t> colours() const {
        std::vector<uint32_t> rgb;
        for (uint32_t pixel : pixels) rgb.push_back(pixel & 0xFFFFFF);
        return rgb;
    }

    std::vector<uint32_t> pixels;
};

TEST_F(PictureSaveTest, EachFormatGetsItsSuffixAndKeepsThePicture) {
    struct Case {
        std::string arguments;
        const char* savedAs;
        int (*decode)(const uint8_t*, size_t, qn::DecodedImage&);
        bool exact;
    };
    // The suffix follows the format: none means PNG, and a given ".PNG" is replaced by lower-case
    // ".png". PNG stays exact at any quality. WEBP is exact at quality 101 and 500 but not at its
    // default. JPEG is never compared exactly. Only the file name of savedAs is checked, inside
    // the existing "Shots" folder.
    const Case cases[] = {
        {"file=\"Shots\\\\one\" format=1", "shots/one.bmp", qn::decodeBmp, true},
        {"file=\"shots/two\"", "shots/two.png", qn::decodePng, true},
        {"file=\"shots/three.PNG\" format=2 quality=42", "shots/three.png", qn::decodePng, true},
        {"file=\"shots/four\" format=3 quality=0", "shots/four.jpg", qn::decodeJpeg, false},
        {"file=\"shots/five\" format=4 quality=101", "shots/five.webp", qn::decodeWebp, true},
        {"file=\"shots/six\" format=4 quality=500", "shots/six.webp", qn::decodeWebp, true},
        {"file=\"shots/seven\" format=4", "shots/seven.webp", qn::decodeWebp, false},
    };
    fs::create_directories(folder / "game/Shots");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        runWithLayer("file path=\"pic\" number=2 " + c.arguments + "\n");
        ASSERT_EQ(reportText(), "");
        EXPECT_TRUE(clock->messages().empty());
        const fs::path saved = folder / "game/Shots" / fs::path(c.savedAs).filename();
        ASSERT_TRUE(fs::exists(saved));
        const std::vector<uint32_t> back = decoded(saved, c.decode);
        ASSERT_EQ(back.size(), pixels.size());
        if (c.exact) {
            EXPECT_EQ(back, colours()) << "lossless";
        }
        qn::interp.reset();
    }
    // Quality 1 and 100 make JPEG files of different sizes; 0 was raised to 1.
    runWithLayer(
        "file path=\"pic.2\" file=\"q1\" format=3 quality=1\nfile path=\"pic.2\" file=\"q100\" format=3 quality=100\n");
    // Quality 0 is raised to 1, so q1.jpg matches four.jpg byte for byte. Quality 100 must give a
    // larger file than quality 1.
    EXPECT_EQ(read(folder / "game/q1.jpg"), read(folder / "game/Shots/four.jpg"));
    EXPECT_LT(read(folder / "game/q1.jpg").size(), read(folder / "game/q100.jpg").size());
}

// A missing layer is reported with its name and writes no file. A target folder that does not
// exist gives one message box per format. rfind(message, 0) == 0 checks that the box text starts
// with that format's message, which is tagged with a prefix and CRLFs for PNG and WEBP.
TEST_F(PictureSaveTest, AMissingLayerIsReportedAndAFileThatCannotBeMadeShowsTheWritersMessage) {
    runWithLayer("file path=\"absent\" file=\"x\" format=1\n");
    EXPECT_NE(reportText().find("absent"), std::string::npos) << reportText();
    EXPECT_FALSE(fs::exists(folder / "game/x.bmp"));
    qn::interp.reset();

    struct Case {
        const char* format;
        const char* message;
    };
    const Case cases[] = {
        {"1", "File Create Error."},
        {"2", "[SavePNG] File Create Error.\r\n\r\n"},
        {"3", "File Create Error."},
        {"4", "[SaveWEBP] File Create Error.\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const size_t boxes = clock->messages().size();
        runWithLayer(std::string("file path=\"pic.2\" file=\"no/such/folder/shot\" format=") + c.format + "\n");
        ASSERT_EQ(clock->messages().size(), boxes + 1);
        EXPECT_EQ(clock->messages().back().request.text.rfind(c.message, 0), 0u)
            << clock->messages().back().request.text;
        qn::interp.reset();
    }
}

}  // namespace

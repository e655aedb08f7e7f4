// Picture tables attached to layers: files built here by hand from the layout.
#include <cstdlib>

#include "base/little_endian.h"
#include "file_commands_fixture.h"
#include "graphics/graphics_state.h"
#include "graphics/layer_command.h"
#include "graphics/layer_state.h"
#include "graphics/picture_encoders.h"
#include "graphics/picture_table.h"
#include "graphics/picture_table_commands.h"

namespace {

// A JPEG of one colour (0xRRGGBB).
std::vector<uint8_t> plainJpeg(int width, int height, uint32_t colour) {
    // The buffer is sized with cgAllocationSize and filled with the opaque colour, then encoded at
    // quality 100.
    std::vector<uint8_t> pixels(qn::cgAllocationSize(width, height));
    for (int i = 0; i < width * height; ++i) qn::writeU32(&pixels[size_t(i) * 4], 0xFF000000u | colour);
    return qn::encodeJpeg(qn::CgBuffer{pixels.data(), width, height}, 100);
}

// The first part is the picture. When the table has second parts, the second part's grey gives the
// alpha: the grey 0x404040 yields alpha 0x40 in the test below.
struct TableEntry {
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
};

// The table file, each part scrambled with the position mask.
std::string tableFile(const std::vector<TableEntry>& entries, bool secondParts, int32_t a, int32_t b, int32_t c) {
    const size_t n = entries.size();
    std::vector<uint8_t> file(qn::kPictureTableHeaderSize + 12 * n, 0);
    qn::writeU32(&file[8], uint32_t(n));
    qn::writeU32(&file[12], secondParts ? 1 : 0);
    qn::writeU32(&file[16], uint32_t(a));
    qn::writeU32(&file[20], uint32_t(b));
    qn::writeU32(&file[24], uint32_t(c));
    for (size_t i = 0; i < n; ++i) {
        qn::writeU32(&file[32 + 4 * i], uint32_t(file.size()));
        qn::writeU32(&file[32 + 4 * (n + i)], uint32_t(entries[i].first.size()));
        qn::writeU32(&file[32 + 4 * (2 * n + i)], uint32_t(entries[i].second.size()));
        for (const std::vector<uint8_t>* part : {&entries[i].first, &entries[i].second}) {
            for (size_t k = 0; k < part->size(); ++k) file.push_back((*part)[k] ^ qn::pictureTableMask(k));
        }
    }
    return std::string(file.begin(), file.end());
}

// A tolerance of 3 per byte absorbs JPEG rounding.
int near(int value, int expected) { return std::abs(value - expected) <= 3; }

// faces.tbl has two entries with second parts and values 7, -3, 99. plain.tbl has one entry
// without a second part and values 1, 2, 3.
class PictureTableTest : public FileCommandsTest {
protected:
    void SetUp() override {
        FileCommandsTest::SetUp();
        qn::graphics.reset();
        qn::interp.hooks.bindCommands = [] {
            qn::bindDrawingCommands();
            qn::bindPictureTableCommands();
        };
        const std::vector<TableEntry> entries{{plainJpeg(4, 2, 0xC03020), plainJpeg(4, 2, 0x808080)},
                                              {plainJpeg(6, 3, 0x2040E0), plainJpeg(6, 3, 0x404040)}};
        write("faces.tbl", tableFile(entries, true, 7, -3, 99));
        write("plain.tbl", tableFile({{plainJpeg(3, 3, 0x10F010), {}}}, false, 1, 2, 3));
    }
    void runCommands(const std::string& declarations, const std::string& commands) {
        boot(
            {{"main.qns", declarations + "*SYSTEM_START\nlayer path=\"face\" file=\"\" order=1\n" + commands + kIdle}});
        ASSERT_NE(qn::setUpLayerRoot(8, 6), nullptr);
        runFrames(1);
    }
    static const qn::NodeState* face() {
        const qn::TaskNode* node = qn::findNode(qn::interp.layerRoot, "W0/face", qn::kFindLeaf);
        return node ? qn::layerState(node) : nullptr;
    }
    // Whether every pixel of the face layer is near 0xAARRGGBB.
    static bool facePixelsNear(uint32_t expected) {
        const qn::NodeState* record = face();
        for (int i = 0; i < record->width * record->height; ++i) {
            const uint8_t* pixel = record->baseBuffer.pixels + i * 4;
            for (int c = 0; c < 4; ++c) {
                if (!near(pixel[c], int((expected >> (8 * c)) & 255))) return false;
            }
        }
        return true;
    }
};

// entry=5 is limited to the last entry, 1, which is 6 by 3. When count and value_c are both given,
// the count, 2, is read. values[4], read with no flag, keeps -1.
TEST_F(PictureTableTest, AnEntryIsShownWithItsAlphaAndTheValuesAreRead) {
    runCommands("global int values[5] = -1\n",
                "picture_table path=\"face\" file=\"Faces.TBL\" entry=5\n"
                "picture_table_get path=\"face\" var=values[0] count=1 value_c=1\n"
                "picture_table_get path=\"face\" var=values[1] value_a=1\n"
                "picture_table_get path=\"face\" var=values[2] value_b=1\n"
                "picture_table_get path=\"face\" var=values[3] value_c=1\n"
                "picture_table_get path=\"face\" var=values[4]\n");
    ASSERT_EQ(reportText(), "");
    const qn::NodeState* record = face();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 6) << "entry 5 is limited to the last, 1";
    EXPECT_EQ(record->height, 3);
    EXPECT_EQ(record->baseBuffer.width, 6);
    EXPECT_EQ(record->hasAlpha, 1);
    EXPECT_TRUE(facePixelsNear(0x402040E0));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(intVar("values", i), (std::vector<int64_t>{2, 7, -3, 99, -1}[size_t(i)]));
}

// A negative entry shows entry 0, which is 4 wide. Attaching plain.tbl without an entry keeps that
// picture but replaces the table, so the count reads 1.
TEST_F(PictureTableTest, WithoutSecondPartsEveryPixelIsOpaqueAndANegativeEntryShowsTheFirst) {
    runCommands("global int count = -1\nglobal int after = -1\n",
                "picture_table path=\"face\" file=\"faces.tbl\" entry=-4\n"
                "picture_table path=\"face\" file=\"plain.tbl\"\n"
                "picture_table_get path=\"face\" var=count count=1\n");
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(face()->width, 4) << "the second table was attached without showing an entry";
    EXPECT_EQ(intVar("count"), 1);
    qn::interp.reset();

    // Without second parts the picture is opaque. After picture_table_delete, value_a reads 0.
    runCommands("global int after = -1\n",
                "picture_table path=\"face\" file=\"plain.tbl\" entry=0\n"
                "picture_table_delete path=\"face\"\n"
                "picture_table_get path=\"face\" var=after value_a=1\n");
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(face()->hasAlpha, 0);
    EXPECT_TRUE(facePixelsNear(0xFF10F010));
    EXPECT_EQ(intVar("after"), 0) << "a layer without table reads 0";
}

TEST_F(PictureTableTest, DamagedTablesAndMissingLayersAreReported) {
    std::string cut = read(folder / "game/faces.tbl");
    cut.resize(cut.size() - 1);
    write("cut.tbl", cut);
    std::string counted = read(folder / "game/faces.tbl");
    qn::writeU32(counted.data() + 8, 0x40000000);
    write("counted.tbl", counted);
    write("short.tbl", "tiny");
    // An entry that starts inside the tables: unscrambling it would rewrite the lengths.
    std::string overlapping = read(folder / "game/faces.tbl");
    qn::writeU32(overlapping.data() + qn::kPictureTableHeaderSize, qn::kPictureTableHeaderSize);
    write("overlapping.tbl", overlapping);
    std::string badJpeg = read(folder / "game/faces.tbl");
    // In faces.tbl the data begins at header size + 24. Flipping that byte damages the first
    // picture but not the layout, so the table stays attached.
    badJpeg[qn::kPictureTableHeaderSize + 24] ^= 0x55;  // the first part's first byte
    write("badjpeg.tbl", badJpeg);
    struct Case {
        const char* command;
        const char* report;
        bool attached;  // a table whose layout holds stays attached when a picture in it is damaged
    };
    const Case cases[] = {
        {"picture_table path=\"face\" file=\"cut.tbl\" entry=0", "[cut.tbl]", false},
        {"picture_table path=\"face\" file=\"counted.tbl\" entry=0", "[counted.tbl]", false},
        {"picture_table path=\"face\" file=\"short.tbl\"", "[short.tbl]", false},
        {"picture_table path=\"face\" file=\"overlapping.tbl\" entry=0", "[overlapping.tbl]", false},
        {"picture_table path=\"face\" file=\"missing.tbl\"", "[missing.tbl]", false},
        {"picture_table path=\"face\" file=\"badjpeg.tbl\" entry=0", "badjpeg.tbl", true},
        {"picture_table path=\"nobody\" file=\"faces.tbl\"", "nobody", false},
        {"picture_table_get path=\"nobody\" var=n count=1", "nobody", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The shown reports and the dialog flag are cleared so that one case's report does not
        // carry into the next.
        shown.clear();
        qn::errors.dialogShown = false;
        runCommands("global int n\n", std::string(c.command) + "\n");
        EXPECT_NE(reportText().find(c.report), std::string::npos) << reportText();
        EXPECT_EQ(face()->pictureTable.data != nullptr, c.attached);
        qn::interp.reset();
    }
}

}  // namespace

// Damaged save files: every field a file can get wrong gives its error or message, never a crash
// or an allocation of what the file merely claims; a file cut short at any byte is refused.
#include <cstring>
#include <functional>
#include <optional>

#include "resource/save_files.h"
#include "resource/save_load.h"
#include "save_fixture.h"

namespace {

// SetUp compiles these declarations and every case compiles them again, so the numbers of x and s
// taken in SetUp are the ones each later run's records use.
constexpr const char* kDeclarations = "global int x\nglobal str s\nglobal int group[2]\n";

// Lays out a variable's plain data header: type, dimension count, a size of 1 for each dimension,
// then the data byte count. header(1, 0, 8) is 12 bytes, and header(1, 9, 8) is 48.
Bytes header(uint32_t type, uint32_t dimCount, uint32_t dataBytes) {
    Bytes out;
    put32(out, type);
    put32(out, dimCount);
    // At most 16 sizes are written, so a header can claim more dimensions than the sizes that
    // follow it.
    for (uint32_t k = 0; k < dimCount && k < 16; ++k) put32(out, 1);
    put32(out, dataBytes);
    return out;
}

// Appends the value as 8 little-endian bytes. withInt(header(1, 0, 8), 5) is 20 bytes whose data
// matches the 8 bytes the header claims.
Bytes withInt(Bytes plain, int64_t value) {
    put64(plain, uint64_t(value));
    return plain;
}

// Builds two words, then a zeroed image of 1680 + pixelBytes bytes with width and height written
// at its bytes 136 and 140. picture(1680, 1, 1, 4) is 8 + 1684 = 1692 bytes, the plain size the
// layer cases pass to record.
Bytes picture(uint32_t recordSize, int32_t width, int32_t height, uint32_t pixelBytes) {
    Bytes out;
    put32(out, recordSize);
    put32(out, pixelBytes);
    const size_t image = out.size();
    out.resize(image + 1680 + pixelBytes, 0);
    qn::writeU32(&out[image + 136], uint32_t(width));
    qn::writeU32(&out[image + 140], uint32_t(height));
    return out;
}

class SaveDamageTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        boot(std::string(kDeclarations) + "*SYSTEM_START\n");
        // Cast because a record stores the variable number in two bytes.
        x = uint16_t(variableNumber("x"));
        s = uint16_t(variableNumber("s"));
    }
    uint16_t x = 0;
    uint16_t s = 0;
};

TEST_F(SaveDamageTest, EveryDamagedFieldGivesItsErrorOrMessage) {
    // A valid file: DNO 1 holds x as an integer of 5, compressed with snappy. Each changed copy
    // below breaks one field of it.
    const Bytes good = saveFile({{1, variableRecord(x, withInt(header(1, 0, 8), 5))}});
    const auto changed = [&](size_t at, uint32_t value) {
        Bytes out = good;
        qn::writeU32(&out[at], value);
        return out;
    };
    // From the record layout in the fixture, block + 8 is the payload size, block + 12 the plain
    // size and block + 16 the first compressed byte.
    const size_t block = qn::kSaveBlocksStart;  // the DNO word of block 1
    Bytes garbled = good;
    // Keeps both sizes and overwrites only the compressed bytes.
    std::fill(garbled.begin() + block + 16, garbled.end(), 0xFF);
    // A text variable's data is a 4-byte length, then 5000 bytes of 'a'. The resize fills the
    // length field with 'a' too, so the write at 12, just past the 12-byte header, sets it to
    // 5000.
    Bytes longText = header(3, 0, 4 + 5000);
    longText.resize(longText.size() + 4 + 5000, 'a');
    qn::writeU32(&longText[12], 5000);
    Bytes bundle;
    put32(bundle, 100), put32(bundle, 2), put32(bundle, 0);  // slot 0 claims 2 bytes that are not there
    Bytes garbledBundle;
    // Zero-padded to 500 * 8 + 4 = 4004 bytes in all, so unlike bundle its data is present and the
    // case expects the expansion itself to fail.
    put32(garbledBundle, 100), put32(garbledBundle, 4), put32(garbledBundle, 0xFFFFFFFF);
    garbledBundle.resize(500 * 8 + 4, 0);

    // With code set, that error must be reported with text somewhere in the report. Without it,
    // nothing is reported and exactly one message box appears whose text starts with text.
    const struct {
        const char* what;
        Bytes file;
        const char* load;                   // after `load file="bad" `
        std::optional<qn::ErrorCode> code;  // none: a message box instead
        const char* text;                   // in the report or the message
    } cases[] = {
        {"wrong magic", changed(0, 0x44534E58), "dno=1 var=x", qn::ErrorCode::SaveFileMalformed, ""},
        {"wrong version", changed(4, 481), "dno=1 var=x", qn::ErrorCode::SaveVersionMismatch, ""},
        {"cut inside the directory", Bytes(good.begin(), good.begin() + 100), "dno=1 var=x",
         qn::ErrorCode::SaveFileMalformed, ""},
        {"directory entry past the end", changed(qn::directoryOffset(1), uint32_t(good.size())), "dno=1 var=x",
         qn::ErrorCode::SaveFileMalformed, ""},
        {"directory entry near 4 GiB", changed(qn::directoryOffset(1), 0xFFFFFFF0), "dno=1 var=x",
         qn::ErrorCode::SaveFileMalformed, ""},
        {"payload past the end", changed(block + 8, 0xFFFFFF00), "dno=1 var=x", qn::ErrorCode::SaveFileMalformed, ""},
        {"plain size beyond the payload's reach",
         changed(block + 12, 0x7FFFFFFF),
         "dno=1 var=x",
         {},
         "Snp Uncompress Error."},
        {"garbled compressed bytes", garbled, "dno=1 var=x", {}, "Snp Uncompress Error."},
        {"unknown type", saveFile({{1, variableRecord(x, withInt(header(9, 0, 8), 5))}}), "dno=1 var=x",
         qn::ErrorCode::DamagedData, ""},
        {"type of another variable", saveFile({{1, variableRecord(x, withInt(header(2, 0, 8), 5))}}), "dno=1 var=x",
         qn::ErrorCode::SaveTypeMismatch, "[real]"},
        {"nine dimensions", saveFile({{1, variableRecord(x, withInt(header(1, 9, 8), 5))}}), "dno=1 var=x",
         qn::ErrorCode::DamagedData, ""},
        {"data above 40,000,000 bytes", saveFile({{1, variableRecord(x, header(1, 0, 40000001))}}), "dno=1 var=x",
         qn::ErrorCode::SaveDataTooLarge, ""},
        {"data cut short", saveFile({{1, variableRecord(x, withInt(header(1, 0, 16), 5))}}), "dno=1 var=x",
         qn::ErrorCode::DamagedData, ""},
        {"integer data of the wrong size", saveFile({{1, variableRecord(x, withInt(header(1, 0, 4), 5))}}),
         "dno=1 var=x", qn::ErrorCode::DamagedData, ""},
        {"a text longer than 4096 bytes",
         saveFile({{1, variableRecord(s, longText)}}),
         "dno=1 var=s",
         {},
         "※不正セーブファイルの可能性※\r\n\r\n[bad.sd]"},
        {"a group item past its block",
         saveFile({{1, record(qn::kBlockGroup, 0, Bytes{0, 1, 0, 0, 200, 0, 0, 0, 20, 0, 0, 0}, 20)}}), "dno=1",
         qn::ErrorCode::SaveFileMalformed, ""},
        {"a group item naming no variable",
         saveFile({{1, record(qn::kBlockGroup, 0, variableRecord(60000, withInt(header(1, 0, 8), 5)), 20)}}), "dno=1",
         qn::ErrorCode::SaveTypeMismatch, "[int]"},
        {"a layer record of another size", saveFile({{1, record(1, 0, zlib(picture(1600, 1, 1, 4), 9), 1692)}}),
         "dno=1 path=\"p\"", qn::ErrorCode::SaveLayerMalformed, ""},
        {"pixel bytes that are not the size's", saveFile({{1, record(1, 0, zlib(picture(1680, 2, 2, 4), 9), 1692)}}),
         "dno=1 path=\"p\"", qn::ErrorCode::SaveLayerMalformed, ""},
        {"a negative width", saveFile({{1, record(1, 0, zlib(picture(1680, -1, -4, 16), 9), 1704)}}),
         "dno=1 path=\"p\"", qn::ErrorCode::SaveLayerMalformed, ""},
        {"a picture too wide", saveFile({{1, record(1, 0, zlib(picture(1680, 9000, 1, 36000), 9), 1688 + 36000)}}),
         "dno=1 path=\"p\"", qn::ErrorCode::OutOfMemory, "ＣＧサイズが大きすぎます。X=9000, Y=1"},
        {"a picture's plain size beyond its reach",
         saveFile({{1, record(1, 0, Bytes(10, 0), 0xFFFFFFF0)}}),
         "dno=1 path=\"p\"",
         {},
         "Uncompress Error."},
        {"a picture loaded into a variable", saveFile({{1, record(1, 0, Bytes(10, 0), 16)}}), "dno=1 var=x",
         qn::ErrorCode::PictureIntoVariable, ""},
        {"a variable loaded into a layer", good, "dno=1 path=\"p\"", qn::ErrorCode::VariableIntoLayer, ""},
        {"a bundle slot beyond its data", saveFile({{1024, record(0, 0, bundle, 0)}}), "dno=1024", {}, "Load Error."},
        {"a bundle slot that does not expand",
         saveFile({{1024, record(0, 0, garbledBundle, 0)}}),
         "dno=1024",
         {},
         "Load Error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("bad.sd", c.file);
        // Each case boots a new run, so messages() counts only the boxes shown by this load.
        run(std::string(kDeclarations) + "*SYSTEM_START\nload file=\"bad\" " + c.load + "\n" + kIdle);
        if (c.code) {
            EXPECT_TRUE(reported(*c.code)) << reportText();
            EXPECT_NE(reportText().find(c.text), std::string::npos) << reportText();
        } else {
            EXPECT_EQ(reportText(), "");
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0].find(c.text), 0u) << messages()[0];
        }
        // Checked for every case, the variable loads included: a refused block must leave no leaf
        // at W0/p.
        EXPECT_EQ(qn::findNode(qn::interp.layerRoot, "W0/p", qn::kFindLeaf), nullptr)
            << "no layer from a damaged block";
    }
}

TEST_F(SaveDamageTest, AFileCutAtAnyByteIsRefused) {
    Bytes pair;
    // A group variable's plain data: type 1, one dimension of size 2, 16 data bytes, then elements
    // 1 and 2.
    put32(pair, 1), put32(pair, 1), put32(pair, 2), put32(pair, 16), put64(pair, 1), put64(pair, 2);
    const Bytes items = variableRecord(uint16_t(variableNumber("group")), pair);
    // Blocks are written in DNO order, so shortening the file drops DNO 3 first and DNO 1 last.
    const Bytes whole = saveFile({{1, variableRecord(x, withInt(header(1, 0, 8), 5))},
                                  {2, record(qn::kBlockGroup, 0, items, uint32_t(pair.size()))},
                                  {3, record(1, 0, zlib(picture(1680, 1, 1, 4), 9), 1692)}});
    // Sizes run from 0 through the whole length, so the last pass reads the uncut file.
    for (size_t size = 0; size <= whole.size(); ++size) {
        const qn::SaveSource source{{whole.data(), size}, "cut", false};
        for (int dno = 1; dno <= 3; ++dno) {
            SCOPED_TRACE("DNO " + std::to_string(dno) + " in " + std::to_string(size) + " bytes");
            const size_t start = directoryEntry(whole, dno);
            // A block counts as whole once the cut keeps its DNO word, its 12-byte header and the
            // payload whose size sits at start + 8. For block 1 with an N-byte payload, that means
            // size >= kSaveBlocksStart + 16 + N.
            const bool inside = size >= start + 16 + qn::readU32(&whole[start + 8]);
            qn::BlockView block;
            int result = qn::findSavedBlock(source, dno, block);
            // DNO 3 holds the picture, so it is uncompressed. DNO 1 and 2 are restored into
            // variables.
            if (result == 0 && dno == 3) {
                qn::SaveBytes plain;
                result = qn::uncompressPicture(source, dno, block, plain);
            } else if (result == 0) {
                result = qn::restoreVariableBlock(source, dno, block, {});
            }
            // Each step must succeed exactly when the block lies wholly inside the cut.
            EXPECT_EQ(result == 0, inside);
        }
    }
    // The final, uncut pass restores both variable blocks, leaving these values.
    EXPECT_EQ(intVar("x"), 5);
    EXPECT_EQ(intVar("group", 1), 2);
}

}  // namespace

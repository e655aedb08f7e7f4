// The save, load and save-discard commands from scripts: a file written by hand from the layout
// and loaded, a save checked byte for byte, new files, appends and rebuilds, file names, group
// saves, memory slots and their bundle, and the refusals of mismatched variables.
#include <cstring>
#include <optional>

#include "save_fixture.h"

namespace {

// Plain form of an integer scalar: kind word 1, no dimensions, 8 bytes of data, then the 64-bit
// value. The board array in the load test uses the same words with one dimension of 3 and 24 data
// bytes.
Bytes intPlain(int64_t value) {
    Bytes out;
    put32(out, 1);
    put32(out, 0);
    put32(out, 8);
    put64(out, uint64_t(value));
    return out;
}

// Plain form of a text scalar: kind word 3, no dimensions, then the data size.
Bytes textPlain(const std::string& text) {
    Bytes out;
    put32(out, 3);
    put32(out, 0);
    // The size counts four bytes more than the characters, so "ab" gives 6.
    put32(out, uint32_t(4 + text.size()));
    putText(out, text);
    return out;
}

// The plain form of a layer's picture: 1680, the pixel bytes, the record image, the pixels.
Bytes picturePlain(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    Bytes out;
    put32(out, 1680);
    // Four bytes a pixel, so the two pixels in the load test give 8.
    put32(out, uint32_t(pixels.size() * 4));
    const size_t image = out.size();
    // The record image is 1680 zero bytes with only width and height set. That is why the loaded
    // layer has every other field at its default.
    out.resize(image + 1680, 0);
    qn::writeU32(&out[image + 136], uint32_t(width));
    qn::writeU32(&out[image + 140], uint32_t(height));
    for (uint32_t pixel : pixels) put32(out, pixel);
    return out;
}

// Compressed at level 9, with the uncompressed length passed along so the reader knows the
// inflated size.
Bytes pictureRecord(const Bytes& plain) { return record(qn::kBlockPicture, 0, zlib(plain, 9), uint32_t(plain.size())); }

// The file name is written in mixed case, so this shows the name is lowered and the suffix added.
// The save without a file only stages its block: both DNO 5 and DNO 7 land in slot1.sd when the
// second save names the file.
TEST_F(SaveTest, SavedBytesFollowTheLayoutExactly) {
    run(std::string("global int score = 42\nglobal str name = \"ab\"\n*SYSTEM_START\n"
                    "save var=score dno=5\n"
                    "save var=`name dno=7 file=\"Slot1\"\n") +
        kIdle);
    ASSERT_EQ(reportText(), "");
    const auto score = uint16_t(variableNumber("score"));
    const auto name = uint16_t(variableNumber("name"));
    // saveFile takes (DNO, record) pairs. The expected bytes are built from the same helpers a
    // hand-written file uses, so any byte that differs from the layout fails the comparison.
    EXPECT_EQ(file("slot1.sd"),
              saveFile({{5, variableRecord(score, intPlain(42))}, {7, variableRecord(name, textPlain("ab"))}}))
        << "lower case, \".sd\" added, blocks in DNO order behind the directory";
}

TEST_F(SaveTest, AFileWrittenFromTheLayoutLoads) {
    boot("global int board[3]\nglobal real ratio\nglobal(2) str first\nglobal(2) str second\n*SYSTEM_START\n");
    Bytes board;
    // Kind 1 (integer), one dimension, its size 3, then 3 × 8 = 24 data bytes.
    put32(board, 1), put32(board, 1), put32(board, 3), put32(board, 24);
    // 1 << 40 needs more than 32 bits, so reading it back checks that all 64 bits of each element
    // survive.
    for (int64_t value : {int64_t(7), int64_t(-8), int64_t(1) << 40}) put64(board, uint64_t(value));
    Bytes ratio;
    const double half = 2.5;
    uint64_t bits = 0;
    // memcpy takes the raw bits of the double without breaking aliasing rules; real values are
    // stored as those 8 bytes.
    std::memcpy(&bits, &half, 8);
    put32(ratio, 2), put32(ratio, 0), put32(ratio, 8), put64(ratio, bits);
    // The file holds the Shift JIS bytes, and the variable reads back as the UTF-8 string.
    const std::string greeting = qn::utf8ToSjis("こんにちは");
    Bytes items = variableRecord(uint16_t(variableNumber("first")), textPlain(greeting));
    const Bytes second = variableRecord(uint16_t(variableNumber("second")), textPlain("x"));
    items.insert(items.end(), second.begin(), second.end());
    // The group's plain size is only the two text payloads, 4 + 15 and 4 + 1 bytes. It does not
    // include the 12-byte headers of the item records, and the items are stored uncompressed.
    const uint32_t itemsPlain = uint32_t(textPlain(greeting).size() + textPlain("x").size());
    // Stored out of DNO order: only the directory says where a block is.
    writeFile("hand.sd", saveFile({{3, record(qn::kBlockGroup, 0, items, itemsPlain)},
                                   {4, pictureRecord(picturePlain(2, 1, {0xFF112233, 0x80445566}))},
                                   {1, variableRecord(uint16_t(variableNumber("board")), board)},
                                   {2, variableRecord(uint16_t(variableNumber("ratio")), ratio)}}));

    // A load with no var restores the variable named by the block's own number. "HAND.sd" shows
    // case and an explicit suffix still find hand.sd. The picture block replaces the "pic" layer
    // made just before, whose x and alpha must not survive.
    run(std::string("global int board[3]\nglobal real ratio\nglobal(2) str first\nglobal(2) str second\n"
                    "*SYSTEM_START\n"
                    "layer path=\"pic\" file=\"\" order=3 x=5 alpha=10\n"
                    "load file=\"hand\" dno=1\n"
                    "load file=\"HAND.sd\" dno=2 var=ratio\n"
                    "load file=\"hand\" dno=3\n"
                    "load file=\"hand\" dno=4 path=\"pic\"\n") +
        kIdle);
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(intVar("board", 0), 7);
    EXPECT_EQ(intVar("board", 1), -8);
    EXPECT_EQ(intVar("board", 2), 1LL << 40);
    EXPECT_EQ(realVar("ratio"), 2.5);
    EXPECT_EQ(textVar("first"), "こんにちは");
    EXPECT_EQ(textVar("second"), "x");
    // Layers created by the script sit under "W0/".
    const qn::TaskNode* node = qn::findNode(qn::interp.layerRoot, "W0/pic", qn::kFindLeaf);
    ASSERT_NE(node, nullptr);
    const qn::NodeState* layer = qn::layerState(node);
    EXPECT_EQ(node->order, 3) << "the layer it replaces keeps its place";
    EXPECT_EQ(layer->width, 2);
    EXPECT_EQ(layer->loadedHeight, 1);
    EXPECT_EQ(layer->x, 0) << "every other field starts at its default";
    EXPECT_EQ(layer->alpha, 256);
    EXPECT_EQ(qn::readU32(layer->baseBuffer.pixels), 0xFF112233u);
    EXPECT_EQ(qn::readU32(layer->baseBuffer.pixels + 4), 0x80445566u);
}

// Blocks are written once a frame, so the file is read between frames: after the first frame,
// again after the append, and after the rebuild.
TEST_F(SaveTest, NewFilesAppendsAndRebuilds) {
    run(std::string("global int a = 1\nglobal int b = 2\nglobal int c = 3\nglobal int d = 4\n"
                    "global int r5\nglobal int r7\nglobal int r8\nglobal int r9\n*SYSTEM_START\n"
                    "save var=a dno=5\n"
                    "save var=b dno=7 file=\"e\"\n"
                    "wait frames=1\n"
                    "save var=c dno=8\n"
                    "save var=d dno=9 file=\"e\"\n"
                    "wait frames=1\n"
                    "a = 99\n"
                    "save var=a dno=5 file=\"e\"\n"
                    "wait frames=1\n"
                    "load file=\"e\" dno=5 var=r5\nload file=\"e\" dno=7 var=r7\n"
                    "load file=\"e\" dno=8 var=r8\nload file=\"e\" dno=9 var=r9\n") +
        kIdle);
    ASSERT_EQ(reportText(), "");
    const Bytes created = file("e.sd");
    EXPECT_EQ(blockCount(created), 2u);
    // The directory entry is an offset into the file: block 5 was staged first and starts where
    // blocks begin.
    EXPECT_EQ(directoryEntry(created, 5), qn::kSaveBlocksStart);
    EXPECT_EQ(qn::readU32(&created[directoryEntry(created, 7)]), 7u) << "each entry points at its DNO word";

    runFrames(1);
    const Bytes appended = file("e.sd");
    EXPECT_EQ(blockCount(appended), 4u);
    EXPECT_TRUE(
        std::equal(created.begin() + qn::kSaveBlocksStart, created.end(), appended.begin() + qn::kSaveBlocksStart))
        << "the old blocks stay where they were";
    // Appended blocks start at the old end of the file.
    EXPECT_EQ(directoryEntry(appended, 8), created.size());
    EXPECT_EQ(qn::readU32(&appended[directoryEntry(appended, 8)]), 8u);
    EXPECT_EQ(qn::readU32(&appended[directoryEntry(appended, 9)]), 9u);

    runFrames(1);
    const Bytes rebuilt = file("e.sd");
    EXPECT_EQ(blockCount(rebuilt), 4u) << "a replaced block is not counted again";
    // Re-saving DNO 5 with an integer of the same size leaves the total length unchanged.
    EXPECT_EQ(rebuilt.size(), appended.size());
    for (int dno : {5, 7, 8, 9}) EXPECT_EQ(qn::readU32(&rebuilt[directoryEntry(rebuilt, dno)]), uint32_t(dno));
    EXPECT_EQ(directoryEntry(rebuilt, 5), qn::kSaveBlocksStart) << "rebuilt in file order, block 5 in its place";

    // The loads run in the next frame, after the rebuilt file is on disk, and read every block
    // through its directory entry.
    runFrames(1);
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(intVar("r5"), 99);
    EXPECT_EQ(intVar("r7"), 2);
    EXPECT_EQ(intVar("r8"), 3);
    EXPECT_EQ(intVar("r9"), 4);
}

// Each case is a fresh run that saves a to DNO 1 under the written name. A case either names the
// file it expects or the error it expects.
TEST_F(SaveTest, FileNames) {
    const std::string name32(32, 'n');
    const struct {
        std::string written;
        std::string onDisk;                 // empty: refused
        std::optional<qn::ErrorCode> code;  // none: accepted
    } cases[] = {
        {name32, name32 + ".sd", {}},
        {"Save01", "save01.sd", {}},
        {"x.SD", "x.sd", {}},
        {"..", "...sd", {}},
        {name32 + "n", "", qn::ErrorCode::SaveNameTooLong},
        {"a/b", "", qn::ErrorCode::SaveNameHasFolder},
        {"a\\\\b", "", qn::ErrorCode::SaveNameHasFolder},
        {name32 + "/", "", qn::ErrorCode::SaveNameTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        run("global int a = 5\n*SYSTEM_START\nsave var=a dno=1 file=\"" + c.written + "\"\n" + kIdle);
        if (c.code) {
            EXPECT_TRUE(reported(*c.code)) << reportText();
            continue;
        }
        EXPECT_EQ(reportText(), "");
        EXPECT_TRUE(std::filesystem::is_regular_file(path(c.onDisk)));
    }
    // The folder must hold exactly one entry, so no case put a file outside the save folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "nothing was written beside the save folder";
}

TEST_F(SaveTest, LoadRefusals) {
    // All four blocks go into r.sd: an integer, a picture, the whole board array and one element
    // of it.
    run(std::string(
            "global int a = 5\nglobal real ratio\nglobal str words\nglobal int board[3]\n*SYSTEM_START\n"
            "layer path=\"pic\" file=\"\" order=1\n"
            "save var=a dno=1\nsave path=\"pic\" dno=2\nsave var=`board dno=3\nsave var=board[1] dno=4 file=\"r\"\n") +
        kIdle);
    ASSERT_EQ(reportText(), "");
    // x is declared last, so a, ratio, words and board keep the numbers they had when saved. The
    // case declarations that leave out x keep that order too.
    const std::string declarations =
        "global int a\nglobal real ratio\nglobal str words\nglobal int board[3]\nglobal int x\n";
    const struct {
        const char* what;
        std::string declarations;  // empty: the ones above
        const char* load;
        qn::ErrorCode code;
        const char* detail;
    } cases[] = {
        {"no such block", "", "load file=\"r\" dno=6 var=a", qn::ErrorCode::SaveBlockMissing, ""},
        {"no such file", "", "load file=\"none\" dno=1 var=a", qn::ErrorCode::ArgumentFileUnopened, "[none.sd]"},
        {"an integer into a real", "", "load file=\"r\" dno=1 var=ratio", qn::ErrorCode::SaveTypeMismatch, "[int]"},
        {"an integer into a text", "", "load file=\"r\" dno=1 var=words", qn::ErrorCode::SaveTypeMismatch, "[int]"},
        {"a picture into a variable", "", "load file=\"r\" dno=2 var=a", qn::ErrorCode::PictureIntoVariable, ""},
        {"a variable into a layer", "", "load file=\"r\" dno=1 path=\"pic\"", qn::ErrorCode::VariableIntoLayer, ""},
        {"a whole array into an element", "", "load file=\"r\" dno=3 var=board[0]",
         qn::ErrorCode::SaveDimensionCountMismatch, ""},
        {"an array of another size", "global int a\nglobal real ratio\nglobal str words\nglobal int board[4]\n",
         "load file=\"r\" dno=3", qn::ErrorCode::SaveDimensionSizeMismatch, ""},
        {"an array of other dimensions", "global int a\nglobal real ratio\nglobal str words\nglobal int board[3, 1]\n",
         "load file=\"r\" dno=3", qn::ErrorCode::SaveDimensionCountMismatch, ""},
        {"a name too long", "", "load file=\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" dno=1", qn::ErrorCode::SaveNameTooLong,
         ""},
        {"a slot out of range", "", "load memory_slot=500 dno=1 var=a", qn::ErrorCode::ArgumentOutOfRange, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run((c.declarations.empty() ? declarations : c.declarations) + "*SYSTEM_START\n" + c.load + "\n" + kIdle);
        EXPECT_TRUE(reported(c.code)) << reportText();
        // An empty detail is found in any report, so those cases check only the error code.
        EXPECT_NE(reportText().find(c.detail), std::string::npos) << reportText();
    }
    // An element goes into an element, and a plain variable's block into either form.
    run(declarations + "*SYSTEM_START\nload file=\"r\" dno=4 var=board[2]\nload file=\"r\" dno=1 var=x\n" + kIdle);
    EXPECT_EQ(reportText(), "");
}

TEST_F(SaveTest, GroupSavesRestoreByVariableNumber) {
    const std::string declarations =
        "global(2) int a = 1\nglobal(1) int b = 2\nglobal(2) real r = 0.5\nglobal(2) int c[2] = 3\nglobal(2) str t = "
        "\"t\"\n";
    // "group2_int" gathers every group-2 integer, a and the array c. The second save names two
    // switches in one command.
    run(declarations +
        "*SYSTEM_START\nsave group2_int dno=3 file=\"g\"\nsave group1_int group2_text dno=4 file=\"g\"\n" +
        "a = 10\nb = 20\nr = 1.5\nc[1] = 30\nt = \"u\"\nload file=\"g\" dno=3\n" + kIdle);
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(intVar("a"), 1) << "every group-2 integer is restored";
    EXPECT_EQ(intVar("c", 1), 3);
    EXPECT_EQ(intVar("b"), 20) << "other groups and types are not in the block";
    EXPECT_EQ(realVar("r"), 1.5);
    EXPECT_EQ(textVar("t"), "u");

    // Items are kind-0 records of their variables, in variable-number order; with two switches
    // the highest group and the highest type choose.
    const Bytes saved = file("g.sd");
    // Walks one group block. Skip the 4-byte DNO word, check the kind byte, and take the block end
    // as 12 header bytes plus the stored length. Each item is then a 12-byte header with its
    // variable number at offset 2 and its length at offset 4, followed by that many bytes.
    const auto items = [&](int dno) {
        std::vector<uint16_t> numbers;
        size_t at = directoryEntry(saved, dno) + 4;
        EXPECT_EQ(saved[at], qn::kBlockGroup);
        const size_t end = at + 12 + qn::readU32(&saved[at + 4]);
        for (at += 12; at < end; at += 12 + qn::readU32(&saved[at + 4])) numbers.push_back(qn::readU16(&saved[at + 2]));
        return numbers;
    };
    EXPECT_EQ(items(3), (std::vector<uint16_t>{uint16_t(variableNumber("a")), uint16_t(variableNumber("c"))}));
    EXPECT_EQ(items(4), std::vector<uint16_t>{uint16_t(variableNumber("t"))});
}

TEST_F(SaveTest, MemorySlotsAndTheirBundle) {
    // a is staged as DNO 1, 1022 and 1023, then b as 1024 in slot 4. Slot 4 ends up with only 1
    // and 1022. The bundle file holds every slot as DNO 1024.
    run(std::string("global int a = 5\nglobal int b = 6\nglobal int x\nglobal int y\n*SYSTEM_START\n"
                    "save var=a dno=1\nsave var=a dno=1022\nsave var=a dno=1023\nsave var=b dno=1024 memory_slot=4\n"
                    "save var=b dno=1023\n"  // staged blocks were discarded: no second-staging refusal
                    "save_discard\n"
                    "save var=b dno=2 memory_slot=499\n"
                    "save memory_slot=99999\nsave file=\"bundle\"\n"
                    "save var=b dno=1 memory_slot=4\n"
                    "load file=\"bundle\" dno=1024\n"
                    "load memory_slot=4 dno=1 var=x\nload memory_slot=499 dno=2 var=y\n") +
        kIdle);
    ASSERT_EQ(reportText(), "");
    EXPECT_EQ(intVar("x"), 5) << "the bundle brought slot 4 back";
    EXPECT_EQ(intVar("y"), 6);
    const qn::SaveImage slot = qn::memorySlotImage(4);
    const Bytes image(slot.bytes, slot.bytes + slot.size);
    EXPECT_EQ(blockCount(image), 2u);
    EXPECT_NE(directoryEntry(image, 1022), 0u);
    EXPECT_EQ(directoryEntry(image, 1023), 0u) << "memory slots keep 1023 and 1024 out";
    EXPECT_EQ(directoryEntry(image, 1024), 0u);
    EXPECT_GE(qn::saveData.slots[4].bytes.capacity, 51200u);
    EXPECT_EQ(qn::saveData.slots[0].bytes.size, 0u) << "an empty slot stays empty";

    const Bytes bundle = file("bundle.sd");
    const size_t at = directoryEntry(bundle, 1024) + 4;
    EXPECT_EQ(bundle[at], qn::kBlockVariable);
    uint32_t plain = 0;
    // Each slot counts its data size plus 8, empty slots included, so the sum covers every slot.
    for (const qn::MemorySlot& s : qn::saveData.slots) plain += uint32_t(s.bytes.size + 8);
    EXPECT_EQ(qn::readU32(&bundle[at + 8]), plain) << "the bundle's plain size counts 8 bytes a slot besides the data";

    // A fresh run loads DNO 1023 from slot 4, which was never stored there.
    run("global int a\n*SYSTEM_START\nload memory_slot=4 dno=1023 var=a\n" + std::string(kIdle));
    EXPECT_TRUE(reported(qn::ErrorCode::SaveBlockMissing)) << reportText();
}

TEST_F(SaveTest, SaveRefusals) {
    const struct {
        const char* save;
        qn::ErrorCode code;
        const char* detail;
    } cases[] = {
        {"save var=a dno=9\nsave var=a dno=9", qn::ErrorCode::SaveBlockAlreadyStaged, "9"},
        {"save var=5 dno=1", qn::ErrorCode::NoSuchVariable, ""},
        {"save var=a + 1 dno=1", qn::ErrorCode::NoSuchVariable, ""},
        {"save var=@ticks[1] dno=1", qn::ErrorCode::NoSuchVariable, ""},
        {"save path=\"none\" number=2 dno=1", qn::ErrorCode::NoSuchItem, "none.2"},
        {"save var=a dno=1 memory_slot=500", qn::ErrorCode::ArgumentOutOfRange, "500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save);
        run(std::string("global int a = 5\n*SYSTEM_START\n") + c.save + "\n" + kIdle);
        EXPECT_TRUE(reported(c.code)) << reportText();
        EXPECT_NE(reportText().find(c.detail), std::string::npos) << reportText();
    }
    // Every case is refused, so no save folder is ever created.
    EXPECT_FALSE(std::filesystem::exists(folder / "save")) << "nothing was written";
}

TEST_F(SaveTest, DiscardedBlocksAndLayerPictures) {
    run(std::string("global int a = 5\nglobal int b = 6\n*SYSTEM_START\n"
                    "save var=a dno=9\nsave var=b dno=8\nsave_discard\nsave var=a dno=9 file=\"d\"\n") +
        kIdle);
    EXPECT_EQ(reportText(), "") << "discarded blocks can be staged again";
    EXPECT_EQ(blockCount(file("d.sd")), 1u) << "and are not written";

    // The saved picture comes from "set/", a layer given a width and height. Its leaf "p" has no
    // file.
    run(std::string("*SYSTEM_START\nlayer path=\"set/\" width=3 height=2 order=1\n"
                    "layer path=\"set/p\" file=\"\" order=1\n"
                    "save path=\"set/\" dno=1 file=\"pic\"\n") +
        kIdle);
    ASSERT_EQ(reportText(), "");
    // Loading into a path that does not exist creates it. Its name takes the number as a ".4"
    // suffix, and the width and height come from the saved layer.
    run(std::string("*SYSTEM_START\nload file=\"pic\" dno=1 path=\"copy\" number=4\n") + kIdle);
    ASSERT_EQ(reportText(), "");
    const qn::TaskNode* node = qn::findNode(qn::interp.layerRoot, "W0/copy.4", qn::kFindLeaf);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->order, 4) << "a new layer is ordered by its number";
    EXPECT_EQ(qn::layerState(node)->width, 3);
    EXPECT_EQ(qn::layerState(node)->height, 2);
}

}  // namespace

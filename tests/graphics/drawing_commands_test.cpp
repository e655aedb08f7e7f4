// The drawing commands as scripts use them: layers made from image files in a game folder made
// here, layer sets, shared records, fields set with operators and limits, the screen composed
// after moves, fades and new order keys, deletion of a set with everything below it, the
// queries, the image operations' selection, and the errors by their full text and line.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "graphics/compose.h"
#include "graphics/graphics_state.h"
#include "graphics/image_operation_command.h"
#include "graphics/layer_command.h"
#include "graphics/layer_query_commands.h"
#include "graphics/text_drawing.h"
#include "interp/script_run_fixture.h"
#include "resource/file_pipeline.h"
#include "resource/loose_files.h"
#include "resource/pack_archives.h"
#include "resource/resource_state.h"

namespace {

namespace fs = std::filesystem;
using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, top row first

// Appended to each script so the boot task keeps waiting one frame at a time after its commands.
// Later frames then have a running task.
constexpr const char* kIdle = "loop\n    wait frames=1\nend\n";
// The screen and the main layer set "W0" are 8 × 6.
constexpr int32_t kScreenWidth = 8;
constexpr int32_t kScreenHeight = 6;
// Masks a pixel to its colour, dropping alpha.
constexpr uint32_t kColour = 0xFFFFFF;

// A 3 × 2 picture with a half and a fully transparent pixel in its top row.
const Pixels kPicture = {0xFF112233, 0x80445566, 0x00778899, 0xFF000001, 0xFF000002, 0xFF000003};
// A 4 × 2 opaque picture.
const Pixels kStrip = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFF000000, 0xFFFFFFFF, 0xFF010203, 0xFF112233};

// A 32-bit bitmap file: rows stored bottom first, four bytes a pixel, so no padding.
std::vector<uint8_t> bitmap(int width, int height, const Pixels& pixels) {
    // 54 bytes of headers (14 for the file, 40 for the info) and four bytes per pixel. Every row
    // is a multiple of 4 bytes, so none needs padding.
    std::vector<uint8_t> file(54 + pixels.size() * 4, 0);
    file[0] = 'B', file[1] = 'M';
    qn::writeU32(&file[2], uint32_t(file.size()));
    qn::writeU32(&file[10], 54);
    qn::writeU32(&file[14], 40);
    qn::writeU32(&file[18], uint32_t(width));
    qn::writeU32(&file[22], uint32_t(height));
    qn::writeU16(&file[26], 1);
    qn::writeU16(&file[28], 32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            qn::writeU32(&file[54 + size_t((height - 1 - y) * width + x) * 4], pixels[size_t(y * width + x)]);
    }
    return file;
}

class DrawingCommandsTest : public ScriptRunTest {
protected:
    void SetUp() override {
        ScriptRunTest::SetUp();
        clock->setPrintMessages(false);
        // The graphics state, the query hooks, text drawing and all resource state are reset.
        // Nothing carries over from an earlier test, or from an earlier pass of a test that
        // reboots.
        qn::graphics.reset();
        qn::interp.hooks.bindCommands = qn::bindDrawingCommands;
        qn::layerQueryHooks = {};
        qn::textDrawing.reset();
        resetResources();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets its own folder, named by process id and test name, so concurrent test
        // processes do not share files. Any folder left from an earlier run is removed first.
        folder = fs::temp_directory_path() / ("qn_drawing_" + std::to_string(getpid()) + "_" + test->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "cg");
        // Loose files are looked up from the current folder, the game folder.
        previousFolder = fs::current_path();
        fs::current_path(folder);
        qn::resourceSettings.exeDir = folder.string() + "/";
        qn::resourceSettings.imageOrder = {2};  // names without a suffix are looked up as .bmp
        // Four pictures the scripts load as "cg/pic", "cg/strip", "cg/red" and "cg/blue".
        writePicture("pic", 3, 2, kPicture);
        writePicture("strip", 4, 2, kStrip);
        writePicture("red", 2, 2, Pixels(4, 0xFFFF0000));
        writePicture("blue", 2, 2, Pixels(4, 0xFF0000FF));
    }
    void TearDown() override {
        // The working folder is restored before the game folder is removed, so the process is
        // never left in a deleted folder.
        fs::current_path(previousFolder);
        fs::remove_all(folder);
        resetResources();
        qn::layerQueryHooks = {};
        ScriptRunTest::TearDown();
    }
    static void resetResources() {
        qn::pipeline.reset();
        qn::archives.reset();
        qn::resourceSettings.reset();
        qn::looseFiles.reset();
    }

    void writePicture(const std::string& name, int width, int height, const Pixels& pixels) {
        const std::vector<uint8_t> file = bitmap(width, height, pixels);
        // The stream is a temporary, so the file is closed and complete by the end of the
        // statement, before any script reads it.
        std::ofstream(folder / "cg" / (name + ".bmp"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }

    // Compiles "main.qns" and boots it as start-up does: the main layer set "W0" of the screen
    // size exists before the boot task runs.
    void boot(const std::string& source) {
        // The ASSERTs here only return from `boot`; a test that goes on after a failed boot sees
        // the failure through its own checks.
        compile({{"main.qns", source}}, &symbols);
        ASSERT_EQ(qn::createStartupTrees(), 0);
        ASSERT_NE(qn::setUpLayerRoot(kScreenWidth, kScreenHeight), nullptr);
        ASSERT_TRUE(qn::openArchives());
        ASSERT_EQ(qn::bootSystemTask(), 0) << reportText();
    }

    // One frame: the scripts' passes, then the screen composed where it changed.
    void frame() {
        // Running scripts alone does not update the screen. Only the compose step writes W0's
        // pixels, so every `screen` check follows `frame()`.
        runFrames(1);
        ASSERT_EQ(qn::composeWindowRoot(node("W0", qn::kFindGroup), 0), 0);
        qn::endFrameReset();
    }

    // Sets are looked up with kFindGroup and layers with kFindLeaf. The same path can miss under
    // the wrong mode.
    static qn::TaskNode* node(const char* path, int mode = qn::kFindLeaf) {
        return qn::findNode(qn::interp.layerRoot, path, mode);
    }
    static const qn::NodeState* layer(const char* path, int mode = qn::kFindLeaf) {
        const qn::TaskNode* found = node(path, mode);
        // Null when no node exists at the path.
        return found ? qn::layerState(found) : nullptr;
    }
    static Pixels pixelsOf(const qn::NodeState* record) {
        Pixels values;
        // Empty for a missing record or one with no buffer, so a comparison fails instead of
        // reading through null.
        if (!record || !record->baseBuffer.pixels) return values;
        for (int i = 0; i < record->baseBuffer.width * record->baseBuffer.height; ++i)
            values.push_back(qn::readU32(record->baseBuffer.pixels + i * 4));
        return values;
    }
    // The colour of the composed screen.
    static uint32_t screen(int x, int y) {
        // Reads W0's composed pixel, with rows kScreenWidth pixels apart.
        return qn::readU32(layer("W0", qn::kFindGroup)->pixels + (y * kScreenWidth + x) * 4) & kColour;
    }

    fs::path folder;
    fs::path previousFolder;
};

TEST_F(DrawingCommandsTest, LayersComeFromFilesSetsSharedRecordsCropsAndMasks) {
    boot(std::string("*SYSTEM_START\n"
                     "layer path=\"set/\" width=8 height=6 order=2\n"
                     "layer path=\"set/pic\" file=\"cg/pic\" order=1 x=3 y=2\n"
                     "layer path=\"blank\" number=4 file=\"\"\n"
                     "layer path=\"twin\" share=\"set/pic\" order=5\n"
                     "layer path=\"crop\" file=\"cg/pic\" order=6 width=4 height=1\n"
                     "layer path=\"mask\" file=\"cg/strip\" order=7 visible=0\n"
                     "layer path=\"masked\" file=\"cg/strip\" order=8 mask=\"mask\"\n") +
         kIdle);
    // Making layers needs only the scripts to run; nothing here reads the composed screen.
    runFrames(1);
    ASSERT_EQ(reportText(), "");

    const qn::NodeState* set = layer("W0/set", qn::kFindGroup);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(node("W0/set", qn::kFindGroup)->order, 2);
    EXPECT_EQ(set->width, 8);
    EXPECT_EQ(set->loadedHeight, 6);
    EXPECT_EQ(pixelsOf(set), Pixels(48, 0));

    const qn::NodeState* picture = layer("W0/set/pic");
    ASSERT_NE(picture, nullptr);
    // The fully transparent pixel of the file comes back as TRANSPARENT_FILL, while the
    // half-transparent one keeps its value.
    EXPECT_EQ(pixelsOf(picture),
              (Pixels{0xFF112233, 0x80445566, qn::TRANSPARENT_FILL, 0xFF000001, 0xFF000002, 0xFF000003}));
    EXPECT_EQ(picture->hasAlpha, 1);
    EXPECT_EQ(picture->x, 3);
    // Positions are also kept in hundredths: x = 3 gives 300.
    EXPECT_EQ(picture->preciseX, 300);
    EXPECT_EQ(picture->preciseY, 200);

    ASSERT_NE(node("W0/blank.4"), nullptr) << "the number is appended to the path";
    EXPECT_EQ(node("W0/blank.4")->order, 4) << "and orders a layer made without an order";
    // An empty file name makes a layer of one pixel with value 0.
    EXPECT_EQ(pixelsOf(layer("W0/blank.4")), Pixels{0});

    // Sharing gives both layers the same record, and each sharer adds to its count.
    EXPECT_EQ(layer("W0/twin"), picture);
    EXPECT_EQ(picture->refCount, 2u);

    EXPECT_EQ(pixelsOf(layer("W0/crop")), (Pixels{0xFF112233, 0x80445566, qn::TRANSPARENT_FILL, 0xFF000000}))
        << "cut to 4 x 1 from the top left; where the picture ends, opaque black";
    EXPECT_EQ(layer("W0/crop")->loadedWidth, 4);

    Pixels masked = kStrip;
    // Each strip pixel keeps its colour and takes its alpha from the low (blue) byte of the mask
    // pixel at the same place.
    for (size_t i = 0; i < masked.size(); ++i) masked[i] = (masked[i] & 0xFFFFFF) | (kStrip[i] & 0xFF) << 24;
    EXPECT_EQ(pixelsOf(layer("W0/masked")), masked) << "each mask pixel's blue byte is the alpha";
    EXPECT_EQ(layer("W0/masked")->hasAlpha, 1);
}

TEST_F(DrawingCommandsTest, FieldsTakeTheirOperatorsThenTheirLimits) {
    using Read = int64_t (*)(const qn::TaskNode*);
    constexpr Read alpha = [](const qn::TaskNode* n) -> int64_t { return qn::layerState(n)->alpha; };
    constexpr Read x = [](const qn::TaskNode* n) -> int64_t { return qn::layerState(n)->x; };
    constexpr Read preciseX = [](const qn::TaskNode* n) -> int64_t { return qn::layerState(n)->preciseX; };
    constexpr Read y = [](const qn::TaskNode* n) -> int64_t { return qn::layerState(n)->y; };
    constexpr Read order = [](const qn::TaskNode* n) -> int64_t { return n->order; };
    const struct {
        // Every case reboots with layer "a" at order 5, then applies these commands to it.
        const char* commands;  // after `layer path="a" file="" order=5`
        Read read;
        int64_t expected;
    } cases[] = {
        {"alpha=300", alpha, 256},
        {"alpha=30\nlayer path=\"a\" alpha-=50", alpha, 0},
        {"alpha/=0", alpha, 256},
        {"x=5\nlayer path=\"a\" x+=3", x, 8},
        {"x=5\nlayer path=\"a\" x*=3", preciseX, 1500},
        {"precise_x=1234", x, 12},
        {"precise_x=1234\nlayer path=\"a\" x+=0", preciseX, 1200},
        {"precise_y=-250", y, -2},
        {"order=0", order, 1},
        {"order-=10", order, 1},
        {"order*=3", order, 15},
        {"tone=0x2000000", [](const qn::TaskNode* n) -> int64_t { return qn::layerState(n)->toneColour; }, 0x1000000},
        {"saturation*=3", [](const qn::TaskNode* n) -> int64_t { return qn::layerState(n)->saturation; }, 256},
        {"renderer_tone-=0x900000", [](const qn::TaskNode* n) -> int64_t { return qn::layerState(n)->rendererTone; },
         0},
        {"visible=258", [](const qn::TaskNode* n) -> int64_t { return qn::layerState(n)->visible; }, 2},
        {"rule_progress=-5", [](const qn::TaskNode* n) -> int64_t { return qn::layerState(n)->ruleProgress; }, 0},
        {"reuse_buffer=5", [](const qn::TaskNode* n) -> int64_t { return qn::layerState(n)->reuseBuffer; }, 1},
        {"scale_x+=5", [](const qn::TaskNode* n) -> int64_t { return qn::layerState(n)->scaleX; }, 10005},
        {"yaw=250\nlayer path=\"a\" yaw+=150",
         [](const qn::TaskNode* n) -> int64_t { return int64_t(qn::layerState(n)->rendererAngle[0] * 10); }, 4000},
        {"center_y=-9", [](const qn::TaskNode* n) -> int64_t { return qn::layerState(n)->rendererValue[1]; }, -9},
        {"extra2=-7", [](const qn::TaskNode* n) -> int64_t { return qn::layerState(n)->extraValue2; }, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        // Rebooting needs a fresh fixture state, so the fixture's own TearDown and SetUp run for
        // each case. The final TearDown after the test still runs once more.
        TearDown();
        SetUp();
        boot(std::string("*SYSTEM_START\nlayer path=\"a\" file=\"\" order=5\nlayer path=\"a\" ") + c.commands + "\n" +
             kIdle);
        runFrames(1);
        EXPECT_EQ(reportText(), "");
        ASSERT_NE(node("W0/a"), nullptr);
        EXPECT_EQ(c.read(node("W0/a")), c.expected);
    }
}

TEST_F(DrawingCommandsTest, MovesFadesAndNewOrderKeysRecomposeTheScreen) {
    // Each `wait frames=1` ends the commands run in one frame, so each `frame()` below sees the
    // next step.
    boot(std::string("*SYSTEM_START\n"
                     "layer path=\"red\" file=\"cg/red\" order=1\n"
                     "layer path=\"blue\" file=\"cg/blue\" order=1 x=1\n"
                     "wait frames=1\n"
                     "layer path=\"red\" x=4\n"
                     "wait frames=1\n"
                     "layer path=\"red\" order=3 x-=3\n"
                     "wait frames=1\n"
                     "layer path=\"red\" alpha=0\n"
                     "wait frames=1\n"
                     "layer path=\"red\" alpha=256 visible=0\n") +
         kIdle);
    const uint32_t red = 0xFF0000, blue = 0x0000FF;
    frame();
    EXPECT_EQ(screen(0, 0), red);
    // Blue at x = 1 has the same order key as red and was made later, so it covers red's second
    // column.
    EXPECT_EQ(screen(1, 1), blue) << "of two equal order keys the later layer lies on top";
    EXPECT_EQ(screen(3, 0), 0u);
    frame();
    EXPECT_EQ(screen(0, 0), 0u) << "the place the layer left is drawn again";
    EXPECT_EQ(screen(4, 1), red);
    EXPECT_EQ(screen(5, 0), red);
    frame();
    // Red moves to x = 4 − 3 = 1 with order 3, covering blue's left column.
    EXPECT_EQ(screen(1, 0), red) << "the larger order key lies on top";
    EXPECT_EQ(screen(2, 1), red);
    EXPECT_EQ(screen(4, 0), 0u);
    frame();
    EXPECT_EQ(screen(1, 0), blue) << "faded out";
    frame();
    // With alpha restored to 256 but visible set to 0, red still does not show.
    EXPECT_EQ(screen(2, 0), blue) << "hidden";
    EXPECT_EQ(reportText(), "");
}

TEST_F(DrawingCommandsTest, DeletingASetFreesEverythingBelowItAndRecomposesItsArea) {
    // Two nested sets, a layer at the bottom, a second layer in the outer set, and "keeper"
    // sharing the deep layer's record.
    boot(std::string("*SYSTEM_START\n"
                     "layer path=\"set/\" width=8 height=6 order=1\n"
                     "layer path=\"set/inner/\" width=4 height=4 order=1\n"
                     "layer path=\"set/inner/deep\" file=\"cg/red\" order=1\n"
                     "layer path=\"set/top\" file=\"cg/blue\" order=2 x=6\n"
                     "layer path=\"keeper\" share=\"set/inner/deep\" order=5\n"
                     "wait frames=1\n"
                     "layer_delete path=\"set/\"\n"
                     "layer_delete path=\"set/\"\n"
                     "layer_delete path=\"ghost\" number=3\n") +
         kIdle);
    frame();
    EXPECT_EQ(screen(6, 0), 0x0000FFu);
    EXPECT_EQ(layer("W0/keeper")->refCount, 2u);
    frame();
    EXPECT_EQ(reportText(), "") << "deleting what does not exist does nothing";
    EXPECT_EQ(node("W0/set", qn::kFindGroup), nullptr);
    // Only "keeper" is left under W0.
    EXPECT_EQ(node("W0", qn::kFindGroup)->childCount, 1);
    EXPECT_EQ(layer("W0/keeper")->refCount, 1u);
    EXPECT_EQ(pixelsOf(layer("W0/keeper")), Pixels(4, 0xFFFF0000)) << "the shared record stays with its other layer";
    EXPECT_EQ(screen(6, 0), 0u) << "the set's area is drawn again without it";
    // keeper lies at 0, 0 with red pixels, so its area stays red after the set's area is redrawn.
    EXPECT_EQ(screen(1, 1), 0xFF0000u);
}

TEST_F(DrawingCommandsTest, QueriesReadFieldsChildrenAndPixels) {
    // Only window 0 reports a pointer, at screen position (2, 1). Layer "p" sits at (1, 1), so the
    // pointer falls on the layer's pixel (1, 0): 0x80445566 from kPicture.
    qn::layerQueryHooks.windowPointer = [](int window, qn::WindowPointer& pointer) {
        if (window != 0) return false;
        pointer = {2, 1, kScreenWidth, kScreenHeight};
        return true;
    };
    const struct {
        const char* query;
        int64_t expected;
    } numbers[] = {
        {"path=\"p\" exists=1", 1},
        {"path=\"nothing\" exists=1", 0},
        {"path=\"p\" alpha=1 x=1", 100},
        {"path=\"p\" order=1", 7},
        {"path=\"p\" width=1", 3},
        {"path=\"p\" extra1=1", 0},
        {"path=\"s/\" child_count=1", 3},
        {"path=\"s/\" child_is_set=1", 1},
        {"path=\"s/\" child_is_set=1 position=3", 0},
        {"path=\"s/\" find_child=1 extra1=1", 2},
        {"path=\"s/\" find_child=1 extra1=1 extra2=2", 3},
        {"path=\"s/\" find_child=1 extra1=1 position=3", 3},
        {"path=\"s/\" find_child=1 extra1=9", -1},
        {"path=\"s/\" find_child=1", 0},
        {"path=\"p\" child_count=1", 0},
        {"path=\"p\" color=1 point_x=0 point_y=1", 0x000001},
        {"path=\"p\" color=1 point_x=3 point_y=0", -1},
        {"path=\"p\" bounds=1 point_x=2 point_y=128", 1},
        {"path=\"p\" bounds=1 point_x=3 point_y=0", 0},
        {"path=\"p\" bounds=1 point_x=1 point_y=0x80", 0},
        {"path=\"p\" bounds=1 point_x=4 point_y=0x80", 2},
        {"path=\"p\" bounds=1 point_x=3 point_y=255", -1},
        {"path=\"p\" bounds=1 point_x=9 point_y=0", 0},
        {"path=\"p\" pointer_pixel=1", 0x80445566},
        {"path=\"p\" pointer_alpha=1", 0x80},
        {"path=\"p\" pointer_color=1", 0x445566},
        {"path=\"p\" pointer_pixel=1 point_x=0 point_y=0", -1},
        {"path=\"p\" pointer_pixel=0", -1},
        {"path=\"p\" pointer_pixel=9", -1},
    };
    std::string source =
        "global int answer[40]\nglobal str rule = \"x\"\nglobal str missing_rule = \"x\"\n"
        "global str top_name\nglobal str second_name\n"
        "*SYSTEM_START\n"
        "layer path=\"s/\" width=8 height=6 order=1\n"
        "layer path=\"s/c1\" file=\"\" order=1 extra1=1 extra2=2\n"
        "layer path=\"s/c2\" file=\"\" order=2 extra1=1 extra2=3\n"
        "layer path=\"s/sub/\" width=2 height=2 order=3\n"
        "layer path=\"p\" file=\"cg/pic\" order=7 x=1 y=1 alpha=100 rule=\"m\" rule_number=2\n"
        "layer_get path=\"p\" var=rule rule=1\n"
        "layer_get path=\"none\" var=missing_rule rule=1\n"
        "layer_get path=\"s/\" var=top_name child_name=1\n"
        "layer_get path=\"s/\" var=second_name child_name=1 position=2\n";
    for (size_t i = 0; i < std::size(numbers); ++i)
        source += "answer[" + std::to_string(i) + "] = 55\nlayer_get var=answer[" + std::to_string(i) + "] " +
                  numbers[i].query + "\n";
    boot(source + kIdle);
    runFrames(1);
    ASSERT_EQ(reportText(), "");
    for (size_t i = 0; i < std::size(numbers); ++i)
        EXPECT_EQ(intVar("answer", int64_t(i)), numbers[i].expected) << numbers[i].query;
    // The rule name and rule number are joined with a dot.
    EXPECT_EQ(textVar("rule"), "m.2");
    EXPECT_EQ(textVar("missing_rule"), "") << "a missing layer reads as the empty text";
    EXPECT_EQ(textVar("top_name"), "sub") << "positions count from the top child";
    EXPECT_EQ(textVar("second_name"), "c2");
}

TEST_F(DrawingCommandsTest, ImageOperationsRunTheFirstSelectorIntoMadeDestinations) {
    boot(std::string("global int v = 99\n"
                     "*SYSTEM_START\n"
                     "layer path=\"a\" file=\"cg/strip\" order=1\n"
                     "image source=\"a\" dest=\"kept\" invert=1 brightness=1 value=128 left=1 right=2\n"
                     "image source=\"a\" dest=\"inverted\" invert=1 left=-5 right=99\n"
                     "image source=\"a\" dest=\"darker\" brightness=1 value=v+1\n"
                     "image source=\"a\" dest=\"big\" resize_nearest=1 width=8 height=4\n"
                     "layer path=\"set/\" width=4 height=2 order=2\n"
                     "layer path=\"set/c\" file=\"cg/strip\" order=1\n"
                     "image source=\"set/\" dest=\"copy\" copy=1\n"
                     "image source=\"a\" dest=\"n\" font_slot=5 paint_nothing=1\n"
                     "image source=\"a\" font_slot=3\n") +
         kIdle);
    runFrames(1);
    ASSERT_EQ(reportText(), "");

    EXPECT_EQ(pixelsOf(layer("W0/kept")), (Pixels{0xFF405060, 0xFF708090, 0xFFFFFFFF, 0xFF010203}))
        << "brightness comes before invert; the rectangle is columns 1 and 2";
    // The made destination takes order key 1 without one being given.
    EXPECT_EQ(node("W0/kept")->order, 1);
    Pixels inverted;
    for (uint32_t pixel : kStrip) inverted.push_back(pixel ^ kColour);
    EXPECT_EQ(pixelsOf(layer("W0/inverted")), inverted) << "a rectangle past the picture is held inside it";
    // The first strip pixel 0xFF102030 loses 28 per channel: 0x10 − 28 stops at 0, 0x20 − 28 =
    // 0x04 and 0x30 − 28 = 0x14.
    EXPECT_EQ(pixelsOf(layer("W0/darker"))[0], 0xFF000414u) << "value = v + 1 = 100: each channel − 28";
    const qn::NodeState* big = layer("W0/big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->width, 8);
    // Doubling 4 × 2 to 8 × 4 by nearest pixel maps big's column 3 to strip column 1. Its last
    // pixel, row 3 column 7, maps to strip row 1 column 3, index 7.
    EXPECT_EQ(pixelsOf(big)[3], kStrip[1]);
    EXPECT_EQ(pixelsOf(big)[31], kStrip[7]);
    Pixels composed;
    // Only colours are compared, since composing the set need not keep the strip's alpha.
    for (uint32_t pixel : pixelsOf(layer("W0/copy"))) composed.push_back(pixel & kColour);
    Pixels strip;
    for (uint32_t pixel : kStrip) strip.push_back(pixel & kColour);
    EXPECT_EQ(composed, strip) << "a layer set is composed before it is read";
    // The last image line sets font slot 3 without an operation, and the slot is expected back at
    // 0 rather than 3.
    EXPECT_EQ(qn::textDrawing.currentSlot, 0) << "with no operation the font slot goes back to 0";
}

TEST_F(DrawingCommandsTest, FontSlotAndSwapGoOnToTheOperationAfterThem) {
    boot(std::string("*SYSTEM_START\n"
                     "layer path=\"a\" file=\"cg/red\" order=1\n"
                     "layer path=\"b\" file=\"cg/blue\" order=2 x=4\n"
                     "image source=\"a\" dest=\"b\" font_slot=3 swap=1\n") +
         kIdle);
    runFrames(1);
    ASSERT_EQ(reportText(), "");
    // Here the slot is followed by a swap, so it stays 3 after the line.
    EXPECT_EQ(qn::textDrawing.currentSlot, 3);
    EXPECT_EQ(pixelsOf(layer("W0/a")), Pixels(4, 0xFF0000FF)) << "each path names the other layer";
    EXPECT_EQ(layer("W0/a")->x, 0) << "in the other's place";
}

TEST_F(DrawingCommandsTest, ErrorsReportTheirTextAtTheirLine) {
    const struct {
        const char* setup;  // lines before the failing one
        const char* line;
        const char* message;
    } cases[] = {
        {"", "layer path=\"ghost\" x=1",
         "[W0/ghost]レイヤは存在しません。\nレイヤを作成するには画像ファイルを指定してください。"},
        {"", "layer path=\"a\" file=\"cg/red\"", "新しく作成する項目の\n並び順が指定されていません。"},
        {"", "layer path=\"a\" share=\"none\" order=1", "[layer]コマンドで指定された\n[W0/none]が存在しません。"},
        {"", "layer path=\"s/\" file=\"cg/red\" width=2 height=2 order=1",
         "[layer]コマンドの[file]引数は\nレイヤセットには指定できません。"},
        {"layer path=\"s/\" width=2 height=2 order=1\n", "layer path=\"s/\" file=\"cg/red\"",
         "[layer]コマンドの[file]引数は\nレイヤセットには指定できません。"},
        {"", "layer path=\"a\" file=\"cg/red\" order=1 width=1",
         "画像を切り取るには\n幅と高さの両方を指定してください。"},
        {"layer path=\"a\" file=\"cg/red\" order=1\n", "image source=\"a\" brightness=1 value=257",
         "[image]コマンドの[brightness]引数の値 257 が範囲外です。\n(0 ～ 256)"},
        {"layer path=\"a\" file=\"cg/red\" order=1\n", "image source=\"a\" trim=1 value=-1",
         "[image]コマンドの[trim]引数の値 -1 が範囲外です。\n(0 ～ 15)"},
        {"layer path=\"a\" file=\"cg/red\" order=1\n", "image source=\"a\" resize_bilinear=1 width=4",
         "[image]コマンドの[height]引数の値 0 が範囲外です。\n(1 ～ 8192)"},
        {"layer path=\"a\" file=\"cg/red\" order=1\n",
         "image source=\"a\" resize_nearest=1 precise_width=819300 height=1",
         "[image]コマンドの[width]引数の値 8193 が範囲外です。\n(1 ～ 8192)"},
        {"layer path=\"a\" file=\"cg/red\" order=1\n", "image source=\"a\" rotate=1 left=1",
         "[image]コマンドの[rotate]引数(回転)では\n転送元の範囲を指定できません。"},
        {"layer path=\"a\" file=\"cg/red\" order=1\n", "image source=\"a\" mosaic=1 bottom=1",
         "[image]コマンドの[mosaic]引数(モザイク)では\n転送元の範囲を指定できません。"},
        {"layer path=\"a\" file=\"cg/red\" order=1\n", "image source=\"a\" shuffle=1 top=0",
         "[image]コマンドの[shuffle]引数(ピクセルの入れ替え)では\n転送元の範囲を指定できません。"},
        {"layer path=\"a\" file=\"cg/red\" order=1\n", "image source=\"a\" dest=\"b\" swap_all=1 right=1",
         "[image]コマンドの[swap_all]引数(入れ替え)では\n転送元の範囲を指定できません。"},
        {"layer path=\"a\" file=\"cg/red\" order=1\n", "image source=\"a\" copy=1",
         "[image]コマンドの[copy]引数(コピー)には\n転送先の指定が必要です。"},
        {"layer path=\"a\" file=\"cg/red\" order=1\n", "image source=\"a\" swap=1",
         "[image]コマンドの[swap]引数(入れ替え)には\n転送先の指定が必要です。"},
        {"layer path=\"a\" file=\"cg/red\" order=1\n", "image source=\"a\" paint_nothing=1",
         "[image]コマンドの[paint_nothing]引数(描画)には\n転送先の指定が必要です。"},
        {"layer path=\"a\" file=\"cg/red\" order=1\n", "image source=\"a\" dest=\"s/\" copy=1",
         "[W0/s]\nレイヤセットは画像処理の対象に指定できません。"},
        {"layer path=\"a\" file=\"cg/red\" order=1\n", "layer_get path=\"a\" var=answer color=1 point_x=0",
         "[layer_get]コマンドの[color]引数には\n座標の指定が必要です。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TearDown();
        SetUp();
        const std::string setup = c.setup;
        boot("global int answer\n*SYSTEM_START\n" + setup + c.line + "\n" + kIdle);
        runFrames(1);
        const int line = 3 + int(std::count(setup.begin(), setup.end(), '\n'));
        EXPECT_EQ(reportText(), positioned("main.qns", line, c.message));
        EXPECT_EQ(qn::interp.quitRequested, 1);
    }
}

TEST_F(DrawingCommandsTest, QuietCasesMakeNothing) {
    boot(std::string("*SYSTEM_START\n"
                     "layer path=\"s/\" width=4 order=1\n"
                     "layer path=\"t/\" width=4 height=4\n"
                     "switches load_images=0\n"
                     "layer path=\"ghost\" x=1\n"
                     "image source=\"ghost\" invert=1 dest=\"made\"\n"
                     "layer path=\"u/\" width=4 height=4 order=1\n"
                     "layer path=\"u/\" width=0\n") +
         kIdle);
    runFrames(1);
    EXPECT_EQ(reportText(), "");
    EXPECT_EQ(node("W0/s", qn::kFindGroup), nullptr) << "a set needs both sizes";
    EXPECT_EQ(node("W0/t", qn::kFindGroup), nullptr) << "and an order key";
    EXPECT_EQ(node("W0/ghost"), nullptr) << "with the switch off a missing layer is no error";
    EXPECT_EQ(node("W0/made"), nullptr) << "without a source nothing is made";
    const qn::NodeState* unsized = layer("W0/u", qn::kFindGroup);
    ASSERT_NE(unsized, nullptr);
    EXPECT_EQ(unsized->width, 0);
    // The set's width field reads 0 while its buffer keeps the width of 4 it was made with.
    EXPECT_EQ(unsized->baseBuffer.width, 4) << "a width of 0 does not reallocate";
}

TEST_F(DrawingCommandsTest, AMaskOfAnotherSizeEndsTheGame) {
    boot(std::string("*SYSTEM_START\n"
                     "layer path=\"m\" file=\"cg/pic\" order=1\n"
                     "layer path=\"a\" file=\"cg/strip\" order=2 mask=\"m\"\n") +
         kIdle);
    runFrames(1);
    ASSERT_FALSE(clock->messages().empty());
    EXPECT_EQ(clock->messages().back().request.text, "レイヤ画像とマスクレイヤ画像のサイズが異なります。");
    EXPECT_EQ(qn::interp.quitRequested, 1);
}

}  // namespace

// Text drawing with the machine's fonts (the IPA fonts stand in for the Windows Japanese faces):
// where glyphs land, how they are measured, turned and coloured, the font commands, and whole
// lines compared with golden pictures. QN_UPDATE_GOLDEN=1 writes the goldens instead.
#include <gtest/gtest.h>
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/text_encoding.h"
#include "graphics/layer_state.h"
#include "graphics/text_commands.h"
#include "graphics/text_drawing.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/expression_fixture.h"
#include "platform/png_writer.h"

namespace qn {
namespace {

// Pixels equal to this opaque black are skipped as the painted paper around the ink.
constexpr int32_t kOpaqueBlack = static_cast<int32_t>(0xFF000000u);

class TextDrawingTest : public ExpressionTest {
protected:
    // Text drawing is set up after the expression fixture. TearDown resets the shared textDrawing
    // before the base teardown, so each test starts with fresh fonts and slots.
    void SetUp() override {
        ExpressionTest::SetUp();
        setUpTextDrawing();
    }
    void TearDown() override {
        textDrawing.reset();
        ExpressionTest::TearDown();
    }

    // The current slot drawing plainly: one colour, upright, no smoothing, paper painted black.
    static FontSlot& plainSlot(const char* faceUtf8, int32_t size) {
        // Changes the current slot of the shared textDrawing in place and returns it, so callers
        // may set further fields. The face name goes through utf8ToSjis before lookup.
        FontSlot& slot = textDrawing.current();
        slot.fontIndex = findFont(utf8ToSjis(faceUtf8));
        // EXPECT rather than ASSERT, so a missing face is reported and the test goes on with the
        // negative index.
        EXPECT_GE(slot.fontIndex, 0) << faceUtf8;
        slot.smooth = 0;
        slot.gradientPattern = 0;
        slot.colour1 = 0x40C0FF;
        slot.inkOnly = 0;
        slot.size = size;
        slot.height = size;
        return slot;
    }

    static void makeLayer(NodeState& layer, int width, int height, uint32_t fill) {
        // An ASSERT in a void helper leaves only the helper, so the caller goes on with the layer
        // unfilled.
        ASSERT_EQ(allocateCg(&layer.baseBuffer, width, height), 0);
        layer.width = width;
        layer.height = height;
        // Each pixel gets fill's four bytes in machine order, the same order that pixelAt reads
        // back.
        for (int i = 0; i < width * height; ++i) std::memcpy(layer.baseBuffer.pixels + 4 * i, &fill, 4);
    }

    static uint32_t pixelAt(const NodeState& layer, int x, int y) {
        uint32_t pixel;
        // Rows are baseBuffer.width pixels of 4 bytes each; memcpy reads the pixel without an
        // aliasing cast.
        std::memcpy(&pixel, layer.baseBuffer.pixels + (size_t(y) * layer.baseBuffer.width + x) * 4, 4);
        return pixel;
    }

    static std::vector<uint8_t> picture(const NodeState& layer) {
        const CgBuffer& cg = layer.baseBuffer;
        // Copies width × height × 4 bytes from the buffer start, taken as rows laid out without
        // gaps, for whole-picture comparisons.
        return {cg.pixels, cg.pixels + size_t(cg.width) * cg.height * 4};
    }
};

TEST_F(TextDrawingTest, FontListNamesTheWindowsFacesAndTheDefaultIsMsGothic) {
    struct Case {
        const char* face;
        uint8_t proportional;
        uint8_t notJapanese;
        bool required;  // the IPA fonts are the engine's dependencies; others may be missing
    };
    const Case cases[] = {
        {"ＭＳ ゴシック", 0, 0, true},     {"ＭＳ Ｐゴシック", 1, 0, true}, {"ＭＳ 明朝", 0, 0, true},
        {"ＭＳ Ｐ明朝", 1, 0, true},       {"IPAGothic", 0, 0, true},       {"DejaVu Sans", 1, 1, false},
        {"DejaVu Sans Mono", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const int32_t index = findFont(utf8ToSjis(c.face));
        // Required faces must be found, while optional ones are skipped when the machine lacks
        // them and checked when present.
        if (!c.required && index < 0) continue;
        ASSERT_GE(index, 0);
        EXPECT_EQ(textDrawing.fonts[index].proportional, c.proportional);
        EXPECT_EQ(textDrawing.fonts[index].notJapanese, c.notJapanese);
    }
    // Every slot starts on the first case's face, the default.
    for (const FontSlot& slot : textDrawing.slots) EXPECT_EQ(slot.fontIndex, findFont(utf8ToSjis("ＭＳ ゴシック")));
}

TEST_F(TextDrawingTest, GlyphIsDrawnOnlyWhereItsBoxFits) {
    // Size 20 on a 64 × 48 layer: x 45 puts the box's last column at 64 and still draws, while 46
    // draws nothing. Rows must fit: y 28 fills rows 28..47, y 29 is refused, and so are negative
    // positions.
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    struct Case {
        int x, y;
        bool drawn;
    };
    // The last column of the box may stand just past the right edge; it is then left out.
    const Case cases[] = {
        {kWidth - 19, 0, true},  {kWidth - 18, 0, false},  {-1, 0, false},
        {0, kHeight - 20, true}, {0, kHeight - 19, false}, {0, -1, false},
    };
    plainSlot("ＭＳ ゴシック", 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
        NodeState layer;
        makeLayer(layer, kWidth, kHeight, 0);
        const std::vector<uint8_t> before = picture(layer);
        const std::string text = utf8ToSjis("国");
        // The returned x advances by the 20-pixel width whether or not anything was drawn.
        EXPECT_EQ(drawText(text, layer, c.x, c.y, 0), c.x + 20);
        EXPECT_EQ(picture(layer) != before, c.drawn);
        // hasAlpha is set only when the glyph is drawn.
        EXPECT_EQ(layer.hasAlpha, c.drawn ? 1 : 0);
        if (c.drawn) {
            // With inkOnly 0 the box's paper is painted opaque, so even a blank corner has alpha
            // 255.
            EXPECT_EQ(pixelAt(layer, c.x, c.y) >> 24, 0xFFu);
            // The box reaches the last column, and nothing wraps round into the next row.
            if (c.x > 0) {
                // Only the x 45 case reaches column 63. The next row's first pixel, where a column
                // past the edge would wrap to, must stay 0.
                EXPECT_EQ(pixelAt(layer, kWidth - 1, c.y) >> 24, 0xFFu);
                EXPECT_EQ(pixelAt(layer, 0, c.y + 1), 0u);
            }
        }
    }
}

// At size 20 the fixed face gives 20 for full-width characters and 10 for half-width ones, smooth
// or not. The proportional face's narrow letter need only be narrower than W, and W must itself
// fit within 20.
TEST_F(TextDrawingTest, AdvancesOfFixedAndProportionalFonts) {
    struct Case {
        const char* face;
        const char* character;
        int32_t advance;  // 0: only narrower than the wide letter below
    };
    const Case cases[] = {
        {"ＭＳ ゴシック", "あ", 20},
        {"ＭＳ ゴシック", "A", 10},
        {"ＭＳ ゴシック", "i", 10},
        {"ＭＳ Ｐゴシック", "i", 0},
    };
    for (const bool smooth : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.face << " " << c.character << " smooth " << smooth);
            plainSlot(c.face, 20).smooth = smooth;
            const std::string character = utf8ToSjis(c.character);
            // renderGlyph measures with the current slot that plainSlot has just set.
            const GlyphSize size = renderGlyph(character.data(), character.size());
            EXPECT_EQ(size.height, 20);
            if (c.advance) {
                EXPECT_EQ(size.advance, c.advance);
            } else {
                const std::string wide = utf8ToSjis("W");
                // W is taken as the widest letter to compare against, measured in the same slot.
                const int32_t wideAdvance = renderGlyph(wide.data(), 1).advance;
                EXPECT_LT(size.advance, wideAdvance);
                EXPECT_LE(wideAdvance, 20);
            }
        }
    }
}

// An edge makes drawText paint each character several times, at offsets set by the edge value,
// before moving on. The result must equal painting those offsets by hand with edge 0.
TEST_F(TextDrawingTest, EdgesPaintTheGlyphAtTheirOffsetsInOrder) {
    struct Case {
        int64_t edge;
        std::vector<std::pair<int, int>> offsets;  // in painting order
    };
    const Case cases[] = {
        {0, {{0, 0}}},
        {3, {{3, 0}, {0, -3}, {0, 0}, {0, 3}, {-3, 0}}},
        {12, {{2, 0}, {0, 2}, {2, 2}}},
    };
    FontSlot& slot = plainSlot("ＭＳ 明朝", 20);
    slot.smooth = 1;
    slot.gradientPattern = 5;
    slot.colour2 = 0xFF2000;
    const std::string text = utf8ToSjis("永A");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "edge " << c.edge);
        NodeState edged;
        makeLayer(edged, 64, 32, 0);
        // The returned end ignores the edge: 5, plus a full-width 20, plus a half-width 10.
        const int64_t end = drawText(text, edged, 5, 5, c.edge);
        EXPECT_EQ(end, 5 + 20 + 10);
        NodeState expected;
        makeLayer(expected, 64, 32, 0);
        // Each character's paintings come before the next character's.
        for (size_t pos = 0; pos < text.size(); pos += charLength(text, pos)) {
            const std::string character = text.substr(pos, charLength(text, pos));
            const int x = pos == 0 ? 5 : 25;
            for (auto [dx, dy] : c.offsets) drawText(character, expected, x + dx, 5 + dy, 0);
        }
        // Equality is byte for byte, so painting order matters wherever offsets overlap.
        EXPECT_TRUE(picture(edged) == picture(expected));
    }
}

// Pattern 0 paints colour1 flat. Pattern 1 runs from colour1 on row 0 to colour2 on row 23 of the
// 24-pixel box, by screen row, whatever the glyph's direction.
TEST_F(TextDrawingTest, GradientFollowsTheScreenInEveryDirection) {
    struct Case {
        uint8_t pattern;
        uint8_t direction;
        int32_t colour2;    // the colour the bottom row reaches
        int32_t tolerance;  // a turned gradient rounds from the other end
    };
    const Case cases[] = {
        {0, 3, 0x40C0FF, 0}, {0, 1, 0x40C0FF, 0}, {1, 0, 0xFF0010, 0},
        {1, 1, 0xFF0010, 1}, {1, 2, 0xFF0010, 1}, {1, 3, 0xFF0010, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << int(c.pattern) << " direction " << int(c.direction));
        FontSlot& slot = plainSlot("ＭＳ ゴシック", 24);
        slot.gradientPattern = c.pattern;
        slot.direction = c.direction;
        // Pattern 0 gets colour2 black while the expected colour2 equals colour1, showing that
        // colour2 is ignored.
        slot.colour2 = c.pattern == 0 ? 0x000000 : c.colour2;
        NodeState layer;
        makeLayer(layer, 24, 24, 0);
        drawText(utf8ToSjis("■"), layer, 0, 0, 0);
        int inkPixels = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const uint32_t pixel = pixelAt(layer, x, y);
                // With the paper painted, every pixel of the box is opaque.
                ASSERT_EQ(pixel >> 24, 0xFFu);
                if (pixel == uint32_t(kOpaqueBlack)) continue;
                ++inkPixels;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int from = (slot.colour1 >> shift) & 0xFF;
                    const int to = (c.colour2 >> shift) & 0xFF;
                    // Interpolation truncates: the lowest byte from 0xFF to 0x10 at row 12 expects
                    // 255 + (-239 × 12) / 23 = 131.
                    const int expected = from + (to - from) * y / 23;
                    EXPECT_NEAR(int((pixel >> shift) & 0xFF), expected, c.tolerance) << x << ", " << y;
                }
            }
        }
        // More than 200 of the 576 pixels must be ink, so the check cannot pass on an empty box.
        EXPECT_GT(inkPixels, 200);
    }
}

// Drawing a glyph in a 22-pixel square layer must move every upright pixel exactly to its turned
// place, for every direction, smooth or not.
TEST_F(TextDrawingTest, DirectionsTurnTheGlyphClockwise) {
    // Where the upright glyph's pixel (x, y) lands in a square box of side n after d quarter turns.
    struct Turn {
        uint8_t direction;
        int (*x)(int x, int y, int n);
        int (*y)(int x, int y, int n);
    };
    // Direction 1 sends (x, y) to (n − 1 − y, x); with n 22, the top-left (0, 0) lands at the
    // top-right (21, 0).
    const Turn turns[] = {
        {1, [](int, int y, int n) { return n - 1 - y; }, [](int x, int, int) { return x; }},
        {2, [](int x, int, int n) { return n - 1 - x; }, [](int, int y, int n) { return n - 1 - y; }},
        {3, [](int, int y, int) { return y; }, [](int x, int, int n) { return n - 1 - x; }},
    };
    constexpr int kSide = 22;
    // Draws the glyph in a fresh layer the size of the box and returns its bytes, so the box fills
    // the whole layer.
    auto inkOf = [](uint8_t direction, bool smooth) {
        FontSlot& slot = plainSlot("ＭＳ 明朝", kSide);
        slot.direction = direction;
        slot.smooth = smooth;
        NodeState layer;
        makeLayer(layer, kSide, kSide, 0);
        drawText(utf8ToSjis("れ"), layer, 0, 0, 0);
        return picture(layer);
    };
    for (const bool smooth : {false, true}) {
        // The upright picture is drawn once per smoothing setting and compared with each turn.
        const std::vector<uint8_t> upright = inkOf(0, smooth);
        for (const Turn& turn : turns) {
            SCOPED_TRACE(testing::Message() << "direction " << int(turn.direction) << " smooth " << smooth);
            const std::vector<uint8_t> turned = inkOf(turn.direction, smooth);
            int mismatches = 0;
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    const size_t from = (size_t(y) * kSide + x) * 4;
                    const size_t to = (size_t(turn.y(x, y, kSide)) * kSide + turn.x(x, y, kSide)) * 4;
                    // Compares whole 4-byte pixels, and a pixel counts once however many bytes
                    // differ.
                    mismatches += std::memcmp(&upright[from], &turned[to], 4) != 0;
                }
            }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

// Command 26 and 27 run on argument records built by hand.
class FontCommandTest : public TextDrawingTest {
protected:
    // One argument: its number within the command, an expression source for assemble, and an op
    // byte stored in the record.
    struct Argument {
        uint16_t number;
        std::string source;  // assembled expression
        uint8_t op = 0;
    };

    void SetUp() override {
        TextDrawingTest::SetUp();
        CommandDefinitions& defs = commandDefinitions;
        // Fresh tables sized 28 so that commands 26 and 27 can be indexed; the other commands stay
        // unnamed.
        defs.reset();
        defs.commandNames.assign(28, "");
        defs.argumentNames.assign(28, {});
        defs.argumentValueTypes.assign(28, {});
        defs.argumentCheckCodes.assign(28, {});
        defs.commandNames[26] = "font";
        defs.argumentNames[26] = {"slot",     "font",      "face",     "smooth", "color1", "color2",
                                  "gradient", "direction", "ink_only", "size",   "height", "bold"};
        // Value type 1 marks the face argument, the one the tests give quoted strings; the rest
        // are 0.
        defs.argumentValueTypes[26] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        defs.argumentCheckCodes[26].assign(12, 0);
        defs.commandNames[27] = "font_get";
        defs.argumentNames[27].assign(19, "");
        defs.argumentNames[27][0] = "font";
        defs.argumentValueTypes[27].assign(19, 0);
        // Argument 17 of command 27 likewise takes a quoted string.
        defs.argumentValueTypes[27][17] = 1;
        defs.argumentCheckCodes[27].assign(19, 0);
        // Both report formats take the command name, the argument name and two numbers. The tests
        // show these as the value followed by the least or greatest allowed.
        for (const ErrorRow& row :
             {ErrorRow{101010, "E101010 %s %s %lld %lld"}, ErrorRow{101240, "E101240 %s %s %lld %lld"}})
            errors.rows.push_back(row);
        // Binding fills commandTable with the handlers that run calls.
        bindTextCommands();
    }
    void TearDown() override {
        // currentContext pointed at this fixture's context_, so it is cleared before that member
        // goes away.
        commandDefinitions.reset();
        args.reset();
        interp.currentContext = nullptr;
        TextDrawingTest::TearDown();
    }

    // Runs the command's handler from the table on these arguments.
    int run(int command, const std::vector<Argument>& arguments) {
        // Each argument becomes a 12-byte record: its number, a kind byte of 3 for sources
        // starting with M (as quoted makes) and 1 otherwise, the op, the code length, and the
        // code's offset into data_.
        records_.clear();
        data_.clear();
        for (const Argument& argument : arguments) {
            const std::vector<uint8_t> code = assemble(argument.source);
            uint8_t record[12];
            writeU16(record, argument.number);
            record[2] = argument.source[0] == 'M' ? 3 : 1;
            record[3] = argument.op;
            writeU32(record + 4, static_cast<uint32_t>(code.size()));
            writeU32(record + 8, static_cast<uint32_t>(data_.size()));
            records_.insert(records_.end(), record, record + 12);
            data_.insert(data_.end(), code.begin(), code.end());
        }
        // The context points into these members, so records_ and data_ must stay unchanged until
        // the handler returns.
        count_ = static_cast<uint8_t>(arguments.size());
        recordStart_ = records_.data();
        context_.argumentCounts = &count_;
        // argumentRecords takes the address of recordStart_, which itself points at the first
        // record.
        context_.argumentRecords = &recordStart_;
        context_.argumentData = data_.data();
        interp.currentContext = &context_;
        interp.currentCommand = 0;
        // Returns the result of the handler in the command's table entry.
        return commandTable[command]();
    }

    // An expression source: M followed by the text from utf8ToSjis, in double quotes.
    static std::string quoted(const char* utf8) { return "M\"" + utf8ToSjis(utf8) + "\""; }

private:
    std::vector<uint8_t> records_;
    std::vector<uint8_t> data_;
    uint8_t count_ = 0;
    const void* recordStart_ = nullptr;
    ScriptContext context_;
};

// Font numbers count from 1. A 0 is reported against the least value 1, and count + 1 against the
// count. A refused command returns -1 and requests quitting.
TEST_F(FontCommandTest, FontNumbersOutsideTheListAreReported) {
    const long long count = static_cast<long long>(textDrawing.fonts.size());
    const std::string over = std::to_string(count + 1);
    // Op 2 subtracts 100 from the current 1-based number, and the report names the result.
    const std::string lowered = std::to_string(textDrawing.current().fontIndex + 1 - 100);
    struct Case {
        int command;
        std::vector<Argument> arguments;
        std::string report;
    };
    const Case cases[] = {
        {26, {{1, "0"}}, "E101010 font font 0 1"},
        {26, {{1, over}}, "E101240 font font " + over + " " + std::to_string(count)},
        {26, {{1, "100", 2}}, "E101010 font font " + lowered + " 1"},  // subtracted from the current number
        {27, {{0, "0"}, {1, "1"}, {18, "$1000"}}, "E101010 font_get font 0 1"},
        {27, {{0, over}, {13, "1"}, {18, "$1000"}}, "E101240 font_get font " + over + " " + std::to_string(count)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        // Reports are cleared before each case so that only its own line is compared.
        clearReports();
        EXPECT_EQ(run(c.command, c.arguments), -1);
        EXPECT_EQ(reported(), c.report);
        EXPECT_EQ(interp.quitRequested, 1);
    }
}

TEST_F(FontCommandTest, SettingsAreLimitedAndReadBack) {
    // Slot 3 gets the Mincho face by name and settings pushed past their ranges.
    ASSERT_EQ(run(26, {{0, "3"}, {2, quoted("ＭＳ 明朝")}, {9, "300", 1}, {6, "-4", 2}, {4, "5"}, {3, "7"}}), 0);
    // Argument 0 both selects slot 3 and makes it the current slot.
    EXPECT_EQ(textDrawing.currentSlot, 3);
    const FontSlot& slot = textDrawing.slots[3];
    EXPECT_EQ(slot.fontIndex, findFont(utf8ToSjis("ＭＳ 明朝")));
    // Values pushed out of range end at the expected limits: size 300 with op 1 gives 256, and
    // pattern -4 with op 2 gives 5. Colour1 and smooth take 5 and 7 as given.
    EXPECT_EQ(slot.size, 256);
    EXPECT_EQ(slot.gradientPattern, 5);
    EXPECT_EQ(slot.colour1, 5);
    EXPECT_EQ(slot.smooth, 7);
    // An unknown face leaves the font alone.
    ASSERT_EQ(run(26, {{2, quoted("無いフォント")}}), 0);
    EXPECT_EQ(slot.fontIndex, findFont(utf8ToSjis("ＭＳ 明朝")));
    ASSERT_EQ(run(26, {{0, "20"}}), 0);
    // A slot number past the end selects the last slot.
    EXPECT_EQ(textDrawing.currentSlot, kFontSlotCount - 1);

    // Readings of slot 0 (untouched), of the list, and of the current slot's measurements.
    textDrawing.currentSlot = 0;
    const std::vector<FontListEntry>& fonts = textDrawing.fonts;
    int64_t latinFont = 1;  // a font that is not Japanese, when the machine has one
    while (latinFont <= int64_t(fonts.size()) && fonts[latinFont - 1].notJapanese == 0) ++latinFont;
    // latinFont is the 1-based number of the first non-Japanese font. When none exists the search
    // runs past the list, so font 1 is used and a flag of 0 is expected.
    const int64_t latinFlag = latinFont <= int64_t(fonts.size()) ? 1 : 0;
    if (!latinFlag) latinFont = 1;
    struct Reading {
        std::vector<Argument> arguments;
        int64_t value;
    };
    // Each reading asks for one value by argument number and expects it in integer element 0.
    const Reading readings[] = {
        {{{14, "1"}, {17, quoted("x")}, {8, "1"}}, 20},  // a setting of slot 0 comes first
        {{{2, "1"}}, 1},
        {{{6, "1"}}, 0},
        {{{11, "1"}}, static_cast<int64_t>(textDrawing.fonts.size())},
        {{{11, "0"}}, 0},
        {{{12, "1"}, {8, "1"}}, 20},
        {{{14, "1"}, {17, quoted("漢")}}, 20},
        {{{14, "1"}, {17, quoted("x")}}, 10},
        {{{15, "1"}, {17, quoted("x")}}, 20},
        {{{13, "1"}, {0, std::to_string(latinFont)}}, latinFlag},
        {{{13, "1"}}, 0},
        {{}, 0},
    };
    for (const Reading& reading : readings) {
        std::vector<Argument> arguments = reading.arguments;
        // Argument 18 gives the destination, which is read back as integer element 0.
        arguments.push_back({18, "$1000"});
        // Element 0 starts at -7, so even an expected 0 must actually be written.
        ASSERT_EQ(setIntElement(kInt, 0, -7), 0);
        ASSERT_EQ(run(27, arguments), 0);
        EXPECT_EQ(getIntElement(kInt, 0), reading.value) << arguments.front().number;
    }
    // Argument 1 with a font number reads that font's name into text element 0, which must match
    // the face looked up.
    ASSERT_EQ(run(27, {{1, "1"}, {0, std::to_string(findFont(utf8ToSjis("ＭＳ Ｐ明朝")) + 1)}, {18, "$1003"}}), 0);
    uint32_t length = 0;
    EXPECT_EQ(sjisToUtf8(getTextElement(kText, 0, &length)), "ＭＳ Ｐ明朝");
}

// One line of mixed Japanese and Latin text, as a game shows it.
std::filesystem::path goldenFolder() { return std::filesystem::path(QN_TEST_SOURCE_DIR) / "golden"; }

// Decodes a PNG into 8-bit RGBA with spng. A missing file or a failed header read gives an empty
// vector and leaves width and height untouched. A failed decode also gives an empty vector but
// still sets them.
std::vector<uint8_t> readGolden(const std::filesystem::path& path, int* width, int* height) {
    std::vector<uint8_t> rgba;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return rgba;
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_file(context, file);
    spng_ihdr header{};
    size_t size = 0;
    if (spng_get_ihdr(context, &header) == 0 && spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size) == 0) {
        rgba.resize(size);
        if (spng_decode_image(context, rgba.data(), size, SPNG_FMT_RGBA8, 0) != 0) rgba.clear();
        *width = static_cast<int>(header.width);
        *height = static_cast<int>(header.height);
    }
    spng_ctx_free(context);
    std::fclose(file);
    return rgba;
}

// Each case draws the same line in one face, with its own smoothing, ink-only, pattern, edge and
// background, then compares it with a stored PNG.
TEST_F(TextDrawingTest, LinesMatchTheirGoldenPictures) {
    struct Case {
        const char* file;
        const char* face;
        uint8_t smooth;
        uint8_t inkOnly;
        uint8_t pattern;
        int64_t edge;
        uint32_t background;
    };
    const Case cases[] = {
        {"text_gothic_smooth.png", "ＭＳ ゴシック", 1, 0, 1, 0, 0x00000000},
        {"text_gothic_plain.png", "ＭＳ ゴシック", 0, 1, 5, 12, 0xFF203040},
        {"text_mincho_smooth.png", "ＭＳ 明朝", 1, 1, 3, 2, 0xFF203040},
        {"text_mincho_plain.png", "ＭＳ 明朝", 0, 0, 7, 0, 0x00000000},
    };
    const std::string line = utf8ToSjis("こんにちは、QUARNE 世界！");
    // Goldens are written instead of compared only when QN_UPDATE_GOLDEN is exactly 1.
    const bool update = std::getenv("QN_UPDATE_GOLDEN") && std::string(std::getenv("QN_UPDATE_GOLDEN")) == "1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FontSlot& slot = plainSlot(c.face, 24);
        slot.smooth = c.smooth;
        slot.inkOnly = c.inkOnly;
        slot.gradientPattern = c.pattern;
        slot.colour1 = 0xFFE040;
        slot.colour2 = 0xE02060;
        NodeState layer;
        makeLayer(layer, 320, 36, c.background);
        // The end x counts 6 full-width characters, 7 half-width ones including the space, and 3
        // more full-width, at 24 and 12 pixels: 6 + 144 + 84 + 72 = 306.
        EXPECT_EQ(drawText(line, layer, 6, 5, c.edge), 6 + 24 * 6 + 12 * 7 + 24 * 3);
        const std::filesystem::path path = goldenFolder() / c.file;
        const CgBuffer& cg = layer.baseBuffer;
        if (update) {
            std::filesystem::create_directories(goldenFolder());
            // The layer's pixels are handed over with their stride, and the case then skips the
            // comparison.
            ASSERT_TRUE(writePng(path.string(), PictureView{cg.pixels, cg.width, cg.height, cg.stride()}));
            continue;
        }
        int width = 0;
        int height = 0;
        const std::vector<uint8_t> golden = readGolden(path, &width, &height);
        // A missing golden fails here, naming the way to create it.
        ASSERT_FALSE(golden.empty()) << "no golden picture " << path << " (QN_UPDATE_GOLDEN=1 writes it)";
        ASSERT_EQ(width, cg.width);
        ASSERT_EQ(height, cg.height);
        int differing = 0;
        for (int i = 0; i < width * height; ++i) {
            const uint8_t* bgra = cg.pixels + 4 * i;
            const uint8_t* rgba = golden.data() + 4 * i;
            // The layer's bytes and the golden's are compared with bytes 0 and 2 crosswise, since
            // the layer keeps blue first and the golden red first. A pixel counts once however
            // many bytes differ.
            differing += bgra[0] != rgba[2] || bgra[1] != rgba[1] || bgra[2] != rgba[0] || bgra[3] != rgba[3];
        }
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
}  // namespace qn

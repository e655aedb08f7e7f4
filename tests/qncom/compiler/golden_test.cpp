// Small sources whose compiled bytes are written out by hand from the file layouts: the
// argument records of assignments, text lines, condition blocks, loops, calls, and the index
// and configuration files of a two-script project.
#include "qncom/compiler/project_fixture.h"

#include "base/little_endian.h"
#include "base/script_key.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qn::qncom::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Concatenates the parts in the order given; an empty list yields an empty vector.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
Bytes raw(std::initializer_list<int> values) {
    Bytes out;
    // Only the low eight bits of each value survive the cast, so a negative operand such as -13
    // becomes 0xF3 and a char opcode becomes its character code.
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Low byte first: le16(0x1234) gives 0x34 then 0x12, and bits above the sixteenth are dropped.
Bytes le16(uint32_t v) { return raw({static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF)}); }
// Built from two 16-bit halves, low half first, so le32 and le64 stay little-endian without byte
// loops of their own.
Bytes le32(uint32_t v) { return cat({le16(v & 0xFFFF), le16(v >> 16)}); }
Bytes le64(uint64_t v) { return cat({le32(static_cast<uint32_t>(v)), le32(static_cast<uint32_t>(v >> 32))}); }
Bytes zeros(size_t count) { return Bytes(count, 0); }

// The common start: magic, format version 555, the file's count.
Bytes header(uint32_t count) { return cat({text("QNBN"), le32(555), le32(count)}); }

// Byte-code instructions: opcode, 16-bit operand length, operand.
Bytes op(char opcode) { return raw({opcode, 0, 0}); }
Bytes B(int v) { return raw({'B', 1, 0, v}); }
// The cast to uint16_t gives negative values their two's-complement form, so W(-200) writes 0x38
// then 0xFF.
Bytes W(int v) { return cat({raw({'W', 2, 0}), le16(static_cast<uint16_t>(v))}); }
Bytes I(int32_t v) { return cat({raw({'I', 4, 0}), le32(static_cast<uint32_t>(v))}); }
Bytes L(int64_t v) { return cat({raw({'L', 8, 0}), le64(static_cast<uint64_t>(v))}); }
Bytes F(double v) {
    uint64_t bits;
    // memcpy copies the bit pattern of the double into an integer, which is then written low byte
    // first like any 64-bit value.
    std::memcpy(&bits, &v, 8);
    return cat({raw({'F', 8, 0}), le64(bits)});
}
// The three operand bytes are the prefix byte, zero when there is none, then the 16-bit variable
// number.
Bytes variable(char opcode, int number, char prefix = 0) { return cat({raw({opcode, 3, 0, prefix}), le16(number)}); }
Bytes H(int number, char prefix = 0) { return variable('H', number, prefix); }
Bytes V(int number, char prefix = 0) { return variable('V', number, prefix); }
// The length counts the body plus both delimiter bytes, so M("q") has length 3 and takes six bytes
// in all.
Bytes M(std::string_view body, char delimiter = '"') {
    return cat(
        {raw({'M'}), le16(static_cast<uint32_t>(body.size() + 2)), raw({delimiter}), text(body), raw({delimiter})});
}

// A command entry and an argument record of a script.
Bytes command(int slot, int records, uint16_t shape = 0) { return cat({raw({slot, records}), le16(shape)}); }
// Each record is twelve bytes. Offset is a byte position in the data section, and the cases below
// find it by adding up the lengths of earlier records.
Bytes record(int number, int mode, int op, uint32_t length, uint32_t offset) {
    return cat({le16(number), raw({mode, op}), le32(length), le32(offset)});
}
// One 32-bit line number per command entry, so in every case this list is as long as the command
// section.
Bytes lines(std::initializer_list<int> numbers) {
    Bytes out;
    for (int n : numbers) out = cat({out, le32(static_cast<uint32_t>(n))});
    return out;
}

// The four sections in file order; scriptFile and expectScript both index them in this order.
struct ScriptSections {
    Bytes commands, records, data, lines;
};

// The whole script file: header with the section sizes and the script number, then the four
// sections, each scrambled from its own start.
Bytes scriptFile(const ScriptSections& s, uint32_t number) {
    // Copies, so the scrambling below leaves the caller's expected sections untouched.
    Bytes sections[4] = {s.commands, s.records, s.data, s.lines};
    const std::array<uint8_t, 4> key = scriptKey();
    // The header count is the number of four-byte command entries. The 12-byte header and five
    // 32-bit fields make up the 32 bytes that expectScript skips.
    Bytes out =
        cat({header(static_cast<uint32_t>(s.commands.size() / 4)), le32(static_cast<uint32_t>(s.commands.size())),
             le32(static_cast<uint32_t>(s.records.size())), le32(static_cast<uint32_t>(s.data.size())),
             le32(static_cast<uint32_t>(s.lines.size())), le32(number)});
    for (Bytes& section : sections) {
        // The key index restarts at zero for each section because i starts over, so a section's
        // scrambled bytes do not depend on the sizes of the sections before it.
        for (size_t i = 0; i < section.size(); ++i) section[i] ^= key[i % 4];
        out = cat({out, section});
    }
    return out;
}

// Compares the descrambled sections first (readable failures), then the whole file.
void expectScript(const Bytes& file, const ScriptSections& expected, uint32_t number) {
    // Guards the header reads below. A failing ASSERT returns only from this helper, and the
    // calling test keeps running.
    ASSERT_GE(file.size(), 32u);
    size_t at = 32;
    const Bytes* wanted[4] = {&expected.commands, &expected.records, &expected.data, &expected.lines};
    const char* names[4] = {"commands", "argument records", "argument data", "line numbers"};
    for (int s = 0; s < 4; ++s) {
        // Section sizes follow the 12-byte header, one 32-bit field per section in the order
        // commands, records, data, lines.
        size_t size = readU32(file.data() + 12 + 4 * s);
        ASSERT_LE(at + size, file.size()) << names[s];
        Bytes section(file.begin() + static_cast<std::ptrdiff_t>(at),
                      file.begin() + static_cast<std::ptrdiff_t>(at + size));
        // scrambleSection is run with the same key as scriptFile, and the result must match the
        // plain expected section, so it is expected to undo the XOR.
        scrambleSection(section, scriptKey());
        EXPECT_EQ(section, *wanted[s]) << names[s];
        at += size;
    }
    // The whole-file check also covers the header fields that the section loop skips, such as the
    // command count and the script number.
    EXPECT_EQ(file, scriptFile(expected, number));
}

CompileResult compileOne(const TempProject& project) {
    CompileResult result = project.compile();
    // EXPECT rather than ASSERT lets a loop go on to its next case, so callers test ok()
    // themselves before reading any output.
    EXPECT_TRUE(result.ok()) << renderedDiagnostics(result);
    return result;
}

// An assignment line after fixed declarations: x 1000, y 1001, r 1002 (real), s 1003 (text),
// arr 1004 (3 × 4).
struct AssignmentCase {
    const char* line;
    // Bytes of the assigned variable, placed first in the data section and covered by the first
    // record.
    Bytes target;
    // Operation field of the first record: 0 for plain assignment, 1 for += and ++, 2 for -= and
    // --, and 8 for ^= in the cases below.
    int op;
    // Mode of the value record: 1 for integer values, 2 for real and 3 for text in the cases
    // below.
    int mode;
    Bytes value;
};

TEST(Golden, AssignmentRecords) {
    const int x = 1000, y = 1001, r = 1002, s = 1003, arr = 1004;
    const AssignmentCase cases[] = {
        {"x = 1 + 2 * y", H(x), 0, 1, cat({B(1), B(2), H(y), op('*'), op('+')})},
        {"x = 1 + 2 * 3 + y", H(x), 0, 1, cat({B(7), H(y), op('+')})},  // the constant part folds
        {"x = (y + 1) * 2", H(x), 0, 1, cat({H(y), B(1), op('+'), B(2), op('*')})},
        {"x = 300 * 1000", H(x), 0, 1, I(300000)},
        {"x = -200", H(x), 0, 1, W(-200)},
        {"x = 5000000000", H(x), 0, 1, L(5000000000)},
        {"x = -9223372036854775808", H(x), 0, 1, L(INT64_MIN)},
        {"x = -7 / 2 + -7 % 2 * 10", H(x), 0, 1, B(-13)},  // truncation toward zero: -3 + -1 * 10
        {"x ^= 0x1F", H(x), 8, 1, B(31)},
        {"x++", H(x), 1, 1, B(1)},
        {"x--", H(x), 2, 1, B(1)},
        {"x = !y", H(x), 0, 1, cat({H(y), B(0), op('=')})},
        {"x = ~y", H(x), 0, 1, cat({H(y), B(-1), op('^')})},
        {"x = y == 1 && s != \"q\"", H(x), 0, 1, cat({H(y), B(1), op('='), H(s), M("q"), op('!'), op('&')})},
        {"x = y * 1.5", H(x), 0, 2, cat({H(y), F(1.5), op('*')})},  // a real makes the whole real
        {"x = r", H(x), 0, 2, H(r)},
        {"x = `arr[2, 3]", H(x), 0, 1, cat({V(arr, '`'), B(2), op(','), B(3), op(')')})},
        {"x = #y", H(x), 0, 1, H(y, '#')},
        {"x = @param_int[1]", H(x), 0, 1, cat({V(53), B(1), op(')')})},
        {"x = @key_state[2]", H(x), 0, 1, H(149)},  // one of a row of numbered variables
        {"r = 1.5 * 2", H(r), 0, 2, B(3)},          // whole reals are written as integers
        {"r += 0.25", H(r), 1, 2, F(0.25)},
        {"r = 7 / 2", H(r), 0, 2, F(3.5)},  // a real target is computed with reals by the run time
        {"s = \"a\" + \"b\"", H(s), 0, 3, M("ab")},
        {"s = str(y * 2)", H(s), 0, 3, cat({H(y), B(2), op('*'), op('s')})},
        {"s += \"it's\"", H(s), 1, 3, M("it's")},
        {"s = \"say \\\"hi\\\"\"", H(s), 0, 3, M("say \"hi\"", '\'')},  // the delimiter avoids the quotes
        {"s = \"a\\\\b\\n\"", H(s), 0, 3, M("a\\\\b\n")},               // a backslash is doubled
        {"arr[1, y] -= 2", cat({V(arr), B(1), op(','), H(y), op(')')}), 2, 1, B(2)},
        {"arr[] = 7", variable('v', arr), 0, 1, B(7)},
    };
    for (const AssignmentCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case gets a new project, so no case can change the variable numbers or output of
        // another.
        TempProject project;
        project.write("main.qns",
                      std::string("global int x\nglobal int y\nglobal real r\nglobal str s\nglobal int arr[3, 4]\n"
                                  "*SYSTEM_START\n") +
                          c.line + "\n");
        CompileResult result = compileOne(project);
        if (!result.ok()) continue;
        ScriptSections expected;
        // One entry for the assignment with its two records, then a closing entry with none.
        expected.commands = cat({command(53, 2), command(79, 0)});
        // The target's record starts at offset 0 and the value's record right after it. For x =
        // -200 the value record has length 5 at offset 6.
        expected.records =
            cat({record(0, 1, c.op, static_cast<uint32_t>(c.target.size()), 0),
                 record(1, c.mode, 0, static_cast<uint32_t>(c.value.size()), static_cast<uint32_t>(c.target.size()))});
        expected.data = cat({c.target, c.value});
        expected.lines = lines({7, 7});
        expectScript(compiledFile(result, "qnt00000.qbn"), expected, 0);
    }
}

// Whole scripts: text lines, a condition block, a while loop, a call and a return.
struct ScriptCase {
    const char* what;
    const char* source;
    ScriptSections expected;
};

TEST(Golden, Scripts) {
    const int a = 1000;
    // Thirteen bytes (6 + 4 + 3), the length of the first record in the if case.
    const Bytes condition = cat({H(a), B(1), op('=')});
    // Twenty bytes (6 + 4 + 3 + 4 + 3), the length of the condition record in the while case.
    const Bytes whileCondition = cat({H(a), B(3), op('<'), B(0), op('=')});  // leaves the loop when a < 3 is 0
    const Bytes label = M("f");
    const Bytes real = F(2.5);
    // In the if case the mode-0 records use no data, and their length field equals a command
    // index: 3 for the elif entry, 8 for the end entry and 6 for the else entry. In the text case,
    // 20 equals 7 + 6 + 7, the data bytes of the first line, and 30 adds the second line's 10.
    const ScriptCase cases[] = {
        {"text lines: literal text, a value, escapes and Japanese",
         "global int a\n*SYSTEM_START\nScore: {a} points\n「あ」\\n\\{x\\}\n",
         {cat({command(108, 1), command(112, 1), command(108, 1), command(81, 1), command(108, 1), command(81, 1),
               command(79, 0)}),
          cat({record(0, 0, 0, 7, 0), record(0, 1, 0, 6, 7), record(0, 0, 0, 7, 13), le32(1), le32(3),
               le32(20),  // unit 1 of script 0, line 3
               record(0, 0, 0, 10, 20), le32(2), le32(4), le32(30)}),
          cat({text("Score: "), H(a), text(" points"), raw({0x81, 0x75, 0x82, 0xA0, 0x81, 0x76, '\n', '{', 'x', '}'})}),
          lines({3, 3, 3, 3, 4, 4, 4})}},
        {"if, elif, else: target A is the next branch, target B the end",
         "global int a\n*SYSTEM_START\nif a == 1\n    a = 2\nelif a\n    a = 3\nelse\n    a = 4\nend\n",
         {cat({command(44, 3), command(53, 2), command(45, 0), command(11, 2), command(53, 2), command(45, 0),
               command(11, 0), command(53, 2), command(48, 0), command(79, 0)}),
          cat({record(0, 1, 0, 13, 0), record(1, 0, 0, 3, 13), record(2, 0, 0, 8, 13), record(0, 1, 0, 6, 13),
               record(1, 1, 0, 4, 19), record(0, 1, 0, 6, 23), record(1, 0, 0, 6, 29), record(0, 1, 0, 6, 29),
               record(1, 1, 0, 4, 35), record(0, 1, 0, 6, 39), record(1, 1, 0, 4, 45)}),
          cat({condition, H(a), B(2), H(a), H(a), B(3), H(a), B(4)}), lines({3, 4, 5, 5, 6, 7, 7, 8, 9, 9})}},
        {"while with next and break: a loop whose first block leaves it",
         "global int a\n*SYSTEM_START\nwhile a < 3\n    a += 1\n    if a == 2\n        next\n    end\n    break\nend\n",
         {cat({command(55, 3), command(44, 3), command(56, 0), command(48, 0), command(53, 2), command(44, 3),
               command(57, 0), command(48, 0), command(56, 0), command(58, 0), command(79, 0)}),
          cat({record(0, 0, 0, 0, 0), record(1, 1, 0, 4, 0), record(2, 0, 0, 9, 4), record(0, 1, 0, 20, 4),
               record(1, 0, 0, 0, 24), record(2, 0, 0, 3, 24), record(0, 1, 1, 6, 24), record(1, 1, 0, 4, 30),
               record(0, 1, 0, 13, 34), record(1, 0, 0, 0, 47), record(2, 0, 0, 7, 47)}),
          cat({B(-1), whileCondition, H(a), B(1), H(a), B(2), op('=')}), lines({3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 9})}},
        {"a call with mixed parameters and a return with values",
         "global real a\n*SYSTEM_START\ncall *f(1, \"a\", 2.5, a, 3)\n*f\nreturn 7, \"z\"\n",
         // Two integers, two reals, one text: 2 << 3 | 1 << 9 | 2 >> 2 | (2 & 3) << 14.
         {cat({command(43, 6, 0x8210), command(79, 2, 0x0208), command(79, 0)}),
          cat({record(0, 3, 0, 6, 0), record(1, 1, 0, 4, 6), record(33, 3, 0, 6, 10), record(17, 2, 0, 11, 16),
               record(18, 2, 0, 6, 27), record(2, 1, 0, 4, 33), record(0, 1, 0, 4, 37), record(32, 3, 0, 6, 41)}),
          cat({label, B(1), M("a"), real, H(a), B(3), B(7), M("z")}), lines({3, 5, 5})}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempProject project;
        project.write("main.qns", c.source);
        CompileResult result = compileOne(project);
        // A failed compile was already reported by compileOne, so only the comparison is skipped.
        if (result.ok()) expectScript(compiledFile(result, "qnt00000.qbn"), c.expected, 0);
    }
}

// Two scripts, two labels and a configuration: the index files whole.
TEST(Golden, IndexAndConfigurationFiles) {
    TempProject project;
    // The list file below numbers a.qns as script 0 and b/c.qns as script 1.
    project.write("a.qns", "*SYSTEM_START\njump *next\n");
    project.write("b/c.qns", "global int g = 5\n*next\nHi\n");
    project.write("qnproject.ini",
                  "title = テスト\nwidth = 800\nheight = 600\nimage_order = webp png\nsound_order = wav\n"
                  "frame = 0\nversion = 7\n");
    CompileResult result = compileOne(project);
    if (!result.ok()) return;

    // Highest variable number (one user variable), then the version setting.
    EXPECT_EQ(compiledFile(result, "qnt.qbn"), cat({header(1000), le32(7)}));
    // Each entry holds the script number, the name length, the name with its forward slash,
    // sixteen zero bytes and a zero 32-bit field.
    EXPECT_EQ(compiledFile(result, "qnt_list.qbn"), cat({header(2), le32(0), le32(5), text("a.qns"), zeros(16), le32(0),
                                                         le32(1), le32(7), text("b/c.qns"), zeros(16), le32(0)}));

    // MurmurHash2 of "SYSTEM_START" is 0x674E0092 and of "next" 0xAA09E79D: buckets up to 0x67
    // start at label 0, 0x68 to 0xAA at label 1, the rest at the end.
    Bytes buckets;
    // Bucket b holds the index of the first label whose hash's top byte is at least b. So bucket
    // 0x67 gives 0, 0x68 gives 1 and 0xAB gives 2, one past the last label.
    for (int b = 0; b < 256; ++b) buckets = cat({buckets, le32(b <= 0x67 ? 0 : b <= 0xAA ? 1 : 2)});
    // Label entries follow in hash order, each starting with a one-byte name length: 12 for
    // SYSTEM_START and 4 for next.
    EXPECT_EQ(compiledFile(result, "qnl.qbn"),
              cat({header(2), buckets, raw({12}), text("SYSTEM_START"), le32(0x674E0092), le32(0), le16(0), raw({0, 0}),
                   raw({4}), text("next"), le32(0xAA09E79D), le32(0), le16(1), raw({0, 0})}));

    // The final 16-bit field counts the six title bytes that follow it.
    EXPECT_EQ(compiledFile(result, "qncfg.qbn"),
              cat({header(0), le32(0), le32(800), le32(600), le32(0), raw({6, 1, 0, 0, 0, 0, 0, 0}),  // webp png
                   raw({2, 0, 0, 0}),                                                                 // wav
                   le32(0), le32(1), le32(1), le32(0), le32(0), le32(0), le32(1), le32(0), le32(0), le16(6),
                   raw({0x83, 0x65, 0x83, 0x58, 0x83, 0x67})}));

    // The user variable's record ends the variable file: global, group 1, number 1000, integer 5.
    const Bytes& variables = compiledFile(result, "qnv.qbn");
    // Only the tail is compared, because other records come before the user variable's.
    const Bytes tail = cat({raw({1, 1}), le16(0), le16(1000), raw({1, 0}), le64(5)});
    ASSERT_GE(variables.size(), tail.size());
    EXPECT_EQ(Bytes(variables.end() - static_cast<std::ptrdiff_t>(tail.size()), variables.end()), tail);

    // The jump has a single text record: the label name, nine bytes at offset 0.
    expectScript(compiledFile(result, "qnt00000.qbn"),
                 {cat({command(42, 1), command(79, 0)}), record(0, 3, 0, 9, 0), M("next"), lines({2, 2})}, 0);
    expectScript(compiledFile(result, "qnt00001.qbn"),
                 {cat({command(108, 1), command(81, 1), command(79, 0)}),
                  cat({record(0, 0, 0, 2, 0), le32(0x00010001), le32(3), le32(2)}),  // unit 1 of script 1
                  text("Hi"), lines({3, 3, 3})},
                 1);

    // The command definitions start with slot 0 and end with the key table.
    const Bytes& definitions = compiledFile(result, "qnc.qbn");
    // Twenty-two bytes: the 12-byte header, a zero 32-bit field, the four-character name and two
    // zero bytes.
    EXPECT_EQ(Bytes(definitions.begin(), definitions.begin() + 22),
              cat({header(121), le32(0), text("nop0"), raw({0, 0})}));
    Bytes keys;
    // The key table is expected to map every byte to itself, 0 through 255.
    for (int p = 0; p < 256; ++p) keys.push_back(static_cast<uint8_t>(p));
    EXPECT_EQ(Bytes(definitions.end() - 256, definitions.end()), keys);
}

}  // namespace
}  // namespace qn::qncom::testing

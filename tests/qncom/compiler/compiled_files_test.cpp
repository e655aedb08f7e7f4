// Compiles whole projects and reads every compiled file back with the independent reader:
// the structure must hold together, and labels, jump targets, call shapes, variable records,
// configuration and the symbol table must say what the sources say.
#include "qncom/compiler/compiled_reader.h"
#include "qncom/compiler/project_fixture.h"

#include "base/little_endian.h"
#include "base/script_key.h"
#include "base/text_encoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace qn::qncom::testing {
namespace {

// Builds the same name-to-bytes map as the output files, in the CompiledFiles form that
// readCompiledProject takes.
CompiledFiles filesOf(const CompileResult& result) {
    CompiledFiles files;
    for (const OutputFile& file : result.files) files[file.name] = file.bytes;
    return files;
}

// Every line gets its own newline, so an empty list gives an empty string; the checks below take
// that to mean the reader found no problem.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// "slot:line" of every command of a script, separated by spaces.
std::string slotsAndLines(const ScriptFile& script) {
    std::string out;
    for (const CommandRead& command : script.commands)
        out += (out.empty() ? "" : " ") + std::to_string(command.slot) + ":" + std::to_string(command.line);
    return out;
}

// Failures are EXPECTs, not ASSERTs, so a failed compile or an unreadable file is reported and the
// project is still returned for the caller's own checks.
CompiledProject compileAndRead(const CompileResult& result) {
    EXPECT_TRUE(result.ok()) << renderedDiagnostics(result);
    CompiledProject project = readCompiledProject(filesOf(result));
    EXPECT_EQ(joined(project.problems), "");
    return project;
}

struct LabelCase {
    const char* name;  // UTF-8
    int script, commandIndex, blockDepth, loopDepth;
};

// The count check makes any label that is not listed a failure. Names are converted to Shift-JIS
// because the records are looked up by those bytes.
void expectLabels(const CompiledProject& project, std::initializer_list<LabelCase> cases) {
    EXPECT_EQ(project.labels.size(), cases.size());
    for (const LabelCase& c : cases) {
        const LabelRecord* label = project.findLabel(utf8ToSjis(c.name));
        ASSERT_NE(label, nullptr) << c.name;
        EXPECT_EQ(label->script, c.script) << c.name;
        EXPECT_EQ(label->commandIndex, static_cast<uint32_t>(c.commandIndex)) << c.name;
        EXPECT_EQ(label->blockDepth, c.blockDepth) << c.name;
        EXPECT_EQ(label->loopDepth, c.loopDepth) << c.name;
    }
}

// Targets of a condition or loop command: A (the next branch) and B (the closing command);
// -1 where the command has no such record.
struct TargetCase {
    int script, command, slot, targetA, targetB;
};

// For an if, A comes from the length field of record 1 and B from record 2; an elif gives only A,
// and only when it has records; a loop gives only B. An if with no later branch shows A as 0, as
// at command 19 of the larger project.
void expectTargets(const CompiledProject& project, std::initializer_list<TargetCase> cases) {
    for (const TargetCase& c : cases) {
        const CommandRead& command = project.scripts[c.script].commands[c.command];
        SCOPED_TRACE(::testing::Message() << "script " << c.script << " command " << c.command);
        // The slot is asserted first, so a shifted command index fails here before its records are
        // read.
        ASSERT_EQ(command.slot, c.slot);
        int a = -1, b = -1;
        if (c.slot == kReadIf)
            a = static_cast<int>(command.records.at(1).length), b = static_cast<int>(command.records.at(2).length);
        if (c.slot == kReadElif && !command.records.empty()) a = static_cast<int>(command.records.at(1).length);
        if (c.slot == kReadLoop) b = static_cast<int>(command.records.at(2).length);
        EXPECT_EQ(a, c.targetA);
        EXPECT_EQ(b, c.targetB);
    }
}

// One argument record: its number, mode, operator and byte code in readable form.
struct RecordCase {
    int script, command, record, number, mode, op;
    const char* code;  // disassembly, UTF-8 (converted to Shift-JIS before comparing)
};

// Records are reached with at(), so an index the compiled file does not have fails with an
// exception rather than reading past the vector.
void expectRecords(const CompiledProject& project, std::initializer_list<RecordCase> cases) {
    for (const RecordCase& c : cases) {
        const ArgumentRecordRead& record = project.scripts[c.script].commands.at(c.command).records.at(c.record);
        SCOPED_TRACE(::testing::Message()
                     << "script " << c.script << " command " << c.command << " record " << c.record);
        EXPECT_EQ(record.number, c.number);
        EXPECT_EQ(record.mode, c.mode);
        EXPECT_EQ(record.op, c.op);
        // Text records hold their bytes as they are; everything else is byte code.
        bool isText = project.scripts[c.script].commands[c.command].slot == kReadText;
        EXPECT_EQ(isText ? std::string(record.code.begin(), record.code.end()) : disassemble(record.code),
                  utf8ToSjis(c.code));
    }
}

struct VariableCase {
    int number, scope, group, script, type;
    std::vector<int32_t> dims;
    double initial;           // numbers
    const char* initialCode;  // texts: disassembly (UTF-8)
};

// Only numbers from 1000 up are counted, so records below 1000 are neither required nor checked;
// each case is then found by its number.
void expectVariables(const CompiledProject& project, std::initializer_list<VariableCase> cases) {
    size_t userRecords = 0;
    for (const VariableDefinition& v : project.variables) userRecords += v.number >= 1000;
    EXPECT_EQ(userRecords, cases.size());
    for (const VariableCase& c : cases) {
        const VariableDefinition* v = project.findVariable(c.number);
        ASSERT_NE(v, nullptr) << c.number;
        SCOPED_TRACE(::testing::Message() << "variable " << c.number);
        EXPECT_EQ(v->scope, c.scope);
        EXPECT_EQ(v->group, c.group);
        EXPECT_EQ(v->script, c.script);
        EXPECT_EQ(v->type, c.type);
        EXPECT_EQ(v->dims, c.dims);
        // Type 1 compares the integer initial after truncating the double, type 2 compares the
        // real exactly, and any other type compares the disassembled text code.
        if (c.type == 1) {
            EXPECT_EQ(v->integerInitial, static_cast<int64_t>(c.initial));
        } else if (c.type == 2) {
            EXPECT_EQ(v->realInitial, c.initial);
        } else {
            EXPECT_EQ(disassemble(v->textInitialCode), utf8ToSjis(c.initialCode));
        }
    }
}

// The text-end mark of a command: its unit word and its line.
void expectUnitMark(const CompiledProject& project, int script, int command, uint32_t unit, int line) {
    // Record 0 of the text-end command carries the unit in firstWord and the source line in its
    // length field.
    const CommandRead& end = project.scripts[script].commands.at(command);
    ASSERT_EQ(end.slot, kReadTextEnd);
    EXPECT_EQ(end.records.at(0).firstWord, unit);
    EXPECT_EQ(end.records.at(0).length, static_cast<uint32_t>(line));
}

// A project of every kind of line (kept here, so that the guide's example may change freely).
TEST(CompiledFiles, ExampleProjectReadsBack) {
    // The project is a checked-in folder under tests/, read back through the same path as the
    // generated ones.
    CompileResult result = compileProject(QN_SOURCE_DIR "/tests/qncom/compiler/readback_project");
    CompiledProject project = compileAndRead(result);
    ASSERT_EQ(project.scripts.size(), 2u);

    // The command definitions: every slot, the fixed tables after them.
    ASSERT_EQ(project.definitions.commands.size(), 121u);
    // 121 command slots precede the fixed tables. The if, text_end and call definitions are
    // spot-checked by name and argument count.
    const CommandDefinitionRecord& ifCommand = project.definitions.commands[kReadIf];
    EXPECT_EQ(ifCommand.name, "if");
    ASSERT_EQ(ifCommand.arguments.size(), 3u);
    EXPECT_EQ(ifCommand.arguments[0].name, "condition");
    EXPECT_EQ(ifCommand.arguments[2].name, "block_end");
    EXPECT_EQ(project.definitions.commands[kReadTextEnd].name, "text_end");
    EXPECT_EQ(project.definitions.commands[kReadCall].arguments.size(), 49u);
    EXPECT_EQ(project.definitions.systemErrorTexts.size(), 37u);
    // The key table must map every byte to itself.
    for (int p = 0; p < 256; ++p) EXPECT_EQ(project.definitions.keyTable[p], p);
    EXPECT_FALSE(project.errorRows.empty());

    EXPECT_EQ(project.scriptList[0].name, "main.qns");
    EXPECT_EQ(project.scriptList[1].name, "scenes/park.qns");
    EXPECT_EQ(slotsAndLines(project.scripts[0]),
              "53:7 28:8 95:9 1:10 1:11 55:12 1:13 104:14 58:15 108:16 112:16 108:16 81:16 108:17 81:17 43:18 "
              "44:19 42:20 48:21 42:22 112:25 108:25 81:25 50:26 53:27 13:28 92:32 55:33 44:33 56:33 48:33 53:34 "
              "53:35 104:36 58:37 79:37");
    EXPECT_EQ(slotsAndLines(project.scripts[1]),
              "53:4 1:5 89:6 108:7 81:7 25:8 55:9 53:10 1:11 44:12 56:13 48:14 104:15 58:16 44:17 53:18 79:19 "
              "45:20 11:20 79:21 45:22 11:22 53:23 48:24 79:25 79:25");

    // Every label here sits outside any block, so both depths are 0; scenes_park is the first
    // command of script 1.
    expectLabels(
        project,
        {{"SYSTEM_START", 0, 0, 0, 0}, {"good_end", 0, 20, 0, 0}, {"clock", 0, 26, 0, 0}, {"scenes_park", 1, 0, 0, 0}});
    // The ifs at 16 and 28 have no later branch and show A as 0. The if at 14 of script 1 leads to
    // the elifs at 18 and 21, and the last of these has no records.
    expectTargets(project, {{0, 5, kReadLoop, -1, 8},
                            {0, 16, kReadIf, 0, 18},
                            {0, 27, kReadLoop, -1, 34},
                            {0, 28, kReadIf, 0, 30},
                            {1, 6, kReadLoop, -1, 13},
                            {1, 9, kReadIf, 0, 11},
                            {1, 14, kReadIf, 18, 23},
                            {1, 18, kReadElif, 21, -1},
                            {1, 21, kReadElif, -1, -1}});
    expectRecords(project, {
                               {0, 0, 0, 0, 1, 1, "H1004"},  // play_count++
                               {0, 0, 1, 1, 1, 0, "B1"},
                               {0, 5, 1, 1, 1, 0, "B16"},  // loop 16
                               {0, 9, 0, 0, 0, 0, "「ようこそ、"},
                               {0, 10, 0, 0, 3, 0, "H1003"},  // {player}
                               {0, 11, 0, 0, 0, 0, "さん。」"},
                               {0, 15, 0, 0, 3, 0, "M\"scenes_park\""},
                               {0, 16, 0, 0, 1, 0, "V60 B1 ) B0 >"},  // @return_int[1] > 0
                               {0, 20, 0, 0, 3, 0, "M\"アリス\""},    // {HERO}, a constant
                               {0, 21, 0, 0, 0, 0, "は笑った。\n（おしまい）"},
                               {0, 23, 0, 0, 1, 0, "V1006 H1004 )"},  // int history[play_count] = 0
                               {0, 23, 1, 1, 1, 0, "B0"},
                               {0, 28, 0, 0, 1, 0, "B1 B0 ="},  // while 1: leave when 1 == 0
                               {0, 31, 1, 1, 3, 0, "M\"time \" V1 B1 ) W1000 / s +"},
                               {0, 32, 0, 0, 1, 1, "H1005"},  // clicks += @key_presses[1]
                               {0, 32, 1, 1, 1, 0, "H282"},
                               {1, 5, 1, 1, 1, 0, "B0"},   // real sway = 0
                               {1, 6, 1, 1, 1, 0, "B-1"},  // loop without a count
                               {1, 7, 1, 1, 2, 0, "H1008 H1002 F0.5 * +"},
                               {1, 9, 0, 0, 2, 0, "H1008 B10 >"},  // 10.0 is written as an integer
                               {1, 14, 0, 0, 1, 0, "H1000 B3 Z V1001 B1 ) B1 = &"},
                               {1, 16, 0, 0, 1, 0, "B1"},
                               {1, 16, 1, 32, 3, 0, "M\"happy\""},
                           });
    EXPECT_EQ(project.scripts[1].commands[16].callShape, (1 << 3) | (1 << 9));
    EXPECT_EQ(project.scripts[1].commands[19].callShape, 1 << 3);
    expectUnitMark(project, 0, 12, 1, 16);
    expectUnitMark(project, 0, 14, 2, 17);
    expectUnitMark(project, 0, 22, 3, 25);
    expectUnitMark(project, 1, 4, 0x10001, 7);

    // Only 1000 to 1005 have records, though numbers run to 1008; as SymbolTableAgreesWithRecords
    // checks, a variable declared when its line runs gets no record.
    EXPECT_EQ(project.highestVariable, 1008u);
    EXPECT_EQ(project.buildValue, 3);
    expectVariables(project, {
                                 {1000, 1, 1, 0, 1, {}, 0, nullptr},     // affection
                                 {1001, 1, 2, 0, 1, {4}, 0, nullptr},    // global(2) visited[4]
                                 {1002, 1, 1, 0, 2, {}, 1.5, nullptr},   // fade_speed
                                 {1003, 3, 1, 0, 3, {}, 0, "M\"Bob\""},  // keep player
                                 {1004, 3, 1, 0, 1, {}, 0, nullptr},     // keep play_count
                                 {1005, 2, 1, 0, 1, {}, 0, nullptr},     // local clicks
                             });

    const ConfigFile& config = project.config;
    EXPECT_EQ(config.width, 800);
    EXPECT_EQ(config.height, 600);
    // Unused places in both order arrays are 0.
    EXPECT_EQ(config.imageOrder, (std::array<uint8_t, 8>{1, 6, 3, 2, 0, 0, 0, 0}));
    EXPECT_EQ(config.soundOrder, (std::array<uint8_t, 4>{1, 2, 0, 0}));
    EXPECT_EQ(config.title, "QUARNE example");
}

// A project that uses every part of the language the compiled files encode.
const char kIni[] = R"(; every setting, none at its default
title = "テストゲーム"
width = 1024
height = 768
display_option = 2
image_order = webp png
sound_order = wav ogg
frame_thread = 1
development = 0
sound = 2
resizable = 1
frame = 0
loose_files_first = 0
loose_files_first_packed = 1
version = -5
)";

// common.qnh includes lib/names.qnh, so HERO_NAME crosses two include levels into greeting's
// initial value "やあ、ハル", and LIMIT * 10 is folded into score's initial value 30.
const char kCommon[] = R"(include "lib/names.qnh"
const LIMIT = 3
global int score = LIMIT * 10
global(3) real ratio = -0.5
keep(4) str greeting = "やあ、" + HERO_NAME
global int grid[2, 3] = 7
keep real weights[5]
)";

// The quote and backslash inside title_text make the compiler choose a delimiter other than the
// double quote for its initial text, which is checked at variable 1000.
const char kNames[] = R"(const HERO_NAME = "ハル"
global str title_text = "T\"q\\"
)";

const char kMain[] = R"(include "common.qnh"
local int counter
local real speed = 2.5

*SYSTEM_START
counter = 0
loop LIMIT
    counter += 1
    if counter == 2
        next
    elif counter > 5
        break
    else
*in_else
        score += counter * 2
    end
end
while score < 100 && counter != 0
    score++
    loop
        if score % 7 == 0
*deep
            break 2
        end
        break
    end
end
call *add(1, 2.5, "x", speed, 4, "y")
grid[1, 2] = @return_int[1] + shared_total
「答えは{grid[1, 2]}です。」\n次へ\{ok\}
\call me {@return_str[1] + "!"} now
int temp[counter + 1] = 5
real r2 = speed / 2
str names[2, 2]
names[] = greeting
jump ("fin" + str(counter))
*fin3
ratio = `grid[0, 1] + #score
temp[0] = @int_at[`grid, 1, 1]
jump *終わり
)";

// Becomes script 1: its local, calls (1011), belongs to that script, while shared_total, which
// a_main.qns also uses, is global.
const char kRoutines[] = R"(local int calls
global int shared_total

*add
calls++
shared_total = @param_int[1] + @param_int[2]
if @param_real_given[0]
    return shared_total, @param_real[1] * 2.0, @param_str[1] + @param_str[2]
end
return
*fin0
おわり
*終わり
)";

// Only the two .qns files become scripts: a_main.qns is script 0 and b_sub/routines.qns is script
// 1 in every check that uses this project.
void writeLargerProject(const TempProject& project) {
    project.write("qnproject.ini", kIni);
    project.write("common.qnh", kCommon);
    project.write("lib/names.qnh", kNames);
    project.write("a_main.qns", kMain);
    project.write("b_sub/routines.qns", kRoutines);
}

TEST(CompiledFiles, LargerProjectReadsBack) {
    TempProject temp;
    writeLargerProject(temp);
    CompileResult result = temp.compile();
    CompiledProject project = compileAndRead(result);
    ASSERT_EQ(project.scripts.size(), 2u);
    EXPECT_EQ(project.scriptList[1].name, "b_sub/routines.qns");

    EXPECT_EQ(slotsAndLines(project.scripts[0]),
              "53:6 55:7 53:8 44:9 57:10 45:11 11:11 56:12 45:13 11:13 53:15 48:16 58:17 55:18 44:18 56:18 48:18 "
              "53:19 55:20 44:21 56:23 48:24 56:25 58:26 58:27 43:28 53:29 108:30 112:30 108:30 81:30 108:31 "
              "112:31 108:31 81:31 50:32 25:33 92:34 53:35 42:36 53:38 53:39 42:40 79:40");
    EXPECT_EQ(slotsAndLines(project.scripts[1]), "53:5 53:6 44:7 79:8 48:9 79:10 108:12 81:12 79:13");

    // in_else sits in the else inside the first loop, giving depths 1 and 1. deep sits in an if
    // inside two loops, giving block depth 1 and loop depth 2.
    expectLabels(project, {{"SYSTEM_START", 0, 0, 0, 0},
                           {"in_else", 0, 10, 1, 1},
                           {"deep", 0, 20, 1, 2},
                           {"fin3", 0, 40, 0, 0},
                           {"add", 1, 0, 0, 0},
                           {"fin0", 1, 6, 0, 0},
                           {"終わり", 1, 8, 0, 0}});
    expectTargets(project, {{0, 1, kReadLoop, -1, 12},
                            {0, 3, kReadIf, 6, 11},
                            {0, 6, kReadElif, 9, -1},
                            {0, 9, kReadElif, -1, -1},
                            {0, 13, kReadLoop, -1, 24},
                            {0, 14, kReadIf, 0, 16},
                            {0, 18, kReadLoop, -1, 23},
                            {0, 19, kReadIf, 0, 21},
                            {1, 2, kReadIf, 0, 4}});
    for (int command : {4, 7, 15, 22}) EXPECT_TRUE(project.scripts[0].commands[command].records.empty()) << command;

    expectRecords(project,
                  {
                      {0, 1, 1, 1, 1, 0, "B3"},  // loop LIMIT
                      {0, 3, 0, 0, 1, 0, "H1006 B2 ="},
                      {0, 10, 0, 0, 1, 1, "H1001"},  // score += counter * 2
                      {0, 10, 1, 1, 1, 0, "H1006 B2 *"},
                      {0, 13, 1, 1, 1, 0, "B-1"},
                      {0, 14, 0, 0, 1, 0, "H1001 B100 < H1006 B0 ! & B0 ="},  // while: leave when the condition is 0
                      {0, 19, 0, 0, 1, 0, "H1001 B7 % B0 ="},
                      {0, 20, 0, 0, 1, 0, "B2"},  // break 2
                      // call *add(1, 2.5, "x", speed, 4, "y"): each kind numbered in the order written
                      {0, 25, 0, 0, 3, 0, "M\"add\""},
                      {0, 25, 1, 1, 1, 0, "B1"},
                      {0, 25, 2, 17, 2, 0, "F2.5"},
                      {0, 25, 3, 33, 3, 0, "M\"x\""},
                      {0, 25, 4, 18, 2, 0, "H1007"},
                      {0, 25, 5, 2, 1, 0, "B4"},
                      {0, 25, 6, 34, 3, 0, "M\"y\""},
                      {0, 26, 0, 0, 1, 0, "V1004 B1 , B2 )"},
                      {0, 26, 1, 1, 1, 0, "V60 B1 ) H1012 +"},
                      {0, 27, 0, 0, 0, 0, "「答えは"},
                      {0, 28, 0, 0, 1, 0, "V1004 B1 , B2 )"},
                      {0, 29, 0, 0, 0, 0, "です。」\n次へ{ok}"},
                      {0, 31, 0, 0, 0, 0, "call me "},
                      {0, 32, 0, 0, 3, 0, "V62 B1 ) M\"!\" +"},
                      {0, 33, 0, 0, 0, 0, " now"},
                      {0, 35, 0, 0, 1, 0, "V1008 H1006 B1 + )"},  // int temp[counter + 1] = 5
                      {0, 35, 1, 1, 1, 0, "B5"},
                      {0, 36, 0, 0, 1, 0, "H1009"},  // real r2 = speed / 2
                      {0, 36, 1, 1, 2, 0, "H1007 B2 /"},
                      {0, 37, 0, 0, 1, 0, "V1010 B2 , B2 )"},  // str names[2, 2]
                      {0, 38, 0, 0, 1, 0, "v1010"},            // names[] = greeting
                      {0, 38, 1, 1, 3, 0, "H1003"},
                      {0, 39, 0, 0, 3, 0, "M\"fin\" H1006 s +"},  // computed jump
                      {0, 40, 1, 1, 2, 0, "V`1004 B0 , B1 ) H#1001 +"},
                      {0, 41, 1, 1, 1, 0, "V50 H`1004 , B1 , B1 )"},
                      {0, 42, 0, 0, 3, 0, "M\"終わり\""},
                      {1, 0, 0, 0, 1, 1, "H1011"},  // calls++
                      {1, 1, 1, 1, 1, 0, "V53 B1 ) V53 B2 ) +"},
                      {1, 2, 0, 0, 1, 0, "V58 B0 )"},
                      {1, 3, 0, 0, 1, 0, "H1012"},  // return shared_total, ...
                      {1, 3, 1, 16, 2, 0, "V54 B1 ) B2 *"},
                      {1, 3, 2, 32, 3, 0, "V55 B1 ) V55 B2 ) +"},
                      {1, 6, 0, 0, 0, 0, "おわり"},
                  });
    // Two integers, two reals, two texts; one of each.
    EXPECT_EQ(project.scripts[0].commands[25].callShape, (2 << 3) | (2 << 9) | (2 << 14));
    EXPECT_EQ(project.scripts[1].commands[3].callShape, (1 << 3) | (1 << 9) | (1 << 14));
    EXPECT_EQ(project.scripts[1].commands[5].callShape, 0);
    expectUnitMark(project, 0, 30, 1, 30);
    expectUnitMark(project, 0, 34, 2, 31);
    expectUnitMark(project, 1, 7, 0x10001, 12);

    // Numbers follow declaration order after the includes are expanded: names.qnh's title_text is
    // 1000, common.qnh's globals are 1001 to 1005, and a_main.qns's locals are 1006 and 1007. Its
    // line declarations are 1008 to 1010, and then come routines' calls and shared_total.
    EXPECT_EQ(project.highestVariable, 1012u);
    EXPECT_EQ(project.buildValue, -5);
    // 1008 to 1010 have no records, and 1011 is the one local of script 1.
    expectVariables(project, {
                                 {1000, 1, 1, 0, 3, {}, 0, "M'T\"q\\\\'"},  // the delimiter avoids the quote inside
                                 {1001, 1, 1, 0, 1, {}, 30, nullptr},
                                 {1002, 1, 3, 0, 2, {}, -0.5, nullptr},
                                 {1003, 3, 4, 0, 3, {}, 0, "M\"やあ、ハル\""},
                                 {1004, 1, 1, 0, 1, {2, 3}, 7, nullptr},
                                 {1005, 3, 1, 0, 2, {5}, 0, nullptr},
                                 {1006, 2, 1, 0, 1, {}, 0, nullptr},
                                 {1007, 2, 1, 0, 2, {}, 2.5, nullptr},
                                 {1011, 2, 1, 1, 1, {}, 0, nullptr},
                                 {1012, 1, 1, 0, 1, {}, 0, nullptr},
                             });

    const ConfigFile& config = project.config;
    EXPECT_EQ(config.width, 1024);
    EXPECT_EQ(config.height, 768);
    EXPECT_EQ(config.displayOption, 2);
    // image_order = webp png is kept in the order written, giving 6 then 1, and sound_order is
    // kept the same way.
    EXPECT_EQ(config.imageOrder, (std::array<uint8_t, 8>{6, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(config.soundOrder, (std::array<uint8_t, 4>{2, 1, 0, 0}));
    EXPECT_EQ(config.frameThread, 1);
    EXPECT_EQ(config.development, 0);
    EXPECT_EQ(config.sound, 2);
    EXPECT_EQ(config.resizable, 1);
    EXPECT_EQ(config.frame, 0);
    EXPECT_EQ(config.looseFirstUnpacked, 0);
    EXPECT_EQ(config.looseFirstPacked, 1);
    // The title is stored as Shift-JIS bytes.
    EXPECT_EQ(config.title, utf8ToSjis("テストゲーム"));
}

// The qncom program writes the same files as the in-process compilation, and its symbol table
// (the one `--symbols` writes) agrees with the variable and label records.
TEST(CompiledFiles, SymbolTableAgreesWithRecords) {
    // Compiles once in process and once through qncom into out/. The written symbol table must
    // equal symbolTable of the in-process state, and every file on disk must match.
    TempProject temp;
    writeLargerProject(temp);
    CompileResult result = temp.compile();
    CompiledProject project = compileAndRead(result);

    std::string output;
    std::string symbolsPath = (temp.dir() / "symbols.txt").string();
    std::string outDir = (temp.dir() / "out").string();
    // -q keeps the output empty; the output is shown only if the run fails.
    ASSERT_EQ(temp.runQncom(temp.dir().string() + " -q -o " + outDir + " --symbols " + symbolsPath, &output), 0)
        << output;
    std::ifstream symbolsFile(symbolsPath);
    std::stringstream written;
    written << symbolsFile.rdbuf();
    EXPECT_EQ(written.str(), symbolTable(*result.state));
    for (const auto& [name, bytes] : filesOf(result)) {
        std::ifstream in(temp.dir() / "out" / name, std::ios::binary);
        std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(onDisk, bytes) << name;
    }

    // Maps the type and scope words of a symbol line to record codes. The scope codes agree with
    // expectVariables above, with 0 for variables declared by a command.
    static const std::map<std::string, int> kTypes = {{"int", 1}, {"real", 2}, {"str", 3}};
    static const std::map<std::string, int> kScopes = {{"command", 0}, {"global", 1}, {"local", 2}, {"keep", 3}};
    std::istringstream lines(written.str());
    std::string line;
    int variables = 0, labels = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, name;
        // Each line starts with its kind and name, and the remaining fields are read according to
        // the kind.
        fields >> kind >> name;
        SCOPED_TRACE(line);
        if (kind == "variable") {
            ++variables;
            int number = 0;
            std::string type, scope;
            fields >> number >> type >> scope;
            const VariableDefinition* record = project.findVariable(number);
            // Command-scoped variables still take numbers but have no record, so findVariable must
            // return null for them.
            if (kScopes.at(scope) == 0) {
                EXPECT_EQ(record, nullptr);  // declared when its line runs: no record
                continue;
            }
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->type, kTypes.at(type));
            EXPECT_EQ(record->scope, kScopes.at(scope));
        } else {
            ASSERT_EQ(kind, "label");
            ++labels;
            int script = 0, index = 0, block = 0, loop = 0;
            fields >> script >> index >> block >> loop;
            const LabelRecord* record = project.findLabel(utf8ToSjis(name));
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->script, script);
            EXPECT_EQ(record->commandIndex, static_cast<uint32_t>(index));
            EXPECT_EQ(record->blockDepth, block);
            EXPECT_EQ(record->loopDepth, loop);
        }
    }
    // There must be exactly one variable line per number from 1000 up to the highest, so 13 lines
    // for 1012, and the number of labels must match the record count.
    EXPECT_EQ(variables, static_cast<int>(project.highestVariable) - 999);
    EXPECT_EQ(labels, static_cast<int>(project.labels.size()));
}

// Sets byte `offset` of section `section` (0 commands, 1 argument records, 2 argument data,
// 3 line numbers) of a compiled script to `value`, scrambled as the file stores it.
void setSectionByte(std::vector<uint8_t>& file, int section, size_t offset, uint8_t value) {
    // Sections follow a 32-byte header, and section s has its length in the word at 12 + 4 × s, so
    // a section starts at 32 plus the earlier lengths; for section 2 that is 32 plus the words at
    // 12 and 16. The key index counts from the section's start.
    size_t start = 32;
    for (int s = 0; s < section; ++s) start += readU32(file.data() + 12 + 4 * s);
    file.at(start + offset) = value ^ scriptKey()[offset % 4];
}

// The reader must notice each of these faults, or the tests above would prove nothing.
TEST(CompiledFiles, ReaderNoticesBrokenFiles) {
    // The pristine files must read clean first, so each problem phrase found below can only come
    // from its own fault.
    TempProject temp;
    writeLargerProject(temp);
    CompileResult result = temp.compile();
    ASSERT_TRUE(result.ok()) << renderedDiagnostics(result);
    const CompiledFiles pristine = filesOf(result);
    ASSERT_EQ(joined(readCompiledProject(pristine).problems), "");

    struct Fault {
        const char* what;
        const char* file;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* problem;
    };
    // Each entry names the file it changes and a phrase that the reader's problem list must
    // contain.
    const Fault faults[] = {
        {"a bucket start off by one", "qnl.qbn", [](auto& f) { f[12 + 4 * 255] ^= 1; }, "bucket 255"},
        {"a label hash changed", "qnl.qbn", [](auto& f) { f[1036 + 1 + f[1036]] ^= 1; }, "wrong hash"},
        {"loop target B on an assignment", "qnt00000.qbn", [](auto& f) { setSectionByte(f, 1, 12 * 4 + 4, 2); },
         "target B = 2 is not a later slot 58"},
        {"an opcode the evaluator lacks", "qnt00000.qbn", [](auto& f) { setSectionByte(f, 2, 0, 'Q'); },
         "not an evaluator opcode"},
        {"a variable beyond the table", "qnt00000.qbn", [](auto& f) { setSectionByte(f, 2, 5, 0x10); },
         "beyond the highest"},
        {"one record too many", "qnt00000.qbn", [](auto& f) { setSectionByte(f, 0, 1, 3); },
         "records beyond the section"},
        {"no return at the end", "qnt00000.qbn", [](auto& f) { setSectionByte(f, 0, 4 * 43, kReadEndIf); },
         "does not end with a return"},
        {"a text mark with another line", "qnt00001.qbn", [](auto& f) { setSectionByte(f, 1, 12 * 11 + 4, 99); },
         "the mark's line"},
        {"a variable record cut short", "qnv.qbn", [](auto& f) { f.pop_back(); }, "runs past the end"},
    };
    // Each fault is applied to a fresh copy of the pristine files, so faults never combine; the
    // expected phrase only has to appear somewhere in the problems.
    for (const Fault& fault : faults) {
        CompiledFiles files = pristine;
        fault.change(files.at(fault.file));
        std::string problems = joined(readCompiledProject(files).problems);
        EXPECT_NE(problems.find(fault.problem), std::string::npos) << fault.what << ":\n" << problems;
    }
}

// Sources whose compiled form the run time would execute differently from what the script
// language promises; the reader checks the run-time rules each case breaks.
TEST(CompiledFiles, RunTimeRulesHold) {
    // Each case compiles alone in its own project. mayRefuse lets a compile error pass, but any
    // compiled output must read back with no problem.
    struct Case {
        const char* what;
        const char* source;
        bool mayRefuse;  // an error message is as good as correct code
    };
    const Case cases[] = {
        {"leave inside a loop inside an if (leave does not unwind the loop)",
         "global int x\n*SYSTEM_START\nif x\n    loop\n        leave\n    end\nend\n", false},
        {"leave inside a while inside an if",
         "global int x\n*SYSTEM_START\nif x\n    while x < 3\n        leave\n    end\nend\n", false},
        {"% assigned to a real (computed with reals, % keeps its left value)",
         "global int x\nglobal real r\n*SYSTEM_START\nr = x % 2\n", true},
        {"a text with real arithmetic in a message (mode 4 appends nothing)",
         "global real r\n*SYSTEM_START\nValue: {str(r)}\n", true},
        {"a text constant holding every delimiter the compiler tries",
         "global str s\n*SYSTEM_START\ns = \"\\\"'|!#$%&~^`;:@\"\n", false},
        {"a real condition (0.5 is not 0)", "global real r\n*SYSTEM_START\nif r\nelif r * 2\nend\n", true},
    };
    for (const Case& c : cases) {
        TempProject temp;
        temp.write("main.qns", c.source);
        CompileResult result = temp.compile();
        if (c.mayRefuse && !result.ok()) continue;
        ASSERT_TRUE(result.ok()) << c.what << "\n" << renderedDiagnostics(result);
        EXPECT_EQ(joined(readCompiledProject(filesOf(result)).problems), "") << c.what;
    }
}

}  // namespace
}  // namespace qn::qncom::testing

// Loading the compiled index files and scripts that qncom writes.
#include "base/little_endian.h"
#include "base/murmur_hash.h"
#include "base/script_key.h"
#include "base/text_encoding.h"
#include "compiled_files_fixture.h"

namespace {

using ScriptFilesTest = CompiledFilesTest;

// Four commands with no closing return: a set, a call with one integer and one text parameter, a
// constant jump, and a jump whose expression folds to a constant.
const char* kMain =
    "global int x\n"
    "*SYSTEM_START\n"
    "x = 1\n"
    "call *helper(2, \"a\")\n"
    "jump *SYSTEM_START\n"
    "jump (\"SYSTEM\" + \"_START\")\n";
// The jump target here is read from a variable, so it cannot be resolved when the script loads.
const char* kHelper =
    "*helper\n"
    "str target = \"helper\"\n"
    "jump (target)\n"
    "return\n";

TEST_F(ScriptFilesTest, IndexFilesLoad) {
    compile({{"a_main.qns", kMain}, {"b_helper.qns", kHelper}});
    loadIndexFiles();
    EXPECT_EQ(qn::scriptFiles.highestVariable, 1001) << "x and target after the 1000 system numbers";
    ASSERT_EQ(qn::scriptFiles.scriptNames.size(), 3u);
    EXPECT_EQ(qn::scriptFiles.scriptNames[0], "a_main.qns");
    EXPECT_EQ(qn::scriptFiles.scriptNames[1], "b_helper.qns");
    // findLabel takes the name and its length (12 for "SYSTEM_START") and returns the label's
    // index, or -1 if there is none.
    int start = qn::findLabel("SYSTEM_START", 12);
    ASSERT_GE(start, 0);
    EXPECT_EQ(qn::scriptFiles.labels[start].scriptNumber, 0);
    // SYSTEM_START stands before the first command of script 0.
    EXPECT_EQ(qn::scriptFiles.labels[start].commandIndex, 0);
    int helper = qn::findLabel("helper", 6);
    ASSERT_GE(helper, 0);
    EXPECT_EQ(qn::scriptFiles.labels[helper].scriptNumber, 1);
    EXPECT_EQ(qn::findLabel("nowhere", 7), -1);
}

TEST_F(ScriptFilesTest, ScriptsLoadOnceWithConstantTargetsResolved) {
    compile({{"a_main.qns", kMain}, {"b_helper.qns", kHelper}});
    loadIndexFiles();
    ASSERT_EQ(qn::loadScript(0), 1);
    const qn::ScriptRecord& script = *qn::scriptFiles.scripts[0];
    ASSERT_EQ(script.commandCount, 5) << "set, call, jump, jump, and the closing return";
    EXPECT_EQ(script.handlerTables[1][0], qn::commandTable[53]);
    EXPECT_EQ(script.handlerTables[0][0], qn::pauseHandler);
    EXPECT_EQ(script.lineNumbers[2], 5);
    EXPECT_EQ(script.callShapes[1], (1 << 3) | (1 << 9)) << "one integer and one text parameter";

    auto record = [&](int command) { return static_cast<const uint8_t*>(script.argumentRecords[command]); };
    const int start = qn::findLabel("SYSTEM_START", 12);
    const int helper = qn::findLabel("helper", 6);
    EXPECT_EQ(qn::readU16(record(1) + 2), helper) << "a call's constant label, in bytes 2 and 3";
    // A resolved constant target is stored as 0x10000000 plus the label's index.
    EXPECT_EQ(qn::readU32(record(2) + 4), 0x10000000u + start) << "a constant jump";
    EXPECT_EQ(qn::readU32(record(3) + 4), 0x10000000u + start) << "a constant expression counts too";

    ASSERT_EQ(qn::loadScript(1), 1);
    const qn::ScriptRecord& other = *qn::scriptFiles.scripts[1];
    // A value below 0x10000000 means the target is still unresolved.
    EXPECT_LT(qn::readU32(static_cast<const uint8_t*>(other.argumentRecords[1]) + 4), 0x10000000u)
        << "a jump through a variable is resolved when it runs";

    // reads counts the fixture's file reads, so an unchanged count proves the second load used the
    // loaded record.
    const int before = reads;
    EXPECT_EQ(qn::loadScript(0), 1);
    EXPECT_EQ(reads, before) << "loading again does not read the file";
}

TEST_F(ScriptFilesTest, BadFilesAreRefused) {
    compile({{"a_main.qns", kMain}, {"b_helper.qns", kHelper}});
    std::string& table = served["qnbin\\qnt.qbn"];
    // After this change to the table file at byte 4, the command definitions still load but the
    // variable table size is refused. The refusal requests a quit and shows exactly one report.
    qn::writeU32(table.data() + 4, 554);
    ASSERT_EQ(qn::loadCommandDefinitions(), 0);
    EXPECT_EQ(qn::loadVariableTableSize(), -1);
    EXPECT_EQ(qn::interp.quitRequested, 1);
    ASSERT_EQ(shown.size(), 1u);

    std::string& list = served["qnbin\\qnt_list.qbn"];
    qn::writeU32(list.data() + 12, 5);  // script number 5 of 2
    EXPECT_EQ(qn::loadScriptList(), -1);

    // A script cut short or with section sizes that do not add up: not loaded, not a crash.
    served["qnbin\\qnt_list.qbn"].clear();
    // Recompiling serves undamaged files again before the script file itself is cut.
    compile({{"a_main.qns", kMain}, {"b_helper.qns", kHelper}});
    loadIndexFiles();
    std::string whole = served["qnbin\\qnt00000.qbn"];
    // Cuts to nothing, into the header, a little past it, and one byte short of the whole file.
    for (size_t cut : {size_t{0}, size_t{20}, size_t{40}, whole.size() - 1}) {
        // Drops the loaded record, because loadScript would otherwise return the stored script
        // without reading the cut file.
        qn::scriptFiles.scripts[0].reset();
        served["qnbin\\qnt00000.qbn"] = whole.substr(0, cut);
        EXPECT_EQ(qn::loadScript(0), 0) << cut;
    }
    EXPECT_EQ(qn::loadScript(7), 0) << "a script number outside the list";

    // A record whose byte code would lie past the argument data.
    std::string broken = whole;
    // The command count is at byte 12. The records follow a 32-byte header and 4 bytes per
    // command.
    const uint32_t commands = qn::readU32(broken.data() + 12);
    uint8_t* records = reinterpret_cast<uint8_t*>(broken.data()) + 32 + 4 * commands;
    const std::array<uint8_t, 4> key = qn::scriptKey();
    // The record is kept scrambled, so it is unscrambled, its byte-code offset at +8 is changed,
    // and it is scrambled again. Applying scrambleSection twice restores the bytes, so only the
    // offset changes.
    qn::scrambleSection({records, 12}, key);
    qn::writeU32(records + 8, 0xFFFFFF);
    qn::scrambleSection({records, 12}, key);
    qn::scriptFiles.scripts[0].reset();
    served["qnbin\\qnt00000.qbn"] = broken;
    EXPECT_EQ(qn::loadScript(0), 0);
}

// Compiled expressions name variables with 16-bit numbers: a table that declares more than
// they can reach is a damaged file, refused before the records are allocated.
TEST_F(ScriptFilesTest, VariableTableBeyondSixteenBitNumbersIsRefused) {
    const struct {
        uint32_t highest;
        bool accepted;
    } cases[] = {{0xFFFF, true}, {0x10000, false}, {0x08000000, false}, {0x7FFFFFFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.highest);
        // A fresh fixture per case, so the single report and the variable count belong to this
        // case alone.
        TearDown();
        SetUp();
        compile({{"a_main.qns", kMain}, {"b_helper.qns", kHelper}});
        qn::writeU32(served["qnbin\\qnt.qbn"].data() + 8, c.highest);
        ASSERT_EQ(qn::loadCommandDefinitions(), 0);
        EXPECT_EQ(qn::loadVariableTableSize(), c.accepted ? 0 : -1);
        // Numbers run from 0 to highest, so the table holds highest + 1 entries. A refused table
        // leaves the count at 0.
        EXPECT_EQ(qn::variables.count, c.accepted ? int32_t(c.highest) + 1 : 0);
        if (!c.accepted) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(qn::sjisToUtf8(shown[0]), "[qnbin\\qnt.qbn]ファイルを\n読み込めませんでした。");
        }
    }
}

// A label whose hash has the top byte 0 is found whatever the file's first bucket entry says.
TEST_F(ScriptFilesTest, FirstBucketIsAlwaysTheStart) {
    std::string name;
    // Tries "label0", "label1" and so on until a name's MurmurHash2 has 0 in its top byte.
    for (int i = 0; name.empty(); ++i) {
        std::string candidate = "label" + std::to_string(i);
        if (qn::murmurHash2(candidate.data(), candidate.size()) >> 24 == 0) name = candidate;
    }
    compile({{"a_main.qns", std::string(kMain) + "*" + name + "\nreturn\n"}, {"b_helper.qns", kHelper}});
    std::string& labels = served["qnbin\\qnl.qbn"];
    // Puts 1000 into the label file's first bucket entry, which the search must not rely on.
    qn::writeU32(labels.data() + 12, 1000);
    loadIndexFiles();
    EXPECT_EQ(qn::findLabel(name.data(), name.size()), 0) << "sorted by hash, it comes first";
}

}  // namespace

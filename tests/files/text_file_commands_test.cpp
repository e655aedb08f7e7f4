// file_fields, file_field_count and file_lines run from scripts.
#include "file_commands_fixture.h"

namespace {

using TextFileCommandsTest = FileCommandsTest;

// Elements the command does not store keep their "-" so that "stores nothing" shows.
TEST_F(TextFileCommandsTest, FieldsAndTheirCountFromAFile) {
    // Each case gives the file's bytes, the six elements of fields that file_fields should leave,
    // and the number file_field_count should store; the count is not the number of elements
    // stored, since "a,b" with no line end stores two elements but counts 1.
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> fields;  // elements 0..5
        // The script starts count at -1, which no case expects, so a store that never happens
        // shows up as a failure.
        int64_t count;
    };
    const Case cases[] = {
        {"quoted comma", "a, \"b,c\"\r\n", {"a", "\"b,c\"", "-", "-", "-", "-"}, 2},
        {"empty file", "", {"-", "-", "-", "-", "-", "-"}, 0},
        {"words without commas", "one\r\ntwo\r\n", {"-", "-", "-", "-", "-", "-"}, 2},
        {"no line end", "a,b", {"a", "b", "-", "-", "-", "-"}, 1},
        {"empty line between", "a,b\r\n\r\nc,d\r\n", {"a", "b", "", "c", "d", "-"}, 4},
    };
    // Each pass rewrites the same file and runs a fresh script, so the commands only ever see this
    // case's contents.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("data/fields.csv", c.file);
        // Every element starts as "-" so that elements left untouched can be told apart from
        // elements set to an empty string, as in the "empty line between" case.
        run("global str fields[6] = \"-\"\nglobal int count = -1\n",
            // Names are found in any letter case, with either separator.
            "file_fields file=\"Data\\\\Fields.csv\" var=fields[0]\n"
            "file_field_count file=\"data/FIELDS.csv\" var=count\n");
        // Because this is an ASSERT inside the loop, an unexpected report returns from the whole
        // test and skips the remaining cases.
        ASSERT_EQ(reportText(), "");
        for (int i = 0; i < 6; ++i) EXPECT_EQ(textVar("fields", i), c.fields[size_t(i)]) << "element " << i;
        EXPECT_EQ(intVar("count"), c.count);
        // Both resets are needed so that nothing from this case's run carries into the next case's
        // script.
        qn::interp.reset();
        qn::looseFiles.reset();
    }
}

// The file mixes CRLF, a lone CR, a lone LF and a last line with no ending, and every stored
// element is expected to end in exactly one "\r".
TEST_F(TextFileCommandsTest, LinesGoOneAnElementEachEndingInACarriageReturn) {
    write("lines.txt", "first\r\nsecond\rthird\nlast");
    // The second command targets a two-element array, so it checks that the read stops at the end
    // of the array.
    run("global str lines[8] = \"-\"\nglobal str few[2] = \"-\"\n",
        "file_lines file=\"lines.txt\" var=lines[0]\nfile_lines file=\"lines.txt\" var=few[0]\n");
    ASSERT_EQ(reportText(), "");
    // There are four lines, yet elements 4 and 5 are expected to be empty while 6 and 7 keep "-",
    // so the command writes some elements past the last line.
    const std::vector<std::string> expected{"first\r", "second\r", "third\r", "last\r", "", "", "-", "-"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(textVar("lines", i), expected[size_t(i)]) << "element " << i;
    EXPECT_EQ(textVar("few", 0), "first\r");
    EXPECT_EQ(textVar("few", 1), "second\r") << "lines beyond the array are dropped";
}

TEST_F(TextFileCommandsTest, ResetTextEmptiesTheMessageAtOnceWithOrWithoutAFile) {
    run("", "file_lines reset_text=1\n");
    ASSERT_EQ(reportText(), "");
    // A zero first character means the message text is now the empty string.
    EXPECT_EQ(qn::messageText.text[0], 0);
    // resetPending is expected to be zero right after the command, so the reset is not left
    // waiting for a later step.
    EXPECT_EQ(qn::messageText.resetPending, 0) << "the reset has been carried out";
}

// Three cases store text into a number or a number into text, and one names a file that does not
// exist; the report is found by substring, so other text may be present around it.
TEST_F(TextFileCommandsTest, TextsIntoNumbersAndMissingFilesAreReported) {
    write("a.csv", "x,y\n");
    struct Case {
        const char* declarations;
        const char* command;
        const char* report;
    };
    const Case cases[] = {
        {"global int n\n", "file_fields file=\"a.csv\" var=n\n", "変数の型が一致しません"},
        {"global int n\n", "file_lines file=\"a.csv\" var=n\n", "変数の型が一致しません"},
        {"global str s\n", "file_field_count file=\"a.csv\" var=s\n", "変数の型が一致しません"},
        {"global str s\n", "file_field_count file=\"missing.csv\" var=s\n", "[missing.csv]ファイルが\n存在しません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Both are cleared before each run so that what one case reported does not carry into the
        // next.
        shown.clear();
        qn::errors.dialogShown = false;
        run(c.declarations, c.command);
        EXPECT_NE(reportText().find(c.report), std::string::npos) << reportText();
        qn::interp.reset();
    }
}

// The names try a backslash parent step, a forward-slash path that climbs back out through sub,
// and an absolute path.
TEST_F(TextFileCommandsTest, NamesLeavingTheGameFolderAreRefusedWithoutEndingTheGame) {
    // The file really exists, so a refusal here cannot be a missing-file report.
    std::ofstream(folder / "outside.csv") << "secret,data\n";
    const std::string outside = (folder / "outside.csv").string();
    for (const std::string& name : {std::string("..\\\\outside.csv"), std::string("sub/../../outside.csv"), outside}) {
        SCOPED_TRACE(name);
        run("global str fields[4] = \"-\"\nglobal int after\n",
            "file_fields file=\"" + name + "\" var=fields[0]\nafter = 1\n");
        // fields[0] keeping "-" shows that nothing was read from outside.
        EXPECT_EQ(textVar("fields", 0), "-");
        ASSERT_FALSE(clock->messages().empty());
        // The refusal is expected as a message on the clock that contains "refused", not as a
        // script error.
        EXPECT_NE(clock->messages().back().request.text.find("refused"), std::string::npos);
        EXPECT_FALSE(qn::interp.quitRequested);
        // One more frame lets the line after the command run; after becomes 1 only if the script
        // went on past the refusal.
        runFrames(1);
        EXPECT_EQ(intVar("after"), 1) << "the script goes on";
        qn::interp.reset();
    }
}

}  // namespace

// Loading qnbin/qnc.qbn into the command definitions and the CommandTable.
#include <gtest/gtest.h>

#include "compiler/output_files.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/run_loop.h"
#include "interp/system_variables.h"

namespace {

// Points at the fixture's file member, so a test that cuts or edits `file` changes what the next
// load reads.
std::string* servedFile = nullptr;

// Serves the same bytes for any name and always succeeds; damage is modelled by editing those
// bytes instead.
int serveFile(const char*, std::string& bytes) {
    bytes = *servedFile;
    return 0;
}

class CommandTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> bytes = qn::qncom::buildCommandDefinitionsFile();
        file.assign(bytes.begin(), bytes.end());
        servedFile = &file;
        interp.hooks.readFile = serveFile;
        qn::errors.reset();
        qn::errors.showDialog = [](const std::string&, const std::string& text) { shown.push_back(text); };
        shown.clear();
    }
    void TearDown() override {
        interp.hooks.readFile = nullptr;
        qn::commandDefinitions.reset();
        qn::errors.reset();
    }

    qn::InterpreterState& interp = qn::interp;
    std::string file;
    static inline std::vector<std::string> shown;
};

TEST_F(CommandTableTest, TheCompilersDefinitionsLoadAndBindTheFixedSlots) {
    ASSERT_EQ(qn::loadCommandDefinitions(), 0);
    const qn::CommandDefinitions& defs = qn::commandDefinitions;
    // Names are looked up by number. A number no command uses, or one past the table such as 500,
    // gives an empty string rather than failing.
    ASSERT_EQ(defs.commandNames.size(), 121u);
    EXPECT_STREQ(defs.commandName(95), "task");
    EXPECT_STREQ(defs.argumentName(95, 34), "label");
    EXPECT_EQ(defs.argumentValueTypes[95][34], 1) << "a text argument";
    EXPECT_STREQ(defs.argumentName(95, 30), "") << "numbers no command uses stay unnamed";
    EXPECT_STREQ(defs.commandName(500), "");
    EXPECT_NE(std::string(defs.systemErrorTexts[2]), "");
    // Loading also maps each of the 256 key-table entries to itself.
    for (int p = 0; p < 256; ++p) EXPECT_EQ(qn::systemVariables.keyTable[p], p);

    // Slot 0 does nothing and slot 16 gets the default handler. Slot 15 has a handler of its own,
    // distinct from both.
    EXPECT_EQ(qn::commandTable[0], qn::doNothingHandler);
    EXPECT_EQ(qn::commandTable[16], qn::defaultCommandHandler);
    EXPECT_NE(qn::commandTable[15], qn::defaultCommandHandler) << "a check-only slot";
    EXPECT_NE(qn::commandTable[15], qn::doNothingHandler) << "it decodes its arguments";
}

TEST_F(CommandTableTest, DefaultHandlerReportsAndEndsTheTurn) {
    ASSERT_EQ(qn::loadCommandDefinitions(), 0);
    // Slot 30 returns -1, sets quitRequested and shows exactly one dialog.
    EXPECT_EQ(qn::commandTable[30](), -1);
    EXPECT_EQ(qn::interp.quitRequested, 1);
    ASSERT_EQ(shown.size(), 1u);
}

// A file cut anywhere is refused with a message instead of being read past its end.
TEST_F(CommandTableTest, DamagedFilesAreRefused) {
    const std::string whole = file;
    // The cuts fall at the start, within the first bytes, in the middle and just short of the end.
    // Each must give -1 and exactly one message; the size - 300 cut needs a file longer than 300
    // bytes.
    for (size_t cut :
         {size_t{0}, size_t{12}, size_t{16}, size_t{200}, whole.size() / 2, whole.size() - 300, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        file = whole.substr(0, cut);
        qn::errors.reset();
        qn::errors.showDialog = [](const std::string&, const std::string& text) { shown.push_back(text); };
        shown.clear();
        EXPECT_EQ(qn::loadCommandDefinitions(), -1);
        EXPECT_EQ(shown.size(), 1u);
    }
    // A count far beyond what the file can hold.
    file = whole;
    // The file keeps its full length here, so only the header value at byte 10 makes the load
    // fail.
    file[10] = '\x7f';
    EXPECT_EQ(qn::loadCommandDefinitions(), -1);
}

}  // namespace

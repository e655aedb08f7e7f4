// Variables defined in qnv.qbn: initialised at boot, per script, and reset by group and type.
#include "base/little_endian.h"
#include "compiled_files_fixture.h"

namespace {

// The fixture compiles two scripts, one declaring globals and a keep variable and one declaring a
// local, then loads the index files and the variable definitions before each test.
class VariableDefinitionsTest : public CompiledFilesTest {
protected:
    void SetUp() override {
        CompiledFilesTest::SetUp();
        compile({{"a.qns",
                  "global int counts[3] = 7\n"
                  "global(2) real speed = 1.5\n"
                  "global str title = \"QN\" + \"-\" + \"game\"\n"
                  "keep int plays = 4\n"
                  "*SYSTEM_START\n"
                  "call *other\n"},
                 {"b.qns", "local int visits = 9\n*other\nvisits = visits\nreturn\n"}},
                &symbols);
        loadIndexFiles();
        ASSERT_EQ(qn::loadVariableDefinitions(), 0);
    }

    // Numbers in declaration order, as the compiler gives them.
    static constexpr int kCounts = 1000, kSpeed = 1001, kTitle = 1002, kPlays = 1003, kVisits = 1004;
    // This receives the compiler's symbol listing, which the tests search for declarations.
    std::string symbols;
};

TEST_F(VariableDefinitionsTest, GlobalsAtBootLocalsWithTheirScript) {
    ASSERT_NE(symbols.find("variable visits 1004 int local b.qns:1"), std::string::npos) << symbols;
    // Passing -1 sets up the globals and keep variables at once, while b.qns's local stays
    // undefined until its script loads.
    ASSERT_EQ(qn::initVariables(-1), 0);
    EXPECT_EQ(qn::variables[kCounts].elementCount, 3);
    EXPECT_EQ(qn::getIntElement(kCounts, 2), 7);
    EXPECT_EQ(qn::getRealElement(kSpeed, 0), 1.5);
    EXPECT_EQ(qn::variables[kSpeed].group, 2);
    uint32_t length = 0;
    // The initial text is the concatenated result, not the source expression.
    EXPECT_STREQ(qn::getTextElement(kTitle, 0, &length), "QN-game") << "the initial text is evaluated";
    EXPECT_EQ(qn::getIntElement(kPlays, 0), 4);
    EXPECT_EQ(qn::variables[kVisits].type, qn::kTypeUndefined) << "a script's locals wait for the script";
    EXPECT_EQ(qn::variables[10].type, qn::kTypeReal) << "system variables get their types";

    // Loading script 1 gives the local its declared value of 9.
    ASSERT_EQ(qn::loadScript(1), 1);
    EXPECT_EQ(qn::getIntElement(kVisits, 0), 9);
}

TEST_F(VariableDefinitionsTest, ResetChoosesByTypeAndGroupAndSparesKeptVariables) {
    ASSERT_EQ(qn::initVariables(-1), 0);
    qn::setIntElement(kCounts, 0, 100);
    qn::setRealElement(kSpeed, 0, 9.0);
    qn::setIntElement(kPlays, 0, 50);
    // The selection is indexed by type, then group; counts, declared without a group, is reset, so
    // it counts as group 1.
    bool selected[3][4] = {};
    selected[0][0] = true;  // integers of group 1
    ASSERT_EQ(qn::resetGlobalVariables(selected), 0);
    EXPECT_EQ(qn::getIntElement(kCounts, 0), 7);
    EXPECT_EQ(qn::getRealElement(kSpeed, 0), 9.0) << "group 2 reals were not selected";
    EXPECT_EQ(qn::getIntElement(kPlays, 0), 50) << "keep variables are never reset";
}

TEST_F(VariableDefinitionsTest, DamagedDefinitionsAreReported) {
    std::string& file = served["qnbin\\qnv.qbn"];
    const std::string whole = file;
    // Cutting three bytes off still loads, but initialisation fails with -1 and one shown error.
    file = whole.substr(0, whole.size() - 3);
    ASSERT_EQ(qn::loadVariableDefinitions(), 0);
    EXPECT_EQ(qn::initVariables(-1), -1);
    ASSERT_EQ(shown.size(), 1u);

    // A record naming a variable beyond the table.
    captureErrors();
    file = whole;
    // This writes 60000 into the 16-bit field at byte 14; loading still passes, and the bad number
    // is caught only at initialisation, with a quit request.
    qn::writeU16(file.data() + 10 + 4, 60000);
    ASSERT_EQ(qn::loadVariableDefinitions(), 0);
    EXPECT_EQ(qn::initVariables(-1), -1);
    EXPECT_EQ(qn::interp.quitRequested, 1);
}

}  // namespace

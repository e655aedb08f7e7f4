// The argument decoder's tables and check codes, on records built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "base/little_endian.h"
#include "interp/argument_decoder.h"
#include "interp/command_table.h"
#include "interp/errors.h"
#include "interp/run_loop.h"

namespace {

// One command's records and byte code, and a context pointing at them.
struct FakeCommand {
    std::vector<uint8_t> records;
    std::vector<uint8_t> data;
    uint8_t count = 0;
    // Kept as a member so context.argumentRecords can point at a one-entry table, the entry for
    // command 0.
    const void* recordStart = nullptr;
    qn::ScriptContext context;

    // Appends a 12-byte record, then the code. The record holds the argument number (u16) at 0,
    // the mode at 2, a zero byte at 3, the code length (u32) at 4 and the code's offset into data
    // (u32) at 8. Example: after integer(5) (11 bytes) and text("bg") (7 bytes), the next offset
    // is 18.
    void argument(uint16_t number, uint8_t mode, const std::vector<uint8_t>& code) {
        uint8_t record[12];
        qn::writeU16(record, number);
        record[2] = mode;
        record[3] = 0;
        qn::writeU32(record + 4, static_cast<uint32_t>(code.size()));
        qn::writeU32(record + 8, static_cast<uint32_t>(data.size()));
        records.insert(records.end(), record, record + 12);
        data.insert(data.end(), code.begin(), code.end());
        ++count;
    }
    // Call this only after the last argument() call, because inserting may move the vectors'
    // storage and leave these pointers dangling. The command must also outlive decoding, since the
    // current context points into it.
    void enter() {
        recordStart = records.data();
        context.argumentCounts = &count;
        context.argumentRecords = &recordStart;
        context.argumentData = data.data();
        qn::interp.currentContext = &context;
        qn::interp.currentCommand = 0;
    }
};

// Integer code: tag 'L', length 8, a zero byte, then the value's eight bytes in host order, 11
// bytes in all.
std::vector<uint8_t> integer(int64_t value) {
    std::vector<uint8_t> code = {'L', 8, 0};
    code.resize(11);
    std::memcpy(code.data() + 3, &value, 8);
    return code;
}

// Text code: tag 'M', a length byte counting the text plus its two quotes, a zero byte, then the
// quoted text. For example, text("bg") is 7 bytes with length 4.
std::vector<uint8_t> text(const char* value) {
    std::vector<uint8_t> code = {'M', static_cast<uint8_t>(std::strlen(value) + 2), 0, '"'};
    code.insert(code.end(), value, value + std::strlen(value));
    code.push_back('"');
    return code;
}

class ArgumentDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        qn::CommandDefinitions& defs = qn::commandDefinitions;
        defs.reset();
        // Command 0, "probe": one argument per check code of interest, then a text and a raw one.
        defs.commandNames = {"probe"};
        // Argument numbers index these rows. Numbers 1 to 6 carry check codes 1, 2, 13, 24, 25 and
        // 28, number 7 is a text and number 8 has value type 2.
        defs.argumentNames = {{"c0", "c1", "c2", "c13", "c24", "c25", "c28", "name", "expr"}};
        defs.argumentValueTypes = {{0, 0, 0, 0, 0, 0, 0, 1, 2}};
        defs.argumentCheckCodes = {{0, 1, 2, 13, 24, 25, 28, 0, 0}};
        qn::errors.reset();
        qn::errors.showDialog = [](const std::string&, const std::string& shownText) { shown.push_back(shownText); };
        shown.clear();
    }
    void TearDown() override {
        qn::commandDefinitions.reset();
        qn::args.reset();
        qn::errors.reset();
        qn::interp.currentContext = nullptr;
    }
    static inline std::vector<std::string> shown;
};

TEST_F(ArgumentDecoderTest, CheckCodesAtTheirEdges) {
    struct Case {
        uint16_t argument;
        int64_t value;
        std::optional<qn::ErrorCode> expectedCode;  // none: accepted
    };
    // Each check code is probed on both sides of its limit. Code 2 rejects 0 but code 1 accepts
    // it, code 13 accepts 1 to 256, and code 28 reports negative and too-large values under
    // different codes.
    const Case cases[] = {
        {2, 0, qn::ErrorCode::ArgumentTooSmall},
        {2, 1, {}},
        {1, 0, {}},
        {1, -1, qn::ErrorCode::ArgumentTooSmall},
        {3, 0, qn::ErrorCode::ArgumentOutOfRange},
        {3, 1, {}},
        {3, 256, {}},
        {3, 257, qn::ErrorCode::ArgumentOutOfRange},
        {3, 0x100000001LL, {}},  // only the low 32 bits are compared
        {4, -1, {}},
        {4, 0xFFFFFF, {}},
        {4, 0x1000000, qn::ErrorCode::ColourOutOfRangeOrNone},
        {5, 0xFFFFFF, {}},
        {5, -1, qn::ErrorCode::ColourOutOfRange},
        {6, 3, {}},
        {6, 4, qn::ErrorCode::ArgumentTooLarge},
        {6, -1, qn::ErrorCode::ArgumentNegative},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "argument " << c.argument << " value " << c.value);
        FakeCommand command;
        command.argument(c.argument, 1, integer(c.value));
        command.enter();
        // Reset for every case, because only the first report after a reset reaches the dialog.
        qn::errors.reset();
        qn::errors.showDialog = [](const std::string&, const std::string& shownText) { shown.push_back(shownText); };
        shown.clear();
        // A rejection returns -1, shows one dialog and sets quitRequested; an accepted value
        // returns 0 silently.
        EXPECT_EQ(qn::decodeArguments(0), c.expectedCode ? -1 : 0);
        EXPECT_EQ(shown.size(), c.expectedCode ? 1u : 0u);
        if (c.expectedCode) {
            EXPECT_EQ(qn::interp.quitRequested, 1);
        }
    }
}

TEST_F(ArgumentDecoderTest, TablesTellWhatWasGiven) {
    FakeCommand first;
    first.argument(0, 1, integer(5));
    first.argument(7, 3, text("bg"));
    first.argument(8, 1, integer(9));
    first.argument(0, 1, integer(6));  // given twice: the later record wins
    first.enter();
    ASSERT_EQ(qn::decodeArguments(0), 0);
    // The duplicate still counts as a record. The tables are indexed by 1-based record position,
    // so position(0) is 4, the later record.
    EXPECT_EQ(qn::args.argCount, 4);
    EXPECT_EQ(qn::args.position(0), 4);
    EXPECT_EQ(qn::args.argValue[4], 6);
    EXPECT_STREQ(qn::args.argText[qn::args.position(7)], "bg");
    // A value-type-2 argument stays a pointer into the byte code at its record's offset. The byte
    // read is the first of the third record's offset field, holding 18 (11 + 7).
    EXPECT_EQ(qn::args.argCode[qn::args.position(8)], first.data.data() + first.records[3 * 12 - 4]);
    EXPECT_FALSE(qn::args.given(1));

    // The next command starts afresh: nothing of the first remains given.
    FakeCommand second;
    second.argument(1, 1, integer(2));
    second.enter();
    ASSERT_EQ(qn::decodeArguments(0), 0);
    EXPECT_FALSE(qn::args.given(0));
    EXPECT_FALSE(qn::args.given(7));
    EXPECT_TRUE(qn::args.given(1));
}

TEST(ArgumentOperators, SetAddSubtractMultiplyDivide) {
    struct Case {
        int op;
        int64_t current, operand, plain, withMin, inRange;
    };
    // Minimum 1, range 1..100.
    const Case cases[] = {
        {0, 50, 500, 500, 500, 500},  // set is never limited
        {1, 50, 80, 130, 130, 100},  {2, 50, 80, -30, 1, 1},
        {3, 50, 3, 150, 150, 100},   {4, 50, 0, 50, 50, 50},  // a zero divisor leaves the value
        {4, 50, -100, 0, 1, 1},
    };
    // applyOperatorMin lifts results below 1 to 1, and applyOperatorRange also caps them at 100.
    // So 50 - 80 = -30 becomes 1, 50 * 3 = 150 becomes 100, and 50 / -100 truncates to 0, then
    // becomes 1.
    for (const Case& c : cases) {
        EXPECT_EQ(qn::applyOperator(c.op, c.current, c.operand), c.plain) << c.op;
        EXPECT_EQ(qn::applyOperatorMin(c.op, c.current, c.operand, 1), c.withMin) << c.op;
        EXPECT_EQ(qn::applyOperatorRange(c.op, c.current, c.operand, 1, 100), c.inRange) << c.op;
    }
}

}  // namespace

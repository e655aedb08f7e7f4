/*
 * Checks the variable store through the expression fixture: the element-count limit in
 * initVariable, the integer, real and text writers with their conversions, how text elements grow,
 * and system variables read from assembled expressions. Most cases start with clearReports(), so
 * reported() holds only the message that case raised. The fixture's variables, clock, timers,
 * input and systemVariables are set directly before the expressions that read them are evaluated.
 */
#include <cstring>
#include <string>

#include "expression_fixture.h"

namespace qn {
namespace {

using VariablesTest = ExpressionTest;

TEST_F(VariablesTest, ElementCountLimits) {
    struct Sizes {
        std::vector<int64_t> dims;
        int64_t count;  // 0: refused
        const char* error;
    };
    // An empty size list gives one element. 2000 × 2000 is exactly the 4000000 limit, and one more
    // row or column is refused. A zero or negative size gives E101110 instead.
    const Sizes cases[] = {
        {{}, 1, ""},
        {{2000, 2000}, 4000000, ""},
        {{2000, 2001}, 0, "E101100 4000000"},
        {{4000001}, 0, "E101100 4000000"},
        // Eight sizes whose product wraps around 64 bits to 0 are still far too many.
        {{65536, 65536, 65536, 65536, 65536, 65536, 65536, 65536}, 0, "E101100 4000000"},
        {{5, 0}, 0, "E101110"},
        {{-1, -1}, 0, "E101110"},
    };
    for (const Sizes& c : cases) {
        // Labels each case by its first size, or by 1 for the empty list.
        SCOPED_TRACE(c.dims.size() ? c.dims[0] : 1);
        clearReports();
        // The same record is reused across all cases, so a refused case has to reset it to
        // undefined with count 0, even after an earlier success.
        VariableRecord& record = variables[1010];
        const int result =
            initVariable(record, 2, kTypeInteger, static_cast<uint8_t>(c.dims.size()), c.dims.data(), {.integer = 9});
        EXPECT_EQ(result, c.count ? 0 : -1);
        EXPECT_EQ(record.elementCount, c.count);
        EXPECT_EQ(record.type, c.count ? kTypeInteger : kTypeUndefined);
        EXPECT_EQ(reported(), c.error);
        if (c.count) {
            // Reading the last element, count - 1, back as 9 shows the initial value reached the
            // end of the array.
            EXPECT_EQ(getIntElement(1010, c.count - 1), 9);
        }
    }
}

TEST_F(VariablesTest, WritersConvertBetweenNumbersAndRefuseTexts) {
    define(1020, kTypeInteger, {10});
    define(1021, kTypeReal, {10});
    define(1022, kTypeText, {10});
    enum class Write { Int, Real, Text };
    struct Case {
        int32_t variable;
        int64_t element;
        Write write;
        double value;
        const char* error;
        double integerRead;  // getIntElement afterwards, when no error
        double realRead;     // getRealElement afterwards
    };
    // Reals written to an integer variable truncate toward zero (3.9 becomes 3, -3.9 becomes -3),
    // and 1e300 ends as INT64_MIN. A real variable read as an integer also truncates, so -2.75
    // reads -2. Any mix of text with numbers is refused with E101140.
    const Case cases[] = {
        {1020, 0, Write::Real, 3.9, "", 3, 3.0},
        {1020, 1, Write::Real, -3.9, "", -3, -3.0},
        {1020, 2, Write::Real, 1e300, "", static_cast<double>(INT64_MIN), static_cast<double>(INT64_MIN)},
        {1020, 3, Write::Int, -8, "", -8, -8.0},
        {1021, 0, Write::Int, 7, "", 7, 7.0},
        {1021, 1, Write::Real, -2.75, "", -2, -2.75},
        {1022, 0, Write::Int, 7, "E101140", 0, 0.0},
        {1022, 0, Write::Real, 7, "E101140", 0, 0.0},
        {1020, 4, Write::Text, 0, "E101140", 0, 0.0},
        {1021, 4, Write::Text, 0, "E101140", 0, 0.0},
        // Elements outside the variable are ignored without a message.
        {1020, 10, Write::Int, 5, "", 0, 0.0},
        {1020, -1, Write::Int, 5, "", 0, 0.0},
        {1099 + 1, 0, Write::Int, 5, "", 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.variable << "[" << c.element << "] " << c.value);
        clearReports();
        int result = 0;
        switch (c.write) {
            // The value is cast to int64_t, so Int cases carry whole numbers only.
            case Write::Int: result = setIntElement(c.variable, c.element, static_cast<int64_t>(c.value)); break;
            case Write::Real: result = setRealElement(c.variable, c.element, c.value); break;
            case Write::Text: result = setTextElement(c.variable, c.element, "1", 1); break;
        }
        EXPECT_EQ(reported(), c.error);
        // The writer returns -1 exactly when a message is expected, and 0 otherwise, including
        // writes outside the variable.
        EXPECT_EQ(result, c.error[0] ? -1 : 0);
        // Text variables and elements outside a variable read back as 0 through both number
        // readers.
        EXPECT_EQ(getIntElement(c.variable, c.element), static_cast<int64_t>(c.integerRead));
        EXPECT_DOUBLE_EQ(getRealElement(c.variable, c.element), c.realRead);
    }
}

TEST_F(VariablesTest, TextElementsGrowAndKeepTheirAllocation) {
    define(1030, kTypeText, {3}, {.text = "xy", .textLength = 2});
    uint32_t length = 0;
    for (int64_t k = 0; k < 3; ++k) EXPECT_STREQ(getTextElement(1030, k, &length), "xy");
    // A capacity of 3 is the 2 bytes of "xy" plus the terminating zero.
    EXPECT_EQ(variables[1030].textCapacity[1], 3);

    ASSERT_EQ(setTextElement(1030, 1, "abcdef", 6), 0);
    // Grows to 6 + 1. A later shorter text keeps this buffer rather than shrinking it.
    EXPECT_EQ(variables[1030].textCapacity[1], 7);
    ASSERT_EQ(setTextElement(1030, 1, "ab", 2), 0);
    EXPECT_EQ(variables[1030].textCapacity[1], 7);
    EXPECT_STREQ(getTextElement(1030, 1, &length), "ab");
    EXPECT_EQ(length, 2u);

    // A text longer than a script text can be is cut to 4095 bytes.
    const std::string long_(5000, 'z');
    ASSERT_EQ(setTextElement(1030, 2, long_.data(), static_cast<uint32_t>(long_.size())), 0);
    EXPECT_EQ(std::strlen(getTextElement(1030, 2, &length)), kMaxTextLength);
    EXPECT_EQ(variables[1030].textCapacity[2], kTextBufferSize);

    // Re-initialising as a number frees the texts; reading a number as text gives "".
    define(1030, kTypeInteger, {2}, {.integer = 5});
    EXPECT_STREQ(getTextElement(1030, 0, &length), "");
    EXPECT_EQ(getIntElement(1030, 1), 5);
}

TEST_F(VariablesTest, SystemVariablesReadEngineState) {
    // The timers start at tick 1000 and the clock then moves 250 on, so the timer reads below give
    // 250.
    clock->advanceClock(1000);
    scriptTimers.start(clock->ticks());
    clock->advanceClock(250);
    interp.developmentMode = 1;
    frame.frameCounter = 77;
    interp.passCounter = 78;
    input.keyCounter[65] = 12;
    input.keyCounter[66] = -4;
    input.keyCounter[420] = 5;  // joystick 1, up: 384 + 36
    input.keyCounter[425] = 6;  // joystick 1, button 2: 388 + 36 + 1
    const std::string args[kArgumentCount] = {"game", "first", "second"};
    systemVariables.args = args;
    systemVariables.argCount = 2;
    std::tm start{};
    // tm_year 99 reads back as 1999 and tm_mon 11 as 12, so the date cases expect calendar values,
    // not raw std::tm fields.
    start.tm_year = 99;
    start.tm_mon = 11;
    start.tm_mday = 31;
    systemVariables.startTime = &start;

    struct Case {
        const char* source;
        int64_t integer;
        const char* text;
    };
    const Case cases[] = {
        {"[1 0 )", int64_t{clock->ticks()}, ""},
        {"[1 1 )", 250, ""},
        {"[1 4 )", 250, ""},
        {"[1 5 )", 0, ""},
        {"$111", 250, ""},
        {"$11", 1, ""},
        {"$109", 77, ""},
        {"$110", 78, ""},
        {"[0 8 )", 1999, ""},
        {"[0 9 )", 12, ""},
        {"[0 10 )", 31, ""},
        {"[0 16 )", 0, ""},
        {"$13", 2, ""},
        {"[12 1 )", 0, "first"},
        {"[12 9 )", 0, ""},
        {"[144 65 )", 12, ""},
        {"[144 1024 )", 0, ""},
        {"$212", 12, ""},  // 147 + key position 65
        {"$418", 3, ""},   // 415 + position 3: the key code there
        {"[276 1 )", 5, ""},
        {"[276 30 )", 0, ""},  // past the 1024 key codes
        {"[280 33 )", 6, ""},
        {"[547 33 )", 425, ""},
        {"[547 -1 )", 387, ""},  // the divisions truncate toward zero
    };
    // evalText writes into this buffer and returns the length used, which builds the std::string
    // compared below.
    char text[kTextBufferSize];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::vector<uint8_t> code = assemble(c.source);
        const auto length = static_cast<uint32_t>(code.size());
        // A case is checked as text only when its expected text is non-empty. "[12 9 )" therefore
        // goes through evalInteger and expects 0.
        if (c.text[0]) {
            EXPECT_EQ(std::string(text, evalText(text, 3, code.data(), length)), c.text);
        } else {
            EXPECT_EQ(evalInteger(1, code.data(), length), c.integer);
        }
    }
    // The key table maps positions to key codes once the command definitions are loaded.
    systemVariables.keyTable[65] = 66;
    const std::vector<uint8_t> code = assemble("$212");
    // Once position 65 maps to code 66, $212 reads keyCounter[66], which is -4. This shows the
    // read goes through the key table.
    EXPECT_EQ(evalInteger(1, code.data(), static_cast<uint32_t>(code.size())), -4);
    // None of the evaluations above raised a message.
    EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace qn

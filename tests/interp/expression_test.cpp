/*
 * Tests the expression evaluator by turning assembly text into byte code with the fixture's
 * assemble, evaluating it through evalInteger, evalReal or evalText with a mode byte, and checking
 * both the value and the report raised. A table of cases drives the main test. The other tests
 * read state the evaluator leaves behind: the variable named last, the collected declaration
 * sizes, and the load-time abort flag. They also check the cap on text length, the refusals at the
 * evaluator's table limits, and how code that ends mid-instruction is handled. Expected reports
 * are the "E" plus code texts that the fixture writes into its error table.
 */
#include <cmath>
#include <string>

#include "base/text_encoding.h"
#include "expression_fixture.h"

namespace qn {
namespace {

// Chooses which evaluation call a case makes and which Case field holds the value to compare.
enum class Result { Integer, Real, Text };

// Only the field that matches wanted is compared; the others keep their defaults. mode goes
// unchanged as the first argument of the evaluation call.
struct Case {
    const char* source;
    uint8_t mode;
    Result wanted;
    int64_t integer = 0;
    double real = 0.0;
    const char* text = "";
    const char* error = "";  // the report expected, "" for none
};

// INT64_MIN as a typed constant, so the wrap-around cases can name it in the table.
constexpr int64_t kInt64Min = INT64_MIN;
// Packs a variable number into the upper 32 bits and an element index into the lower ones. For
// example, ref(1001, 6) = 1001·2^32 + 6, which is the value a grave-accent access to element 6 of
// kIntGrid yields.
constexpr int64_t ref(int64_t variable, int64_t element) { return (variable << 32) + element; }

// Grid elements are numbered row-major over [3][4]. So "[1001 1 , 2 )" reads element 1·4+2 = 6,
// which SetUp filled with 60. In the nested case, [1001 0 , 1 ) = 10 and 10/5 = 2, so the outer
// access reads element 2·4+3 = 11, which holds 110. A first index of 3, a negative index or
// 4294967296 all report E107010 and read 0.
const Case kCases[] = {
    // Integer arithmetic wraps, and division never traps.
    {"7 0 /", 1, Result::Integer, 0},
    {"7 0 %", 1, Result::Integer, 0},
    {"-7 2 /", 1, Result::Integer, -3},
    {"-7 2 %", 1, Result::Integer, -1},
    {"-9223372036854775808 -1 /", 1, Result::Integer, kInt64Min},
    {"-9223372036854775808 -1 %", 1, Result::Integer, 0},
    {"9223372036854775807 1 +", 1, Result::Integer, kInt64Min},
    {"-9223372036854775808 R", 1, Result::Integer, kInt64Min},
    {"4611686018427387904 4 *", 1, Result::Integer, 0},
    {"12 10 A", 1, Result::Integer, 8},
    {"12 10 O", 1, Result::Integer, 14},
    {"12 10 ^", 1, Result::Integer, 6},
    {"2 0 &", 1, Result::Integer, 0},
    {"2 0 |", 1, Result::Integer, 1},
    {"-1 1 >", 1, Result::Integer, 0},
    {"-1 1 <", 1, Result::Integer, 1},
    {"3 3 Z", 1, Result::Integer, 1},
    {"4 3 S", 1, Result::Integer, 0},
    {"3.9", 1, Result::Integer, 3},
    {"-3.9 1 +", 1, Result::Integer, -2},
    // Real arithmetic; its result read as an integer is truncated toward zero.
    {"7 2 /", 2, Result::Real, 0, 3.5},
    {"7 2 /", 2, Result::Integer, 3},
    {"-7 2 /", 2, Result::Integer, -3},
    {"7 0 /", 2, Result::Real, 0, 0.0},
    {"7.5 2 %", 2, Result::Real, 0, 7.5},
    {"6.5 3 A", 2, Result::Real, 0, 6.5},
    {"6.5 3 ^", 2, Result::Real, 0, 6.5},
    {"0.5 2 >", 2, Result::Real, 0, 0.0},
    {"0.5 0.25 =", 4, Result::Text, 0, 0.0, ""},
    // Variables, elements and references.
    {"$1000", 1, Result::Integer, 42},
    {"$1000 2 /", 2, Result::Real, 0, 21.0},
    {"$1002", 1, Result::Integer, 2},
    {"$1002 2 *", 2, Result::Real, 0, 5.0},
    {"[1001 1 , 2 )", 1, Result::Integer, 60},
    {"[1001 3 2 / , 1 )", 2, Result::Real, 0, 50.0},  // indices always use integers: 3/2 = 1
    {"[1001 [1001 0 , 1 ) 5 / , 3 )", 1, Result::Integer, 110},
    {"[1001 2 , 3 )", 1, Result::Integer, 110},
    {"[1001 3 , 0 )", 1, Result::Integer, 0, 0.0, "", "E107010"},
    {"[1001 -1 , 0 )", 1, Result::Integer, 0, 0.0, "", "E107010"},
    {"[1001 0 , 4 )", 1, Result::Integer, 0, 0.0, "", "E107010"},
    {"[1001 4294967296 , 0 )", 1, Result::Integer, 0, 0.0, "", "E107010"},
    {"[1001 M\"1\" , 0 )", 1, Result::Integer, 0, 0.0, "", "E160010"},
    {"`1000", 1, Result::Integer, ref(1000, 0)},
    {"#1000", 1, Result::Integer, ref(1000, 0)},
    {"[`1001 1 , 2 )", 1, Result::Integer, ref(1001, 6)},
    {"`10", 1, Result::Integer, 0},
    {"$1050", 1, Result::Integer, 0, 0.0, "", "E108010"},
    {"[1050 0 )", 1, Result::Integer, 0, 0.0, "", "E108010"},
    {"`1050", 1, Result::Integer, 0, 0.0, "", "E108010"},
    {"$1003", 3, Result::Text, 0, 0.0, "abc"},
    {"[1004 3 )", 3, Result::Text, 0, 0.0, ""},
    // System variables read by the type their record carries.
    {"$10", 2, Result::Real, 0, 3.141592653589793},
    {"$10", 1, Result::Integer, 3},
    {"$108", 1, Result::Integer, 555},
    {"$20", 1, Result::Integer, 0},
    // Indirect access through a reference.
    {"[50 `1000 )", 1, Result::Integer, 42},
    {"[50 `1001 1 , 2 )", 1, Result::Integer, 60},
    {"[50 [`1001 1 , 2 ) )", 1, Result::Integer, 60},
    {"[51 `1002 )", 2, Result::Real, 0, 2.5},
    {"[51 `1000 )", 2, Result::Real, 0, 42.0},
    {"[52 `1003 )", 3, Result::Text, 0, 0.0, "abc"},
    {"[70 `1003 )", 1, Result::Integer, 3},
    {"[70 `1001 0 , 0 )", 1, Result::Integer, 1},
    {"[50 `1001 1 )", 1, Result::Integer, 0, 0.0, "", "E107020"},
    {"[50 `1001 1 , 2 , 3 )", 1, Result::Integer, 0, 0.0, "", "E107020"},
    {"[50 )", 1, Result::Integer, 0, 0.0, "", "E107020"},
    {"[50 `1001 3 , 0 )", 1, Result::Integer, 0, 0.0, "", "E107010"},
    {"[50 `10 )", 1, Result::Integer, 0, 0.0, "", "E108010"},
    // Texts.
    {"M\"ab\" M\"cd\" +", 3, Result::Text, 0, 0.0, "abcd"},
    {"M\"ab\" M\"ab\" =", 1, Result::Integer, 1},
    {"M\"ab\" M\"abc\" =", 1, Result::Integer, 0},
    {"M\"ab\" M\"ac\" !", 1, Result::Integer, 1},
    {"M\"ab\" M\"ab\" =", 2, Result::Real, 0, 1.0},
    {"M\"ab\" 1 +", 3, Result::Text, 0, 0.0, "ab", "E160010"},  // a stopped evaluation leaves slot 0
    {"1 M\"ab\" =", 1, Result::Integer, 1, 0.0, "", "E160010"},
    {"M\"ab\" 1 !", 1, Result::Integer, 0, 0.0, "", "E160010"},
    {"M\"ab\" M\"ab\" -", 1, Result::Integer, 0, 0.0, "", "E160010"},
    {"M\"ab\" R", 1, Result::Integer, 0, 0.0, "", "E160010"},
    {"5", 3, Result::Text, 0, 0.0, ""},
    {"-12 s", 3, Result::Text, 0, 0.0, "-12"},
    {"-9223372036854775808 s", 3, Result::Text, 0, 0.0, "-9223372036854775808"},
    {"1.5 s", 4, Result::Text, 0, 0.0, "1.500000"},
    {"2 s", 4, Result::Text, 0, 0.0, "2.000000"},
    {"$1000 s M\"!\" +", 3, Result::Text, 0, 0.0, "42!"},
    {"M\"0x1F\" i", 1, Result::Integer, 31},
    {"M\"0xffffffffffffffff\" i", 1, Result::Integer, -1},
    {"M\"0x123456789abcdef01\" i", 1, Result::Integer, 0x123456789abcdef0},
    {"M\"12a\" i", 1, Result::Integer, 0, 0.0, "", "E108210"},
    {"M\" 1\" i", 1, Result::Integer, 0, 0.0, "", "E108210"},
    {"M\"-12\" i", 1, Result::Integer, -12},
    {"M\"3.75\" i", 1, Result::Integer, 3},
    {"M\"-3.75\" i", 2, Result::Real, 0, -3.75},
    {"M\"42\" i", 2, Result::Real, 0, 42.0},
    {"M\"7\x82\xA0x\" i", 1, Result::Integer, 7},  // checking ends at a double-byte character
    {"M\"\" i", 1, Result::Integer, 0},
    // Text constants: escapes, and double-byte characters whose trail byte is '\' or the
    // delimiter stay whole.
    {"M\"a\\\\b\\nc\\td\\qe\"", 3, Result::Text, 0, 0.0, "a\\b\nc\tdqe"},
    {"M\"\x83\x5C\x95\x5Cn\"", 3, Result::Text, 0, 0.0, "\x83\x5C\x95\x5Cn"},
    {"M|\x83\x7C|", 3, Result::Text, 0, 0.0, "\x83\x7C"},
    // Damaged code.
    {"?Q", 1, Result::Integer, 0, 0.0, "", "E900030"},
    {"5 ?Q 6", 1, Result::Integer, 5, 0.0, "", "E900030"},
    {"+", 1, Result::Integer, 0},
    {"5 R ?)", 1, Result::Integer, -5},
    {"1 [1001 + 0 )", 1, Result::Integer, 1},
};

// Runs every table case through the call its wanted field names, then checks the value, the report
// and the quit flag together.
TEST_F(ExpressionTest, EvaluatesEachCaseWithItsModeAndReports) {
    // One buffer is reused for all text cases, so each text check must rely on the returned size
    // and the terminator written at it.
    char text[kTextBufferSize];
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.source);
        // The error handler shows only the first report of a process. Without this reset, every
        // expected report after the first failing case would be missing from reports().
        clearReports();
        const std::vector<uint8_t> code = assemble(c.source);
        // The code size bounds the evaluation, so the evaluator must stop at the end of the
        // assembled bytes and not at any terminator.
        const auto length = static_cast<uint32_t>(code.size());
        switch (c.wanted) {
            case Result::Integer: EXPECT_EQ(evalInteger(c.mode, code.data(), length), c.integer); break;
            case Result::Real: EXPECT_DOUBLE_EQ(evalReal(c.mode, code.data(), length), c.real); break;
            case Result::Text: {
                const uint32_t size = evalText(text, c.mode, code.data(), length);
                EXPECT_EQ(std::string(text, size), c.text);
                // The text must end with a NUL exactly at the returned size and contain no NUL
                // before it.
                EXPECT_EQ(std::strlen(text), size);
                break;
            }
        }
        EXPECT_EQ(reported(), c.error);
        // A report also requests quitting the interpreter, so the flag must be 1 exactly for the
        // cases that expect a report.
        EXPECT_EQ(interp.quitRequested, c.error[0] ? 1 : 0);
    }
}

// After an evaluation, the evaluator keeps the variable, element, reference kind and
// whole-variable flag of the last access. Accesses made while computing indices do not count. In
// the sixth case, 42−40 = 2 and 30/10 = 3, so the outer access to kIntGrid is recorded at element
// 2·4+3 = 11. Indirect access records the reference variable 50, with the packed reference
// ref(kIntGrid, 9) as its element.
TEST_F(ExpressionTest, RecordsTheVariableNamedLast) {
    // named is the expected variableNamed flag, which only the v form sets.
    struct Named {
        const char* source;
        int32_t variable;
        int64_t element;
        uint8_t kind;
        uint8_t named;
    };
    const Named cases[] = {
        {"$1000", kInt, 0, kReferenceValue, 0},
        {"[1001 2 , 1 )", kIntGrid, 9, kReferenceValue, 0},
        {"[`1001 2 , 1 )", kIntGrid, 9, kReferenceGrave, 0},
        {"#1002", kReal, 0, kReferenceNumber, 0},
        {"v1004", kTextList, 0, kReferenceValue, 1},
        {"[1001 $1000 40 - , [1001 0 , 3 ) 10 / )", kIntGrid, 11, kReferenceValue, 0},
        {"[50 `1001 2 , 1 )", 50, ref(kIntGrid, 9), kReferenceValue, 0},
        {"[50 [`1001 2 , 1 ) )", 50, ref(kIntGrid, 9), kReferenceValue, 0},
    };
    for (const Named& c : cases) {
        SCOPED_TRACE(c.source);
        const std::vector<uint8_t> code = assemble(c.source);
        // The returned value is ignored; only the recorded fields are checked.
        evalInteger(1, code.data(), static_cast<uint32_t>(code.size()));
        EXPECT_EQ(evaluator.lastVariable, c.variable);
        EXPECT_EQ(evaluator.lastElement, c.element);
        EXPECT_EQ(evaluator.lastReferenceKind, c.kind);
        EXPECT_EQ(evaluator.variableNamed, c.named);
    }
    EXPECT_TRUE(reports().empty());
}

// Checks the cap on concatenated text. 2047 + 2048 = 4095 bytes join. With 2048 + 2048 = 4096, the
// result stays at the left operand's 2048 bytes.
TEST_F(ExpressionTest, ConcatenationStaysBelow4096Bytes) {
    char text[kTextBufferSize];
    const std::string half(2048, 'a');
    for (const size_t left : {2047u, 2048u}) {
        SCOPED_TRACE(left);
        // The left text is made of 'b' and the right of 'a', so a result that kept only one side
        // can be told apart.
        const std::string source = "M\"" + std::string(left, 'b') + "\" M\"" + half + "\" +";
        const std::vector<uint8_t> code = assemble(source);
        const uint32_t size = evalText(text, 3, code.data(), static_cast<uint32_t>(code.size()));
        // 2047 + 2048 = 4095 bytes fit; one more and the left text stays as it was.
        EXPECT_EQ(std::string(text, size), left == 2047 ? std::string(left, 'b') + half : std::string(left, 'b'));
    }
    // A text constant longer than a script text is cut to 4095 bytes.
    const std::vector<uint8_t> code = assemble("M\"" + std::string(5000, 'c') + "\"");
    // The constant is 5000 bytes, but the returned size is kMaxTextLength.
    EXPECT_EQ(evalText(text, 3, code.data(), static_cast<uint32_t>(code.size())), kMaxTextLength);
}

// With declarationMode set, an access collects the sizes written in its brackets instead of
// reading an element. That is why the undefined 1060 raises no report. The sizes may themselves be
// expressions: $1000 = 42 and [1001 0 , 1 ) = 10 give {42, 10} for kInt.
TEST_F(ExpressionTest, DeclarationsCollectTheWrittenSizes) {
    struct Declaration {
        const char* source;
        int32_t variable;
        std::vector<int64_t> dims;
    };
    const Declaration cases[] = {
        {"$1060", 1060, {}},
        {"[1060 2 , 3 )", 1060, {2, 3}},
        {"[1000 $1000 , [1001 0 , 1 ) )", kInt, {42, 10}},
    };
    // Set once for all three cases; the fixture's SetUp resets the evaluator before the next test.
    evaluator.declarationMode = 1;
    for (const Declaration& c : cases) {
        SCOPED_TRACE(c.source);
        const std::vector<uint8_t> code = assemble(c.source);
        evalInteger(1, code.data(), static_cast<uint32_t>(code.size()));
        EXPECT_EQ(evaluator.lastVariable, c.variable);
        EXPECT_EQ(std::vector<int64_t>(evaluator.declaredDims, evaluator.declaredDims + evaluator.declaredDimCount),
                  c.dims);
        // Every declaration must leave the value stack empty.
        EXPECT_EQ(evaluator.stackTop, 0);
    }
    EXPECT_TRUE(reports().empty());
}

// In load-time mode, any expression that reads a variable, whether through $, [ or v, sets
// loadTimeAbort. Constants and operators on them still evaluate, so "B" followed by 1 converted
// with s gives "B1". The text is compared only when the evaluation did not abort.
TEST_F(ExpressionTest, LoadTimeModeStopsAtVariables) {
    char text[kTextBufferSize];
    struct LoadTime {
        const char* source;
        uint8_t aborts;
        const char* text;  // when it does not abort
    };
    const LoadTime cases[] = {
        {"M\"START\"", 0, "START"}, {"M\"A\" $1003 +", 1, ""}, {"[1001 0 , 0 )", 1, ""},
        {"v1000", 1, ""},           {"M\"B\" 1 s +", 0, "B1"},
    };
    setLoadTimeMode(true);
    for (const LoadTime& c : cases) {
        SCOPED_TRACE(c.source);
        const std::vector<uint8_t> code = assemble(c.source);
        const uint32_t size = evalText(text, 3, code.data(), static_cast<uint32_t>(code.size()));
        EXPECT_EQ(evaluator.loadTimeAbort, c.aborts);
        if (!c.aborts) {
            EXPECT_EQ(std::string(text, size), c.text);
        }
    }
    // Load-time mode must be switched off again before the final check. The ordinary read of $1003
    // must then return "abc" with loadTimeAbort at 0.
    setLoadTimeMode(false);
    const std::vector<uint8_t> code = assemble("$1003");
    EXPECT_EQ(std::string(text, evalText(text, 3, code.data(), static_cast<uint32_t>(code.size()))), "abc");
    EXPECT_EQ(evaluator.loadTimeAbort, 0);
    EXPECT_TRUE(reports().empty());
}

// Expressions beyond the evaluator's tables are refused with a message, never written past them.
TEST_F(ExpressionTest, LimitsOfOneEvaluationAreRefused) {
    // Builds count copies of token, each followed by a space, then appends tail. For example,
    // repeated("1", 3, "x") gives "1 1 1 x".
    auto repeated = [](const char* token, int count, const char* tail = "") {
        std::string source;
        for (int i = 0; i < count; ++i) (source += token) += ' ';
        return source + tail;
    };
    struct Limit {
        std::string source;
        // Reports are compared after utf8ToSjis, so the expected text is converted before the
        // comparison.
        const char* message;  // UTF-8; "" when the expression is within the limits
    };
    const char* tooManyValues = "式が複雑すぎます。\n式の値は同時に 1024 個までです。";
    const char* tooManyTexts = "式が複雑すぎます。\n式の中の文字列は 1023 個までです。";
    const char* tooDeep = "式が複雑すぎます。\n配列の添字の入れ子は 255 段までです。";
    // Each limit is tried at its size and at one more. A $1003 read and a number converted with s
    // use up text slots just as text constants do. For the depth cases, kMaxIndexDepth nested
    // "[1001" openings surround an innermost "0 , 0" and are closed by as many ")".
    const Limit cases[] = {
        {repeated("1", kStackSlots), ""},
        {repeated("1", kStackSlots + 1), tooManyValues},
        {repeated("M\"x\"", kTextBuffers), ""},
        {repeated("M\"x\"", kTextBuffers + 1), tooManyTexts},
        {repeated("$1003", kTextBuffers + 1), tooManyTexts},
        {repeated("1 s", kTextBuffers + 1), tooManyTexts},
        {repeated("[1001", kMaxIndexDepth, "0 , 0") + repeated(")", kMaxIndexDepth), ""},
        {repeated("[1001", kMaxIndexDepth + 1, "0 , 0") + repeated(")", kMaxIndexDepth + 1), tooDeep},
    };
    for (const Limit& c : cases) {
        // Only the first 12 characters are traced, because these sources run to thousands of
        // tokens.
        SCOPED_TRACE(c.source.substr(0, 12));
        clearReports();
        const std::vector<uint8_t> code = assemble(c.source);
        evalInteger(1, code.data(), static_cast<uint32_t>(code.size()));
        EXPECT_EQ(reported(), c.message[0] ? utf8ToSjis(c.message) : "");
        EXPECT_EQ(interp.quitRequested, c.message[0] ? 1 : 0);
        // Even a refused expression must leave stackTop within kStackSlots.
        EXPECT_LE(evaluator.stackTop, kStackSlots);
    }
}

// An operand that runs past the end of the code stops the evaluation where it is.
TEST_F(ExpressionTest, TruncatedInstructionsStopTheEvaluation) {
    // B 7 takes bytes 0-3, I 100000 4-10, + 11-13, B 2 14-17, * 18-20.
    const std::vector<uint8_t> whole = assemble("7 100000 + 2 *");
    // Each instruction is a 3-byte header (the opcode, then a 16-bit little-endian operand length)
    // plus its operand, giving 4 + 7 + 3 + 4 + 3 = 21 bytes.
    ASSERT_EQ(whole.size(), 21u);
    // Covers every cut from the empty prefix up to the whole code, both ends included.
    for (uint32_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        // A copy of exactly `cut` bytes, so that reading beyond it is caught by the sanitizers.
        const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + cut);
        // The result is slot 0 at the point evaluation stops. Cuts 11 to 13 have pushed 7 and
        // 100000 but not added them, so the result is 7. Cuts from 14 on hold 100007 until the
        // final * is whole, which gives 100007·2 = 200014.
        const int64_t expected = cut == 21 ? 200014 : cut >= 14 ? 100007 : cut >= 4 ? 7 : 0;
        EXPECT_EQ(evalInteger(1, prefix.data(), cut), expected);
    }
    std::vector<uint8_t> code;
    // An operand shorter than its opcode needs stops too.
    for (char opcode : {'B', 'W', 'I', 'L', 'F', 'H', 'V', 'v'}) {
        code.clear();
        appendInstruction(code, opcode, "", 0);
        EXPECT_EQ(evalInteger(1, code.data(), static_cast<uint32_t>(code.size())), 0) << opcode;
    }
    EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace qn

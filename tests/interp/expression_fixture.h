// Expressions written as text and assembled into the evaluator's byte code, a small set of
// variables, and error reports that name their code.
//
// Assembly tokens, separated by spaces:
//   7  -7          integer constant (B, W, I or L, the shortest that holds it)
//   3.5  -0.5      real constant (F)
//   M"text"        text constant; the byte after M is the delimiter, the text runs to the
//                  next delimiter that is not the trail byte of a double-byte character
//   $n  `n  #n     H: variable n, plain or with the grave-accent or number-sign prefix
//   [n  [`n        V: open an element of variable n
//   vn             v: name the whole variable n
//   ?c             the opcode byte c with no operand (any operator, ')' and ',' also stand alone)
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/little_endian.h"
#include "base/shift_jis.h"
#include "interp/expression_evaluator.h"
#include "interp/frame_state.h"
#include "interp/input_state.h"
#include "interp/script_timers.h"
#include "interp/system_variables.h"
#include "interp/variables.h"
#include "interp_fixture.h"

namespace qn {

inline void appendInstruction(std::vector<uint8_t>& code, char opcode, const void* operand, size_t length) {
    code.push_back(static_cast<uint8_t>(opcode));
    code.push_back(static_cast<uint8_t>(length));
    code.push_back(static_cast<uint8_t>(length >> 8));
    const auto* bytes = static_cast<const uint8_t*>(operand);
    code.insert(code.end(), bytes, bytes + length);
}

inline void appendInteger(std::vector<uint8_t>& code, int64_t value) {
    if (value >= INT8_MIN && value <= INT8_MAX) {
        const int8_t v = static_cast<int8_t>(value);
        appendInstruction(code, 'B', &v, 1);
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        const int16_t v = static_cast<int16_t>(value);
        appendInstruction(code, 'W', &v, 2);
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        const int32_t v = static_cast<int32_t>(value);
        appendInstruction(code, 'I', &v, 4);
    } else {
        appendInstruction(code, 'L', &value, 8);
    }
}

inline void appendVariable(std::vector<uint8_t>& code, char opcode, std::string_view digits, uint8_t prefix) {
    const auto number = static_cast<uint16_t>(std::stoi(std::string(digits)));
    const uint8_t operand[3] = {prefix, static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)};
    appendInstruction(code, opcode, operand, 3);
}

inline std::vector<uint8_t> assemble(std::string_view source) {
    std::vector<uint8_t> code;
    size_t i = 0;
    while (i < source.size()) {
        if (source[i] == ' ') {
            ++i;
            continue;
        }
        if (source[i] == 'M') {
            const char delimiter = source[i + 1];
            size_t end = i + 2;
            while (end < source.size() && source[end] != delimiter) end += charLength(source, end);
            const std::string_view operand = source.substr(i + 1, end - i);  // both delimiters
            appendInstruction(code, 'M', operand.data(), operand.size());
            i = end + 1;
            continue;
        }
        size_t end = source.find(' ', i);
        if (end == std::string_view::npos) end = source.size();
        const std::string_view token = source.substr(i, end - i);
        i = end;
        const char first = token[0];
        if (first == '$' || first == '`' || first == '#') {
            appendVariable(code, 'H', token.substr(1), first == '$' ? 0 : static_cast<uint8_t>(first));
        } else if (first == '[') {
            const bool grave = token[1] == '`';
            appendVariable(code, 'V', token.substr(grave ? 2 : 1), grave ? 0x60 : 0);
        } else if (first == 'v') {
            appendVariable(code, 'v', token.substr(1), 0);
        } else if (first == '?') {
            appendInstruction(code, token[1], nullptr, 0);
        } else if ((first >= '0' && first <= '9') || (first == '-' && token.size() > 1)) {
            const std::string text(token);
            if (text.find('.') != std::string::npos) {
                const double value = std::stod(text);
                appendInstruction(code, 'F', &value, 8);
            } else {
                appendInteger(code, std::stoll(text));
            }
        } else {
            appendInstruction(code, first, nullptr, 0);
        }
    }
    return code;
}

// The codes the evaluator and the variables report.
constexpr int32_t kReportedCodes[] = {900030, 108010, 107010, 107020, 160010, 108210, 101100, 101110, 101140};

class ExpressionTest : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        evaluator.reset();
        systemVariables.reset();
        frame.reset();
        input.reset();
        scriptTimers.reset();
        // Each code's text is "E" and the code, so a report names its code.
        errorFileBytes() = std::string(16, '\0');
        for (int32_t code : kReportedCodes) {
            char row[32];
            writeU32(row, static_cast<uint32_t>(code));
            const int length = std::snprintf(row + 4, sizeof row - 4, code == 101100 ? "E%d %%d" : "E%d", code);
            errorFileBytes().append(row, static_cast<size_t>(4 + length + 1));
        }
        writeU32(errorFileBytes().data() + 8, static_cast<uint32_t>(std::size(kReportedCodes)));
        errors.readFile = [](const char*, std::string& bytes) {
            bytes = errorFileBytes();
            return 0;
        };
        ASSERT_EQ(loadErrorTable(), 0);
        ASSERT_EQ(createVariableTable(1099), 0);
        // System variables have the types the compiler declares for them.
        for (int32_t number : {0, 1, 11, 13, 50, 70, 108, 109, 110, 111, 144, 212, 276, 280, 418, 547})
            define(number, kTypeInteger, {});
        for (int32_t number : {10, 51}) define(number, kTypeReal, {});
        for (int32_t number : {12, 52}) define(number, kTypeText, {});
        define(kInt, kTypeInteger, {}, {.integer = 42});
        define(kIntGrid, kTypeInteger, {3, 4});
        for (int64_t k = 0; k < 12; ++k) ASSERT_EQ(setIntElement(kIntGrid, k, k * 10), 0);
        define(kReal, kTypeReal, {}, {.real = 2.5});
        define(kText, kTypeText, {}, {.text = "abc", .textLength = 3});
        define(kTextList, kTypeText, {4});
    }

    void TearDown() override {
        variables.reset();
        evaluator.reset();
        systemVariables.reset();
        InterpTest::TearDown();
    }

    static std::string& errorFileBytes() {
        static std::string bytes;
        return bytes;
    }

    static void define(int32_t number, uint8_t type, std::vector<int64_t> dims, InitialValue initial = {}) {
        ASSERT_EQ(initVariable(variables[number], 1, type, static_cast<uint8_t>(dims.size()), dims.data(), initial), 0);
    }

    // Lets the next report be shown (only the first of a process is) and forgets earlier ones.
    void clearReports() {
        errors.dialogShown = false;
        interp.quitRequested = 0;
        reports().clear();
    }

    // "" when nothing was reported, else the code's text ("E107010").
    std::string reported() { return reports().empty() ? std::string() : reports().back(); }

    static constexpr int32_t kInt = 1000;       // 42
    static constexpr int32_t kIntGrid = 1001;   // [3][4], element k holds 10·k
    static constexpr int32_t kReal = 1002;      // 2.5
    static constexpr int32_t kText = 1003;      // "abc"
    static constexpr int32_t kTextList = 1004;  // [4], empty texts
    static constexpr int32_t kUndefined = 1050;
};

}  // namespace qn

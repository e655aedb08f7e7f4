/*
 * Works out, from a MessageBoxRequest alone, the answer a message box gives when no button is
 * pressed and how its text is written to a terminal.
 */
#include "platform/message_box_text.h"

#include <string_view>

namespace qn {

int defaultAnswer(const MessageBoxRequest& request) {
    // Rows follow the order of MessageButtons and columns the button index; a row with fewer
    // buttons repeats its last answer, so OkCancel with index 2 answers Cancel.
    static constexpr int kAnswers[][3] = {
        {kAnswerOk, kAnswerOk, kAnswerOk},          // Ok
        {kAnswerOk, kAnswerCancel, kAnswerCancel},  // OkCancel
        {kAnswerYes, kAnswerNo, kAnswerNo},         // YesNo
        {kAnswerYes, kAnswerNo, kAnswerCancel},     // YesNoCancel
    };
    // An index outside 0..2 falls back to the first button.
    int index = request.defaultButton < 0 || request.defaultButton > 2 ? 0 : request.defaultButton;
    return kAnswers[static_cast<int>(request.buttons)][index];
}

std::string messageReport(const MessageBoxRequest& request) {
    constexpr const char* kIndent = "    ";
    std::string text;
    for (char c : request.text) {
        if (c != '\r') text += c;
    }
    std::string report = "[message] " + request.caption + ":";
    // A trailing line end makes a text multi-line: "a\n" gives the caption line, then "    a",
    // then an empty last line.
    if (text.find('\n') == std::string::npos) return report + " " + text;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        const std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
        report += '\n';
        // Empty lines stay empty, without trailing blanks.
        if (!line.empty()) report.append(kIndent).append(line);
        if (end == std::string::npos) return report;
        start = end + 1;
    }
}

}  // namespace qn

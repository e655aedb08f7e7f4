#include "platform/message_box_text.h"

namespace qn {

int defaultAnswer(const MessageBoxRequest& request) {
    static constexpr int kAnswers[][3] = {
        {kAnswerOk, kAnswerOk, kAnswerOk},           // Ok
        {kAnswerOk, kAnswerCancel, kAnswerCancel},   // OkCancel
        {kAnswerYes, kAnswerNo, kAnswerNo},          // YesNo
        {kAnswerYes, kAnswerNo, kAnswerCancel},      // YesNoCancel
    };
    int index = request.defaultButton < 0 || request.defaultButton > 2 ? 0 : request.defaultButton;
    return kAnswers[static_cast<int>(request.buttons)][index];
}

std::string messageLine(const MessageBoxRequest& request) {
    std::string line = "[message] " + request.caption + ": ";
    for (char c : request.text) {
        if (c == '\n') line += "\\n";
        else if (c != '\r') line += c;
    }
    return line;
}

}  // namespace qn

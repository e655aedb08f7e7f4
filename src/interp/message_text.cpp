/*
 * Builds the message text from the text commands and exposes it, with its kind string, as system
 * variables 122 and 123. textCommand appends bytes taken as written from the argument data, and
 * textValueCommand evaluates its argument and appends the printed value with unprintable bytes
 * replaced; both add one kind letter per character through appendCharacters. textEndCommand closes
 * the unit with an 'E', stores an optional mark and sets resetPending, after which
 * resetMessageText empties both buffers before the next message is written.
 */
#include "interp/message_text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/shift_jis.h"
#include "definitions/command_numbers.h"
#include "interp/command_records.h"
#include "interp/errors.h"
#include "interp/expression_evaluator.h"
#include "interp/variables.h"

namespace qn {

MessageText messageText;

namespace {

// Both limits keep room for the terminating 0: with textLength 8000, a 191-byte text reaches 8191
// and is refused, while 190 bytes reach 8190 and leave text[8190] for the 0.
constexpr int32_t kTextCommandLimit = kMessageTextSize - 1;   // the text command refuses from here
constexpr int32_t kValueCommandLimit = kMessageTextSize - 2;  // the value command from here
constexpr uint32_t kLongestValue = 1024;
// Any other number given to the read and write functions selects the kinds.
constexpr int32_t kMessageVariable = 122;

void appendKind(char kind) {
    // Each text unit adds an 'E' without adding text; a message is emptied long before the
    // kinds could fill up, but a script that never lets it be emptied must not overrun them.
    if (messageText.kindLength >= kMessageTextSize - 1) return;
    messageText.kinds[messageText.kindLength++] = kind;
    messageText.kinds[messageText.kindLength] = '\0';
}

// Appends `bytes` with a kind letter per character; single-byte characters pass through
// `single` (which may replace them).
template <typename SingleByte>
void appendCharacters(const uint8_t* bytes, uint32_t length, SingleByte single) {
    for (uint32_t i = 0; i < length;) {
        // A lead byte whose trail byte would lie past `length` is appended alone as a single-byte
        // character, through `single`.
        const bool wide = isLeadByte(bytes[i]) && i + 1 < length;
        if (wide) {
            messageText.text[messageText.textLength++] = static_cast<char>(bytes[i]);
            messageText.text[messageText.textLength++] = static_cast<char>(bytes[i + 1]);
            appendKind('2');
            i += 2;
        } else {
            messageText.text[messageText.textLength++] = static_cast<char>(single(bytes[i]));
            appendKind('1');
            i += 1;
        }
    }
    // Room in `text` is not checked here; the callers' limit checks provide it.
    messageText.text[messageText.textLength] = '\0';
}

}  // namespace

void resetMessageText() {
    // Does nothing until the next text-end command, so appends in between keep building the same
    // message.
    if (!messageText.resetPending) return;
    messageText.resetPending = 0;
    messageText.textLength = 0;
    messageText.kindLength = 0;
    std::memset(messageText.text, 0, sizeof messageText.text);
    std::memset(messageText.kinds, 0, sizeof messageText.kinds);
}

uint32_t readMessageText(int32_t number, int64_t, char* out) {
    // The index is ignored; every number but 122 reads the kinds.
    const char* source = number == kMessageVariable ? messageText.text : messageText.kinds;
    // `out` needs room for up to kMaxTextLength bytes plus the 0.
    const size_t length = strnlen(source, kMaxTextLength);
    std::memcpy(out, source, length);
    out[length] = '\0';
    return static_cast<uint32_t>(length);
}

void writeMessageText(int32_t number, const char* text, uint32_t length) {
    char* target = number == kMessageVariable ? messageText.text : messageText.kinds;
    // Longer input is cut, and the stored length follows the cut text.
    if (length > kMaxTextLength) length = kMaxTextLength;
    std::memcpy(target, text, length);
    target[length] = '\0';
    (number == kMessageVariable ? messageText.textLength : messageText.kindLength) = static_cast<int32_t>(length);
}

int textCommand() {
    // With no argument record the command does nothing and succeeds.
    if (runningRecordCount() == 0) return 0;
    // The bytes stand in the argument data as written; they are not byte code.
    const uint8_t* record = runningRecord(command::text::kText);
    const auto length = static_cast<uint32_t>(recordLength(record));
    // The sum is taken in 64 bits so that the unsigned length cannot wrap the comparison.
    if (messageText.textLength + static_cast<int64_t>(length) >= kTextCommandLimit)
        return reportScriptErrorPlain(ErrorCode::MessageTooLong, Severity::Stop);
    appendCharacters(recordCode(record), length, [](uint8_t c) { return c; });
    return 0;
}

int textValueCommand() {
    if (runningRecordCount() == 0) return 0;
    const uint8_t* record = runningRecord(command::text_value::kValue);
    const uint8_t* code = recordCode(record);
    const auto codeLength = static_cast<uint32_t>(recordLength(record));
    char value[kTextBufferSize];
    uint32_t length = 0;
    // Mode 1 prints a decimal integer, mode 2 uses "%f" with six decimals (2.5 gives "2.500000"),
    // mode 3 takes the text; any other mode appends nothing and succeeds.
    switch (recordMode(record)) {
        case 1:
            length =
                static_cast<uint32_t>(std::snprintf(value, sizeof value, "%" PRId64, evalInteger(1, code, codeLength)));
            break;
        case 2:
            length = static_cast<uint32_t>(std::snprintf(value, sizeof value, "%f", evalReal(2, code, codeLength)));
            break;
        case 3: length = evalText(value, 3, code, codeLength); break;
        default: return 0;
    }
    // The evaluator has already reported the error; nothing is appended.
    if (evaluator.failed) return -1;
    // snprintf returns the length it would have written, so a cut value is clamped to what the
    // buffer holds.
    if (length >= sizeof value) length = sizeof value - 1;
    if (messageText.textLength + static_cast<int64_t>(length) >= kValueCommandLimit)
        return reportScriptErrorPlain(ErrorCode::MessageTooLong, Severity::Stop);
    // Checked after the total: a value over 1024 bytes is refused even when the message has room
    // for it.
    if (length > kLongestValue) return reportScriptErrorPlain(ErrorCode::MessageValueTooLong, Severity::Stop);
    // Control characters and bytes outside printable ASCII would disturb the drawing.
    appendCharacters(reinterpret_cast<const uint8_t*>(value), length,
                     [](uint8_t c) { return c < 32 || c > 126 ? ' ' : c; });
    return 0;
}

int textEndCommand() {
    ScriptContext& context = *interp.currentContext;
    // The mark is optional: two 32-bit values at offsets 0 and 4 of the record.
    if (runningRecordCount() > 0) {
        const uint8_t* record = runningRecord(command::text_end::kMark);
        context.textMark[0] = readI32(record);
        context.textMark[1] = readI32(record + 4);
    }
    // The 'E' is added even when the unit produced no text, and it adds nothing to `text`.
    appendKind('E');
    // The message flag is read by resetMessageText; the context keeps its own flag.
    messageText.resetPending = 1;
    context.textResetPending = 1;
    return -1;
}

}  // namespace qn

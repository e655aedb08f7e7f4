#include "interp/errors.h"

#include <cstdarg>
#include <cstdio>

#include "base/text_encoding.h"
#include "interp/licence_notices.h"
#include "interp/run_loop.h"
#include "platform/platform.h"

namespace qn {

ErrorState errors;

void ErrorState::reset() { *this = ErrorState{}; }

namespace {

struct BuiltInText {
    int32_t code;
    const char* utf8;
};

// Texts the engine always knows; they win over the game's own error-message file.
constexpr BuiltInText kBuiltInTexts[] = {
    {100010, "メモリ不足です。"},
    {104010, "[%s]ファイルを\n読み込めませんでした。"},
    {104030, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
    {104060, "[%s]ファイルが\n存在しません。"},
    {104100, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
    {104110, "フォルダの数が多すぎます。"},
    {104111, "フォルダの階層が深すぎます。"},
    {104120, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
    {104130, "パックファイルを同時に扱えるのは %d 個までです。"},
    {104140, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
    {104150, "パックファイル内のファイル\n[%s]が\n重複しています。"},
    {106010, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {900040, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {901040, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
};
constexpr const char* kInternalErrorText =
    "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。";
constexpr int32_t kLicenceCode = 100000;

constexpr size_t kBuiltInCount = sizeof kBuiltInTexts / sizeof kBuiltInTexts[0];

// The engine's texts are Shift-JIS; the table above is written in UTF-8 and converted once.
struct ConvertedTexts {
    std::string builtIn[kBuiltInCount];
    std::string internalError;
    std::string licence;
    ConvertedTexts() {
        for (size_t i = 0; i < kBuiltInCount; ++i) builtIn[i] = utf8ToSjis(kBuiltInTexts[i].utf8);
        internalError = utf8ToSjis(kInternalErrorText);
        licence = utf8ToSjis(licenceNotices());
    }
};

const ConvertedTexts& convertedTexts() {
    static const ConvertedTexts texts;
    return texts;
}

// Formats without a length limit: a long text (the licence notices) is never cut short.
std::string formatText(const char* format, va_list arguments) {
    va_list measuring;
    va_copy(measuring, arguments);
    int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

void showErrorDialog(const std::string& text) {
    if (errors.dialogShown) return;
    errors.dialogShown = true;
    if (errors.showDialog) {
        errors.showDialog(errors.caption, text);
        return;
    }
    MessageBoxRequest request;
    request.owner = errors.ownerWindow ? errors.ownerWindow() : 0;
    request.caption = sjisToUtf8(errors.caption);
    request.text = sjisToUtf8(text);
    request.icon = MessageIcon::Error;
    backend().messageBox(request);
}

int reportFormatted(const char* format, int flag, va_list arguments) {
    interp.quitRequested = static_cast<uint8_t>(flag);
    showErrorDialog(formatText(format, arguments));
    return -1;
}

}  // namespace

const char* errorText(int32_t code) {
    const ConvertedTexts& texts = convertedTexts();
    if (code == kLicenceCode) return texts.licence.c_str();
    for (size_t i = 0; i < kBuiltInCount; ++i) {
        if (kBuiltInTexts[i].code == code) return texts.builtIn[i].c_str();
    }
    return texts.internalError.c_str();
}

int reportError(int32_t code, int flag, ...) {
    va_list arguments;
    va_start(arguments, flag);
    int result = reportFormatted(errorText(code), flag, arguments);
    va_end(arguments);
    return result;
}

int reportErrorPlain(int32_t code, int flag) { return reportError(code, flag); }

int reportErrorText(int flag, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int result = reportFormatted(format, flag, arguments);
    va_end(arguments);
    return result;
}

void showMessage(const char* caption, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string message = formatText(format, arguments);
    va_end(arguments);
    MessageBoxRequest request;
    request.caption = sjisToUtf8(caption);
    request.text = sjisToUtf8(message);
    backend().messageBox(request);
}

}  // namespace qn

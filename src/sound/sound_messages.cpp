/*
 * Turns sound error codes into message text and names wave formats. soundErrorText takes the
 * absolute value of the code and finds the first row of kSoundErrors that lists it. It then
 * formats the number into that row's template, and numbers in no row get the internal-error text.
 * showSoundError puts the text in an ownerless box captioned "DEBUG Message".
 */
#include "sound/sound_messages.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace qn {

namespace {

struct SoundErrorRow {
    // Unused slots are zero, so a row with fewer than six numbers ends at its first 0, and an
    // error number of 0 is never matched.
    int numbers[6];  // 0 ends the list
    const char* text;
};

// "%d" stands for the error number.
constexpr SoundErrorRow kSoundErrors[] = {
    {{1, 310, 330, 410, 430, 1010}, "エラー番号：%d\n\nサウンドバッファがありませんでした。"},
    {{110, 120, 440}, "エラー番号：%d\n\nサウンド再生エラーです。"},
    {{320, 340, 420}, "エラー番号：%d\n\nサウンド再生位置取得エラーです。"},
    {{1020}, "エラー番号：%d\n\nファイルが開けませんでした。"},
    {{1030}, "エラー番号：%d\n\noggファイルとして正しく認識できませんでした。"},
    {{1040}, "エラー番号：%d\n\nシークできないoggファイルでした。"},
    {{1045}, "複数曲連結OGGには対応していません。"},
    {{1050}, "エラー番号：%d\n\noggファイルの詳細を取得できませんでした。"},
    {{1060, 1080}, "エラー番号：%d\n\nDirectSoundバッファエラーです。"},
    {{1070, 1090}, "エラー番号：%d\n\nDirectSoundバッファが確保できませんでした。"},
    {{1120}, "エラー番号：%d\n\nDirectSoundバッファ作成エラーです。"},
    {{2010, 3010}, "エラー番号：%d\n\noggファイルを正しく開けませんでした。"},
    {{2020, 3020}, "エラー番号：%d\n\noggファイルをシークできませんでした。"},
    {{3030}, "エラー番号：%d\n\nサウンドバッファに書き込みできませんでした。"},
    {{3040}, "エラー番号：%d\n\nサウンドバッファをロックできませんでした。"},
    {{3050}, "エラー番号：%d\n\nサウンドバッファをアンロックできませんでした。"},
    {{90001, 90002}, "エラー番号：%d\n\noggデコードエラーです。"},
};

constexpr const char* kInternalErrorText =
    "エラー番号：%d\n\nサウンド関係で内部エラーが発生しました。処理を停止します。\n\n"
    "このエラーが発生した場合、宜しければエラー番号と一緒に\nシステム制作者までご報告いただけますと非常に助かります。";

// The first row listing the number wins; for example, 330 is found in the first row.
const char* templateOf(int number) {
    for (const SoundErrorRow& row : kSoundErrors) {
        for (int candidate : row.numbers) {
            if (candidate == 0) break;
            if (candidate == number) return row.text;
        }
    }
    return kInternalErrorText;
}

struct WaveFormatRow {
    uint32_t bits;
    const char* name;
};

constexpr WaveFormatRow kWaveFormats[] = {
    {0xC00, "44.1kHz(16-bit)"}, {0x300, "44.1kHz(8-bit)"},  {0xC0, "22.05kHz(16-bit)"},
    {0x30, "22.05kHz,(8-bit)"}, {0xC, "11.025kHz(16-bit)"}, {0x3, "11.025kHz(8-bit)"},
};

}  // namespace

std::string soundErrorText(int error) {
    const int number = std::abs(error);
    char text[512];
    // A template without %d, such as the 1045 row, ignores the number; text longer than the buffer
    // is cut.
    std::snprintf(text, sizeof text, templateOf(number), number);
    return text;
}

void showSoundError(int error) {
    MessageBoxRequest request;
    request.owner = 0;
    request.caption = "DEBUG Message";
    request.text = soundErrorText(error);
    backend().messageBox(request);
}

const char* waveFormatName(uint32_t formatBits) {
    for (const WaveFormatRow& row : kWaveFormats) {
        // Rows are checked in table order, so the first row sharing a bit wins when several are
        // set; no match gives "Disable".
        if (formatBits & row.bits) return row.name;
    }
    return "Disable";
}

}  // namespace qn

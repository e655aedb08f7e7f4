// What the sound engine shows: its error texts by number, and the names of wave formats.
#include <gtest/gtest.h>

#include "sound/sound_messages.h"

namespace {

// Error numbers are passed negative and shown as their magnitude after the number prefix. -1045
// shows its text alone.
TEST(SoundMessages, ErrorsShowTheirNumberAndText) {
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {-310, "エラー番号：310\n\nサウンドバッファがありませんでした。"},
        {-440, "エラー番号：440\n\nサウンド再生エラーです。"},
        {-1045, "複数曲連結OGGには対応していません。"},
        {-3020, "エラー番号：3020\n\noggファイルをシークできませんでした。"},
        {-90002, "エラー番号：90002\n\noggデコードエラーです。"},
        {-10080,
         "エラー番号：10080\n\nサウンド関係で内部エラーが発生しました。処理を停止します。\n\n"
         "このエラーが発生した場合、宜しければエラー番号と一緒に\nシステム制作者までご報告いただけますと非常に助かりま"
         "す。"},
    };
    // Compared as whole strings, so the line breaks must match too.
    for (const auto& c : cases) EXPECT_EQ(qn::soundErrorText(c.error), c.text) << c.error;
}

// Each case's name is that of the best format among its set bits, so 0xFFF and 0x0FF name
// different rates. 0 sets no bit and gives Disable.
TEST(SoundMessages, WaveFormatNamesTakeTheBestFormat) {
    const struct {
        uint32_t bits;
        const char* name;
    } cases[] = {
        {0xFFF, "44.1kHz(16-bit)"},
        {0x300, "44.1kHz(8-bit)"},
        {0x0FF, "22.05kHz(16-bit)"},
        {0x030, "22.05kHz,(8-bit)"},
        {0x00C, "11.025kHz(16-bit)"},
        {0x001, "11.025kHz(8-bit)"},
        {0, "Disable"},
    };
    for (const auto& c : cases) EXPECT_STREQ(qn::waveFormatName(c.bits), c.name) << c.bits;
}

}  // namespace

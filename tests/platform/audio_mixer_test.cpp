// The mixer: every sample format it plays, its gains, and its cursors.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/audio_mixer.h"

namespace {

// The first test makes buffers at this same rate, so each buffer frame lasts exactly one device
// frame and 250 mixed frames move the cursor 250 frames.
constexpr uint32_t kDeviceRate = 48000;

// Each case gives the stereo 16-bit output the mixer must produce for `frame`. Eight-bit data is
// unsigned around 128 and is scaled by 256: 0xC0 is 192, 192 - 128 = 64, and 64 * 256 = 16384.
// Mono output is the same on both sides.
struct FormatCase {
    uint16_t channels;
    uint16_t bits;
    std::vector<uint8_t> frame;  // one frame of the buffer, repeated
    int16_t left;
    int16_t right;
};

TEST(AudioMixer, PlaysEveryFormatAtFullScaleOfSixteenBits) {
    const FormatCase cases[] = {
        {1, 8, {0xC0}, 64 * 256, 64 * 256},
        {1, 8, {0x00}, -128 * 256, -128 * 256},
        {2, 8, {0x80, 0x40}, 0, -64 * 256},
        {1, 16, {0x34, 0x12}, 0x1234, 0x1234},
        {2, 16, {0xFF, 0x7F, 0x00, 0x80}, 32767, -32768},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        qn::AudioMixer mixer(kDeviceRate);
        const qn::PcmFormat format{c.channels, kDeviceRate, c.bits};
        // The buffer holds 100 frames, and createBuffer returns 0 when it refuses a format or
        // size.
        const int buffer = mixer.createBuffer(format, 100 * format.blockAlign());
        ASSERT_NE(buffer, 0);
        for (uint32_t frame = 0; frame < 100; ++frame)
            ASSERT_TRUE(mixer.write(buffer, frame * format.blockAlign(), c.frame.data(), format.blockAlign()));
        ASSERT_TRUE(mixer.play(buffer));
        // The output is interleaved left and right, so it takes two int16_t values per device
        // frame.
        std::vector<int16_t> out(2 * 250);
        mixer.mix(out.data(), 250);
        for (size_t i = 0; i < 250; ++i) {
            ASSERT_EQ(out[2 * i], c.left) << i;
            ASSERT_EQ(out[2 * i + 1], c.right) << i;
        }
        uint32_t cursor = 0;
        ASSERT_TRUE(mixer.playCursor(buffer, &cursor));
        // The cursor is a byte offset. Playing loops, so 250 frames over a 100-frame buffer leave
        // it at 250 mod 100 = 50 frames.
        EXPECT_EQ(cursor, 50 * format.blockAlign()) << "250 frames over a loop of 100";
    }
}

TEST(AudioMixer, VolumePanAndFrequency) {
    qn::AudioMixer mixer(kDeviceRate);
    const qn::PcmFormat format{1, 24000, 16};
    const int buffer = mixer.createBuffer(format, 2 * 1000);
    std::vector<int16_t> steady(1000, 20000);
    ASSERT_TRUE(mixer.write(buffer, 0, steady.data(), 2000));
    mixer.play(buffer);
    std::vector<int16_t> out(2 * 10);
    // Volume is in hundredths of a decibel: 20000 * 10^(-6/20) is about 10024.
    mixer.setVolume(buffer, -600);  // 6 dB down: half the amplitude
    // A negative pan lowers only the right side: 10024 * 10^(-12.04/20) is about 2506.
    mixer.setPan(buffer, -1204);    // the right side a further 12.04 dB down: a quarter
    mixer.mix(out.data(), 10);
    EXPECT_NEAR(out[0], 10024, 2);
    EXPECT_NEAR(out[1], 2506, 2);
    mixer.setVolume(buffer, qn::kSilentHundredthsDb);
    mixer.mix(out.data(), 10);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    // At 24 kHz on a 48 kHz device each buffer frame lasts two device frames; at 12 kHz, four.
    uint32_t before = 0, after = 0;
    out.resize(2 * 400);
    mixer.playCursor(buffer, &before);
    mixer.mix(out.data(), 400);
    mixer.playCursor(buffer, &after);
    // Mono 16-bit frames are 2 bytes. 400 device frames at half the rate are 200 buffer frames, or
    // 400 bytes, and the 1000-frame buffer does not wrap here.
    EXPECT_EQ(after - before, 2 * 200u);
    mixer.setFrequency(buffer, 12000);
    mixer.mix(out.data(), 400);
    mixer.playCursor(buffer, &before);
    EXPECT_EQ(before - after, 2 * 100u);
    // A zero frequency is refused.
    EXPECT_FALSE(mixer.setFrequency(buffer, 0));
}

TEST(AudioMixer, RefusesWhatItCannotPlay) {
    qn::AudioMixer mixer(kDeviceRate);
    // Six channels and 24-bit samples are refused. For 2 channels of 16 bits a frame is 4 bytes,
    // and 1201 is not a multiple of 4.
    EXPECT_EQ(mixer.createBuffer(qn::PcmFormat{6, 48000, 16}, 1200), 0);
    EXPECT_EQ(mixer.createBuffer(qn::PcmFormat{2, 48000, 24}, 1200), 0);
    EXPECT_EQ(mixer.createBuffer(qn::PcmFormat{2, 48000, 16}, 1201), 0) << "not whole frames";
    const int buffer = mixer.createBuffer(qn::PcmFormat{2, 48000, 16}, 1200);
    ASSERT_NE(buffer, 0);
    uint8_t bytes[8] = {};
    // 1196 + 8 runs past the 1200-byte buffer.
    EXPECT_FALSE(mixer.write(buffer, 1196, bytes, 8)) << "past the end";
    // Once released, the handle is refused by write, play and playCursor.
    mixer.releaseBuffer(buffer);
    EXPECT_FALSE(mixer.write(buffer, 0, bytes, 4));
    EXPECT_FALSE(mixer.play(buffer));
    uint32_t cursor = 0;
    EXPECT_FALSE(mixer.playCursor(buffer, &cursor));
}

}  // namespace

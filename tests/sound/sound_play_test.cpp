// Games that play sound, run whole on the headless backend's virtual clock; what they play is
// read back from the headless sound card's mix (48 kHz stereo).
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/frame_tick.h"
#include "app/input_sampling.h"
#include "app/process_entry.h"
#include "display/window_record.h"
#include "interp/variables.h"
#include "ogg_encode.h"
#include "sound/sound_engine.h"
#include "../app/startup_fixture.h"

namespace {

// The headless sound card mixes at 48 kHz, so 1 ms is 48 frames.
constexpr int kRate = 48000;
constexpr int kFramesPerMs = kRate / 1000;

// Builds a 44-byte PCM WAV header followed by the samples as 16-bit data. One mono second at 48
// kHz makes 96000 data bytes and a RIFF size of 96036.
std::vector<uint8_t> wavFile(int channels, int rate, const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> file(44 + dataBytes);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint16_t v) { file[at] = uint8_t(v), file[at + 1] = uint8_t(v >> 8); };
    std::memcpy(&file[0], "RIFF", 4);
    // The RIFF size counts every byte after this field: the 36 header bytes that follow plus the
    // data.
    put32(4, 36 + dataBytes);
    std::memcpy(&file[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, uint16_t(channels));
    put32(24, uint32_t(rate));
    // Bytes per second, then bytes per frame, both at 2 bytes per sample.
    put32(28, uint32_t(rate * channels * 2));
    put16(32, uint16_t(channels * 2));
    put16(34, 16);
    std::memcpy(&file[36], "data", 4);
    put32(40, dataBytes);
    std::memcpy(&file[44], samples.data(), dataBytes);
    return file;
}

// The sample count is rate × ms / 1000, so 3000 ms at 48 kHz gives 144000 samples, each rounded to
// the nearest integer.
std::vector<int16_t> tone(double hertz, int ms, int amplitude, int rate = kRate) {
    std::vector<int16_t> samples(size_t(rate) * ms / 1000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hertz * double(i) / rate)));
    return samples;
}

// Mono 48 kHz samples whose value tells the frame they come from: frame i holds i - 12000.
std::vector<int16_t> ramp(int frames) {
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) samples[size_t(i)] = int16_t(i - 12000);
    return samples;
}

class SoundPlayTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        // Switches sound on. The scripts name their files without an extension and rely on this
        // order to find the .ogg or .wav file.
        writeSource("qnproject.ini", "sound = 1\nsound_order = ogg, wav\n");
        // Asks the headless card to keep its mix, which play reads back with keptAudio.
        headless->keepAudio();
    }
    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(gameDir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Plays the script (ended by `quit`), then keeps the mix.
    void play(const std::string& script, int frames = 1000) {
        writeSource("main.qns", script);
        qn::app.options.frameLimit = frames;
        ASSERT_EQ(qn::initialiseEngine(), 0) << shownMessages();
        qn::runMessageLoop();
        qn::shutdownEngine();
        // The mix is interleaved stereo: a left sample, then a right sample, for each frame.
        mix = headless->keptAudio();
    }
    std::string shownMessages() const {
        std::string shown;
        for (const auto& message : headless->messages()) shown += message.request.text + "\n";
        return shown;
    }
    // k is an offset from kFirstUserVariable. Each test passes the position of the global among
    // the script's declarations, counting from 0.
    int64_t intVariable(int k) const { return qn::getIntElement(qn::kFirstUserVariable + k, 0); }
    std::string textVariable(int k) const {
        uint32_t length = 0;
        const char* text = qn::getTextElement(qn::kFirstUserVariable + k, 0, &length);
        return std::string(text, length);
    }
    size_t frames() const { return mix.size() / 2; }
    int16_t at(size_t frame, int channel) const { return mix[2 * frame + size_t(channel)]; }
    // Gives the largest magnitude on one channel over [from, to), clipped to the mix's end.
    int peak(int channel, size_t from, size_t to) const {
        int best = 0;
        for (size_t f = from; f < std::min(to, frames()); ++f) best = std::max(best, std::abs(int{at(f, channel)}));
        return best;
    }
    // The first frame from `from` on whose sample is not 0.
    size_t firstSound(int channel, size_t from = 0) const {
        for (size_t f = from; f < frames(); ++f) {
            if (at(f, channel) != 0) return f;
        }
        return frames();
    }

    // A ramp heard up to a pause of `shortestMs` to `longestMs`, then from where it stopped (a
    // resume starts on a whole millisecond, so up to one further back).
    void expectPauseInRamp(double shortestMs, double longestMs) const {
        // The ramp's first sound marks where playing began.
        const size_t start = firstSound(0);
        ASSERT_LT(start, frames());
        size_t last = start;
        while (last + 1 < frames() && at(last + 1, 0) == at(last, 0) + 1) ++last;
        const size_t resumed = firstSound(0, last + 1);
        ASSERT_LT(resumed, frames());
        // For example, last at frame 20000 and resumed at frame 44000 gives 24000 / 48 = 500 ms.
        const double pauseMs = double(resumed - last) / kFramesPerMs;
        EXPECT_GE(pauseMs, shortestMs);
        EXPECT_LE(pauseMs, longestMs);
        // Resuming may go back up to 2 ms (96 frames) of the ramp, but never jumps past the next
        // value.
        EXPECT_LE(at(resumed, 0), at(last, 0) + 1);
        EXPECT_GE(at(resumed, 0), at(last, 0) - 2 * kFramesPerMs);
    }
    // The first frame from `from` on where both channels are 0.
    size_t firstSilence(size_t from) const {
        for (size_t f = from; f < frames(); ++f) {
            if (at(f, 0) == 0 && at(f, 1) == 0) return f;
        }
        return frames();
    }

    std::vector<int16_t> mix;
};

TEST_F(SoundPlayTest, VolumeAndPanFollowTheDecibelLaw) {
    writeFile("tone.wav", wavFile(1, kRate, tone(1000, 3000, 16000)));
    play(
        "*SYSTEM_START\n"
        "sound path=\"left\" file=\"tone\" play=1 pan=0\n"
        "wait ms=1000\n"
        "sound path=\"right\" file=\"tone\" play=1 pan=512 volume=128\n"
        "wait ms=1000\n"
        "quit\n");
    // Both sounds end up in one mix. start is where the left one is first heard.
    const size_t start = firstSound(0);
    ASSERT_LT(start, frames());
    // Alone, the sound panned to the left is silent on the right.
    EXPECT_EQ(peak(1, 0, start + 900 * kFramesPerMs), 0);
    // Measured from 100 ms to 900 ms, so the sound's edges do not count.
    const int full = peak(0, start + 100 * kFramesPerMs, start + 900 * kFramesPerMs);
    EXPECT_NEAR(full, 16000, 16000 * 0.01);
    // The right sound begins at the first non-zero sample on the right after the left one began.
    const size_t second = firstSound(1, start);
    ASSERT_LT(second, frames());
    // Level 128 is 12.04 dB down: a quarter of the amplitude.
    const int quarter = peak(1, second + 100 * kFramesPerMs, second + 800 * kFramesPerMs);
    EXPECT_NEAR(double(quarter) / full, 0.25, 0.25 * 0.01);
    EXPECT_NEAR(peak(0, second + 100 * kFramesPerMs, second + 800 * kFramesPerMs), full, full * 0.01)
        << "the second sound, panned right, adds nothing on the left";
}

TEST_F(SoundPlayTest, FadeOutReachesSilenceOnTimeAndTheSoundBecomesIdle) {
    writeFile("tone.wav", wavFile(1, kRate, tone(1000, 3000, 16000)));
    play(
        "global int playing_after = 9\n"
        "*SYSTEM_START\n"
        "sound path=\"a\" file=\"tone\" play=1\n"
        "wait ms=1000\n"
        "sound path=\"a\" play=0 fade=500\n"
        "wait ms=1000\n"
        "sound_get path=\"a\" var=playing_after playing=1\n"
        "quit\n");
    const size_t start = firstSound(0);
    ASSERT_LT(start, frames());
    // Takes the full level from the first 500 ms, before the fade is asked for at 1000 ms.
    const int full = peak(0, start, start + 500 * kFramesPerMs);
    // The envelope in 1 ms steps: where it first drops and where it ends.
    size_t fadeStart = 0, silence = 0;
    // The scan starts 500 ms in and moves one 48-frame window at a time. fadeStart is the first
    // window under 99% of full, and silence is the first window with no sound.
    for (size_t f = start + 500 * kFramesPerMs; f + kFramesPerMs < frames(); f += kFramesPerMs) {
        const int level = peak(0, f, f + kFramesPerMs);
        if (!fadeStart && level < full * 0.99) fadeStart = f;
        if (fadeStart && level == 0) {
            silence = f;
            break;
        }
    }
    ASSERT_NE(fadeStart, 0u);
    ASSERT_NE(silence, 0u);
    EXPECT_NEAR(double(silence - fadeStart) / kFramesPerMs, 500, 23) << "500 ms, within one pass of the thread";
    EXPECT_EQ(peak(0, silence, frames()), 0);
    // playing_after starts at 9, so 0 shows that sound_get wrote that the sound no longer plays.
    EXPECT_EQ(intVariable(0), 0);
}

TEST_F(SoundPlayTest, LoopPointsRepeatSampleExactly) {
    writeFile("ramp.wav", wavFile(1, kRate, ramp(24000)));
    play(
        "*SYSTEM_START\n"
        "sound path=\"a\" file=\"ramp\" play=1 loop_position=100 end_position=400\n"
        "wait ms=2000\n"
        "quit\n");
    const size_t start = firstSound(0);
    ASSERT_LT(start, frames());
    // Frames 0 .. 19199 once, then 4800 .. 19199 again and again, in both channels.
    size_t frame = start;
    int expected = -12000;
    for (int n = 0; n < 19200 + 4 * 14400; ++n, ++frame) {
        ASSERT_LT(frame, frames());
        ASSERT_EQ(at(frame, 0), expected) << "output frame " << frame - start;
        ASSERT_EQ(at(frame, 1), expected);
        // Value 7199 comes from frame 19199, the last before end_position, so the next expected
        // value is -7200, which comes from frame 4800.
        expected = expected + 1 == 19200 - 12000 ? 4800 - 12000 : expected + 1;
    }
}

TEST_F(SoundPlayTest, PlayCountOneEndsWithSilenceAndCountsThePass) {
    writeFile("tone.wav", wavFile(1, kRate, tone(1000, 300, 16000)));
    play(
        "global int playing_after = 9\nglobal int passes = 9\n"
        "*SYSTEM_START\n"
        "sound path=\"a\" file=\"tone\" play=1 play_count=1\n"
        "wait ms=1500\n"
        "sound_get path=\"a\" var=playing_after playing=1\n"
        "sound_get path=\"a\" var=passes passes=1\n"
        "quit\n");
    const size_t start = firstSound(0);
    ASSERT_LT(start, frames());
    // The 300 ms tone is still loud in its last 10 ms, and nothing follows after 301 ms.
    EXPECT_GT(peak(0, start + 290 * kFramesPerMs, start + 300 * kFramesPerMs), 10000);
    EXPECT_EQ(peak(0, start + 301 * kFramesPerMs, frames()), 0) << "played once";
    // Both globals start at 9, so the zeros show that sound_get wrote them.
    EXPECT_EQ(intVariable(0), 0);
    EXPECT_EQ(intVariable(1), 0) << "the passes start again from 0 once the count is reached";
}

TEST_F(SoundPlayTest, PausedGroupHoldsItsSoundsAndResumesWhereTheyWere) {
    writeFile("ramp.wav", wavFile(1, kRate, ramp(96000)));
    // The trailing slash makes g/ a group. The sound's own pause=0 does not release it while its
    // group is paused, as the held ramp shows.
    play(
        "global int paused = 9\n"
        "*SYSTEM_START\n"
        "sound path=\"g/\"\n"
        "sound path=\"g/a\" file=\"ramp\" play=1\n"
        "wait ms=300\n"
        "sound path=\"g/\" pause=1\n"
        "sound path=\"g/a\" pause=0\n"
        "sound_get path=\"g/\" var=paused paused=1\n"
        "wait ms=500\n"
        "sound path=\"g/\" pause=0\n"
        "wait ms=300\n"
        "quit\n");
    // The group reports itself as paused.
    EXPECT_EQ(intVariable(0), 1);
    // The script's wait ends on a frame, and each change waits for the sound thread's pass.
    expectPauseInRamp(500, 500 + 17 + 2 * 20);
}

// With the game set not to run in the background, leaving its window pauses every sound and
// coming back resumes them where they were.
TEST_F(SoundPlayTest, LeavingTheWindowPausesEverySound) {
    writeFile("ramp.wav", wavFile(1, kRate, ramp(96000)));
    writeSource("main.qns",
                "*SYSTEM_START\nsystem background=0\nsound path=\"a\" file=\"ramp\" play=1\n"
                "loop\n    wait frames=1\nend\n");
    // This test drives the frames itself instead of calling play, so it can post window events
    // between them.
    ASSERT_EQ(qn::initialiseEngine(), 0);
    const int window0 = qn::display.windows[0].handle;
    for (int frame = 0; frame < 60; ++frame) {
        // Frame 30 posts the leave, and the clock job posts the return 500 ms later on the virtual
        // clock.
        if (frame == 30) {
            // The scripts stop with the window; the player comes back half a second later.
            headless->postEvent(qn::Event{qn::EventType::Activate, window0, 0, 0, 0, {}});
            headless->startClockJob(
                [this, window0] {
                    headless->postEvent(qn::Event{qn::EventType::Activate, window0, 1, 0, 0, {}});
                    return -1;
                },
                500);
        }
        // Runs one frame as the message loop would: input, then tick, then pending messages.
        qn::sampleInput();
        ASSERT_EQ(qn::tickFrame(), 0);
        ASSERT_TRUE(qn::dispatchMessages());
    }
    qn::shutdownEngine();
    mix = headless->keptAudio();
    // The pause must fall within 60 ms of the 500 ms spent away.
    expectPauseInRamp(500 - 60, 500 + 60);
}

TEST_F(SoundPlayTest, NewFilesReplaceAndDeletedGroupsFall) {
    // low.wav is 1 s of silent stereo. steady.wav is 1 s holding 1000 on the left and -3000 on the
    // right.
    writeFile("low.wav", wavFile(2, kRate, std::vector<int16_t>(size_t(2 * kRate), 0)));
    std::vector<int16_t> stereo;
    for (int i = 0; i < kRate; ++i) stereo.insert(stereo.end(), {int16_t(1000), int16_t(-3000)});
    writeFile("steady.wav", wavFile(2, kRate, stereo));
    play(
        "global int amplitude1\nglobal int amplitude2\nglobal int playing_after_new_file = 9\n"
        "global int loaded = 9\nglobal int after_delete = 9\n"
        "*SYSTEM_START\n"
        "sound path=\"g/\"\n"
        "sound path=\"g/a\" file=\"steady\" play=1\n"
        "sound path=\"g/b\" file=\"low\" play=1\n"
        "wait ms=200\n"
        "sound_get path=\"g/a\" var=amplitude1 amplitude1=1\n"
        "sound_get path=\"g/a\" var=amplitude2 amplitude2=1\n"
        "sound path=\"g/b\" file=\"steady\"\n"
        "sound_get path=\"g/b\" var=playing_after_new_file playing=1\n"
        "sound_get path=\"g/b\" var=loaded loaded=1\n"
        "wait ms=200\n"
        "sound_delete path=\"g/\"\n"
        "sound_get path=\"g/a\" var=after_delete playing=1\n"
        "wait ms=300\n"
        "quit\n");
    // Both amplitudes come back as magnitudes, so the right channel's -3000 reads as 3000.
    EXPECT_EQ(intVariable(0), 1000);
    EXPECT_EQ(intVariable(1), 3000);
    EXPECT_EQ(intVariable(2), 0) << "a new file does not play by itself";
    // loaded reads 1 after the new file, even though the sound does not play.
    EXPECT_EQ(intVariable(3), 1);
    // Once the group is deleted, g/a reads as not playing.
    EXPECT_EQ(intVariable(4), 0);
    EXPECT_EQ(qn::findNode(qn::interp.soundRoot, "g", qn::kFindGroup), nullptr);
    // Only the first sound is heard, until the group goes.
    const size_t start = firstSound(0);
    ASSERT_LT(start, frames());
    // b is silent and, once its file is replaced, stopped, so the mix holds a's steady values
    // alone.
    EXPECT_EQ(at(start + 100 * kFramesPerMs, 0), 1000);
    EXPECT_EQ(at(start + 100 * kFramesPerMs, 1), -3000);
    const size_t end = firstSilence(start);
    // Silence comes about 400 ms in, when the group is deleted, well before steady.wav's 1 s ends.
    EXPECT_NEAR(double(end - start) / kFramesPerMs, 400, 40);
    EXPECT_EQ(peak(0, end, frames()), 0);
}

struct PitchCase {
    int frequency;
    double hertz;
};

TEST_F(SoundPlayTest, FrequencyScalesThePitch) {
    writeFile("tone.wav", wavFile(1, kRate, tone(1000, 3000, 16000)));
    // For a 1000 Hz tone, 256 keeps the pitch, 0 halves it and 512 raises it to 1500 Hz.
    for (const PitchCase& pitch : {PitchCase{512, 1500}, PitchCase{0, 500}, PitchCase{256, 1000}}) {
        SCOPED_TRACE(pitch.frequency);
        // Each case gets a fresh engine and game folder, so the tone is written again after SetUp.
        TearDown();
        SetUp();
        writeFile("tone.wav", wavFile(1, kRate, tone(1000, 3000, 16000)));
        play("*SYSTEM_START\nsound path=\"a\" file=\"tone\" play=1 frequency=" + std::to_string(pitch.frequency) +
             "\nwait ms=1500\nquit\n");
        // Counting starts 100 ms in and spans one second, which is 48000 frames.
        const size_t start = firstSound(0) + 100 * kFramesPerMs;
        ASSERT_LT(start + kRate, frames());
        int crossings = 0;
        // A sign change between neighbouring frames is one crossing. A sine crosses twice per
        // cycle, so 1000 Hz gives about 2000 crossings.
        for (size_t f = start; f < start + kRate; ++f) crossings += (at(f, 0) < 0) != (at(f + 1, 0) < 0);
        EXPECT_NEAR(crossings / 2.0, pitch.hertz, 2);
    }
}

TEST_F(SoundPlayTest, OggStreamsAndReportsItsFormat) {
    qn::OggEncodeSettings settings;
    settings.channels = 2;
    settings.sampleRate = 44100;
    std::vector<int16_t> stereo;
    // Interleaves each sample with half of itself, so the right channel is the left at half level.
    for (int16_t sample : tone(440, 2000, 12000, 44100)) stereo.insert(stereo.end(), {sample, int16_t(sample / 2)});
    writeFile("music.ogg", qn::encodeOggVorbis(stereo, settings));
    play(
        "global int length\nglobal int channels\nglobal int rate\nglobal int form\nglobal str name\n"
        "global int missing = 5\nglobal str missing_name = \"x\"\n"
        "*SYSTEM_START\n"
        "sound path=\"m\" file=\"music\" play=1\n"
        "sound_get path=\"m\" var=length length=1\n"
        "sound_get path=\"m\" var=channels channels=1\n"
        "sound_get path=\"m\" var=rate rate=1\n"
        "sound_get path=\"m\" var=form data_form=1\n"
        "sound_get path=\"m\" var=name file=1\n"
        "sound_get path=\"nothing\" var=missing level=1\n"
        "sound_get path=\"nothing\" var=missing_name file=1\n"
        "wait ms=3000\n"
        "quit\n");
    // The length of the 2 s stream in ms, within 1 ms.
    EXPECT_NEAR(intVariable(0), 2000, 1);
    EXPECT_EQ(intVariable(1), 2);
    EXPECT_EQ(intVariable(2), 44100);
    EXPECT_EQ(intVariable(3), 1);
    // The name comes back with its extension, although the script gave none.
    EXPECT_EQ(textVariable(4), "music.ogg");
    // missing and missing_name started as 5 and "x". A path with no sound overwrites them with 0
    // and an empty text.
    EXPECT_EQ(intVariable(5), 0);
    EXPECT_EQ(textVariable(6), "");
    // Played at the device's rate, looping without a gap: the right channel is half the left.
    const size_t start = firstSound(0);
    ASSERT_LT(start + 2500 * kFramesPerMs, frames());
    // Uses windows of 50 ms from 100 ms to 2500 ms, which runs past the 2 s stream's end, so a gap
    // at the loop would show as a low peak.
    for (size_t from = start + 100 * kFramesPerMs; from < start + 2500 * kFramesPerMs; from += 50 * kFramesPerMs) {
        const int left = peak(0, from, from + 50 * kFramesPerMs);
        EXPECT_NEAR(left, 12000, 12000 * 0.1) << "at " << (from - start) / kFramesPerMs << " ms";
        EXPECT_NEAR(peak(1, from, from + 50 * kFramesPerMs), left / 2, left * 0.06);
    }
}

struct BadFileCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* text;  // the start of the "DEBUG Message" text
};

// Joins two mono streams at 440 and 660 Hz, the second with serial 2.
std::vector<uint8_t> chainedOgg() {
    qn::OggEncodeSettings settings;
    settings.channels = 1;
    std::vector<uint8_t> first = qn::encodeOggVorbis(tone(440, 300, 8000, 44100), settings);
    settings.serial = 2;
    const std::vector<uint8_t> second = qn::encodeOggVorbis(tone(660, 300, 8000, 44100), settings);
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST_F(SoundPlayTest, BadSoundFilesEndTheGameWithTheirMessage) {
    qn::OggEncodeSettings settings;
    std::vector<uint8_t> truncated = qn::encodeOggVorbis(tone(440, 300, 8000, 44100), settings);
    // Only the first 60 bytes of an Ogg file remain.
    truncated.resize(60);
    std::vector<uint8_t> lying = wavFile(1, kRate, tone(440, 10, 8000));
    lying[40] = 0xFF, lying[41] = 0xFF, lying[42] = 0xFF, lying[43] = 0x7F;  // a data chunk far past the end
    const std::vector<BadFileCase> cases = {
        {"chained.ogg", chainedOgg(), "複数曲連結OGGには対応していません。"},
        {"cut.ogg", truncated, "エラー番号：1030\n\noggファイルとして正しく認識できませんでした。"},
        {"empty.ogg", {}, "エラー番号：1030\n\n"},
        {"empty.wav", {}, "エラー番号：100"},
        {"lying.wav", lying, "エラー番号：100"},
    };
    // Each file gets a fresh engine and game folder.
    for (const BadFileCase& bad : cases) {
        SCOPED_TRACE(bad.name);
        TearDown();
        SetUp();
        writeFile(bad.name, bad.bytes);
        play(std::string("*SYSTEM_START\nsound path=\"a\" file=\"") + bad.name + "\" play=1\nwait ms=2000\nquit\n");
        ASSERT_FALSE(headless->messages().empty());
        // The last box shown is the one that ended the game.
        const qn::MessageBoxRequest& shown = headless->messages().back().request;
        EXPECT_EQ(shown.caption, "DEBUG Message");
        // rfind from position 0 tests that the text starts with the case's text.
        EXPECT_EQ(shown.text.rfind(bad.text, 0), 0u) << shown.text;
        EXPECT_EQ(qn::recordedFailure(), qn::kExitScriptError);
        // Far below the 1000-frame limit that play sets.
        EXPECT_LT(qn::app.framesRun, 100) << "the game ends at once";
    }
}

TEST_F(SoundPlayTest, GroupRefusesAFile) {
    writeFile("tone.wav", wavFile(1, kRate, tone(1000, 300, 16000)));
    play("*SYSTEM_START\nsound path=\"g/\" file=\"tone\"\nwait ms=100\nquit\n");
    // The refusal comes as an error dialog, not as a plain message box.
    ASSERT_FALSE(headless->errorDialogs().empty());
    EXPECT_NE(headless->errorDialogs().back().request.text.find("グループにサウンドファイルを指定することはできません"),
              std::string::npos);
    EXPECT_EQ(qn::recordedFailure(), qn::kExitScriptError);
}

}  // namespace

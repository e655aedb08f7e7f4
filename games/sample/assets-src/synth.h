// A small synthesiser for the sample game's sounds: a take of floating-point samples that notes
// are laid into, a few instruments, a room, and the 16-bit PCM and WAV files the game reads.
// Everything is computed from fixed numbers and seeds, so every build makes the same sounds.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "random.h"

namespace qn::art {

constexpr int kSampleRate = 44100;
constexpr double kTwoPi = 6.283185307179586;

inline int64_t toFrames(double seconds) { return std::llround(seconds * kSampleRate); }

// The equal-tempered pitch of a MIDI note number: 69 is A at 440 Hz, 60 middle C.
double noteFrequency(int note);

// How a voice is shared between the channels of a stereo take, with equal power.
struct Pan {
    float left;
    float right;
};
Pan panAt(float position);  // 0 left, 0.5 centre, 1 right

// Samples of one or two interleaved channels, nominally within ±1. A looping take is one pass
// of a loop: what rings past its end sounds again at its start, as it does when the loop
// repeats, so the seam is as smooth as any other moment of the music.
class Take {
public:
    Take(double seconds, int channels, bool loops);

    int channels() const { return channels_; }
    int64_t frames() const { return frames_; }
    bool loops() const { return loops_; }
    float* frame(int64_t index) { return &samples_[size_t(index) * size_t(channels_)]; }
    const std::vector<float>& samples() const { return samples_; }

    // A mono take ignores the pan.
    void add(int64_t index, float value, Pan pan) {
        if (index >= frames_) {
            if (!loops_) return;
            index %= frames_;
        }
        float* at = frame(index);
        if (channels_ == 1) {
            at[0] += value;
        } else {
            at[0] += value * pan.left;
            at[1] += value * pan.right;
        }
    }

private:
    int channels_;
    int64_t frames_;
    bool loops_;
    std::vector<float> samples_;
};

// One period of a waveform made of harmonics (the amplitudes of the 1st, 2nd, … harmonic),
// scaled to a peak of 1 and read with linear interpolation. The sounds use it where the
// highest harmonic stays below the Nyquist frequency, so one table serves every pitch.
class Wavetable {
public:
    explicit Wavetable(const std::vector<float>& harmonics);

    // `phase` in periods, 0 ≤ phase < 1.
    float at(double phase) const {
        const double place = phase * kSize;
        const size_t index = size_t(place);
        const float fraction = float(place - double(index));
        return table_[index] + (table_[index + 1] - table_[index]) * fraction;
    }

private:
    static constexpr size_t kSize = 2048;
    std::array<float, kSize + 1> table_{};
};

// The phase of an oscillator whose frequency may change from one sample to the next.
struct Phase {
    double value = 0;

    // The phase now, in periods; then a sample's step at `frequency` Hz.
    double advance(double frequency) {
        const double now = value;
        value += frequency / kSampleRate;
        value -= std::floor(value);
        return now;
    }
};

// The loudness of a note over time: a raised-cosine rise over `attack`, an exponential fall
// towards `sustain` (a fraction of the peak) with the time constant `decay`, held for the
// note's length, then a raised-cosine fall to silence over `release`. No edge is sudden, so no
// note starts or stops with a click.
struct Envelope {
    double attack;
    double decay;
    float sustain;
    double release;

    float at(double time, double length) const;
};

struct Note {
    double start;    // seconds
    double length;   // seconds held; the release follows
    int pitch;       // MIDI note
    float velocity;  // 0..1
    float pan = 0.5f;
};

// The instruments: each lays one note into the take.
void electricPiano(Take& take, const Note& note);  // a frequency-modulated tine
void celesta(Take& take, const Note& note);        // a small bell
void warmPad(Take& take, const Note& note);        // two slightly detuned soft saws
void softBass(Take& take, const Note& note);
void flute(Take& take, const Note& note, Random& random);          // breathy, with a late vibrato
void pluckedString(Take& take, const Note& note, Random& random);  // a plucked string (Karplus-Strong)
void shaker(Take& take, double start, float velocity, Random& random);

// Adds `wet` of a small room's reverberation (parallel damped combs into allpasses). A looping
// take goes through the room twice and keeps the second pass, whose reverberation carries the
// end of the loop into its start.
void addRoom(Take& take, float wet);

// The take scaled so that its loudest sample reaches `peak` of full scale, as 16-bit PCM.
std::vector<int16_t> toPcm(const Take& take, float peak);

// A canonical RIFF/WAVE file of 16-bit PCM.
std::vector<uint8_t> wavFile(const std::vector<int16_t>& samples, int channels, int sampleRate);

}  // namespace qn::art

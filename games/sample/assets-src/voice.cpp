// Mina's voice line, "もう、おそいよ！" ("Oh, you're so late!") as a murmur: a voice source of
// harmonics at a spoken pitch, shaped by the resonances of the vocal tract (the formants) as
// they move from vowel to vowel, with a hiss for the "s".
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "ogg_encode.h"
#include "sounds.h"
#include "synth.h"

namespace qn::art {

namespace {

// The three lowest formants of a vowel, in Hz (a young woman's voice).
struct Formants {
    float f1;
    float f2;
    float f3;
};
constexpr Formants kA{800, 1300, 2800};
constexpr Formants kI{330, 2700, 3300};
constexpr Formants kO{500, 900, 2800};
constexpr Formants kM{280, 1000, 2500};  // lips closed: the hum of an "m"
constexpr Formants kY{300, 2400, 3100};  // the glide into "yo"

// The line at one moment; between two moments every value moves in a straight line.
struct Moment {
    double time;  // seconds
    float pitch;  // Hz
    Formants vowel;
    float voicing;  // loudness of the voice, 0..1
    float hiss;     // loudness of the "s", 0..1
};

constexpr Moment kLine[] = {
    {0.00, 290, kM, 0.0f, 0}, {0.03, 295, kM, 0.35f, 0},   {0.09, 300, kM, 0.35f, 0},    // m
    {0.15, 305, kO, 1.0f, 0}, {0.40, 250, kO, 0.9f, 0},    {0.46, 245, kO, 0.0f, 0},     // もう
    {0.56, 265, kO, 0.0f, 0}, {0.60, 270, kO, 1.0f, 0},    {0.72, 280, kO, 0.8f, 0},     // お
    {0.76, 285, kO, 0.0f, 0}, {0.79, 285, kO, 0.0f, 0.5f}, {0.86, 290, kO, 0.0f, 0.5f},  // s
    {0.89, 290, kO, 0.9f, 0}, {0.98, 305, kO, 1.0f, 0},    {1.06, 330, kI, 0.9f, 0},     // そい
    {1.12, 345, kI, 0.8f, 0}, {1.16, 345, kY, 0.7f, 0},    {1.23, 330, kO, 1.0f, 0},     // よ
    {1.42, 255, kO, 0.7f, 0}, {1.52, 235, kA, 0.0f, 0},    {1.60, 235, kA, 0.0f, 0},
};

Moment momentAt(double time) {
    size_t next = 1;
    while (next + 1 < std::size(kLine) && kLine[next].time <= time) ++next;
    const Moment& a = kLine[next - 1];
    const Moment& b = kLine[next];
    const float t = float(std::clamp((time - a.time) / (b.time - a.time), 0.0, 1.0));
    auto between = [t](float x, float y) { return x + (y - x) * t; };
    return {time,
            between(a.pitch, b.pitch),
            {between(a.vowel.f1, b.vowel.f1), between(a.vowel.f2, b.vowel.f2), between(a.vowel.f3, b.vowel.f3)},
            between(a.voicing, b.voicing),
            between(a.hiss, b.hiss)};
}

// A two-pole resonance whose gain at 0 Hz is 1; in a chain, each formant lifts the ones above
// it as the vocal tract does.
class Resonator {
public:
    Resonator(float bandwidth) : radius_(float(std::exp(-kTwoPi / 2 * bandwidth / kSampleRate))) {}
    float process(float in, float frequency) {
        const float b = 2 * radius_ * float(std::cos(kTwoPi * frequency / kSampleRate));
        const float c = -radius_ * radius_;
        const float out = (1 - b - c) * in + b * last_ + c * beforeLast_;
        beforeLast_ = last_;
        last_ = out;
        return out;
    }

private:
    float radius_;
    float last_ = 0;
    float beforeLast_ = 0;
};

// The voice source: a little brighter than the glottal pulse as heard from the lips, which falls
// as 1/n, since the chain of resonances dulls it; up to about 9 kHz at the line's highest pitch.
Wavetable glottalPulse() {
    std::vector<float> harmonics(26);
    for (size_t n = 0; n < harmonics.size(); ++n) harmonics[n] = std::pow(float(n + 1), -0.7f);
    return Wavetable(harmonics);
}

constexpr float kHissGain = 2.0f;  // about 12 dB below the vowels

}  // namespace

std::vector<uint8_t> voiceLine() {
    const Wavetable source = glottalPulse();
    Take take(kLine[std::size(kLine) - 1].time, 1, false);
    Random random(29);
    Resonator first(90);
    Resonator second(110);
    Resonator third(170);
    Resonator fourth(250);  // the same for every vowel: the voice's presence
    Phase phase;
    float low = 0;
    float hiss = 0;
    for (int64_t i = 0; i < take.frames(); ++i) {
        const double time = double(i) / kSampleRate;
        const Moment now = momentAt(time);
        // A living voice wavers a little in pitch.
        const double waver = 1 + 0.012 * std::sin(kTwoPi * 5.5 * time) + 0.006 * std::sin(kTwoPi * 1.3 * time);
        const float breath = random.between(-1, 1);
        const float voice = now.voicing * (source.at(phase.advance(now.pitch * waver)) + 0.08f * breath);
        const float vowel =
            third.process(second.process(first.process(voice, now.vowel.f1), now.vowel.f2), now.vowel.f3);
        // The hiss between about 4 and 9 kHz.
        low += 0.5f * (breath - low);
        hiss += 0.7f * ((breath - low) - hiss);
        take.frame(i)[0] = fourth.process(vowel, 3800) + kHissGain * now.hiss * hiss;
    }
    return encodeOggVorbis(toPcm(take, 0.6f), OggEncodeSettings{1, kSampleRate, 0.4f, 4});
}

}  // namespace qn::art

/*
 * Synthesises instruments into a Take, a buffer of float samples, adds a shared room reverb, then
 * converts the result to 16-bit PCM and, when asked, to a WAV file. Each instrument function
 * builds a per-sample waveform closure and hands it to layNote, which shapes it with an Envelope
 * and adds it into the Take with a constant-power pan. Wavetables are built once as function
 * statics, and the noisy instruments draw from a Random the caller passes in, so the order of
 * calls changes the output. For a looping Take, addRoom runs twice so that the reverb tail from
 * the end rings over the start.
 */
#include "synth.h"

#include <algorithm>

namespace qn::art {

// MIDI numbering: note 69 gives 440 Hz and every 12 notes double it, so 81 gives 880 Hz.
double noteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Constant-power pan: 0 gives gains (1, 0), 1 gives (0, 1), and 0.5 gives about 0.707 on each
// side, so the squares always sum to 1. The clamp pins positions pushed past an edge, such as
// warmPad's ±0.25, to that side.
Pan panAt(float position) {
    const float angle = std::clamp(position, 0.0f, 1.0f) * float(kTwoPi / 4);
    return {std::cos(angle), std::sin(angle)};
}

// Starts as silence sized frames times channels, with frames derived from the length in seconds.
Take::Take(double seconds, int channels, bool loops)
    : channels_(channels),
      frames_(toFrames(seconds)),
      loops_(loops),
      samples_(size_t(frames_) * size_t(channels), 0.0f) {}

// Raised-cosine rise to 1 over `attack`, then exponential fall toward `sustain` with time constant
// `decay`, held until `length`, then a raised-cosine fade from that level to 0 over `release`. For
// example, {0.001, 0.012, 0, 0.01} at 0.013 s is about e⁻¹ ≈ 0.37.
float Envelope::at(double time, double length) const {
    auto held = [this](double t) {
        if (t < attack) return 0.5 * (1 - std::cos(kTwoPi / 2 * t / attack));
        return sustain + (1 - sustain) * std::exp(-(t - attack) / decay);
    };
    if (time < length) return float(held(time));
    if (time >= length + release) return 0;
    return float(held(length) * 0.5 * (1 + std::cos(kTwoPi / 2 * (time - length) / release)));
}

// Sums the harmonics over one cycle of kSize points, copies the first point to the extra last slot
// so the cycle closes, and divides by the largest value so the peak is 1.
Wavetable::Wavetable(const std::vector<float>& harmonics) {
    for (size_t i = 0; i < kSize; ++i) {
        double value = 0;
        for (size_t n = 0; n < harmonics.size(); ++n)
            value += harmonics[n] * std::sin(kTwoPi * double(n + 1) * double(i) / kSize);
        table_[i] = float(value);
    }
    table_[kSize] = table_[0];
    const float peak = *std::max_element(table_.begin(), table_.end());
    for (float& value : table_) value /= peak;
}

namespace {

// Lays a note whose waveform `wave(seconds)` is shaped by the envelope and its velocity.
template <typename Wave>
void layNote(Take& take, const Note& note, const Envelope& envelope, Pan pan, Wave wave) {
    // Time is measured from the note's own start, and the count covers the release as well, so the
    // fade after `length` is not cut off.
    const int64_t first = toFrames(note.start);
    const int64_t count = toFrames(note.length + envelope.release);
    for (int64_t i = 0; i < count; ++i) {
        const double time = double(i) / kSampleRate;
        take.add(first + i, note.velocity * envelope.at(time, note.length) * wave(time), pan);
    }
}

}  // namespace

void electricPiano(Take& take, const Note& note) {
    const double frequency = noteFrequency(note.pitch);
    // The modulation fades quickly, so the tone starts bright and mellows to almost a sine;
    // a high partial gives the strike.
    layNote(take, note, {0.003, 0.7, 0.3f, 0.3}, panAt(note.pan), [frequency](double t) {
        // The FM index falls from 2.1 toward 0.3 with a 0.3 s time constant.
        const double index = 0.3 + 1.8 * std::exp(-t / 0.3);
        const double angle = kTwoPi * frequency * t;
        const double strike = 0.15 * std::exp(-t / 0.025) * std::sin(7 * angle);
        return float(std::sin(angle + index * std::sin(angle)) + strike);
    });
}

void celesta(Take& take, const Note& note) {
    const double frequency = noteFrequency(note.pitch);
    layNote(take, note, {0.002, 0.5, 0.0f, 0.2}, panAt(note.pan), [frequency](double t) {
        const double angle = kTwoPi * frequency * t;
        // An inharmonic partial that dies first makes it ring like metal.
        return float(std::sin(angle) + 0.25 * std::exp(-t / 0.12) * std::sin(2.76 * angle));
    });
}

void warmPad(Take& take, const Note& note) {
    static const Wavetable soft({1, 0.5f, 0.3f, 0.18f, 0.1f, 0.06f, 0.04f});
    const Envelope envelope{0.6, 1.5, 0.8f, 1.2};
    // Two voices a few cents apart, one to each side, beat slowly against each other.
    for (const double cents : {-6.0, 6.0}) {
        // ±6 cents is a ratio of 2^(±6/1200); at 440 Hz that gives about 438.5 and 441.5 Hz, which
        // beat about three times a second.
        const double frequency = noteFrequency(note.pitch) * std::pow(2.0, cents / 1200);
        const float side = cents < 0 ? -0.25f : 0.25f;
        layNote(take, note, envelope, panAt(note.pan + side), [frequency](double t) {
            const double periods = frequency * t;
            return 0.5f * soft.at(periods - std::floor(periods));
        });
    }
}

void softBass(Take& take, const Note& note) {
    static const Wavetable round({1, 0.35f, 0.12f, 0.05f});
    const double frequency = noteFrequency(note.pitch);
    layNote(take, note, {0.008, 0.4, 0.55f, 0.12}, panAt(note.pan), [frequency](double t) {
        const double periods = frequency * t;
        return round.at(periods - std::floor(periods));
    });
}

void flute(Take& take, const Note& note, Random& random) {
    static const Wavetable hollow({1, 0.22f, 0.08f, 0.04f});
    const double frequency = noteFrequency(note.pitch);
    // The phase is accumulated rather than computed as frequency × t, because the vibrato changes
    // the frequency and frequency × t would jump.
    Phase phase;
    float breath = 0;
    layNote(take, note, {0.07, 0.3, 0.8f, 0.18}, panAt(note.pan), [&](double t) {
        // The vibrato sets in after a third of a second, as a player's does.
        const double depth = 0.005 * std::min(1.0, std::max(0.0, (t - 0.3) / 0.3));
        const double now = phase.advance(frequency * (1 + depth * std::sin(kTwoPi * 5 * t)));
        breath += 0.08f * (random.between(-1, 1) - breath);  // noise, low-passed
        return hollow.at(now) + 0.6f * breath;
    });
}

void pluckedString(Take& take, const Note& note, Random& random) {
    // A delay line of one period, filled with a burst of noise and fed back through a two-point
    // average (which dulls the string as it rings) and a first-order allpass (which adds the
    // fraction of a sample the period needs beyond the line and the average's half sample).
    const double period = kSampleRate / noteFrequency(note.pitch) - 0.5;
    // The −0.1 keeps the fraction between 0.1 and 1.1. A period of 108.6 gives a line of 108 and
    // fraction 0.6, so the allpass coefficient is 0.4/1.6 = 0.25; a period of 108.05 gives 107 and
    // 1.05.
    const size_t length = size_t(period - 0.1);
    const double fraction = period - double(length);
    const float allpass = float((1 - fraction) / (1 + fraction));
    const double ringSeconds = 1.6;  // to −60 dB
    // Each sample is scaled by `loss` once per trip round the line, which is once per period. Over
    // ringSeconds there are frequency × ringSeconds periods, so the total is 0.001, i.e. −60 dB.
    const float loss = float(std::pow(0.001, 1 / (noteFrequency(note.pitch) * ringSeconds)));
    std::vector<float> line(length);
    for (float& value : line) value = random.between(-1, 1);
    // Each pass averages every sample of the noise burst with the one before it, taking some of
    // the highs out of the pick.
    for (size_t smoothing = 0; smoothing < 2; ++smoothing) {  // a softer pick
        for (size_t i = 1; i < length; ++i) line[i] = 0.5f * (line[i] + line[i - 1]);
    }
    size_t at = 0;
    float last = 0;
    float allpassIn = 0;
    float allpassOut = 0;
    // The sustain of 1 leaves the decay to `loss`. The closure ignores time and steps the line
    // once per call, so it depends on layNote calling it once for each consecutive frame.
    layNote(take, note, {0.002, 10, 1.0f, 0.08}, panAt(note.pan), [&](double) {
        const float out = line[at];
        const float averaged = loss * 0.5f * (out + last);
        last = out;
        allpassOut = allpass * averaged + allpassIn - allpass * allpassOut;
        allpassIn = averaged;
        line[at] = allpassOut;
        at = at + 1 == length ? 0 : at + 1;
        return out;
    });
}

void shaker(Take& take, double start, float velocity, Random& random) {
    float low = 0;
    // Pitch 0 is unused by the noise; 0.62 is passed both in the note and to panAt.
    layNote(take, {start, 0.02, 0, velocity, 0.62f}, {0.004, 0.03, 0.0f, 0.06}, panAt(0.62f), [&](double) {
        const float noise = random.between(-1, 1);
        // `low` is a one-pole low-pass of the noise, so noise − low keeps only the high part.
        low += 0.35f * (noise - low);
        return 0.3f * (noise - low);  // only the hiss above a few kilohertz
    });
}

namespace {

// A feedback comb with a one-pole low-pass inside its loop.
struct Comb {
    std::vector<float> line;
    size_t at = 0;
    float stored = 0;

    explicit Comb(size_t length) : line(length, 0.0f) {}
    float process(float in) {
        constexpr float kFeedback = 0.82f;
        constexpr float kDamping = 0.25f;  // each echo a little duller
        const float out = line[at];
        // Mixes 75% of the new echo with 25% of the last stored value before feeding it back.
        stored = out * (1 - kDamping) + stored * kDamping;
        line[at] = in + stored * kFeedback;
        at = at + 1 == line.size() ? 0 : at + 1;
        return out;
    }
};

struct Allpass {
    std::vector<float> line;
    size_t at = 0;

    explicit Allpass(size_t length) : line(length, 0.0f) {}
    float process(float in) {
        const float delayed = line[at];
        // Feeds back half of the delayed sample; the output is the delayed sample minus the input.
        line[at] = in + delayed * 0.5f;
        at = at + 1 == line.size() ? 0 : at + 1;
        return delayed - in;
    }
};

// One channel of the room; the right one's delays are a few samples longer, which keeps the
// two sides apart.
struct RoomSide {
    std::vector<Comb> combs;
    std::vector<Allpass> allpasses;

    explicit RoomSide(size_t spread) {
        // Eight combs in parallel feed four allpasses in series; `spread` lengthens every delay
        // line.
        for (size_t length : {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617}) combs.emplace_back(length + spread);
        for (size_t length : {556, 441, 341, 225}) allpasses.emplace_back(length + spread);
    }
    float process(float in) {
        float sum = 0;
        for (Comb& comb : combs) sum += comb.process(in);
        for (Allpass& allpass : allpasses) sum = allpass.process(sum);
        return sum;
    }
};

}  // namespace

void addRoom(Take& take, float wet) {
    constexpr float kInputGain = 0.015f;
    RoomSide left(0);
    RoomSide right(23);
    const int channels = take.channels();
    // For a looping take, the first pass only fills the delay lines; the second pass adds the wet
    // signal, so the echoes of the end are heard over the start.
    const int passes = take.loops() ? 2 : 1;
    for (int pass = 1; pass <= passes; ++pass) {
        for (int64_t i = 0; i < take.frames(); ++i) {
            float* at = take.frame(i);
            // The room hears a mono sum, scaled down so the sum of eight combs stays in range. A
            // mono take drives only the left side.
            const float in = kInputGain * (channels == 1 ? at[0] : 0.5f * (at[0] + at[1]));
            const float outLeft = left.process(in);
            const float outRight = channels == 1 ? 0 : right.process(in);
            if (pass < passes) continue;
            at[0] += wet * outLeft;
            if (channels == 2) at[1] += wet * outRight;
        }
    }
}

std::vector<int16_t> toPcm(const Take& take, float peak) {
    float loudest = 0;
    for (float value : take.samples()) loudest = std::max(loudest, std::fabs(value));
    // Scales the loudest sample to `peak` of full scale: with loudest 2.0 and peak 0.5 the scale
    // is 8191.75. Silence gives a scale of 0 and all-zero output.
    const float scale = loudest > 0 ? peak * 32767 / loudest : 0;
    std::vector<int16_t> pcm;
    pcm.reserve(take.samples().size());
    for (float value : take.samples())
        pcm.push_back(int16_t(std::lrint(std::clamp(value * scale, -32768.0f, 32767.0f))));
    return pcm;
}

// A 44-byte little-endian RIFF header followed by the samples. The RIFF size counts the 36 header
// bytes after that field plus the data; the fmt chunk is 16 bytes, format 1, 16 bits per sample.
std::vector<uint8_t> wavFile(const std::vector<int16_t>& samples, int channels, int sampleRate) {
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> file;
    file.reserve(44 + dataBytes);
    auto text = [&file](const char* four) {
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(four[i]));
    };
    auto number = [&file](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(uint8_t(value >> (8 * i)));
    };
    const uint32_t blockAlign = uint32_t(channels) * 2;
    text("RIFF");
    number(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    number(16, 4);
    number(1, 2);  // PCM
    number(uint32_t(channels), 2);
    number(uint32_t(sampleRate), 4);
    // Bytes per second: the sample rate times the bytes in one frame.
    number(uint32_t(sampleRate) * blockAlign, 4);
    number(blockAlign, 2);
    number(16, 2);
    text("data");
    number(dataBytes, 4);
    for (int16_t sample : samples) number(uint16_t(sample), 2);
    return file;
}

}  // namespace qn::art

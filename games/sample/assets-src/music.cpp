// The sample game's two pieces of music. Each is written as chords and a melody in beats and
// rendered as one pass of a loop, so that what rings at its end carries on at its start.
#include <cmath>
#include <cstddef>

#include "ogg_encode.h"
#include "sounds.h"
#include "synth.h"

namespace qn::art {

namespace {

// A bar's chord: the bass note and three tones for the pad and the arpeggio (MIDI notes).
struct Chord {
    int bass;
    int tones[3];
};

// A melody note: where it starts and how long it lasts, in beats from the start of the loop.
struct MelodyNote {
    double beat;
    double beats;
    int pitch;
};

constexpr float kMusicPeak = 0.7f;  // about −3 dB of full scale, room for the encoder
constexpr float kMusicQuality = 0.3f;

std::vector<uint8_t> encodeMusic(const std::vector<int16_t>& pcm, int serial) {
    return encodeOggVorbis(pcm, OggEncodeSettings{2, kSampleRate, kMusicQuality, serial});
}

// The title: F major at 96 beats a minute, eight bars of I–vi–IV–V, a pad under an electric
// piano, a slow bass and a music box running up and down each chord.
constexpr double kTitleBeat = 0.625;
constexpr int kTitleBars = 8;
static_assert(kTitleLoopStartMs == int(4 * kTitleBeat * 1000), "the title's lead-in is one bar");

constexpr Chord kTitleChords[kTitleBars] = {
    {41, {57, 60, 65}},  // F
    {38, {57, 62, 65}},  // Dm
    {34, {58, 62, 65}},  // B♭
    {36, {55, 60, 64}},  // C
    {41, {57, 60, 65}},  // F
    {33, {57, 60, 64}},  // Am
    {34, {58, 62, 65}},  // B♭
    {36, {55, 60, 64}},  // C
};

constexpr MelodyNote kTitleMelody[] = {
    {0, 1.5, 69},  {1.5, 0.5, 72},  {2, 1.5, 77},  {3.5, 0.5, 76},   // F
    {4, 1.5, 74},  {5.5, 0.5, 72},  {6, 2, 69},                      // Dm
    {8, 1, 70},    {9, 1, 74},      {10, 1, 77},   {11, 1, 74},      // B♭
    {12, 2, 76},   {14, 1, 72},     {15, 1, 67},                     // C
    {16, 1.5, 69}, {17.5, 0.5, 72}, {18, 1.5, 77}, {19.5, 0.5, 79},  // F
    {20, 1.5, 81}, {21.5, 0.5, 79}, {22, 2, 76},                     // Am
    {24, 1, 77},   {25, 1, 74},     {26, 1, 70},   {27, 1, 74},      // B♭
    {28, 1.5, 76}, {29.5, 0.5, 74}, {30, 1, 72},   {31, 1, 67},      // C, leading back to the start
};

// The scenes: D major at 80 beats a minute, six bars, a plucked string picking each chord
// under a flute, with a shaker on the off-beats.
constexpr double kSceneBeat = 0.75;
constexpr int kSceneBars = 6;

constexpr Chord kSceneChords[kSceneBars] = {
    {38, {57, 62, 66}},  // D
    {37, {57, 61, 64}},  // A over C♯
    {35, {59, 62, 66}},  // Bm
    {43, {55, 59, 62}},  // G
    {40, {55, 59, 64}},  // Em
    {33, {57, 61, 64}},  // A
};

constexpr MelodyNote kSceneMelody[] = {
    {0, 2, 78},   {2, 1, 76},     {3, 1, 74},                // D
    {4, 3, 76},   {7, 1, 69},                                // A over C♯
    {8, 1.5, 74}, {9.5, 0.5, 73}, {10, 2, 71},               // Bm
    {12, 1, 74},  {13, 1, 76},    {14, 1, 78}, {15, 1, 79},  // G
    {16, 2, 81},  {18, 1, 79},    {19, 1, 78},               // Em
    {20, 2, 76},  {22, 1, 73},    {23, 1, 69},               // A
};

// The bass of a bar: the root for two beats, again on the third, the fifth on the fourth.
void bassLine(Take& take, double barStart, double beat, int root) {
    softBass(take, {barStart, 1.8 * beat, root, 0.5f});
    softBass(take, {barStart + 2 * beat, 0.9 * beat, root, 0.4f});
    softBass(take, {barStart + 3 * beat, 0.9 * beat, root + 7, 0.35f});
}

}  // namespace

std::vector<uint8_t> titleMusic() {
    const double bar = 4 * kTitleBeat;
    Take loop(kTitleBars * bar, 2, true);
    for (int b = 0; b < kTitleBars; ++b) {
        const Chord& chord = kTitleChords[b];
        const double start = b * bar;
        for (int tone : chord.tones) warmPad(loop, {start, bar, tone, 0.14f});
        bassLine(loop, start, kTitleBeat, chord.bass);
        // Eighths two octaves up: the three tones, the octave, and down again.
        constexpr int kRun[8] = {0, 1, 2, 3, 2, 1, 0, 1};
        for (int i = 0; i < 8; ++i) {
            const int pitch = kRun[i] == 3 ? chord.tones[0] + 36 : chord.tones[kRun[i]] + 24;
            celesta(loop, {start + i * kTitleBeat / 2, kTitleBeat / 2, pitch, 0.07f, i % 2 ? 0.7f : 0.3f});
        }
    }
    for (const MelodyNote& note : kTitleMelody) {
        electricPiano(loop, {note.beat * kTitleBeat, 0.9 * note.beats * kTitleBeat, note.pitch, 0.45f, 0.45f});
    }
    addRoom(loop, 0.3f);
    const std::vector<int16_t> body = toPcm(loop, kMusicPeak);

    // The lead-in is the loop's last bar fading in, so that it flows into the first bar exactly
    // as the loop's end does.
    const size_t leadInFrames = size_t(toFrames(bar));
    std::vector<int16_t> pcm(body.end() - std::ptrdiff_t(2 * leadInFrames), body.end());
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double rise = 0.5 * (1 - std::cos(kTwoPi / 2 * double(i / 2) / double(leadInFrames)));
        pcm[i] = int16_t(std::lrint(pcm[i] * rise));
    }
    pcm.insert(pcm.end(), body.begin(), body.end());
    return encodeMusic(pcm, 1);
}

std::vector<uint8_t> sceneTheme() {
    const double bar = 4 * kSceneBeat;
    Take loop(kSceneBars * bar, 2, true);
    Random random(17);
    for (int b = 0; b < kSceneBars; ++b) {
        const Chord& chord = kSceneChords[b];
        const double start = b * bar;
        for (int tone : chord.tones) warmPad(loop, {start, bar, tone, 0.07f});
        bassLine(loop, start, kSceneBeat, chord.bass);
        // Picked eighths: the bass an octave up, the three tones, the first one's octave, back.
        const int picks[8] = {chord.bass + 12,     chord.tones[0], chord.tones[1], chord.tones[2],
                              chord.tones[0] + 12, chord.tones[2], chord.tones[1], chord.tones[0]};
        for (int i = 0; i < 8; ++i) {
            const double at = start + i * kSceneBeat / 2;
            pluckedString(loop, {at, kSceneBeat, picks[i], i == 0 ? 0.4f : 0.28f, i % 2 ? 0.65f : 0.35f}, random);
            shaker(loop, at, i % 2 ? 0.12f : 0.05f, random);
        }
    }
    for (const MelodyNote& note : kSceneMelody) {
        flute(loop, {note.beat * kSceneBeat, 0.92 * note.beats * kSceneBeat, note.pitch, 0.32f, 0.55f}, random);
    }
    addRoom(loop, 0.25f);
    return encodeMusic(toPcm(loop, kMusicPeak), 2);
}

}  // namespace qn::art

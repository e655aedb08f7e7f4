// The sample game's two interface sounds: a short wooden click when the text moves on, kept as
// WAV, and a rising two-note chime when a button is chosen.
#include "ogg_encode.h"
#include "sounds.h"
#include "synth.h"

namespace qn::art {

std::vector<uint8_t> clickSound() {
    Take take(0.08, 1, false);
    Random random(5);
    const Envelope tap{0.001, 0.012, 0.0f, 0.01};
    const Envelope scrape{0.0005, 0.002, 0.0f, 0.005};
    double phase = 0;
    float low = 0;
    for (int64_t i = 0; i < take.frames(); ++i) {
        const double t = double(i) / kSampleRate;
        // A tone that drops from about 2.4 to 1.5 kHz as it dies, over a tick of high noise.
        phase += kTwoPi * (1500 + 900 * std::exp(-t / 0.01)) / kSampleRate;
        const float noise = random.between(-1, 1);
        low += 0.5f * (noise - low);
        take.frame(i)[0] = tap.at(t, 0.07) * float(std::sin(phase)) + 0.4f * scrape.at(t, 0.003) * (noise - low);
    }
    return wavFile(toPcm(take, 0.5f), 1, kSampleRate);
}

std::vector<uint8_t> choiceSound() {
    Take take(1.2, 1, false);              // long enough for the room to fall silent
    celesta(take, {0.0, 0.4, 81, 0.6f});   // A
    celesta(take, {0.08, 0.6, 88, 0.7f});  // and the E above it
    addRoom(take, 0.25f);
    return encodeOggVorbis(toPcm(take, 0.45f), OggEncodeSettings{1, kSampleRate, 0.4f, 3});
}

}  // namespace qn::art

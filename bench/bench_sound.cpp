// The sound output's two hot paths, each against a baseline measured in the same run:
//   sound_mix:   32 looping one-second buffers of 48 kHz 16-bit stereo (tones over noise, each
//                with its own volume and pan) mixed into 60 s of 48 kHz stereo output by
//                AudioMixer::mix in device-sized pieces of 1024 frames, against SDL_mixer mixing
//                the same 32 chunks (Mix_Volume and Mix_SetPanning per channel, looping forever)
//                into the same pieces. SDL_mixer runs on SDL's dummy audio driver, which would
//                call its mixing callback from a thread paced at the real-time rate; so this
//                program takes the callback that Mix_OpenAudio registers (by standing in for
//                SDL_OpenAudioDevice, which hands the call on to SDL), pauses the device, and
//                calls that callback itself, as the driver's thread would, only without waiting.
//                What is timed on that side is SDL_mixer's mixing (with the SDL_MixAudioFormat it
//                calls), without the driver's pacing or any conversion by SDL's device.
//   decode:      a 20 s Ogg Vorbis file of 44.1 kHz stereo streamed as the sound thread does
//                it, endlessly looping (prime the first half of a one-second buffer, then
//                refill each half as the player leaves it, carry included) until 60 s of PCM
//                have been produced, against a plain ov_read loop over the same file (opened
//                once, reading 60 s in pieces of 4096 bytes, seeking back to 0 at its end).
// Before timing, both pairs are checked to produce the same sound. Times are the best of
// several runs, the two sides taking turns. Prints last:
//   sound_mix ratio_vs_sdl_mixer=R decode ratio_vs_vorbisfile=D

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "best_time.h"
#include "ogg_encode.h"
#include "platform/audio_mixer.h"
#include "sound/ogg_image.h"
#include "sound/sound_engine.h"
#include "sound/sound_record.h"
#include "sound/sound_stream.h"

namespace {

constexpr int kRuns = 9;
constexpr double kPi = 3.14159265358979323846;

struct BestTimes {
    double ours = 1e9;
    double baseline = 1e9;
};

// The best of several runs of each side, taken in turns so that both meet the same load from
// whatever else the machine does.
template <typename Ours, typename Baseline>
BestTimes bestInTurns(Ours&& ours, Baseline&& baseline) {
    BestTimes best;
    for (int run = 0; run < kRuns; ++run) {
        best.ours = std::min(best.ours, bestSeconds(1, ours));
        best.baseline = std::min(best.baseline, bestSeconds(1, baseline));
    }
    return best;
}

// ---- Mixing ----

constexpr int kStreams = 32;
constexpr int kDeviceRate = 48000;
constexpr size_t kPieceFrames = 1024;
constexpr size_t kMixFrames = size_t{60} * kDeviceRate;
constexpr int kStreamFrames = kDeviceRate;  // one second, as a streaming buffer holds

// One stream's sound: a tone on each side over a little noise, peaking below 1000 so that the
// 32 of them never clip and both mixers' sums stay comparable.
std::vector<int16_t> streamSamples(int stream) {
    std::mt19937 noise(static_cast<uint32_t>(stream) + 1);
    std::uniform_int_distribution<int> grain(-250, 250);
    const double leftHz = 110.0 * (1 + stream), rightHz = 165.0 + 37.0 * stream;
    std::vector<int16_t> samples(size_t(kStreamFrames) * 2);
    for (int i = 0; i < kStreamFrames; ++i) {
        const double t = double(i) / kDeviceRate;
        samples[2 * size_t(i)] = static_cast<int16_t>(700 * std::sin(2 * kPi * leftHz * t) + grain(noise));
        samples[2 * size_t(i) + 1] = static_cast<int16_t>(700 * std::sin(2 * kPi * rightHz * t) + grain(noise));
    }
    return samples;
}

// A stream's volume and pan, in SDL_mixer's terms: volume 0..128, side gains 0..255.
struct StreamLevels {
    int volume;
    int left;
    int right;
};

StreamLevels levelsOf(int stream) {
    const int attenuated = 60 + (stream * 53) % 190;
    const bool towardsLeft = stream % 2 == 0;
    return {40 + (stream * 37) % 89, towardsLeft ? 255 : attenuated, towardsLeft ? attenuated : 255};
}

// The same gains in the mixer's hundredths of a decibel.
int32_t hundredthsDbOf(double gain) { return static_cast<int32_t>(std::lround(2000.0 * std::log10(gain))); }

void setUpOurMixer(qn::AudioMixer& mixer, const std::vector<std::vector<int16_t>>& streams) {
    const qn::PcmFormat format{2, kDeviceRate, 16};
    for (int stream = 0; stream < kStreams; ++stream) {
        const std::vector<int16_t>& samples = streams[size_t(stream)];
        const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
        const int buffer = mixer.createBuffer(format, bytes);
        mixer.write(buffer, 0, samples.data(), bytes);
        const StreamLevels levels = levelsOf(stream);
        mixer.setVolume(buffer, hundredthsDbOf(levels.volume / 128.0));
        // Positive pan attenuates the left side, negative the right.
        mixer.setPan(buffer,
                     levels.left < 255 ? -hundredthsDbOf(levels.left / 255.0) : hundredthsDbOf(levels.right / 255.0));
        mixer.play(buffer);
    }
}

// SDL_mixer's mixing callback and its device, caught on their way to SDL.
SDL_AudioCallback sdlMixerCallback = nullptr;
void* sdlMixerUserdata = nullptr;
SDL_AudioDeviceID sdlMixerDevice = 0;

bool setUpSdlMixer(std::vector<std::vector<int16_t>>& streams, std::vector<Mix_Chunk*>& chunks) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(kDeviceRate, AUDIO_S16SYS, 2, int(kPieceFrames)) != 0)
        return false;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!sdlMixerCallback || !sdlMixerDevice || !Mix_QuerySpec(&rate, &format, &channels) || rate != kDeviceRate ||
        channels != 2 || format != AUDIO_S16SYS)
        return false;
    // The driver's thread stops calling the callback (taking the device's lock waits for a call
    // under way); from here on only this program calls it.
    SDL_PauseAudioDevice(sdlMixerDevice, 1);
    SDL_LockAudioDevice(sdlMixerDevice);
    SDL_UnlockAudioDevice(sdlMixerDevice);
    if (Mix_AllocateChannels(kStreams) != kStreams) return false;
    for (int stream = 0; stream < kStreams; ++stream) {
        std::vector<int16_t>& samples = streams[size_t(stream)];
        Mix_Chunk* chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(samples.data()), Uint32(samples.size() * 2));
        const StreamLevels levels = levelsOf(stream);
        if (!chunk || Mix_PlayChannel(stream, chunk, -1) != stream) return false;
        Mix_Volume(stream, levels.volume);
        if (!Mix_SetPanning(stream, Uint8(levels.left), Uint8(levels.right))) return false;
        chunks.push_back(chunk);
    }
    return true;
}

void mixOurs(qn::AudioMixer& mixer, int16_t* out, size_t frames) {
    for (size_t done = 0; done < frames; done += kPieceFrames)
        mixer.mix(out + 2 * done, std::min(kPieceFrames, frames - done));
}

void mixSdl(int16_t* out, size_t frames) {
    for (size_t done = 0; done < frames; done += kPieceFrames) {
        const size_t piece = std::min(kPieceFrames, frames - done);
        sdlMixerCallback(sdlMixerUserdata, reinterpret_cast<Uint8*>(out + 2 * done), int(piece * 4));
    }
}

// ---- Decoding ----

constexpr int kFileRate = 44100;
constexpr int kFileSeconds = 20;
constexpr size_t kDecodeBytes = size_t{60} * kFileRate * 4;
constexpr uint32_t kHalfBytes = kFileRate * 4 / 2;
constexpr uint32_t kHalfFrames = kFileRate / 2;

// Twenty seconds of music-like sound: a slow melody of chords over a drone and soft noise.
std::vector<uint8_t> makeOggFile() {
    std::mt19937 noise(7);
    std::normal_distribution<double> grain(0.0, 600.0);
    const size_t frames = size_t(kFileSeconds) * kFileRate;
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kFileRate;
        const int note = int(t * 4) % 12;
        const double root = 220.0 * std::pow(2.0, note / 12.0);
        const double chord = std::sin(2 * kPi * root * t) + 0.6 * std::sin(2 * kPi * root * 1.25 * t) +
                             0.5 * std::sin(2 * kPi * root * 1.5 * t);
        const double drone = 0.7 * std::sin(2 * kPi * 55.0 * t);
        const double left = 4000 * chord + 3000 * drone + grain(noise);
        const double right = 4000 * chord * 0.8 + 3000 * drone + grain(noise) + 2500 * std::sin(2 * kPi * 880.0 * t);
        samples[2 * i] = static_cast<int16_t>(std::clamp(left, -32768.0, 32767.0));
        samples[2 * i + 1] = static_cast<int16_t>(std::clamp(right, -32768.0, 32767.0));
    }
    return qn::encodeOggVorbis(samples, qn::OggEncodeSettings{});
}

// The plain library loop: 60 s in pieces of 4096 bytes, back to the start at the end. `keep`
// receives every byte when given.
bool decodePlain(const std::vector<uint8_t>& file, std::vector<uint8_t>* keep) {
    qn::OggImage image{file.data(), file.size(), 0};
    OggVorbis_File ogg;
    if (qn::openOggImage(&ogg, &image) != 0) return false;
    std::vector<uint8_t> piece(4096);
    bool ok = true;
    for (size_t done = 0; done < kDecodeBytes && ok;) {
        int section = 0;
        const int want = int(std::min<size_t>(piece.size(), kDecodeBytes - done));
        const long got = ov_read(&ogg, reinterpret_cast<char*>(piece.data()), want, 0, 2, 1, &section);
        if (got < 0) ok = false;
        if (got == 0) ok = ov_pcm_seek(&ogg, 0) == 0;
        if (got > 0 && keep) std::memcpy(keep->data() + done, piece.data(), size_t(got));
        if (got > 0) done += size_t(got);
    }
    ov_clear(&ogg);
    return ok;
}

// The sound thread's path on a record made by hand, as loading an endless Ogg sound makes it.
// `check`, when given, is what each half must hold.
bool decodeOurs(const std::vector<uint8_t>& file, const std::vector<uint8_t>* check) {
    qn::SoundRecord record;
    record.kind = qn::kSoundOgg;
    record.dataForm = qn::kFormOgg;
    record.file.data = static_cast<uint8_t*>(std::malloc(file.size()));
    record.file.size = int32_t(file.size());
    std::memcpy(record.file.data, file.data(), file.size());
    qn::OggStreamInfo info;
    if (qn::inspectOggImage(file.data(), file.size(), &info) != 0) return false;
    record.format = info.format;
    record.lengthMs = info.lengthMs;
    record.endMs = int32_t(info.lengthMs);
    record.bytesPerSecond = record.format.bytesPerSecond();
    if (qn::createStreamBuffer(record) != 0 || qn::primeStream(record, 0, qn::kPlayOpenFailed) != 0) return false;
    qn::sound.mixer->setVolume(record.buffer, qn::kSilentHundredthsDb);
    qn::sound.mixer->play(record.buffer);
    std::vector<int16_t> unheard(size_t(kHalfFrames) * 2);
    bool ok = true;
    for (size_t half = 0; half < kDecodeBytes / kHalfBytes && ok; ++half) {
        if (half > 0) {
            // The second half is filled at once; after that, the player moves on by half a
            // second before each refill of the half it left.
            if (half > 1) qn::sound.mixer->mix(unheard.data(), kHalfFrames);
            const uint8_t before = record.halfInUse;
            ok = qn::refillStream(record) == 0 && record.halfInUse != before;
        }
        if (ok && check) ok = std::memcmp(record.halfBuffer.data(), check->data() + half * kHalfBytes, kHalfBytes) == 0;
    }
    qn::releaseStreamBuffer(record);
    qn::releaseSoundData(record);
    return ok;
}

}  // namespace

// Stands in for SDL's function (the program's definition comes first for the libraries it
// loads): notes the callback, userdata and device of an output that SDL_mixer opens, then hands
// the call on to SDL unchanged.
extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowedChanges) {
    using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
    static const Open open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
    if (!open) return 0;
    const SDL_AudioDeviceID opened = open(device, iscapture, desired, obtained, allowedChanges);
    if (opened && desired && !iscapture) {
        sdlMixerCallback = desired->callback;
        sdlMixerUserdata = desired->userdata;
        sdlMixerDevice = opened;
    }
    return opened;
}

int main() {
    std::vector<std::vector<int16_t>> streams;
    for (int stream = 0; stream < kStreams; ++stream) streams.push_back(streamSamples(stream));
    qn::AudioMixer mixer(kDeviceRate);
    setUpOurMixer(mixer, streams);
    std::vector<Mix_Chunk*> chunks;
    if (!setUpSdlMixer(streams, chunks)) {
        std::fprintf(stderr, "SDL_mixer could not be set up on the dummy driver: %s\n", Mix_GetError());
        return 1;
    }
    std::vector<int16_t> ours(kMixFrames * 2), theirs(kMixFrames * 2);
    // Two seconds from the same start, to see that both mix the same thing. They differ only in
    // rounding: SDL_mixer truncates each stream's panned and scaled samples before adding them.
    const size_t checkFrames = size_t{2} * kDeviceRate;
    mixOurs(mixer, ours.data(), checkFrames);
    mixSdl(theirs.data(), checkFrames);
    int worst = 0;
    for (size_t i = 0; i < checkFrames * 2; ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    if (worst > 2 * kStreams) {
        std::fprintf(stderr, "the two mixes disagree by up to %d\n", worst);
        return 1;
    }
    const BestTimes mixing =
        bestInTurns([&] { mixOurs(mixer, ours.data(), kMixFrames); }, [&] { mixSdl(theirs.data(), kMixFrames); });
    for (int stream = 0; stream < kStreams; ++stream) Mix_HaltChannel(stream);
    for (Mix_Chunk* chunk : chunks) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_Quit();

    const std::vector<uint8_t> file = makeOggFile();
    qn::AudioMixer player(kFileRate);
    qn::sound.mixer = &player;
    std::vector<uint8_t> reference(kDecodeBytes);
    if (file.empty() || !decodePlain(file, &reference) || !decodeOurs(file, &reference)) {
        std::fprintf(stderr, "the two decoding paths disagree\n");
        return 1;
    }
    const BestTimes decoding = bestInTurns([&] { decodeOurs(file, nullptr); }, [&] { decodePlain(file, nullptr); });
    qn::sound.mixer = nullptr;

    std::printf("sound_mix_32x60s max_difference=%d ours_ms=%.1f sdl_mixer_ms=%.1f\n", worst, mixing.ours * 1e3,
                mixing.baseline * 1e3);
    std::printf("ogg_decode_60s file_bytes=%zu ours_ms=%.1f vorbisfile_ms=%.1f\n", file.size(), decoding.ours * 1e3,
                decoding.baseline * 1e3);
    std::printf("sound_mix ratio_vs_sdl_mixer=%.2f decode ratio_vs_vorbisfile=%.2f\n", mixing.ours / mixing.baseline,
                decoding.ours / decoding.baseline);
    return 0;
}

/*
 * Keeps up to 256 voices in slots, where buffer id n is slot n-1, and guards every voice with one
 * mutex. Each voice is a looping PCM buffer with its own position, frequency and precomputed left
 * and right gains. mix works in chunks of 1024 frames: each playing voice adds float samples into
 * the accumulator, and the sum is then clamped to 16 bits. A voice's position advances per device
 * frame by a fixed-point step of frequency over device rate and wraps at its buffer's end. A step
 * of exactly one frame from a whole frame copies samples directly; any other case interpolates.
 */
#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qn {

namespace {

// The position of a voice is in frames with 32 fraction bits, so that a step of one device
// frame is an exact whole number of those units for every rate pair.
constexpr int kFractionBits = 32;
constexpr uint64_t kOneFrame = uint64_t{1} << kFractionBits;
// 2^-32, which turns the 32 fraction bits of a position into a 0..1 weight.
constexpr float kFractionScale = 1.0f / 4294967296.0f;
// The accumulator is sized for one chunk (2 × 1024 floats) in the constructor, so mix never grows
// it.
constexpr size_t kChunkFrames = 1024;

// A sample as a float in the range of a 16-bit sample.
template <int Bits>
float sampleAt(const uint8_t* frame, int channel) {
    if constexpr (Bits == 8) {
        // Centres the unsigned sample on 128 and scales it to the 16-bit range: 0 gives -32768 and
        // 255 gives 32512.
        return static_cast<float>((int(frame[channel]) - 128) * 256);
    } else {
        int16_t value;
        // memcpy reads the two bytes with no alignment requirement on the frame pointer.
        std::memcpy(&value, frame + 2 * channel, 2);
        return static_cast<float>(value);
    }
}

}  // namespace

float gainOfHundredthsDb(int32_t hundredthsDb) {
    if (hundredthsDb <= kSilentHundredthsDb) return 0.0f;
    if (hundredthsDb >= 0) return 1.0f;
    // dB = hundredths / 100, and the gain is 10^(dB/20), hence the divisor 2000. For example, -600
    // gives 10^-0.3 ≈ 0.501.
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

struct AudioMixer::Voice {
    PcmFormat format;
    std::vector<uint8_t> bytes;
    uint32_t frames = 0;
    uint64_t position = 0;  // frames << kFractionBits
    uint32_t frequency = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    bool playing = false;

    void updateGains() {
        const float volumeGain = gainOfHundredthsDb(volume);
        // A positive pan attenuates only the left side and a negative pan only the right. For
        // example, pan 600 multiplies the left gain by about 0.501.
        gainLeft = volumeGain * (pan > 0 ? gainOfHundredthsDb(-pan) : 1.0f);
        gainRight = volumeGain * (pan < 0 ? gainOfHundredthsDb(pan) : 1.0f);
    }
};

AudioMixer::AudioMixer(uint32_t deviceRate) : deviceRate_(deviceRate), accumulator_(2 * kChunkFrames) {}

AudioMixer::~AudioMixer() = default;

AudioMixer::Voice* AudioMixer::voiceOf(int buffer) {
    // Ids are 1-based, so 0 stays free to mean "no buffer", as createBuffer returns it.
    if (buffer < 1 || buffer > kMaxBuffers) return nullptr;
    return voices_[size_t(buffer - 1)].get();
}

int AudioMixer::createBuffer(const PcmFormat& format, uint32_t bytes) {
    // The size must be whole frames. For 16-bit stereo (block 4), 1002 bytes is rejected.
    if (!format.playable() || bytes == 0 || bytes % format.blockAlign() != 0) return 0;
    auto voice = std::make_unique<Voice>();
    voice->format = format;
    voice->frames = bytes / format.blockAlign();
    voice->frequency = format.sampleRate;
    // Silence: 128 for unsigned 8-bit samples, 0 for signed 16-bit ones.
    voice->bytes.assign(bytes, format.bitsPerSample == 8 ? uint8_t{128} : uint8_t{0});
    // The voice is allocated before the lock, so the mixer is never blocked by that allocation.
    // The lowest free slot is taken.
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t slot = 0; slot < voices_.size(); ++slot) {
        if (!voices_[slot]) {
            voices_[slot] = std::move(voice);
            return static_cast<int>(slot + 1);
        }
    }
    return 0;
}

void AudioMixer::releaseBuffer(int buffer) {
    // Declared before the lock so that the voice is destroyed after the lock is released, keeping
    // its deallocation outside the mix's lock.
    std::unique_ptr<Voice> released;
    std::lock_guard<std::mutex> lock(mutex_);
    if (buffer >= 1 && buffer <= kMaxBuffers) released = std::move(voices_[size_t(buffer - 1)]);
}

template <typename Action>
bool AudioMixer::withVoice(int buffer, Action action) {
    std::lock_guard<std::mutex> lock(mutex_);
    Voice* voice = voiceOf(buffer);
    return voice && action(*voice);
}

bool AudioMixer::write(int buffer, uint32_t offset, const void* data, uint32_t size) {
    return withVoice(buffer, [&](Voice& voice) {
        // Compares size against the space left instead of summing offset and size, so a huge
        // offset + size cannot overflow past the check.
        if (offset > voice.bytes.size() || size > voice.bytes.size() - offset) return false;
        if (size != 0) std::memcpy(voice.bytes.data() + offset, data, size);
        return true;
    });
}

bool AudioMixer::read(int buffer, uint32_t offset, void* out, uint32_t size) {
    return withVoice(buffer, [&](Voice& voice) {
        if (offset > voice.bytes.size() || size > voice.bytes.size() - offset) return false;
        if (size != 0) std::memcpy(out, voice.bytes.data() + offset, size);
        return true;
    });
}

bool AudioMixer::play(int buffer) {
    return withVoice(buffer, [](Voice& voice) {
        voice.playing = true;
        return true;
    });
}

bool AudioMixer::stop(int buffer) {
    return withVoice(buffer, [](Voice& voice) {
        voice.playing = false;
        return true;
    });
}

bool AudioMixer::playCursor(int buffer, uint32_t* cursor) {
    return withVoice(buffer, [cursor](Voice& voice) {
        *cursor = static_cast<uint32_t>(voice.position >> kFractionBits) * voice.format.blockAlign();
        return true;
    });
}

bool AudioMixer::setVolume(int buffer, int32_t hundredthsDb) {
    return withVoice(buffer, [hundredthsDb](Voice& voice) {
        // Volume is kept within -10000..0, so it can only attenuate.
        voice.volume = std::clamp(hundredthsDb, kSilentHundredthsDb, 0);
        voice.updateGains();
        return true;
    });
}

bool AudioMixer::setPan(int buffer, int32_t hundredthsDb) {
    return withVoice(buffer, [hundredthsDb](Voice& voice) {
        // Pan is kept within -10000..10000; either end silences one side.
        voice.pan = std::clamp(hundredthsDb, kSilentHundredthsDb, -kSilentHundredthsDb);
        voice.updateGains();
        return true;
    });
}

bool AudioMixer::setFrequency(int buffer, uint32_t framesPerSecond) {
    // The rate is checked before the lock, so a bad rate costs no locking.
    if (framesPerSecond == 0 || framesPerSecond > PcmFormat::kMaxSampleRate) return false;
    return withVoice(buffer, [framesPerSecond](Voice& voice) {
        voice.frequency = framesPerSecond;
        return true;
    });
}

namespace {

// Adds `frames` frames of a voice that plays at the device rate, starting on a whole frame:
// the samples are taken as they are, in runs up to the end of the buffer.
template <int Channels, int Bits>
uint64_t addUnresampled(const uint8_t* bytes, uint32_t bufferFrames, uint64_t position, float gainLeft, float gainRight,
                        float* out, size_t frames) {
    constexpr int kBlock = Channels * Bits / 8;
    uint32_t frame = static_cast<uint32_t>(position >> kFractionBits);
    while (frames > 0) {
        // A run ends at the buffer's end; the next run starts again at frame 0. That is the loop.
        const size_t run = std::min<size_t>(frames, bufferFrames - frame);
        const uint8_t* source = bytes + size_t(frame) * kBlock;
        for (size_t i = 0; i < run; ++i) {
            const float left = sampleAt<Bits>(source + i * kBlock, 0);
            const float right = Channels == 2 ? sampleAt<Bits>(source + i * kBlock, 1) : left;
            out[2 * i] += left * gainLeft;
            out[2 * i + 1] += right * gainRight;
        }
        out += 2 * run;
        frames -= run;
        frame += static_cast<uint32_t>(run);
        if (frame == bufferFrames) frame = 0;
    }
    return uint64_t{frame} << kFractionBits;
}

// Adds `frames` frames of a voice played at another rate: each device frame lies between two
// frames of the buffer and takes the straight line between them.
template <int Channels, int Bits>
uint64_t addResampled(const uint8_t* bytes, uint32_t bufferFrames, uint64_t position, uint64_t step, float gainLeft,
                      float gainRight, float* out, size_t frames) {
    constexpr int kBlock = Channels * Bits / 8;
    const uint64_t end = uint64_t{bufferFrames} << kFractionBits;
    for (size_t i = 0; i < frames; ++i) {
        const uint32_t frame = static_cast<uint32_t>(position >> kFractionBits);
        // At the last frame the next frame wraps to 0, so the loop point is interpolated smoothly.
        const uint32_t next = frame + 1 == bufferFrames ? 0 : frame + 1;
        // The low 32 bits are the fraction. For example, 0x80000000 gives t = 0.5.
        const float t = static_cast<float>(static_cast<uint32_t>(position)) * kFractionScale;
        const uint8_t* a = bytes + size_t(frame) * kBlock;
        const uint8_t* b = bytes + size_t(next) * kBlock;
        const float a0 = sampleAt<Bits>(a, 0);
        const float left = a0 + (sampleAt<Bits>(b, 0) - a0) * t;
        float right = left;
        if constexpr (Channels == 2) {
            const float a1 = sampleAt<Bits>(a, 1);
            right = a1 + (sampleAt<Bits>(b, 1) - a1) * t;
        }
        out[2 * i] += left * gainLeft;
        out[2 * i + 1] += right * gainRight;
        position += step;
        while (position >= end) position -= end;
    }
    return position;
}

template <int Channels, int Bits>
uint64_t addVoice(const uint8_t* bytes, uint32_t bufferFrames, uint64_t position, uint64_t step, float gainLeft,
                  float gainRight, float* out, size_t frames) {
    // Once a position has a fraction, whole-frame steps and wraps keep that fraction, so such a
    // voice stays on the interpolating path.
    if (step == kOneFrame && static_cast<uint32_t>(position) == 0)
        return addUnresampled<Channels, Bits>(bytes, bufferFrames, position, gainLeft, gainRight, out, frames);
    return addResampled<Channels, Bits>(bytes, bufferFrames, position, step, gainLeft, gainRight, out, frames);
}

}  // namespace

void AudioMixer::mixVoice(Voice& voice, size_t frames) {
    // The step is truncated. For example, 22050 Hz on a 44100 Hz device gives 2^31, which is half
    // a frame per device frame.
    const uint64_t step = (uint64_t{voice.frequency} << kFractionBits) / deviceRate_;
    if (voice.gainLeft == 0.0f && voice.gainRight == 0.0f) {
        // Nothing to hear: only the cursor moves.
        const uint64_t end = uint64_t{voice.frames} << kFractionBits;
        // Only the cursor moves here. The 128-bit product keeps step × frames from overflowing
        // before the modulo wraps it into the buffer.
        voice.position = static_cast<uint64_t>((static_cast<unsigned __int128>(step) * frames + voice.position) % end);
        return;
    }
    float* out = accumulator_.data();
    const uint8_t* bytes = voice.bytes.data();
    const bool stereo = voice.format.channels == 2;
    const bool wide = voice.format.bitsPerSample == 16;
    // Picks one of the four sample-layout instantiations by channel count and sample width.
    auto add = stereo ? (wide ? addVoice<2, 16> : addVoice<2, 8>) : (wide ? addVoice<1, 16> : addVoice<1, 8>);
    voice.position = add(bytes, voice.frames, voice.position, step, voice.gainLeft, voice.gainRight, out, frames);
}

void AudioMixer::mix(int16_t* out, size_t frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (frames > 0) {
        const size_t chunk = std::min(frames, kChunkFrames);
        std::fill_n(accumulator_.data(), 2 * chunk, 0.0f);
        for (const std::unique_ptr<Voice>& voice : voices_) {
            if (voice && voice->playing) mixVoice(*voice, chunk);
        }
        const float* sum = accumulator_.data();
        for (size_t i = 0; i < 2 * chunk; ++i) {
            // Clamped first because several voices can sum past the 16-bit range; the cast then
            // truncates toward zero.
            out[i] = static_cast<int16_t>(std::clamp(sum[i], -32768.0f, 32767.0f));
        }
        out += 2 * chunk;
        frames -= chunk;
    }
}

}  // namespace qn

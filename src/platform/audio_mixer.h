// The engine's sound output: buffers of PCM that play looping over their own bytes, each with
// a volume and pan in hundredths of a decibel and a playing frequency, mixed into one stereo
// stream of 16-bit samples at the device's rate. The sound thread fills the buffers while they
// play and watches their play cursors; whoever drives the output device calls `mix`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qn {

struct PcmFormat {
    uint16_t channels = 0;       // 1 or 2
    uint32_t sampleRate = 0;     // frames per second
    uint16_t bitsPerSample = 0;  // 8 (unsigned) or 16 (signed, little-endian)

    uint16_t blockAlign() const { return static_cast<uint16_t>(channels * (bitsPerSample / 8)); }
    uint32_t bytesPerSecond() const { return sampleRate * blockAlign(); }
    bool playable() const {
        return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) && sampleRate > 0 &&
               sampleRate <= kMaxSampleRate;
    }
    static constexpr uint32_t kMaxSampleRate = 384000;
};

// Volume and pan limits, in hundredths of a decibel: -10000 is silence.
constexpr int32_t kSilentHundredthsDb = -10000;

class AudioMixer {
public:
    explicit AudioMixer(uint32_t deviceRate);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    uint32_t deviceRate() const { return deviceRate_; }
    // For a device that settles its rate only when it opens, before the first mix.
    void setDeviceRate(uint32_t rate) { deviceRate_ = rate; }

    // A buffer of `bytes` bytes (whole frames) of `format`, silent and stopped; 0 when the
    // format cannot be played or no slot is free.
    int createBuffer(const PcmFormat& format, uint32_t bytes);
    void releaseBuffer(int buffer);

    // Copies bytes into (or out of) the buffer at `offset`; false for a bad buffer or a range
    // outside it.
    bool write(int buffer, uint32_t offset, const void* data, uint32_t size);
    bool read(int buffer, uint32_t offset, void* out, uint32_t size);

    // Starts looping from the play cursor; stop keeps the cursor where it is.
    bool play(int buffer);
    bool stop(int buffer);
    // The byte offset of the frame being played.
    bool playCursor(int buffer, uint32_t* cursor);
    // Volume: 0 (full) down to -10000 (silence). Pan: negative attenuates the right side by
    // that much, positive the left side.
    bool setVolume(int buffer, int32_t hundredthsDb);
    bool setPan(int buffer, int32_t hundredthsDb);
    // Frames per second the buffer is played at (its format's rate plays it unchanged).
    bool setFrequency(int buffer, uint32_t framesPerSecond);

    // Mixes the next `frames` stereo frames of every playing buffer into `out` (interleaved
    // left, right), advancing their cursors. Allocates nothing; holds the lock for the mix only.
    void mix(int16_t* out, size_t frames);

    static constexpr int kMaxBuffers = 256;

private:
    struct Voice;
    Voice* voiceOf(int buffer);
    // Runs `action` on the buffer's voice under the lock; false for a bad buffer.
    template <typename Action>
    bool withVoice(int buffer, Action action);
    void mixVoice(Voice& voice, size_t frames);

    uint32_t deviceRate_;
    std::mutex mutex_;
    std::array<std::unique_ptr<Voice>, kMaxBuffers> voices_;
    std::vector<float> accumulator_;  // interleaved stereo, grown outside the mix when needed
};

// The linear gain of an attenuation in hundredths of a decibel: 1 at 0, exactly 0 at -10000
// and below.
float gainOfHundredthsDb(int32_t hundredthsDb);

}  // namespace qn

// Sound output through SDL: one device at its own rate, fed by the engine's mixer from SDL's
// audio thread.
#include <cstdio>

#include "platform/sdl/sdl_backend.h"

namespace qn {

namespace {

constexpr int kPreferredRate = 48000;
constexpr Uint16 kDeviceFrames = 1024;  // about 21 ms a callback at 48 kHz
constexpr uint32_t kUnheardRate = 48000;

void feedDevice(void* mixer, Uint8* stream, int bytes) {
    static_cast<AudioMixer*>(mixer)->mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 4);
}

}  // namespace

AudioMixer* SdlBackend::openAudio(std::string*) {
    if (mixer_) return mixer_.get();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        mixer_ = std::make_unique<AudioMixer>(kPreferredRate);
        SDL_AudioSpec wanted{};
        wanted.freq = kPreferredRate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = kDeviceFrames;
        wanted.callback = feedDevice;
        wanted.userdata = mixer_.get();
        SDL_AudioSpec obtained{};
        // The device keeps its own rate; SDL converts format and channels to ours. It starts
        // paused, so the mixer learns the rate before the first callback.
        audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (audioDevice_ != 0) {
            mixer_->setDeviceRate(static_cast<uint32_t>(obtained.freq));
            SDL_PauseAudioDevice(audioDevice_, 0);
            return mixer_.get();
        }
        std::fprintf(stderr, "quarne: no sound device (%s); the game plays without sound\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    mixer_ = std::make_unique<AudioMixer>(kUnheardRate);
    unheardOutput_ = std::make_unique<ClockedAudio>(mixer_.get(), uptimeMilliseconds(), nullptr);
    unheardOutput_->runOnThread(uptimeMilliseconds);
    return mixer_.get();
}

void SdlBackend::closeAudio() {
    if (audioDevice_ != 0) {
        SDL_CloseAudioDevice(audioDevice_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioDevice_ = 0;
    }
    unheardOutput_.reset();
    mixer_.reset();
}

// Listed only while the audio subsystem is up (sound is on); starting it just to list would
// open the machine's sound server.
std::vector<AudioDevice> SdlBackend::audioDevices(bool input) {
    std::vector<AudioDevice> devices;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return devices;
    const int capture = input ? 1 : 0;
    const int count = SDL_GetNumAudioDevices(capture);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, capture);
        AudioDevice device{name ? name : "", 2};
        SDL_AudioSpec spec{};
        if (SDL_GetAudioDeviceSpec(i, capture, &spec) == 0 && spec.channels > 0) device.channels = spec.channels;
        devices.push_back(std::move(device));
    }
    return devices;
}

}  // namespace qn

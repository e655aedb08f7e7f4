// Writes 16-bit PCM as a WAV file while it is produced; the sizes in the header are filled in
// when the file is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qn {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter() { close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False with the reason in `why` when the file cannot be created.
    bool open(const std::string& path, int channels, uint32_t sampleRate, std::string* why);
    void append(const int16_t* samples, size_t count);
    // Completes the header; false when a write failed at any point.
    bool close();
    bool isOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    uint64_t dataBytes_ = 0;
    bool failed_ = false;
    int channels_ = 0;
    uint32_t sampleRate_ = 0;
};

}  // namespace qn

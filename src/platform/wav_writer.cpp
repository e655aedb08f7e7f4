/*
 * Streams 16-bit PCM into a WAV file. open writes a 44-byte header whose sizes are 0, append
 * writes samples directly after it and counts their bytes, and close seeks back and rewrites the
 * header with the real sizes. A write error at any step sets a lasting failure flag. That flag
 * stops later appends and is what close reports.
 */
#include "platform/wav_writer.h"

#include <cerrno>
#include <cstring>

#include "base/little_endian.h"

namespace qn {

namespace {

constexpr size_t kHeaderBytes = 44;
// The RIFF sizes are 32-bit: a longer mix is cut at the largest size they can state.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

// For example, 2 channels at 44100 Hz give a blockAlign of 4 and a byte rate of 176400.
void header(uint8_t* out, int channels, uint32_t sampleRate, uint32_t dataBytes) {
    const uint16_t blockAlign = static_cast<uint16_t>(channels * 2);
    std::memcpy(out, "RIFF", 4);
    writeU32(out + 4, 36 + dataBytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    writeU32(out + 16, 16);
    writeU16(out + 20, 1);  // PCM
    writeU16(out + 22, static_cast<uint16_t>(channels));
    writeU32(out + 24, sampleRate);
    writeU32(out + 28, sampleRate * blockAlign);
    writeU16(out + 32, blockAlign);
    writeU16(out + 34, 16);
    std::memcpy(out + 36, "data", 4);
    writeU32(out + 40, dataBytes);
}

}  // namespace

bool WavWriter::open(const std::string& path, int channels, uint32_t sampleRate, std::string* why) {
    // Any file already open is finished first, so one writer can be reused.
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    uint8_t bytes[kHeaderBytes];
    header(bytes, channels, sampleRate, 0);
    dataBytes_ = 0;
    // A failed header write still returns true here; close reports it.
    failed_ = std::fwrite(bytes, 1, kHeaderBytes, file_) != kHeaderBytes;
    channels_ = channels;
    sampleRate_ = sampleRate;
    return true;
}

void WavWriter::append(const int16_t* samples, size_t count) {
    if (!file_ || failed_) return;
    const uint64_t bytes = uint64_t{count} * 2;
    // A block that would pass the limit is dropped whole rather than cut, and a later, smaller
    // block can still fit.
    if (dataBytes_ + bytes > kMaxDataBytes) return;
    // WAV samples are little-endian, as this machine's are.
    failed_ = std::fwrite(samples, 2, count, file_) != count;
    // Bytes are counted even when the write failed; failed_ then blocks further appends.
    dataBytes_ += bytes;
}

bool WavWriter::close() {
    if (!file_) return !failed_;
    uint8_t bytes[kHeaderBytes];
    // dataBytes_ never exceeds kMaxDataBytes, so the cast loses nothing.
    header(bytes, channels_, sampleRate_, static_cast<uint32_t>(dataBytes_));
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(bytes, 1, kHeaderBytes, file_) != kHeaderBytes)
        failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace qn

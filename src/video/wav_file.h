// Writing a sound track as it is rendered: 44100 Hz, 16-bit signed stereo WAV files with
// the canonical 44-byte PCM header, whose sizes are filled in when the file is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The most sample bytes a WAV file can hold: its RIFF size (the sample bytes plus 36) is a
// 32-bit count, and the samples come in whole frames of 4 bytes.
inline constexpr uint64_t kWavMaxDataBytes = (0xFFFFFFFFull - 36) / 4 * 4;

class WavWriter {
public:
    // `maxDataBytes` lowers the limit for tests; the default is what the format allows.
    explicit WavWriter(uint64_t maxDataBytes = kWavMaxDataBytes) : maxDataBytes_(maxDataBytes) {}
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter(); // closes an open file (sizes patched)

    // Creates or replaces the file and writes its header. A file still open is closed first.
    bool open(const std::string& path, std::string& error);
    // Appends `frames` frames of interleaved left and right samples. Fails, writing nothing,
    // when the file would grow past what its header can count.
    bool write(const int16_t* samples, size_t frames, std::string& error);
    // Writes the RIFF and data sizes into the header and closes the file.
    bool close(std::string& error);
    int64_t framesWritten() const { return frames_; }

private:
    bool writeAll(const unsigned char* bytes, size_t size, std::string& error);
    bool failed(std::string& error);

    uint64_t maxDataBytes_;
    std::string path_;
    int fd_ = -1;
    int64_t frames_ = 0;
};

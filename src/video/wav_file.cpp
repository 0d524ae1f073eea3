/*
 * Streams 16-bit stereo samples into a WAV file: open writes a header with zero sizes, write
 * appends samples in little-endian order, and close rewrites the two size fields in place with
 * positioned writes before closing. frames_ counts the frames that have reached the file, and the
 * destructor closes any open file, discarding its error.
 */
#include "video/wav_file.h"

#include "video/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// Two channels of two bytes each, so a second of sound is 44100 * 4 = 176400 bytes.
constexpr int kBytesPerFrame = 4;
constexpr size_t kHeaderSize = 44;

void put16(unsigned char* p, uint32_t value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* p, uint32_t value) {
    put16(p, value & 0xFFFF);
    put16(p + 2, value >> 16);
}

// The header of a file holding `dataBytes` bytes of samples.
void makeHeader(unsigned char* h, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the samples, so
    // 1000 frames give 4000 data bytes and 4036 here.
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16); // size of the format chunk
    put16(h + 20, 1);  // PCM
    put16(h + 22, kChannels);
    put32(h + 24, kRate);
    put32(h + 28, kRate * kBytesPerFrame); // bytes per second
    put16(h + 32, kBytesPerFrame);         // bytes per frame
    put16(h + 34, 16);                     // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

} // namespace

WavWriter::~WavWriter() {
    std::string ignored;
    close(ignored);
}

bool WavWriter::open(const std::string& path, std::string& error) {
    // If closing the previous file fails, the new one is not created.
    if (fd_ >= 0 && !close(error)) return false;
    path_ = path;
    frames_ = 0;
    fd_ = createOutputFile(path);
    if (fd_ < 0) {
        error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    unsigned char header[kHeaderSize];
    makeHeader(header, 0);
    if (writeAll(header, sizeof header, error)) return true;
    closeOutput(fd_);
    fd_ = -1;
    return false;
}

bool WavWriter::write(const int16_t* samples, size_t frames, std::string& error) {
    if (fd_ < 0) {
        error = "no WAV file is open";
        return false;
    }
    uint64_t written = uint64_t(frames_) * kBytesPerFrame;
    // Dividing the remaining room instead of multiplying the frames avoids overflow: with 4000
    // bytes left, 1000 frames fit and 1001 fail.
    if (frames > (maxDataBytes_ - written) / kBytesPerFrame) {
        error = path_ + ": the sound is too long for a WAV file (at most " +
                std::to_string(maxDataBytes_ / kBytesPerFrame) + " frames)";
        return false;
    }
    // Little-endian bytes whatever the machine; a few thousand frames at a time.
    std::vector<unsigned char> bytes;
    const size_t chunkFrames = 8192;
    for (size_t done = 0; done < frames; done += chunkFrames) {
        size_t count = std::min(chunkFrames, frames - done);
        bytes.resize(count * kBytesPerFrame);
        for (size_t i = 0; i < count * kChannels; ++i)
            put16(&bytes[2 * i], static_cast<uint16_t>(samples[done * kChannels + i]));
        if (!writeAll(bytes.data(), bytes.size(), error)) return false;
        // Counted per chunk once written, so after a failed chunk the patched header still matches
        // the chunks before it.
        frames_ += int64_t(count);
    }
    return true;
}

bool WavWriter::close(std::string& error) {
    if (fd_ < 0) return true;
    unsigned char header[kHeaderSize];
    makeHeader(header, static_cast<uint32_t>(uint64_t(frames_) * kBytesPerFrame));
    auto patch = [&](size_t at) {
        const long long n = writeOutputAt(fd_, header + at, 4, at);
        // A short write of the 4 size bytes is reported as EIO, since the write itself set no
        // error.
        if (n >= 0 && n < 4) errno = EIO;
        return n == 4;
    };
    bool ok = patch(4) && patch(40);
    if (!ok) failed(error);
    // The descriptor is closed even after a failed patch; only the first error is kept in error.
    if (closeOutput(fd_) != 0 && ok) ok = failed(error);
    fd_ = -1;
    return ok;
}

bool WavWriter::writeAll(const unsigned char* bytes, size_t size, std::string& error) {
    while (size > 0) {
        const long long n = writeOutput(fd_, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(error);
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool WavWriter::failed(std::string& error) {
    error = path_ + ": cannot write: " + std::strerror(errno);
    return false;
}

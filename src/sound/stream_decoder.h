// MP3 streams through libmpg123, decoded to 44100 Hz 16-bit stereo (mono files are
// doubled, other rates resampled). Gapless decoding drops the encoder's delay and
// padding, so frame N is the Nth frame of the sound that was encoded, and seeking
// is sample-exact.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "imagefile/regular_file.h"
#include "sound/audio_output.h"

// An MP3 is streamed from the file, never held whole; a few hundred megabytes hold hours.
inline constexpr FileSizeLimit kStreamFileLimit{"an MP3 file", 512 * kMegabyte};

struct mpg123_handle_struct;

class StreamDecoder : public SoundSource {
public:
    // Opens the file (a regular file within kStreamFileLimit) and scans it once for exact length and seeking; null with a
    // one-line message naming the file when it cannot be read or holds no MP3 audio.
    static std::unique_ptr<StreamDecoder> open(const std::string& path, std::string& error);
    ~StreamDecoder() override;
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    size_t render(int16_t* out, size_t frames) override;
    void seekFrame(int64_t frame) override;
    int64_t positionFrames() const override { return position.load(); }

    // Frames in the whole stream.
    int64_t lengthFrames() const { return length; }

private:
    explicit StreamDecoder(mpg123_handle_struct* handle) : handle(handle) {}

    mpg123_handle_struct* handle;
    int64_t length = 0;
    bool ended = false;
    std::atomic<int64_t> position{0};
};

LibraryVersionCheck streamLibraryVersionCheck();

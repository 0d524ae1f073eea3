#include "sound/stream_decoder.h"

#include "sound/library_lookup.h"

#include <mpg123.h>

#include <cstdio>
#include <mutex>

namespace {

std::string describe(mpg123_handle* handle) { return mpg123_strerror(handle); }

} // namespace

std::unique_ptr<StreamDecoder> StreamDecoder::open(const std::string& path, std::string& error) {
    // libmpg123 reports a missing file only as a generic access error, and reads a FIFO
    // or a device for as long as it gives data; say plainly what the path is instead.
    std::string reason;
    if (!checkRegularFile(path, kStreamFileLimit, reason)) {
        error = path + ": " + reason;
        return nullptr;
    }
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); }); // needed by libraries before 1.27

    int code = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &code);
    if (handle == nullptr) {
        error = path + ": cannot start the MP3 decoder (" + mpg123_plain_strerror(code) + ")";
        return nullptr;
    }
    std::unique_ptr<StreamDecoder> decoder(new StreamDecoder(handle));
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_STEREO, 0);
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_FUZZY, 0);
    mpg123_format_none(handle);
    mpg123_format(handle, kAudioRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(handle, path.c_str()) != MPG123_OK) {
        error = path + ": cannot open the music file (" + describe(handle) + ")";
        return nullptr;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) {
        error = path + ": no MP3 audio in the file (" + describe(handle) + ")";
        return nullptr;
    }
    if (rate != kAudioRate || channels != MPG123_STEREO || encoding != MPG123_ENC_SIGNED_16) {
        error = path + ": the MP3 decoder cannot give 44100 Hz 16-bit stereo for this file";
        return nullptr;
    }
    // A full scan gives the exact length and a seek index, so later seeks are exact
    // also in files without a length header.
    if (mpg123_scan(handle) != MPG123_OK) {
        error = path + ": cannot read the MP3 stream (" + describe(handle) + ")";
        return nullptr;
    }
    const off_t length = mpg123_length(handle);
    decoder->length = length > 0 ? static_cast<int64_t>(length) : 0;
    return decoder;
}

StreamDecoder::~StreamDecoder() { mpg123_delete(handle); }

size_t StreamDecoder::render(int16_t* out, size_t frames) {
    size_t written = 0;
    while (!ended && written < frames) {
        size_t bytes = 0;
        const int code = mpg123_read(handle, out + written * kAudioChannels,
                                     (frames - written) * kAudioBytesPerFrame, &bytes);
        written += bytes / kAudioBytesPerFrame;
        // A damaged frame ends the sound rather than looping on the error.
        if (code != MPG123_OK && code != MPG123_NEW_FORMAT)
            ended = true;
        else if (bytes == 0 && code == MPG123_OK)
            ended = true;
    }
    position += static_cast<int64_t>(written);
    return written;
}

void StreamDecoder::seekFrame(int64_t frame) {
    if (frame < 0) frame = 0;
    if (frame >= length) {
        ended = true;
        position = frame;
        return;
    }
    const off_t reached = mpg123_seek(handle, static_cast<off_t>(frame), SEEK_SET);
    ended = reached < 0;
    position = reached < 0 ? frame : static_cast<int64_t>(reached);
}

LibraryVersionCheck streamLibraryVersionCheck() {
    LibraryVersionCheck check;
    check.library = "libmpg123";
    check.expected = "API " + std::to_string(MPG123_API_VERSION);
    // Libraries from 1.32 on report their interface version; older ones cannot be asked.
    unsigned int version = 0;
    if (loadedMpg123ApiVersion(version)) check.compatible = version >= MPG123_API_VERSION;
    return check;
}

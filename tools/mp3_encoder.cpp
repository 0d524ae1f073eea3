/*
 * Encodes two 16-bit channels to constant-bitrate joint-stereo MP3 with LAME. The encoder handle
 * is owned by a unique_ptr with LameCloser, so lame_close runs on every return path. Samples go in
 * blocks of 8192 and the encoder is then flushed. Finally the Info tag frame is fetched and copied
 * over the start of the stream.
 */
#include "mp3_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <memory>

namespace gen {
namespace {

struct LameCloser {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

} // namespace

bool encodeMp3(const std::vector<int16_t>& left, const std::vector<int16_t>& right, int sampleRate,
               int kilobitsPerSecond, std::vector<uint8_t>& mp3, std::string& error) {
    if (left.size() != right.size()) {
        error = "the two channels differ in length";
        return false;
    }
    std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame) {
        error = "cannot start the MP3 encoder";
        return false;
    }
    lame_global_flags* g = lame.get();
    lame_set_in_samplerate(g, sampleRate);
    lame_set_out_samplerate(g, sampleRate);
    lame_set_num_channels(g, 2);
    lame_set_mode(g, JOINT_STEREO);
    lame_set_VBR(g, vbr_off);
    lame_set_brate(g, kilobitsPerSecond);
    lame_set_quality(g, 5);
    // The Info tag (a silent first frame) tells decoders the encoder delay and padding, so
    // gapless decoders start the music on its first sample: tick 0 is sample 0.
    lame_set_bWriteVbrTag(g, 1);
    // With no automatic ID3 tag, the stream begins with the frame LAME reserves for the Info tag,
    // which the end of this function overwrites.
    lame_set_write_id3tag_automatic(g, 0);
    if (lame_init_params(g) < 0) {
        error = "the MP3 encoder rejects its settings";
        return false;
    }
    const size_t block = 8192;
    // This follows LAME's stated worst case of 1.25 bytes per sample plus 7200 for one call.
    std::vector<unsigned char> buffer(block * 5 / 4 + 7200);
    mp3.clear();
    // The last block is shorter: 20000 samples go in as 8192, 8192 and 3616.
    for (size_t at = 0; at < left.size(); at += block) {
        int n = static_cast<int>(std::min(block, left.size() - at));
        int written = lame_encode_buffer(g, left.data() + at, right.data() + at, n, buffer.data(),
                                         static_cast<int>(buffer.size()));
        if (written < 0) {
            error = "the MP3 encoder failed (" + std::to_string(written) + ")";
            return false;
        }
        mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + written);
    }
    int written = lame_encode_flush(g, buffer.data(), static_cast<int>(buffer.size()));
    if (written < 0) {
        error = "the MP3 encoder failed to finish";
        return false;
    }
    mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + written);
    // The tag frame is only complete after the flush. The size check keeps the copy inside the
    // bytes already produced.
    size_t tagSize = lame_get_lametag_frame(g, buffer.data(), buffer.size());
    if (tagSize == 0 || tagSize > mp3.size()) {
        error = "the MP3 encoder gave no Info tag";
        return false;
    }
    std::copy(buffer.begin(), buffer.begin() + static_cast<long>(tagSize), mp3.begin());
    return true;
}

} // namespace gen

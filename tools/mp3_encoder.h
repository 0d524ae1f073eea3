// MP3 encoding of the soundtrack (LAME): constant bit rate, joint stereo, an Info tag with
// the encoder delay and padding and no ID3 tags, so the bytes depend only on the samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

// Encodes 16-bit stereo samples (separate channels, equal length) at `sampleRate`.
bool encodeMp3(const std::vector<int16_t>& left, const std::vector<int16_t>& right, int sampleRate,
               int kilobitsPerSecond, std::vector<uint8_t>& mp3, std::string& error);

} // namespace gen

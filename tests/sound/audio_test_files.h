// Small music files made by the tests themselves: an MP3 of a synthesised tone
// (encoded with LAME, with its gapless tag) and a ProTracker module built byte by
// byte.
#pragma once

#include <lame/lame.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace audio_test {

inline std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("demo_audio_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Sample `i` of the tone: a 441 Hz sine (exactly 100 samples a period) whose left
// and right channels differ in phase, at about a third of full scale.
inline int16_t toneSample(int64_t i, int channel) {
    const double phase = 2.0 * M_PI * static_cast<double>(i % 100) / 100.0 + channel * 0.5;
    return static_cast<int16_t>(std::lround(10000.0 * std::sin(phase)));
}

// Encodes `frames` stereo frames of `sample(i, channel)` at 44100 Hz into an MP3 file.
// The LAME tag written over the first frame records the encoder delay and padding,
// which the decoder needs to give back exactly `frames` frames.
template <typename SampleFunction>
void writeMp3(const std::string& path, int64_t frames, SampleFunction sample, int kbps = 128) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, 44100);
    lame_set_out_samplerate(lame, 44100);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, kbps);
    lame_set_quality(lame, 7);
    lame_set_bWriteVbrTag(lame, 1);
    lame_init_params(lame);

    std::vector<uint8_t> mp3;
    std::vector<int16_t> pcm;
    std::vector<uint8_t> chunk;
    const int64_t block = 44100;
    for (int64_t start = 0; start < frames; start += block) {
        const int n = static_cast<int>(std::min(block, frames - start));
        pcm.resize(static_cast<size_t>(n) * 2);
        for (int i = 0; i < n; ++i) {
            pcm[2 * i] = sample(start + i, 0);
            pcm[2 * i + 1] = sample(start + i, 1);
        }
        chunk.resize(static_cast<size_t>(n) * 5 / 4 + 7200);
        const int bytes = lame_encode_buffer_interleaved(lame, pcm.data(), n, chunk.data(),
                                                         static_cast<int>(chunk.size()));
        mp3.insert(mp3.end(), chunk.begin(), chunk.begin() + bytes);
    }
    chunk.resize(7200);
    const int tail = lame_encode_flush(lame, chunk.data(), static_cast<int>(chunk.size()));
    mp3.insert(mp3.end(), chunk.begin(), chunk.begin() + tail);
    std::vector<uint8_t> tag(4096);
    const size_t tagBytes = lame_get_lametag_frame(lame, tag.data(), tag.size());
    std::copy(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(tagBytes), mp3.begin());
    lame_close(lame);
    writeFile(path, mp3);
}

// Encodes `frames` stereo frames of the tone into an MP3 file (see writeMp3).
inline void writeToneMp3(const std::string& path, int64_t frames, int kbps = 128) {
    writeMp3(path, frames, toneSample, kbps);
}

// Sample `i` of a rising sweep (from 200 Hz, 400 Hz faster each second): no stretch of
// it repeats, so a copy shifted by any number of frames differs from the original.
inline int16_t sweepSample(int64_t i, int channel) {
    const double t = static_cast<double>(i) / 44100.0;
    const double phase = 2.0 * M_PI * (200.0 * t + 200.0 * t * t) + channel * 0.5;
    return static_cast<int16_t>(std::lround(10000.0 * std::sin(phase)));
}

inline void putBigEndian16(std::vector<uint8_t>& bytes, size_t at, unsigned value) {
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

// A 4-channel ProTracker module ("M.K."): sample 1 is a looping 32-byte square
// wave; pattern 0 starts it on channel 1 at row 0 (period 214) and is played
// `orders` times at the default speed 6 and 125 BPM, 7.68 s each.
inline std::vector<uint8_t> toneModule(int orders) {
    std::vector<uint8_t> mod(20 + 31 * 30 + 2 + 128 + 4, 0);
    const std::string title = "tone";
    std::copy(title.begin(), title.end(), mod.begin());
    const size_t sample = 20;             // header of sample 1
    putBigEndian16(mod, sample + 22, 16); // length in words
    mod[sample + 25] = 64;                // volume
    putBigEndian16(mod, sample + 26, 0);  // loop start in words
    putBigEndian16(mod, sample + 28, 16); // loop length in words
    for (int s = 1; s < 31; ++s)
        putBigEndian16(mod, 20 + s * 30 + 28, 1); // empty samples: loop length 1
    const size_t song = 20 + 31 * 30;
    mod[song] = static_cast<uint8_t>(orders);
    mod[song + 1] = 127;
    // The order table stays all zeros: every position plays pattern 0.
    const std::string magic = "M.K.";
    std::copy(magic.begin(), magic.end(), mod.begin() + static_cast<std::ptrdiff_t>(song + 130));

    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    const unsigned period = 214;
    pattern[0] = static_cast<uint8_t>((1 & 0xF0) | (period >> 8));
    pattern[1] = static_cast<uint8_t>(period & 0xFF);
    pattern[2] = static_cast<uint8_t>((1 & 0x0F) << 4);
    mod.insert(mod.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 32; ++i) mod.push_back(static_cast<uint8_t>(i < 16 ? 100 : -100));
    return mod;
}

} // namespace audio_test

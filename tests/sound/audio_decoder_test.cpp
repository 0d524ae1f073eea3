/*
 * Tests the music decoders against files the tests write themselves: an MP3 of a known tone for
 * the stream decoder, a ProTracker module for the module decoder, and a missing path and a text
 * file for error reporting, then checks the versions of the loaded libraries. The stream tests
 * share one encoded file and one full decode, both made once in SetUpTestSuite and freed in
 * TearDownTestSuite. Each test opens its own decoder and compares what it renders, after seeks,
 * with that reference decode. A frame is always two interleaved int16_t samples.
 */
#include "sound/module_decoder.h"
#include "sound/stream_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sound/audio_test_files.h"

namespace {

using audio_test::tempPath;

// Pulls blocks of 4096 frames until the source returns zero or the limit is reached; the limit is
// checked before each block, so the result can exceed it by less than one block.
std::vector<int16_t> renderAll(SoundSource& source, int64_t limitFrames) {
    std::vector<int16_t> all;
    std::vector<int16_t> buffer(4096 * 2);
    // Halving the sample count gives the number of frames.
    while (static_cast<int64_t>(all.size() / 2) < limitFrames) {
        const size_t n = source.render(buffer.data(), 4096);
        if (n == 0) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n * 2));
    }
    return all;
}

// Ten seconds of the tone, encoded once for all stream tests.
class StreamDecoderTest : public testing::Test {
protected:
    static constexpr int64_t kFrames = 441'000;

    static void SetUpTestSuite() {
        path = new std::string(tempPath("tone.mp3"));
        audio_test::writeToneMp3(*path, kFrames);
        std::string error;
        auto decoder = StreamDecoder::open(*path, error);
        ASSERT_NE(decoder, nullptr) << error;
        // The limit is twice the encoded length, so the decode stops at the decoder's own end and
        // the first test can check that it gave exactly kFrames frames.
        whole = new std::vector<int16_t>(renderAll(*decoder, kFrames * 2));
    }
    static void TearDownTestSuite() {
        std::remove(path->c_str());
        delete path;
        delete whole;
    }

    static std::string* path;
    static std::vector<int16_t>* whole; // the stream decoded from its start
};

std::string* StreamDecoderTest::path = nullptr;
std::vector<int16_t>* StreamDecoderTest::whole = nullptr;

TEST_F(StreamDecoderTest, GivesBackExactlyTheEncodedFramesInPlace) {
    std::string error;
    auto decoder = StreamDecoder::open(*path, error);
    ASSERT_NE(decoder, nullptr) << error;
    // The reported length must match the encoded frame count exactly, which needs the delay and
    // padding recorded in the LAME tag.
    EXPECT_EQ(decoder->lengthFrames(), kFrames);
    ASSERT_EQ(static_cast<int64_t>(whole->size()), kFrames * 2);
    // Without the encoder delay removed the tone would be shifted by hundreds of
    // frames; in place, the lossy copy stays close to the original.
    int worst = 0;
    // Leaves out the first and last second and checks every seventh frame, in both channels,
    // against the tone's amplitude of 10000.
    for (int64_t i = 44100; i < kFrames - 44100; i += 7)
        for (int c = 0; c < 2; ++c)
            worst = std::max(worst, std::abs((*whole)[2 * i + c] - audio_test::toneSample(i, c)));
    EXPECT_LT(worst, 1500);
}

TEST_F(StreamDecoderTest, SeeksSampleExactly) {
    std::string error;
    auto decoder = StreamDecoder::open(*path, error);
    ASSERT_NE(decoder, nullptr) << error;
    std::vector<int16_t> warmUp(1000 * 2);
    // Renders 1000 frames first, so that no seek starts from a freshly opened decoder.
    decoder->render(warmUp.data(), 1000);
    // Frame boundaries of MPEG-1 layer III fall every 1152 frames; 2205 is one tick.
    for (int64_t frame : {int64_t{0}, int64_t{1}, int64_t{1151}, int64_t{1152}, int64_t{2205},
                          int64_t{100 * 2205}, int64_t{150'001}, kFrames - 100}) {
        decoder->seekFrame(frame);
        EXPECT_EQ(decoder->positionFrames(), frame);
        std::vector<int16_t> part(2000 * 2);
        const size_t n = decoder->render(part.data(), 2000);
        // Near the end fewer frames remain: a seek to kFrames - 100 must give exactly 100.
        ASSERT_EQ(static_cast<int64_t>(n), std::min<int64_t>(2000, kFrames - frame)) << frame;
        const std::vector<int16_t> expected(whole->begin() + frame * 2,
                                            whole->begin() + (frame + static_cast<int64_t>(n)) * 2);
        part.resize(n * 2);
        EXPECT_EQ(part, expected) << "seek to frame " << frame;
    }
}

TEST_F(StreamDecoderTest, ASeekPastTheEndIsSilent) {
    std::string error;
    auto decoder = StreamDecoder::open(*path, error);
    ASSERT_NE(decoder, nullptr) << error;
    // A target 5000 frames past the end must leave nothing to render, not an error.
    decoder->seekFrame(kFrames + 5000);
    std::vector<int16_t> out(100 * 2);
    EXPECT_EQ(decoder->render(out.data(), 100), 0u);
}

TEST(ModuleDecoder, StartsAtTheTimeOfTheGivenFrameWithTheNoteSounding) {
    const std::string path = tempPath("tone.mod");
    audio_test::writeFile(path, audio_test::toneModule(40));
    std::string error;
    auto decoder = ModuleDecoder::open(path, error);
    std::remove(path.c_str());
    ASSERT_NE(decoder, nullptr) << error;
    // 40 orders of one pattern at 7.68 s each give 307.2 s.
    EXPECT_NEAR(decoder->durationSeconds(), 40 * 7.68, 0.01);

    // 6615000 frames are 150 s, 19.53 patterns in, so the pattern's row 0 lies well before the
    // target.
    decoder->seekFrame(3000 * 2205); // 150 s, in the middle of a pattern
    EXPECT_EQ(decoder->positionFrames(), 3000 * 2205);
    EXPECT_NEAR(decoder->positionSeconds(), 150.0, 0.001);
    std::vector<int16_t> out(2205 * 2);
    ASSERT_EQ(decoder->render(out.data(), 2205), 2205u);
    int loudest = 0;
    for (int16_t s : out) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    // A peak above 1000 shows the note begun at row 0 is still sounding after the seek.
    EXPECT_GT(loudest, 1000) << "the note started at the pattern's first row is silent";

    // Between rows (one lasts 0.12 s): the library lands on a row boundary, never after
    // the target, and the rest is rendered away.
    for (const int64_t frame : {int64_t{6617205}, int64_t{4410}, int64_t{5291}}) {
        // 6617205 is 150.05 s; 4410 (0.1 s) and 5291 (just under 0.12 s) both fall inside the
        // first row.
        decoder->seekFrame(frame);
        EXPECT_EQ(decoder->positionFrames(), frame);
        EXPECT_NEAR(decoder->positionSeconds(), double(frame) / 44100, 0.001) << frame;
    }

    // 400 s is past the 307.2 s the module lasts.
    decoder->seekFrame(int64_t{400} * 44100); // past the end
    EXPECT_EQ(decoder->render(out.data(), 2205), 0u);
}

TEST(MusicDecoders, RejectMissingAndForeignFilesNamingThem) {
    const std::string missing = tempPath("missing.mp3");
    const std::string text = tempPath("notes.txt");
    audio_test::writeFile(text, std::vector<uint8_t>(4000, 'a'));
    struct Case {
        const std::string& path;
        bool module;
    };
    for (const Case& c :
         {Case{missing, false}, Case{missing, true}, Case{text, false}, Case{text, true}}) {
        std::string error;
        const bool opened = c.module ? ModuleDecoder::open(c.path, error) != nullptr
                                     : StreamDecoder::open(c.path, error) != nullptr;
        EXPECT_FALSE(opened) << c.path;
        // rfind at position 0 succeeds only when the message begins with the path.
        EXPECT_EQ(error.rfind(c.path, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    std::remove(text.c_str());
}

TEST(MusicLibraries, TheLibrariesFoundServeWhatWeWereBuiltAgainst) {
    for (const LibraryVersionCheck& check :
         {sdlVersionCheck(), moduleLibraryVersionCheck(), streamLibraryVersionCheck()}) {
        // Each of the three checks must report compatibility and name the version it expected.
        EXPECT_TRUE(check.compatible) << check.library;
        EXPECT_FALSE(check.expected.empty()) << check.library;
    }
}

} // namespace

/*
 * Checks WavWriter against a header built byte by byte here: the 44-byte header of 44100 Hz 16-bit
 * stereo PCM, whose RIFF and data sizes must match the frames written. Each test compares a file's
 * first 44 bytes with header(n) after close, after reopening, after the destructor, or after
 * writes are refused at a size limit. Error messages are checked to name the file.
 */
#include "video/wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> readBytes(const fs::path& path) {
    // A missing or unreadable file yields an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 44-byte header of a 44100 Hz 16-bit stereo file holding `frames` frames.
std::vector<unsigned char> header(uint32_t frames) {
    // Each frame is 4 bytes (2 channels of 2 bytes). The RIFF size adds the 36 header bytes after
    // that size field: header(3) has data 12 and riff 48.
    uint32_t data = frames * 4, riff = data + 36;
    // Least significant byte first, as WAV stores its sizes.
    auto le32 = [](uint32_t v) {
        return std::vector<unsigned char>{
            static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    };
    std::vector<unsigned char> h = {'R', 'I', 'F', 'F'};
    for (unsigned char b : le32(riff)) h.push_back(b);
    for (unsigned char b : std::initializer_list<unsigned char>{
             'W',  'A',  'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, // format chunk of 16 bytes
             1,    0,    2,   0,                                    // PCM, 2 channels
             0x44, 0xAC, 0,   0,                                    // 44100 Hz
             0x10, 0xB1, 2,   0,                                    // 176400 bytes per second
             4,    0,    16,  0,                                    // 4 bytes per frame, 16 bits
             'd',  'a',  't', 'a'})
        h.push_back(b);
    for (unsigned char b : le32(data)) h.push_back(b);
    return h;
}

class WavWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs of these tests out of each other's folder.
        folder = fs::temp_directory_path() / ("demo_wav_test_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    std::string error;
};

TEST_F(WavWriterTest, WritesTheCanonicalHeaderAndLittleEndianSamples) {
    fs::path path = folder / "small.wav";
    WavWriter writer;
    ASSERT_TRUE(writer.open(path.string(), error)) << error;
    // open writes the header for 0 frames at once, so the file is valid before any sample arrives.
    EXPECT_EQ(readBytes(path), header(0)); // a valid empty file until more is written

    const int16_t samples[] = {1, -2, 0x1234, -32768, 32767, 0};
    ASSERT_TRUE(writer.write(samples, 2, error)) << error;
    // samples + 4 starts the third frame at the values 32767 and 0. The six values then appear as
    // little-endian pairs: 1 is 01 00, -2 is FE FF and -32768 is 00 80.
    ASSERT_TRUE(writer.write(samples + 4, 1, error)) << error;
    EXPECT_EQ(writer.framesWritten(), 3);
    ASSERT_TRUE(writer.close(error)) << error;

    std::vector<unsigned char> expected = header(3);
    for (unsigned char b : {0x01, 0x00, 0xFE, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00})
        expected.push_back(b);
    EXPECT_EQ(readBytes(path), expected);
}

TEST_F(WavWriterTest, ReopeningClosesTheFirstFileAndStartsTheNextEmpty) {
    const int16_t samples[8] = {};
    WavWriter writer;
    ASSERT_TRUE(writer.open((folder / "first.wav").string(), error)) << error;
    ASSERT_TRUE(writer.write(samples, 4, error)) << error;
    // Opening while a file is open closes the first one with its sizes patched for 4 frames, and
    // framesWritten starts again from 0.
    ASSERT_TRUE(writer.open((folder / "second.wav").string(), error)) << error;
    EXPECT_EQ(writer.framesWritten(), 0);
    ASSERT_TRUE(writer.write(samples, 1, error)) << error;
    ASSERT_TRUE(writer.close(error)) << error;

    // The same name again replaces the file.
    ASSERT_TRUE(writer.open((folder / "first.wav").string(), error)) << error;
    ASSERT_TRUE(writer.write(samples, 2, error)) << error;
    ASSERT_TRUE(writer.close(error)) << error;

    std::vector<unsigned char> first = readBytes(folder / "first.wav");
    std::vector<unsigned char> second = readBytes(folder / "second.wav");
    ASSERT_EQ(first.size(), 44u + 8);
    ASSERT_EQ(second.size(), 44u + 4);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 44, header(2).begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.begin() + 44, header(1).begin()));
}

TEST_F(WavWriterTest, TheDestructorPatchesTheSizes) {
    const int16_t samples[10] = {};
    {
        // Dropped without close, yet the file ends with a header for its 5 frames.
        WavWriter writer;
        ASSERT_TRUE(writer.open((folder / "dropped.wav").string(), error)) << error;
        ASSERT_TRUE(writer.write(samples, 5, error)) << error;
    }
    std::vector<unsigned char> bytes = readBytes(folder / "dropped.wav");
    ASSERT_EQ(bytes.size(), 44u + 20);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 44, header(5).begin()));
}

TEST_F(WavWriterTest, RefusesSamplesPastTheSizeLimitAndKeepsTheFileValid) {
    fs::path path = folder / "limit.wav";
    const int16_t samples[8] = {};
    // The limit counts sample bytes, and 12 bytes / 4 is 3 frames.
    WavWriter writer(12); // room for 3 frames
    ASSERT_TRUE(writer.open(path.string(), error)) << error;
    ASSERT_TRUE(writer.write(samples, 2, error)) << error;
    // 2 more frames would make 4, over the limit of 3, so the whole write is refused and none of
    // it is added.
    EXPECT_FALSE(writer.write(samples, 2, error));
    EXPECT_EQ(error, path.string() + ": the sound is too long for a WAV file (at most 3 frames)");
    ASSERT_TRUE(writer.write(samples, 1, error)) << error; // exactly up to the limit
    EXPECT_FALSE(writer.write(samples, 1, error));
    EXPECT_EQ(writer.framesWritten(), 3);
    ASSERT_TRUE(writer.close(error)) << error;
    std::vector<unsigned char> bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 12);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 44, header(3).begin()));

    // The format's own limit: a RIFF size of at most 0xFFFFFFFF holds 0xFFFFFFFF - 36 =
    // 4294967259 sample bytes, 1073741814 whole frames (a RIFF size of 0xFFFFFFFC). One
    // frame more is refused before any sample is read.
    fs::path full = folder / "full.wav";
    WavWriter defaultLimit;
    ASSERT_TRUE(defaultLimit.open(full.string(), error)) << error;
    // Only 8 samples exist behind the pointer, so a pass also shows the count is checked before
    // any sample is read.
    EXPECT_FALSE(defaultLimit.write(samples, 1073741815, error));
    EXPECT_EQ(error, full.string() + ": the sound is too long for a WAV file (at most "
                                     "1073741814 frames)");
    EXPECT_EQ(defaultLimit.framesWritten(), 0);
}

TEST_F(WavWriterTest, ErrorsNameTheFile) {
    WavWriter writer;
    std::string missing = (folder / "no-such-folder" / "sound.wav").string();
    // The message adds the system's own text for the failed create.
    EXPECT_FALSE(writer.open(missing, error));
    EXPECT_EQ(error, missing + ": cannot create: No such file or directory");

    const int16_t samples[2] = {};
    EXPECT_FALSE(writer.write(samples, 1, error));
    EXPECT_EQ(error, "no WAV file is open");

    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fill";
    // /dev/full opens but refuses every write, so open fails while writing the header and reports
    // ENOSPC's text.
    EXPECT_FALSE(writer.open("/dev/full", error));
    EXPECT_EQ(error, "/dev/full: cannot write: No space left on device");
}

} // namespace

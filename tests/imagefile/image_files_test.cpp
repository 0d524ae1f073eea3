/*
 * Round-trips pixels through the PNG and JPEG writers and decoders by way of temporary files whose
 * names carry the process id. PNG must give back the exact pixels, alpha included; JPEG must come
 * close on colour and decode as opaque. Both writers must produce identical bytes when given the
 * same pixels twice, and both must name the path when the file cannot be written.
 */
#include "imagefile/jpeg_file.h"
#include "imagefile/png_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

// The process id keeps test runs that happen at the same time from writing over each other's
// files.
std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("imagefile_" + std::to_string(getpid()) + "_" + name))
        .string();
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(readFileBytes(path, bytes, error)) << error;
    return bytes;
}

// A 5x3 pattern with distinct colours and alphas, so that row order and channel order show.
std::vector<uint32_t> pattern() {
    // Every channel stays within a byte: the largest alpha is 40*4 + 10*2 = 180 and the largest
    // red or green is 200, so pixel (4, 2) is 0xB4C8C83C.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            pixels.push_back(uint32_t(40 * x + 10 * y) << 24 | uint32_t(50 * x) << 16 |
                             uint32_t(100 * y) << 8 | 0x3Cu);
    return pixels;
}

TEST(PngFile, WritesPixelsThatDecodeUnchangedAndTheSameBytesEachTime) {
    std::vector<uint32_t> pixels = pattern();
    std::string a = tempPath("a.png"), b = tempPath("b.png"), error;
    ASSERT_TRUE(writePng(a, 5, 3, pixels.data(), error)) << error;
    ASSERT_TRUE(writePng(b, 5, 3, pixels.data(), error)) << error;
    std::vector<uint8_t> bytes = fileBytes(a);
    // Writing the same pixels to two files must give equal bytes, so the encoder output depends
    // only on its input.
    EXPECT_EQ(bytes, fileBytes(b));

    DecodedImage image;
    ASSERT_TRUE(decodePng(bytes.data(), bytes.size(), image, error)) << error;
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.kind, ImageKind::ColourAlpha);
    // An exact match shows that rows are not flipped and channels are not swapped, since every
    // pixel and channel in the pattern differs.
    EXPECT_EQ(image.argb, pixels);
    std::filesystem::remove(a);
    std::filesystem::remove(b);
}

TEST(JpegFile, WritesPixelsThatDecodeCloseAndTheSameBytesEachTime) {
    // The image is two flat 8x8 halves, which gives the lossy encoder an easy job and keeps the
    // error small.
    std::vector<uint32_t> pixels(16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[y * 16 + x] = x < 8 ? 0x00C02010u : 0xFF1040E0u; // alpha is ignored
    std::string a = tempPath("a.jpg"), b = tempPath("b.jpg"), error;
    ASSERT_TRUE(writeJpeg(a, 16, 8, pixels.data(), 95, error)) << error;
    ASSERT_TRUE(writeJpeg(b, 16, 8, pixels.data(), 95, error)) << error;
    std::vector<uint8_t> bytes = fileBytes(a);
    EXPECT_EQ(bytes, fileBytes(b));

    DecodedImage image;
    ASSERT_TRUE(decodeJpeg(bytes.data(), bytes.size(), image, error)) << error;
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 8);
    EXPECT_EQ(image.kind, ImageKind::Colour);
    // The sampled pixels are (0,0), (2,4), (13,3) and (15,7), covering both halves and both far
    // corners.
    for (int i : {0, 16 * 4 + 2, 16 * 3 + 13, 16 * 8 - 1}) {
        uint32_t got = image.argb[i], want = pixels[i];
        // The left half was written with alpha 0, yet every decoded pixel must come back as 0xFF.
        EXPECT_EQ(got >> 24, 0xFFu);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), 12) << "pixel " << i;
    }
    std::filesystem::remove(a);
    std::filesystem::remove(b);
}

TEST(ImageWriters, ReportTheFileWhenItCannotBeWritten) {
    uint32_t pixel = 0xFFFFFFFF;
    std::string error;
    // The directory does not exist, so opening the file fails and the error text must contain the
    // path given.
    EXPECT_FALSE(writePng("/nonexistent-dir/x.png", 1, 1, &pixel, error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
    error.clear();
    EXPECT_FALSE(writeJpeg("/nonexistent-dir/x.jpg", 1, 1, &pixel, 90, error));
    EXPECT_NE(error.find("/nonexistent-dir/x.jpg"), std::string::npos);
}

} // namespace

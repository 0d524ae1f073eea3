// Headers decoders must not act on: sizes the data cannot hold (refused, for the stb
// formats before any pixel buffer is made for them), sizes over the program's limit, and
// numbers too large for an int. The densest data a format allows and PPM comments still
// decode.
#include "imagefile/jpeg_file.h"
#include "imagefile/png_file.h"
#include "imagefile/stb_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

void putLe16(Bytes& b, int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void putLe32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// An 8-bit grey run-length TGA header followed by `packets`.
Bytes greyRleTga(int width, int height, const Bytes& packets) {
    Bytes b = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    putLe16(b, width);
    putLe16(b, height);
    b.push_back(8);    // bits per pixel
    b.push_back(0x20); // top-down
    b.insert(b.end(), packets.begin(), packets.end());
    return b;
}

// A 24-bit BMP header for width x height followed by `pixels`.
Bytes bmp24(int width, int height, const Bytes& pixels) {
    Bytes b = {'B', 'M'};
    putLe32(b, uint32_t(54 + pixels.size()));
    putLe32(b, 0);
    putLe32(b, 54);
    putLe32(b, 40);
    putLe32(b, uint32_t(width));
    putLe32(b, uint32_t(height));
    putLe16(b, 1);
    putLe16(b, 24);
    for (int i = 0; i < 6; ++i) putLe32(b, 0);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A whole 8x8 JPEG whose frame header is made to promise width x height.
Bytes jpegPromising(int width, int height) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("header_limits_" + std::to_string(getpid()) + ".jpg"))
                                 .string();
    std::vector<uint32_t> pixels(64, 0xFF4080C0);
    std::string error;
    Bytes bytes;
    EXPECT_TRUE(writeJpeg(path, 8, 8, pixels.data(), 90, error)) << error;
    EXPECT_TRUE(readFileBytes(path, bytes, error)) << error;
    std::filesystem::remove(path);
    for (size_t i = 0; i + 9 <= bytes.size(); ++i)
        if (bytes[i] == 0xFF &&
            bytes[i + 1] == 0xC0) { // start of frame: length, precision, height, width
            bytes[i + 5] = uint8_t(height >> 8), bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8), bytes[i + 8] = uint8_t(width);
            return bytes;
        }
    ADD_FAILURE() << "no start-of-frame marker";
    return bytes;
}

TEST(ImageHeaderLimits, HeadersPromisingMorePixelsThanTheDataHoldsAreRefused) {
    struct Case {
        const char* label;
        Bytes data;
    };
    const Case cases[] = {
        {"run-length TGA", greyRleTga(16384, 16384, {0xFF, 0x80})},
        {"BMP", bmp24(10000, 10000, {1, 2, 3, 0})},
        {"PGM", text("P5 9000 9000 255\n\1\2\3\4")},
    };
    for (const Case& c : cases) {
        DecodedImage image;
        std::string error;
        EXPECT_FALSE(decodeStbImage(c.data.data(), c.data.size(), image, error)) << c.label;
        EXPECT_EQ(error, "image data ends before the image does") << c.label;
        EXPECT_TRUE(image.argb.empty()) << c.label;
    }
}

// Whole, valid files only too wide for the program say so, not that they are corrupt.
TEST(ImageHeaderLimits, ImagesOverTheSizeLimitAreRefusedNamingTheirSize) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("over_limit_" + std::to_string(getpid())))
            .string();
    const int width = kMaxImageSide + 1;
    const std::vector<uint32_t> pixels(width, 0xFF808080);
    std::string error;
    Bytes png, jpeg;
    ASSERT_TRUE(writePng(path, width, 1, pixels.data(), error)) << error;
    ASSERT_TRUE(readFileBytes(path, png, error)) << error;
    ASSERT_TRUE(writeJpeg(path, width, 1, pixels.data(), 90, error)) << error;
    ASSERT_TRUE(readFileBytes(path, jpeg, error)) << error;
    std::filesystem::remove(path);
    struct Case {
        const char* format;
        Bytes data;
    };
    const Case cases[] = {
        {"PNG ", png},
        {"JPEG ", jpeg},
        {"", bmp24(width, 1, Bytes(size_t(width) * 3 + 1, 0x80))},
    };
    for (const Case& c : cases) {
        DecodedImage image;
        EXPECT_FALSE(decodeImage(c.data.data(), c.data.size(), image, error)) << c.format;
        EXPECT_EQ(error, std::string(c.format) + "image size 16385x1 is over the limit of 16384 "
                                                 "pixels a side and 67108864 in all");
    }
}

TEST(ImageHeaderLimits, JpegWhoseScanEndsBeforeItsPromisedSizeIsRefused) {
    const Bytes data = jpegPromising(4000, 3000); // the 8x8 scan, then the end marker
    DecodedImage image;
    std::string error;
    EXPECT_FALSE(decodeJpeg(data.data(), data.size(), image, error));
    EXPECT_EQ(error, "JPEG data ends before the image does");
    const Bytes same = jpegPromising(8, 8);
    EXPECT_TRUE(decodeJpeg(same.data(), same.size(), image, error)) << error;
}

TEST(ImageHeaderLimits, PpmNumbersTooLargeForAnIntAreRefused) {
    for (const char* header : {"P5 77777777777 2 255\n", "P6 2 #c\n 1 2147483648\n",
                               "P5\n1 99999999999999999999 255\n"}) {
        const Bytes data = text(std::string(header) + "\1\2\3\4\5\6");
        DecodedImage image;
        std::string error;
        EXPECT_FALSE(decodeStbImage(data.data(), data.size(), image, error)) << header;
        EXPECT_EQ(error, "a PPM header number too large") << header;
    }
}

TEST(ImageHeaderLimits, PpmWithCommentsDecodes) {
    const Bytes data = text("P5 # grey\n2 #two\n1 255\n\x10\x20");
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(decodeStbImage(data.data(), data.size(), image, error)) << error;
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.argb[1], 0xFF202020u);
}

TEST(ImageHeaderLimits, AFullRunLengthPacketStillDecodes) {
    const Bytes data = greyRleTga(128, 1, {0xFF, 0x80}); // 128 pixels of grey 0x80
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(decodeStbImage(data.data(), data.size(), image, error)) << error;
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.kind, ImageKind::Grey);
    EXPECT_EQ(image.argb.front(), 0xFF808080u);
    EXPECT_EQ(image.argb.back(), 0xFF808080u);
}

} // namespace

// Frames to YUV 4:2:0: BT.709 in limited range, colour samples the mean of 2x2 blocks,
// odd sizes padded with black. Expected values worked out by hand from
//   Y = 16 + 219 (0.2126 R + 0.7152 G + 0.0722 B) / 255
//   Cb = 128 + 224 (B - Y') / 1.8556 / 255,  Cr = 128 + 224 (R - Y') / 1.5748 / 255
// (Y' = 0.2126 R + 0.7152 G + 0.0722 B), rounded to nearest.
#include "video/yuv_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> convert(const std::vector<uint32_t>& argb, int width, int height) {
    std::vector<uint8_t> planes(yuv420FrameBytes(width, height), 0xAA);
    convertToYuv420(argb.data(), width, height, planes.data());
    return planes;
}

TEST(YuvFrame, SolidColoursFollowBt709InLimitedRange) {
    struct Case {
        uint32_t argb;
        uint8_t y, cb, cr;
    } cases[] = {
        {0xFF000000, 16, 128, 128},  // black
        {0xFFFFFFFF, 235, 128, 128}, // white
        {0xFF808080, 126, 128, 128}, // grey 128: 125.93
        {0xFFFF0000, 63, 102, 240},  // red: 62.56, 102.34
        {0xFF00FF00, 173, 42, 26},   // green: 172.63, 41.66, 26.27
        {0xFF0000FF, 32, 240, 118},  // blue: 31.81, 117.73
        {0x00FF0000, 63, 102, 240},  // alpha plays no part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.argb);
        const std::vector<uint8_t> planes = convert(std::vector<uint32_t>(4, c.argb), 2, 2);
        EXPECT_EQ(planes, (std::vector<uint8_t>{c.y, c.y, c.y, c.y, c.cb, c.cr}));
    }
}

// Each colour sample is the mean of its 2x2 block, both rows of it, and the planes
// follow one another: 4x2 pixels give 8 Y, then 2 Cb, then 2 Cr.
TEST(YuvFrame, ColourSamplesAreTheMeanOfTheirBlock) {
    const std::vector<uint32_t> argb = {
        0xFFFF0000, 0xFF000000, 0xFF0000FF, 0xFF0000FF, //
        0xFFFF0000, 0xFF000000, 0xFF000000, 0xFF000000, //
    };
    // Left block: red 127.5 in the mean, Cb 115.17, Cr 184.0. Right block: blue 127.5,
    // Cb 184.0, Cr 122.86.
    EXPECT_EQ(convert(argb, 4, 2), (std::vector<uint8_t>{63, 16, 32, 32, 63, 16, 16, 16, //
                                                         115, 184, 184, 123}));
}

// An odd width or height gets a black column or row, which takes its part in the colour
// samples beside it: 3x1 blue pixels are coded as 4x2.
TEST(YuvFrame, OddSizesArePaddedWithBlack) {
    EXPECT_EQ(yuv420FrameBytes(3, 1), size_t(4 * 2 + 2 + 2));
    // Blocks of two blue pixels in four (Cb 184.0, Cr 122.86) and one in four (blue 63.75:
    // Cb 156.0, Cr 125.43).
    EXPECT_EQ(convert(std::vector<uint32_t>(3, 0xFF0000FF), 3, 1),
              (std::vector<uint8_t>{32, 32, 32, 16, 16, 16, 16, 16, //
                                    184, 156, 123, 125}));
}

} // namespace

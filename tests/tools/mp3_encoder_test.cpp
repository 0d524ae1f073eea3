#include "mp3_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace gen;

TEST(Mp3Encoder, OneSecondEncodesToTheSameTaggedConstantRateFramesEachTime) {
    std::vector<int16_t> left(44100), right(44100);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<int16_t>(
            std::lround(12000 * std::sin(2 * 3.14159265358979 * 440 * i / 44100.0)));
        right[i] = static_cast<int16_t>(left[i] / 2);
    }
    std::vector<uint8_t> first, second;
    std::string error;
    ASSERT_TRUE(encodeMp3(left, right, 44100, 128, first, error)) << error;
    ASSERT_TRUE(encodeMp3(left, right, 44100, 128, second, error)) << error;
    EXPECT_EQ(first, second);
    ASSERT_GT(first.size(), 4u);
    EXPECT_EQ(first[0], 0xFF); // an MPEG-1 layer III frame header, no tag in front
    EXPECT_EQ(first[1] & 0xFE, 0xFA);
    EXPECT_EQ(first[2] >> 4, 9); // 128 kbit/s
    // The first frame is the Info tag that lets gapless decoders drop the encoder delay.
    EXPECT_NE(std::string(first.begin(), first.begin() + 64).find("Info"), std::string::npos);
    // 128 kbit/s for one second (plus the encoder's padding frames).
    EXPECT_NEAR(static_cast<double>(first.size()), 16000, 1500);
}

TEST(Mp3Encoder, ChannelsOfDifferentLengthsAreRefused) {
    std::vector<uint8_t> mp3;
    std::string error;
    EXPECT_FALSE(
        encodeMp3(std::vector<int16_t>(10), std::vector<int16_t>(9), 44100, 128, mp3, error));
    EXPECT_FALSE(error.empty());
}

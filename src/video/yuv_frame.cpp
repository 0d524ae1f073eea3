#include "video/yuv_frame.h"

namespace {

// BT.709 in limited range: Y' = 16 + 219 E'y, Cb = 128 + 224 (E'b - E'y) / 1.8556,
// Cr = 128 + 224 (E'r - E'y) / 1.5748, E' = value / 255. Fixed point of 16 fraction bits;
// a colour sample is the sum of four pixels, hence two bits more.
constexpr double kR = 0.2126, kG = 0.7152, kB = 0.0722;
constexpr int kBits = 16;

constexpr int32_t fixedPoint(double value) {
    return int32_t(value * (1 << kBits) + (value < 0 ? -0.5 : 0.5));
}

constexpr double kLuma = 219.0 / 255.0, kChroma = 224.0 / 255.0;
constexpr int32_t kYr = fixedPoint(kLuma * kR), kYg = fixedPoint(kLuma * kG),
                  kYb = fixedPoint(kLuma * kB);
constexpr int32_t kCbR = fixedPoint(-kChroma * kR / 1.8556),
                  kCbG = fixedPoint(-kChroma * kG / 1.8556), kCbB = fixedPoint(kChroma * 0.5);
constexpr int32_t kCrR = fixedPoint(kChroma * 0.5), kCrG = fixedPoint(-kChroma * kG / 1.5748),
                  kCrB = fixedPoint(-kChroma * kB / 1.5748);
constexpr int32_t kLumaOffset = (16 << kBits) + (1 << (kBits - 1));
constexpr int32_t kChromaOffset = (128 << (kBits + 2)) + (1 << (kBits + 1));

// One row of Y. Written as plain loops over whole pixels so the compiler vectorises them.
void lumaRow(const uint32_t* row, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        const uint32_t p = row[x];
        const int32_t r = int32_t((p >> 16) & 0xFF), g = int32_t((p >> 8) & 0xFF),
                      b = int32_t(p & 0xFF);
        out[x] = uint8_t((kYr * r + kYg * g + kYb * b + kLumaOffset) >> kBits);
    }
}

// The Cb and Cr of one 2x2 block (or 1x2, 2x1, 1x1 beside black padding) from the sums
// of its pixels' red, green and blue.
inline void chromaSample(int32_t r, int32_t g, int32_t b, uint8_t& cb, uint8_t& cr) {
    cb = uint8_t((kCbR * r + kCbG * g + kCbB * b + kChromaOffset) >> (kBits + 2));
    cr = uint8_t((kCrR * r + kCrG * g + kCrB * b + kChromaOffset) >> (kBits + 2));
}

// Red and blue of a pixel in two 16-bit fields of one word, so four pixels sum at once.
inline uint32_t redBlue(uint32_t p) { return p & 0xFF00FFu; }
inline uint32_t green(uint32_t p) { return (p >> 8) & 0xFFu; }

// One row of Cb and Cr from two rows of pixels; without a lower row (the black padding
// under an odd height) from the upper one alone.
template <bool HasLower>
void chromaRow(const uint32_t* upper, const uint32_t* lower, int width, uint8_t* cb, uint8_t* cr) {
    const int pairs = width / 2;
    for (int i = 0; i < pairs; ++i) {
        uint32_t rb = redBlue(upper[2 * i]) + redBlue(upper[2 * i + 1]);
        uint32_t g = green(upper[2 * i]) + green(upper[2 * i + 1]);
        if constexpr (HasLower) {
            rb += redBlue(lower[2 * i]) + redBlue(lower[2 * i + 1]);
            g += green(lower[2 * i]) + green(lower[2 * i + 1]);
        }
        chromaSample(int32_t(rb >> 16), int32_t(g), int32_t(rb & 0xFFFFu), cb[i], cr[i]);
    }
    if (width % 2 != 0) { // the last pixel of an odd row beside its black padding
        uint32_t rb = redBlue(upper[width - 1]), g = green(upper[width - 1]);
        if constexpr (HasLower) {
            rb += redBlue(lower[width - 1]);
            g += green(lower[width - 1]);
        }
        chromaSample(int32_t(rb >> 16), int32_t(g), int32_t(rb & 0xFFFFu), cb[pairs], cr[pairs]);
    }
}

} // namespace

void convertToYuv420(const uint32_t* argb, int width, int height, uint8_t* planes) {
    const int paddedWidth = yuv420PaddedSize(width), paddedHeight = yuv420PaddedSize(height);
    const size_t chromaWidth = size_t(paddedWidth / 2);
    uint8_t* luma = planes;
    uint8_t* cb = luma + size_t(paddedWidth) * size_t(paddedHeight);
    uint8_t* cr = cb + chromaWidth * size_t(paddedHeight / 2);
    for (int y = 0; y < height; ++y) {
        uint8_t* out = luma + size_t(y) * size_t(paddedWidth);
        lumaRow(argb + size_t(y) * size_t(width), width, out);
        if (paddedWidth != width) out[width] = 16;
    }
    if (paddedHeight != height)
        for (int x = 0; x < paddedWidth; ++x)
            luma[size_t(height) * size_t(paddedWidth) + size_t(x)] = 16;
    for (int y = 0; y < paddedHeight / 2; ++y) {
        const uint32_t* upper = argb + size_t(2 * y) * size_t(width);
        uint8_t* cbRow = cb + size_t(y) * chromaWidth;
        uint8_t* crRow = cr + size_t(y) * chromaWidth;
        if (2 * y + 1 < height)
            chromaRow<true>(upper, upper + width, width, cbRow, crRow);
        else
            chromaRow<false>(upper, nullptr, width, cbRow, crRow);
    }
}

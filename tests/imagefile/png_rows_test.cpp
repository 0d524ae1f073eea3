// PNG rows come out the same whether the file is interlaced or not, and data that ends
// before the rows its header promises is an error either way.
#include "imagefile/png_file.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void putBe32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

void putChunk(Bytes& png, const char* type, const Bytes& data) {
    putBe32(png, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    putBe32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// An 8-bit RGB PNG of width x height whose image data is `raw` (filter bytes included),
// deflated.
Bytes rgbPng(int width, int height, bool interlaced, const Bytes& raw) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBe32(header, uint32_t(width));
    putBe32(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, uint8_t(interlaced ? 1 : 0)});
    putChunk(png, "IHDR", header);
    uLongf size = compressBound(uLong(raw.size()));
    Bytes deflated(size);
    compress(deflated.data(), &size, raw.data(), uLong(raw.size()));
    deflated.resize(size);
    putChunk(png, "IDAT", deflated);
    putChunk(png, "IEND", {});
    return png;
}

Bytes pixel(int x, int y) { return {uint8_t(40 * x), uint8_t(90 * y), 7}; }

// Rows of the 3x3 test picture: a filter byte 0, then the pixels of each row.
Bytes plainRows() {
    Bytes raw;
    for (int y = 0; y < 3; ++y) {
        raw.push_back(0);
        for (int x = 0; x < 3; ++x) {
            Bytes p = pixel(x, y);
            raw.insert(raw.end(), p.begin(), p.end());
        }
    }
    return raw;
}

// The same picture in Adam7 order: passes 1, 4, 5, 6 and 7 hold pixels of a 3x3 image.
Bytes interlacedRows() {
    const std::vector<std::vector<std::pair<int, int>>> rows = {
        {{0, 0}}, {{2, 0}}, {{0, 2}, {2, 2}}, {{1, 0}}, {{1, 2}}, {{0, 1}, {1, 1}, {2, 1}}};
    Bytes raw;
    for (const auto& row : rows) {
        raw.push_back(0);
        for (auto [x, y] : row) {
            Bytes p = pixel(x, y);
            raw.insert(raw.end(), p.begin(), p.end());
        }
    }
    return raw;
}

TEST(PngRows, InterlacedAndPlainFilesDecodeAlike) {
    DecodedImage plain, interlaced;
    std::string error;
    const Bytes a = rgbPng(3, 3, false, plainRows()), b = rgbPng(3, 3, true, interlacedRows());
    ASSERT_TRUE(decodePng(a.data(), a.size(), plain, error)) << error;
    ASSERT_TRUE(decodePng(b.data(), b.size(), interlaced, error)) << error;
    EXPECT_EQ(plain.argb, interlaced.argb);
    EXPECT_EQ(plain.argb[3 * 2 + 1], 0xFF28B407u); // x 1, y 2
    EXPECT_EQ(plain.kind, ImageKind::Colour);
}

TEST(PngRows, RowsMissingFromTheDataAreAnError) {
    for (bool interlaced : {false, true}) {
        const Bytes raw = interlaced ? interlacedRows() : plainRows();
        const Bytes cut(raw.begin(), raw.begin() + 11); // the rest of the rows missing
        const Bytes png = rgbPng(3, 3, interlaced, cut);
        DecodedImage image;
        std::string error;
        EXPECT_FALSE(decodePng(png.data(), png.size(), image, error)) << interlaced;
        EXPECT_EQ(error.rfind("corrupt PNG: ", 0), 0u) << error;
        EXPECT_TRUE(image.argb.empty());
    }
}

} // namespace

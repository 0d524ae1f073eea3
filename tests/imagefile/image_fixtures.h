// Small images of each format, built byte by byte so that every field is visible.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixtures {

// The four pixels every format fixture below holds: red, green / blue, white, top row first.
inline const uint32_t kQuad[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}

// A 2x2 24-bit BMP of kQuad: rows bottom-up (or top-down, with a negative height), padded
// to 4 bytes.
inline std::vector<uint8_t> bmpQuad(bool topDown = false) {
    std::vector<uint8_t> b(14 + 40 + 2 * 8, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, 2);
    put32(b, 22, topDown ? uint32_t(-2) : 2u);
    put16(b, 26, 1);
    put16(b, 28, 24);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 2; ++x) {
            uint32_t p = kQuad[(topDown ? row : 1 - row) * 2 + x];
            size_t at = 54 + row * 8 + x * 3;
            b[at] = uint8_t(p), b[at + 1] = uint8_t(p >> 8), b[at + 2] = uint8_t(p >> 16);
        }
    return b;
}

// Byte by byte: GCC 12 warns falsely (-Warray-bounds) on inserting a braced list at the end.
inline void append(std::vector<uint8_t>& b, std::initializer_list<uint8_t> bytes) {
    for (uint8_t byte : bytes) b.push_back(byte);
}

inline std::vector<uint8_t> ppmQuad() {
    std::string header = "P6\n# fixture\n2 2\n255\n";
    std::vector<uint8_t> b(header.begin(), header.end());
    for (uint32_t p : kQuad) append(b, {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    return b;
}

// The same with 16 bits a channel (maxval 65535, big-endian samples).
inline std::vector<uint8_t> ppm16Quad() {
    std::string header = "P6 2 2 65535\n";
    std::vector<uint8_t> b(header.begin(), header.end());
    for (uint32_t p : kQuad)
        for (int shift : {16, 8, 0}) b.insert(b.end(), 2, uint8_t(p >> shift));
    return b;
}

// Uncompressed 24-bit TGA, top-left origin.
inline std::vector<uint8_t> tgaQuad() {
    std::vector<uint8_t> b(18, 0);
    b[2] = 2;
    put16(b, 12, 2);
    put16(b, 14, 2);
    b[16] = 24;
    b[17] = 0x20;
    for (uint32_t p : kQuad) append(b, {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
    return b;
}

inline std::vector<uint8_t> ddsHeader(int w, int h, uint32_t pfFlags, uint32_t fourCc,
                                      uint32_t bits, uint32_t r, uint32_t g, uint32_t bl,
                                      uint32_t a) {
    std::vector<uint8_t> b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    put32(b, 4, 124);
    put32(b, 8, 0x100F);
    put32(b, 12, uint32_t(h));
    put32(b, 16, uint32_t(w));
    put32(b, 76, 32);
    put32(b, 80, pfFlags);
    put32(b, 84, fourCc);
    put32(b, 88, bits);
    put32(b, 92, r);
    put32(b, 96, g);
    put32(b, 100, bl);
    put32(b, 104, a);
    return b;
}

// 32-bit DDS with alpha; the last pixel is half transparent.
inline std::vector<uint8_t> ddsQuad() {
    std::vector<uint8_t> b = ddsHeader(2, 2, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    for (int i = 0; i < 4; ++i) {
        b.resize(b.size() + 4);
        put32(b, b.size() - 4, i == 3 ? 0x80FFFFFF : kQuad[i]);
    }
    return b;
}

// One DXT1 block, 4x4: colour 0 is pure red in R5G6B5 and every index selects it.
inline std::vector<uint8_t> dxt1Red() {
    std::vector<uint8_t> b = ddsHeader(4, 4, 0x4, 0x31545844 /* "DXT1" */, 0, 0, 0, 0, 0);
    append(b, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0});
    return b;
}

inline std::vector<uint32_t> solid(int w, int h, uint32_t colour) {
    return std::vector<uint32_t>(size_t(w) * h, colour);
}

inline std::vector<uint32_t> noise(int w, int h) {
    std::vector<uint32_t> pixels(size_t(w) * h);
    uint32_t state = 12345;
    for (uint32_t& p : pixels) p = (state = state * 1664525u + 1013904223u) | 0xFF000000u;
    return pixels;
}

} // namespace fixtures

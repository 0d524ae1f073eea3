/*
 * Converts pixels between the surface formats and 0xAARRGGBB words, either one value at a time
 * with toArgb and fromArgb or a whole rectangle with the convert loops, which call them for each
 * pixel. Packed channels are taken apart by shifts and widened to 8 bits by repeating their top
 * bits. On the way back they are narrowed by rounding. Luminance is a weighted sum of red, green
 * and blue. Formats not handled here convert to 0 in both directions.
 */
#include "device/cpu/pixel_formats.h"

#include <cstring>

namespace raster {

namespace {

// Masks v to its low bits first, so callers can pass a word shifted right without masking it.
// Repeating the top bits maps the full range onto 0..255: 5-bit 31 gives 248 | 7 = 255, and 6-bit
// 63 gives 252 | 3 = 255. A single bit becomes 0 or 255.
uint32_t widen(uint32_t v, int bits) {
    v &= (1u << bits) - 1;
    switch (bits) {
    case 1: return v ? 255 : 0;
    case 4: return v << 4 | v;
    case 5: return v << 3 | v >> 2;
    case 6: return v << 2 | v >> 4;
    default: return v;
    }
}

// Rounds v * top / 255 to nearest. For 5 bits, 128 gives (3968 + 127) / 255 = 16 and 255 gives 31.
// For one bit, every value from 128 up gives 1.
uint32_t narrow(uint32_t v, int bits) {
    const uint32_t top = (1u << bits) - 1;
    return (v * top + 127) / 255;
}

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

} // namespace

bool isArgbWord(PixelFormat format) {
    return format == PixelFormat::A8R8G8B8 || format == PixelFormat::X8R8G8B8;
}

bool hasAlpha(PixelFormat format) {
    return format == PixelFormat::A8R8G8B8 || format == PixelFormat::A1R5G5B5 ||
           format == PixelFormat::A4R4G4B4 || format == PixelFormat::A8L8;
}

uint32_t toArgb(PixelFormat format, uint32_t v) {
    switch (format) {
    case PixelFormat::A8R8G8B8: return v;
    case PixelFormat::X8R8G8B8: return v | 0xFF000000u;
    case PixelFormat::R5G6B5: return argb(255, widen(v >> 11, 5), widen(v >> 5, 6), widen(v, 5));
    case PixelFormat::A1R5G5B5:
        return argb(widen(v >> 15, 1), widen(v >> 10, 5), widen(v >> 5, 5), widen(v, 5));
    case PixelFormat::X1R5G5B5: return argb(255, widen(v >> 10, 5), widen(v >> 5, 5), widen(v, 5));
    case PixelFormat::A4R4G4B4:
        return argb(widen(v >> 12, 4), widen(v >> 8, 4), widen(v >> 4, 4), widen(v, 4));
    case PixelFormat::L8: return argb(255, v & 0xFF, v & 0xFF, v & 0xFF);
    case PixelFormat::A8L8: return argb(v >> 8 & 0xFF, v & 0xFF, v & 0xFF, v & 0xFF);
    default: return 0;
    }
}

uint32_t fromArgb(PixelFormat format, uint32_t c) {
    const uint32_t a = c >> 24, r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    switch (format) {
    case PixelFormat::A8R8G8B8:
    case PixelFormat::X8R8G8B8: return c;
    case PixelFormat::R5G6B5: return narrow(r, 5) << 11 | narrow(g, 6) << 5 | narrow(b, 5);
    case PixelFormat::A1R5G5B5:
    case PixelFormat::X1R5G5B5:
        return narrow(a, 1) << 15 | narrow(r, 5) << 10 | narrow(g, 5) << 5 | narrow(b, 5);
    case PixelFormat::A4R4G4B4:
        return narrow(a, 4) << 12 | narrow(r, 4) << 8 | narrow(g, 4) << 4 | narrow(b, 4);
    // The weights 77 + 150 + 29 sum to 256, so the shift divides by their total and the added 128
    // rounds; white stays 255.
    case PixelFormat::L8: return (r * 77 + g * 150 + b * 29 + 128) >> 8;
    case PixelFormat::A8L8: return a << 8 | ((r * 77 + g * 150 + b * 29 + 128) >> 8);
    default: return 0;
    }
}

void convertToArgb(PixelFormat format, const uint8_t* from, int fromPitch, uint32_t* to,
                   int toPitch, int width, int height) {
    const int bpp = bytesPerPixel(format);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = from + size_t(y) * size_t(fromPitch);
        uint32_t* out = to + size_t(y) * size_t(toPitch);
        for (int x = 0; x < width; ++x) {
            uint32_t v = 0;
            // Copies only bpp bytes into a zeroed word, so any bytes past the format's size read
            // as zero.
            std::memcpy(&v, in + x * bpp, size_t(bpp));
            out[x] = toArgb(format, v);
        }
    }
}

void convertFromArgb(PixelFormat format, const uint32_t* from, int fromPitch, uint8_t* to,
                     int toPitch, int width, int height) {
    const int bpp = bytesPerPixel(format);
    for (int y = 0; y < height; ++y) {
        const uint32_t* in = from + size_t(y) * size_t(fromPitch);
        uint8_t* out = to + size_t(y) * size_t(toPitch);
        for (int x = 0; x < width; ++x) {
            const uint32_t v = fromArgb(format, in[x]);
            std::memcpy(out + x * bpp, &v, size_t(bpp));
        }
    }
}

} // namespace raster

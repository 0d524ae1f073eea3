// DDS header parsing; the one file that talks to libsquish.
#include "imagefile/dds_file.h"

#include <squish.h>

#include <bit>

namespace {

// Pixel data starts at this offset; every header field read below lies before it, and decodeDds
// checks size against it first.
constexpr size_t kHeaderEnd = 128; // "DDS " plus the 124-byte header
constexpr uint32_t kAlphaPixels = 0x1, kFourCc = 0x4, kRgb = 0x40, kLuminance = 0x20000;

// Builds the value byte by byte, low byte first, so the result does not depend on the host's byte
// order.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Packs the first character into the low byte, the same order le32 gives four stored bytes, so
// fourCc("DXT1") equals code when the file holds those characters.
constexpr uint32_t fourCc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// The field of `value` selected by `mask`, scaled to 0..255; 255 for an empty mask.
uint32_t channel(uint32_t value, uint32_t mask, uint32_t empty) {
    // An empty mask yields the caller's default: 255 for alpha, 0 for a colour channel.
    if (mask == 0) return empty;
    // The shift brings the field down to bit 0 and max is the field at full value; mask 0x7C00 has
    // shift 10 and max 31, so 31 maps to 255 and 16 to 16 * 255 / 31 = 131.
    int shift = std::countr_zero(mask);
    uint64_t max = mask >> shift;
    return static_cast<uint32_t>(((value & mask) >> shift) * 255ull / max);
}

bool decodeBlocks(const uint8_t* blocks, size_t available, int width, int height, int flags,
                  DecodedImage& image, std::string& error) {
    // The block data needed is checked first, so DecompressImage never reads past the buffer.
    size_t need = static_cast<size_t>(squish::GetStorageRequirements(width, height, flags));
    if (need > available) {
        error = "DDS data ends before the image does";
        return false;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    squish::DecompressImage(rgba.data(), width, height, blocks, flags);
    image.argb.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < image.argb.size(); ++i) {
        const uint8_t* p = &rgba[i * 4];
        // libsquish writes R, G, B, A bytes per pixel; they are repacked here as 0xAARRGGBB.
        image.argb[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    image.kind = ImageKind::ColourAlpha;
    return true;
}

} // namespace

bool isDdsData(const uint8_t* data, size_t size) {
    return size >= 4 && data[0] == 'D' && data[1] == 'D' && data[2] == 'S' && data[3] == ' ';
}

bool decodeDds(const uint8_t* data, size_t size, DecodedImage& image, std::string& error) {
    // The magic, enough bytes for the whole header and a header size of 124 are all checked before
    // any field is read.
    if (!isDdsData(data, size) || size < kHeaderEnd || le32(data + 4) != 124) {
        error = "not DDS data";
        return false;
    }
    uint32_t height = le32(data + 12), width = le32(data + 16);
    uint32_t pfFlags = le32(data + 80), code = le32(data + 84), bits = le32(data + 88);
    uint32_t rMask = le32(data + 92), gMask = le32(data + 96), bMask = le32(data + 100),
             aMask = le32(data + 104);
    // The size is vetted before it is cast to int or used to size any buffer.
    if (!acceptableImageSize(width, height)) {
        error = "DDS " + imageSizeReason(width, height);
        return false;
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    const uint8_t* pixels = data + kHeaderEnd;
    size_t available = size - kHeaderEnd;

    if (pfFlags & kFourCc) {
        // DXT2 and DXT4 hold premultiplied colour; it is kept as stored.
        int flags = 0;
        if (code == fourCc("DXT1"))
            flags = squish::kDxt1;
        else if (code == fourCc("DXT2") || code == fourCc("DXT3"))
            flags = squish::kDxt3;
        else if (code == fourCc("DXT4") || code == fourCc("DXT5"))
            flags = squish::kDxt5;
        // A FourCC code not matched above leaves flags 0 and is refused.
        if (!flags) {
            error = "unsupported DDS compression";
            return false;
        }
        return decodeBlocks(pixels, available, image.width, image.height, flags, image, error);
    }

    bool luminance = (pfFlags & kLuminance) != 0;
    // Uncompressed data needs an RGB or luminance flag and 1 to 4 whole bytes per pixel.
    if (!(pfFlags & (kRgb | kLuminance)) || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        error = "unsupported DDS pixel format";
        return false;
    }
    // Rows are taken as packed with no padding, so pixel i starts at i * bytes.
    size_t bytes = bits / 8, pitch = width * bytes;
    if (pitch * height > available) {
        error = "DDS data ends before the image does";
        return false;
    }
    // Alpha counts only with both the flag set and a non-zero mask; otherwise aMask becomes 0 and
    // channel gives 255, opaque.
    bool alpha = (pfFlags & kAlphaPixels) && aMask != 0;
    if (!alpha) aMask = 0;
    image.argb.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < image.argb.size(); ++i) {
        const uint8_t* p = pixels + i * bytes;
        uint32_t v = 0;
        // Assembles the pixel's bytes as a little-endian value, low byte first.
        for (size_t b = 0; b < bytes; ++b) v |= uint32_t(p[b]) << (8 * b);
        uint32_t a = channel(v, aMask, 255), r = channel(v, rMask, 0);
        // Luminance copies the one level into all three colour channels; only rMask is read for
        // it.
        uint32_t g = luminance ? r : channel(v, gMask, 0),
                 bl = luminance ? r : channel(v, bMask, 0);
        image.argb[i] = a << 24 | r << 16 | g << 8 | bl;
    }
    image.kind = imageKindOf(luminance, alpha);
    return true;
}

// The one file that holds stb_image, limited to the formats it decodes for us.
#include "imagefile/stb_files.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_PNM
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t readLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// stb_image reads the three numbers of a PPM header into an int without a bound (an
// overflow); a number of more than nine digits is refused before it does. White space
// and comments are skipped as stb_image skips them.
bool ppmNumbersFit(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '6')) return true;
    auto space = [](uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t at = 2;
    for (int field = 0; field < 3; ++field) {
        while (at < size && (space(data[at]) || data[at] == '#')) {
            while (at < size && space(data[at])) ++at;
            if (at < size && data[at] == '#')
                while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
        }
        size_t digits = 0;
        while (at < size && data[at] >= '0' && data[at] <= '9') ++at, ++digits;
        if (digits > 9) return false;
    }
    return true;
}

} // namespace

bool isBmpData(const uint8_t* data, size_t size) {
    return size >= 18 && data[0] == 'B' && data[1] == 'M';
}

bool isPpmData(const uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 'P' && (data[1] == '6' || data[1] == '5') &&
           (data[2] == ' ' || data[2] == '\n' || data[2] == '\r' || data[2] == '\t');
}

bool isBareDibData(const uint8_t* data, size_t size) {
    if (size < 40) return false;
    uint32_t headerSize = readLe32(data);
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return false;
    uint16_t planes = readLe16(data + 12), bits = readLe16(data + 14);
    return planes == 1 &&
           (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

bool decodeStbImage(const uint8_t* data, size_t size, DecodedImage& image, std::string& error) {
    if (size > INT_MAX) {
        error = "file too large";
        return false;
    }
    // Asked for the file's own channel count: stb's PNM reader mis-sizes 16-bit data when
    // it also has to convert channels, so the expansion to four is done here.
    if (!ppmNumbersFit(data, size)) {
        error = "a PPM header number too large";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels))
        width = height = 0;
    // A BMP stored top row first gives its height negative, and stb_image reports it so
    // here (it decodes such a file upright).
    const long long rows = height < 0 ? -static_cast<long long>(height) : height;
    // stb_image fills whatever the data lacks with zeros, and sizes its buffer from the
    // header alone. No format read here packs more than 64 pixels in a byte (8-bit
    // run-length TGA: 2 bytes for 128 pixels), so data too short for the header's size
    // is refused before a buffer is made for it.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(rows) > 64 * uint64_t{size}) {
        error = "image data ends before the image does";
        return false;
    }
    if (width > 0 && !acceptableImageSize(width, rows)) {
        error = imageSizeReason(width, rows);
        return false;
    }
    std::unique_ptr<stbi_uc, StbFree> pixels(
        stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 0));
    if (!pixels) {
        error = stbi_failure_reason() ? stbi_failure_reason() : "cannot decode";
        return false;
    }
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4) {
        error = "image without pixels"; // stb lets a PPM of width or height 0 through
        return false;
    }
    image.width = width;
    image.height = height;
    switch (channels) {
    case 1: image.kind = ImageKind::Grey; break;
    case 2: image.kind = ImageKind::GreyAlpha; break;
    case 3: image.kind = ImageKind::Colour; break;
    default: image.kind = ImageKind::ColourAlpha; break;
    }
    image.argb.resize(static_cast<size_t>(width) * height);
    const stbi_uc* p = pixels.get();
    for (uint32_t& out : image.argb) {
        uint32_t r = p[0], g = p[0], b = p[0], a = 0xFF;
        if (channels >= 3) g = p[1], b = p[2];
        if (channels == 2) a = p[1];
        if (channels == 4) a = p[3];
        out = a << 24 | r << 16 | g << 8 | b;
        p += channels;
    }
    return true;
}

bool decodeBareDib(const uint8_t* data, size_t size, DecodedImage& image, std::string& error) {
    if (!isBareDibData(data, size)) {
        error = "not bitmap data";
        return false;
    }
    uint32_t headerSize = readLe32(data);
    uint16_t bits = readLe16(data + 14);
    uint32_t compression = readLe32(data + 16), coloursUsed = readLe32(data + 32);
    uint64_t offset = 14 + uint64_t(headerSize);
    if (headerSize == 40 && compression == 3) offset += 12; // colour masks follow the header
    if (headerSize == 40 && compression == 6) offset += 16;
    if (bits <= 8)
        offset += 4ull * (coloursUsed ? coloursUsed : 1u << bits);
    else
        offset += 4ull * coloursUsed;
    if (offset > size + 14) {
        error = "bitmap data ends before its pixels";
        return false;
    }
    std::vector<uint8_t> file(14 + size);
    file[0] = 'B';
    file[1] = 'M';
    putLe32(&file[2], static_cast<uint32_t>(file.size()));
    putLe32(&file[10], static_cast<uint32_t>(offset));
    std::memcpy(&file[14], data, size);
    return decodeStbImage(file.data(), file.size(), image, error);
}

// A decoded image in memory, the form every decoder of imagefile/ hands back.
#pragma once

#include "imagefile/regular_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest image any decoder accepts, per side and in all, so that a damaged header
// cannot make the loader reserve gigabytes.
constexpr int kMaxImageSide = 16384;
constexpr long long kMaxImagePixels = 1ll << 26;

inline bool acceptableImageSize(long long width, long long height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// A picture file holds at most the largest image above at 8 bytes a pixel (16-bit
// colour with room to spare for headers and mipmaps).
inline constexpr FileSizeLimit kPictureFileLimit{"a picture file", uint64_t(kMaxImagePixels) * 8};

// Why an image of that size is refused: "image size 20000x100 is over the limit of ...",
// or "... holds no pixels".
std::string imageSizeReason(long long width, long long height);

// What the file's own pixels hold, whatever `argb` widens them to.
enum class ImageKind { Unknown, Colour, ColourAlpha, Grey, GreyAlpha };

inline ImageKind imageKindOf(bool grey, bool alpha) {
    if (grey) return alpha ? ImageKind::GreyAlpha : ImageKind::Grey;
    return alpha ? ImageKind::ColourAlpha : ImageKind::Colour;
}

struct DecodedImage {
    int width = 0;
    int height = 0;
    // width * height pixels, 0xAARRGGBB, row 0 at the top. Images without alpha hold 0xFF;
    // grey images hold the grey level in red, green and blue.
    std::vector<uint32_t> argb;
    ImageKind kind = ImageKind::Unknown;
};

// Reads the whole picture file into `bytes` (a regular file within kPictureFileLimit). On
// failure `error` says why (without the path).
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Decodes image data of any format the program reads, recognised by content (not by the
// file's name), trying in turn BMP, PPM, DDS, JPEG, PNG, TGA and bare DIB data.
// On failure `error` gives the reason (without the path).
bool decodeImage(const uint8_t* data, size_t size, DecodedImage& image, std::string& error);

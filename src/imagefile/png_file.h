// PNG files: writing 8-bit RGBA and decoding any PNG to 32-bit pixels (libpng).
#pragma once

#include "imagefile/image.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Writes width x height pixels (0xAARRGGBB, row 0 at the top) as an 8-bit RGBA PNG.
// The bytes depend only on the pixels (no time stamp). On failure `error` names the file.
bool writePng(const std::string& path, int width, int height, const uint32_t* argb,
              std::string& error);

// True when the data starts with the PNG signature.
bool isPngData(const uint8_t* data, size_t size);

// Decodes PNG data; never reads past `size`. On failure `error` gives the reason.
bool decodePng(const uint8_t* data, size_t size, DecodedImage& image, std::string& error);

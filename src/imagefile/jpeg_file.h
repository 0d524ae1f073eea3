// JPEG files: writing baseline colour JPEGs and decoding JPEG data (libjpeg).
#pragma once

#include "imagefile/image.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Writes width x height pixels (0xAARRGGBB, row 0 at the top, alpha ignored) as a JPEG of
// the given quality (1..100). The bytes depend only on the pixels and the quality.
// On failure `error` names the file.
bool writeJpeg(const std::string& path, int width, int height, const uint32_t* argb, int quality,
               std::string& error);

// Writes width x height grey levels (row 0 at the top) as a single-component JPEG.
bool writeGreyJpeg(const std::string& path, int width, int height, const uint8_t* grey, int quality,
                   std::string& error);

// True when the data starts with a JPEG start-of-image marker.
bool isJpegData(const uint8_t* data, size_t size);

// Decodes JPEG data; grey images are of kind Grey. Data that ends before the image does
// is an error. On failure `error` gives the reason.
bool decodeJpeg(const uint8_t* data, size_t size, DecodedImage& image, std::string& error);

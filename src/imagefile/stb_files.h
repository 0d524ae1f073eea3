// BMP (with or without its file header), binary PPM and TGA data, decoded by stb_image.
#pragma once

#include "imagefile/image.h"

#include <cstddef>
#include <cstdint>
#include <string>

bool isBmpData(const uint8_t* data, size_t size);
bool isPpmData(const uint8_t* data, size_t size); // "P6", and its grey sibling "P5"
// A bitmap information header without the file header in front (bare DIB data).
bool isBareDibData(const uint8_t* data, size_t size);

// Decodes BMP, PPM or TGA data, whichever it is; TGA has no signature, so this is also the
// test for TGA. On failure `error` gives the reason.
bool decodeStbImage(const uint8_t* data, size_t size, DecodedImage& image, std::string& error);
// Decodes bare DIB data by giving it the file header it lacks.
bool decodeBareDib(const uint8_t* data, size_t size, DecodedImage& image, std::string& error);

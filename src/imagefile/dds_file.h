// DDS data: uncompressed 16/24/32-bit colour and luminance, and the DXT1 to DXT5 block
// formats, decoded to 32-bit pixels. Only level 0 is read; further levels are rebuilt by
// the texture loader. There is no encoder: nothing in the program asks for block targets.
#pragma once

#include "imagefile/image.h"

#include <cstddef>
#include <cstdint>
#include <string>

bool isDdsData(const uint8_t* data, size_t size);
bool decodeDds(const uint8_t* data, size_t size, DecodedImage& image, std::string& error);

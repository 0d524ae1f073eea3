// Conversions between the surface formats and the 0xAARRGGBB words the CPU device draws
// and samples. Formats without alpha read as alpha 255; L8 reads as (L, L, L, 255) and
// A8L8 as (L, L, L, A). Narrow channels widen by repeating their top bits (5 bits v to
// v << 3 | v >> 2) and narrow by rounding.
#pragma once

#include "device/device.h"

#include <cstdint>

namespace raster {

// True for the formats the device draws into and samples in place (A8R8G8B8, X8R8G8B8).
bool isArgbWord(PixelFormat format);
bool hasAlpha(PixelFormat format);

uint32_t toArgb(PixelFormat format, uint32_t value);
uint32_t fromArgb(PixelFormat format, uint32_t argb);

// Converts width x height pixels; pitches in bytes for the formatted side, in words for the
// ARGB side.
void convertToArgb(PixelFormat format, const uint8_t* from, int fromPitch, uint32_t* to,
                   int toPitch, int width, int height);
void convertFromArgb(PixelFormat format, const uint32_t* from, int fromPitch, uint8_t* to,
                     int toPitch, int width, int height);

} // namespace raster

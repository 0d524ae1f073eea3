// Glyphs of a TrueType font rasterised with FreeType: the bitmap-font sheet with its key map,
// and text masks for titles. Everything FreeType is behind this file.
#pragma once

#include "images.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

struct FontSheet {
    Image glyphs;       // white-to-ice glyphs, alpha = coverage
    Image alpha;        // the coverage as an opaque grey picture (for loadalpha)
    std::string keyMap; // "width W height H cell C", then "<char> x y width" per glyph, LF ends
};

// Lays out the printable ASCII characters (32..126) in cells of the font's line height,
// `pixelHeight` pixels per em, on a sheet of sheetSize x sheetSize pixels.
bool makeFontSheet(const std::string& fontPath, int pixelHeight, int sheetSize, FontSheet& sheet,
                   std::string& error);

// Coverage (0..255) of one line of text, sized to its ink plus `margin` pixels on each side.
struct TextMask {
    int width = 0, height = 0;
    std::vector<uint8_t> coverage;
};
bool renderTextMask(const std::string& fontPath, int pixelHeight, const std::string& text,
                    int margin, TextMask& mask, std::string& error);

} // namespace gen

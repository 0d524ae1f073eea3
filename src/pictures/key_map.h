// The glyph map of a bitmap font: where each character's glyph lies on the font's
// picture, read from a key map file (loadkeymap) and drawn as picture quads.
#pragma once

#include <cstdint>
#include <string>

class Picture;

struct KeyMap {
    struct GlyphPosition {
        double u = 0.0; // left, in texture coordinates
        double v = 0.0; // top, in texture coordinates
    };

    // Draws `text` with its left top at (x, y) and height `size`, all fractions of the
    // screen, at `opacity` (0..1).
    void drawText(double x, double y, double size, double opacity, const std::string& text) const;

    std::string name;
    std::string fileText;           // the key map file as read
    GlyphPosition glyphs[256] = {}; // indexed by character code
    double advance[256] = {};       // glyph width in texture coordinates; 0 = no glyph
    double cellHeight = 0.0;        // glyph cell height / texture height
    Picture* picture = nullptr;     // the glyph sheet, set by setfont
    int32_t textureWidth = 0;       // pixels of the glyph sheet
    int32_t textureHeight = 0;
};

// The font of the loading progress figure: the printable ASCII characters of a system
// font rasterised once into an A4R4G4B4 glyph texture (white, alpha = coverage), drawn
// as screen-space quads with a vertex format, buffer and device state of its own.
#pragma once

#include "device/device.h"

#include <cstdint>
#include <string>

class LoaderFont {
public:
    // fontFlags bits.
    static constexpr uint32_t kBold = 1;
    static constexpr uint32_t kItalic = 2;
    // drawText flags bit: linear instead of point filtering.
    static constexpr uint32_t kLinearFilter = 4;

    LoaderFont(const std::string& face, int pointSize, uint32_t flags);
    virtual ~LoaderFont() = default;

    // Builds `texture` and `glyphCoords`. False when the texture cannot be created or
    // no font can be found (then one line on standard error says so).
    bool createTexture(GraphicsDevice& device);
    // Builds the vertex buffer and the two state blocks. False without a buffer.
    bool createDrawState();
    // Draws `text` with its top-left corner at (x, y) pixels in `colour` (0xAARRGGBB).
    // Line feeds start a new line; characters outside 32..126 are skipped. Call inside
    // a scene. Leaves the Text vertex format and the font's stream bound.
    bool drawText(float x, float y, uint32_t colour, const std::string& text, uint32_t flags);
    // How far drawText moves right for `c`, in pixels; 0 for a character it skips.
    float charWidth(unsigned char c) const;

    std::string faceName;
    int pointSize = 0;
    uint32_t fontFlags = 0;
    GraphicsDevice* device = nullptr;
    TextureId texture = 0;
    BufferId vertexBuffer = 0; // kBufferVertices TextVertex slots
    uint32_t textureWidth = 0; // square
    uint32_t textureHeight = 0;
    float textScale = 1.0f; // < 1 when the texture had to be smaller than planned
    // Left u, top v, right u, bottom v of each character 32..126 (index = code - 32).
    float glyphCoords[95][4] = {};
    StateBlockId savedStateBlock = 0; // captured before drawing, applied after
    StateBlockId drawStateBlock = 0;  // applied before drawing
    std::string lastError;

    static constexpr int kBufferVertices = 300;

private:
    void recordDrawState();
};

// a * b / c rounded to the nearest integer, halves away from zero, with a 64-bit
// intermediate product; c = 0 gives -1.
int mulDiv(int a, int b, int c);

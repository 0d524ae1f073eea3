// Rasterises single characters of a system font into an 8-bit coverage canvas, the way
// a text call of a desktop GUI does: each character is drawn as an opaque cell (advance
// width x line height, background 0) with the glyph's coverage (0..255) on it, its top
// edge at the given y.
//
// The face is found by name through fontconfig (so "Arial" resolves to a metric-
// compatible substitute such as Liberation Sans) and rendered with FreeType, anti-aliased.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A top-down 8-bit coverage image, row 0 at the top.
struct CoverageCanvas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height, 0 = background

    CoverageCanvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class FontRasteriser {
public:
    FontRasteriser();
    ~FontRasteriser();
    FontRasteriser(const FontRasteriser&) = delete;
    FontRasteriser& operator=(const FontRasteriser&) = delete;

    // Opens the font fontconfig chooses for `family` with the given weight and slant,
    // scaled so that its em is `pixelHeight` pixels tall. False with a reason when no
    // font can be found or loaded.
    bool open(const std::string& family, bool bold, bool italic, int pixelHeight,
              std::string& error);

    // Advance width and line height (ascent + descent) of one character, in pixels.
    bool extent(unsigned char c, int& width, int& height);

    // Draws the cell of `c` with its top-left corner at (x, y); what falls outside the
    // canvas is left out.
    void draw(unsigned char c, int x, int y, CoverageCanvas& canvas);

    // The font file that was opened.
    const std::string& fileName() const { return fileName_; }

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
    std::string fileName_;
    int ascent_ = 0;
    int descent_ = 0;
};

// Pictures drawn in code: image maps for the objects, the lens-flare glow, the overlay
// pictures. Pixels are 0xAARRGGBB, row 0 at the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    Image() = default;
    Image(int w, int h, uint32_t fill = 0xFF000000u)
        : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint32_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Packs a colour; components are clamped to 0..255.
uint32_t argb(double a, double r, double g, double b);

// Tileable fractal value noise in [0, 1]: `period` lattice cells across the unit square.
double fractalNoise(double u, double v, int period, int octaves, uint32_t seed);

Image makeLensGlow(int size);
Image makeRingStripes(int size);
Image makeChecker(int size, int cells);
Image makePlanetBands(int width, int height);
Image makeMoonSurface(int width, int height);
Image makeStarField(int width, int height);
Image makeRingBand(int size);
Image makeWindows(int size);
Image makeCrystalGradient(int size);
Image makeWaterNoise(int size);
// A dusk sky by latitude for a spherical map: row 0 is straight up, the middle row the horizon.
Image makeDuskSky(int width, int height);
// The overlay for the colour-keyed loader: thin frame marks on pure magenta (the key).
Image makeOverlayFrame(int size);
constexpr uint32_t kOverlayKey = 0x00FF00FFu;

// Writes PNG or JPEG (by the extension of `path`); JPEGs at quality 90.
bool saveImage(const Image& image, const std::string& path, std::string& error);

} // namespace gen

/*
 * Draws the generator's pictures procedurally into Image buffers and writes them out as PNG or
 * JPEG. Most pictures sample fractalNoise, which sums octaves of tileable value noise built on
 * hashUnit lattice values, and map the result through palette blends between fixed colours. The
 * others add shapes placed by seeded Random draws. argb packs every pixel and clamps each channel,
 * so colours in between may stray outside 0..255. Each maker builds and returns a new Image and
 * shares no state with the others.
 */
#include "images.h"

#include "geometry.h"
#include "imagefile/jpeg_file.h"
#include "imagefile/png_file.h"
#include "random.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace gen {
namespace {

// Smoothstep eases 0..1 with zero slope at both ends, so the value noise shows no creases along
// lattice lines.
double smooth(double t) { return t * t * (3 - 2 * t); }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double mix(double a, double b, double t) { return a + (b - a) * t; }

// Interpolates bilinearly between hashed lattice values. Corner indices wrap by `period` so the
// noise tiles, and the double modulo keeps negative indices in range: -1 with period 4 becomes 3.
double valueNoise(double x, double y, int period, uint32_t seed) {
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    double fx = smooth(x - x0), fy = smooth(y - y0);
    auto corner = [&](int cx, int cy) {
        return hashUnit(((cx % period) + period) % period, ((cy % period) + period) % period, seed);
    };
    double top = mix(corner(x0, y0), corner(x0 + 1, y0), fx);
    double bottom = mix(corner(x0, y0 + 1), corner(x0 + 1, y0 + 1), fx);
    return mix(top, bottom, fy);
}

struct Rgb {
    double r, g, b;
};

Rgb lerp(Rgb a, Rgb b, double t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }

// Looks a value in [0, 1] up in a palette of evenly spaced colours.
Rgb palette(const std::vector<Rgb>& colours, double t) {
    // t is scaled to a segment position, and the index is capped at the last segment so t = 1
    // lands on its end instead of past the array. With five colours, t = 0.6 gives 2.4, which is
    // segment 2 at fraction 0.4. At least two colours are needed.
    t = clamp01(t) * (colours.size() - 1);
    size_t i = std::min(static_cast<size_t>(t), colours.size() - 2);
    return lerp(colours[i], colours[i + 1], t - i);
}

uint32_t opaque(Rgb c) { return argb(255, c.r, c.g, c.b); }

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

uint32_t argb(double a, double r, double g, double b) {
    // Each channel is clamped and rounded before packing: argb(255, 300, -5, 127.6) gives
    // 0xFFFF0080.
    auto c = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

double fractalNoise(double u, double v, int period, int octaves, uint32_t seed) {
    // Each octave doubles the lattice period, halves the weight and shifts the seed. Dividing by
    // the total of the weights makes the result their weighted average; three octaves weigh 0.5,
    // 0.25 and 0.125 out of 0.875.
    double sum = 0, amplitude = 0.5, total = 0;
    for (int o = 0; o < octaves; ++o) {
        int p = period << o;
        sum += amplitude * valueNoise(u * p, v * p, p, seed + 101u * o);
        total += amplitude;
        amplitude *= 0.5;
    }
    return sum / total;
}

Image makeLensGlow(int size) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Pixel centres are mapped to -1..1 across the square, so r is 1 at the middle of each
            // edge.
            double dx = (x + 0.5) / size * 2 - 1, dy = (y + 0.5) / size * 2 - 1;
            double r = std::sqrt(dx * dx + dy * dy);
            double angle = std::atan2(dy, dx);
            double core = std::exp(-r * r * 60);
            double glow = std::exp(-r * r * 7) * 0.55;
            double halo = std::exp(-std::pow((r - 0.62) * 18, 2)) * 0.18;
            // |cos 3θ| peaks six times round the circle and |cos 4θ| eight times. The high powers
            // narrow those peaks into thin rays.
            double rays =
                std::pow(std::abs(std::cos(angle * 3)), 60) * std::exp(-r * 3.5) * 0.8 +
                std::pow(std::abs(std::cos(angle * 4 + 0.4)), 90) * std::exp(-r * 5) * 0.4;
            double fade = clamp01((1 - r) * 4); // black at the square's edge: no visible border
            // The fade is full inside r = 0.75 and zero from r = 1 outward, which keeps the
            // corners black. The halo also adds extra blue.
            double i = (core + glow + rays) * fade + halo * fade;
            img.at(x, y) =
                argb(255, 255 * i * 1.0, 255 * i * 0.92, 255 * i * 0.78 + halo * 120 * fade);
        }
    return img;
}

Image makeRingStripes(int size) {
    Image img(size, size);
    const std::vector<Rgb> colours{
        {20, 40, 120}, {40, 200, 255}, {250, 250, 255}, {255, 80, 200}, {20, 40, 120}};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double u = double(x) / size, v = double(y) / size;
            double n = fractalNoise(u, v, 4, 4, 11);
            // Eight stripes run across the width, bent by the noise, and the first 12% of each is
            // darkened into a thin edge. The palette starts and ends on the same colour, so the
            // wrapped lookup along v has no seam.
            double stripe = std::fmod(u * 8 + n * 0.6, 1.0);
            Rgb c = palette(colours, std::fmod(v + n * 0.3, 1.0));
            double edge = stripe < 0.12 ? 0.25 : 1.0;
            img.at(x, y) = opaque({c.r * edge, c.g * edge, c.b * edge});
        }
    return img;
}

Image makeChecker(int size, int cells) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Integer division gives the cell for each coordinate, and the parity of their sum
            // picks the colour. Noise then scales the brightness between 0.75 and 1.25 times.
            bool odd = ((x * cells / size) + (y * cells / size)) % 2 != 0;
            double n = fractalNoise(double(x) / size, double(y) / size, 8, 3, 23);
            Rgb c = odd ? Rgb{30, 110, 130} : Rgb{8, 30, 45};
            double k = 0.75 + 0.5 * n;
            img.at(x, y) = opaque({c.r * k, c.g * k, c.b * k});
        }
    return img;
}

Image makePlanetBands(int width, int height) {
    Image img(width, height);
    const std::vector<Rgb> colours{{90, 50, 30},    {200, 140, 80},  {240, 210, 160},
                                   {170, 90, 50},   {230, 190, 130}, {120, 70, 40},
                                   {250, 230, 190}, {150, 100, 60}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double u = double(x) / width, v = double(y) / height;
            double turbulence = fractalNoise(u, v, 6, 5, 37) - 0.5;
            // Three band cycles run down the height, shifted by turbulence centred on zero. The
            // added 10 keeps the fmod argument positive.
            double band = std::fmod(v * 3.0 + turbulence * 0.25 + 10, 1.0);
            Rgb c = palette(colours, band);
            // A storm eye in the southern belt.
            double dx = (u - 0.3) * 2.0, dy = (v - 0.65) * 4.0;
            // The eye is a Gaussian spot at u = 0.3, v = 0.65 that tints the bands by up to 80%.
            // Distance in v is scaled twice as hard as in u, so the spot is wider than it is tall.
            double eye = std::exp(-(dx * dx + dy * dy) * 40);
            c = lerp(c, {200, 70, 40}, eye * 0.8);
            img.at(x, y) = opaque(c);
        }
    return img;
}

Image makeMoonSurface(int width, int height) {
    Image img(width, height);
    Random random(71);
    struct Crater {
        double u, v, r;
    };
    std::vector<Crater> craters;
    // Crater centres keep v between 0.15 and 0.85, away from the top and bottom rows.
    for (int i = 0; i < 40; ++i)
        craters.push_back({random.unit(), random.range(0.15, 0.85), random.range(0.01, 0.06)});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double u = double(x) / width, v = double(y) / height;
            double g = 90 + 110 * fractalNoise(u, v, 8, 5, 59);
            for (const Crater& c : craters) {
                // The u distance takes the shorter way round the u = 0/1 seam, so craters wrap,
                // and it is doubled. Inside a crater the grey darkens from 0.65 times at the
                // centre to 0.9 at the edge, and a rim out to 1.25 radii brightens it by 1.25.
                // Overlapping craters multiply their effects.
                double du = std::min(std::abs(u - c.u), 1 - std::abs(u - c.u)) * 2, dv = v - c.v;
                double d = std::sqrt(du * du + dv * dv) / c.r;
                if (d < 1)
                    g *= 0.65 + 0.25 * d;
                else if (d < 1.25)
                    g *= 1.25;
            }
            img.at(x, y) = opaque({g, g * 0.97, g * 0.92});
        }
    return img;
}

Image makeStarField(int width, int height) {
    Image img(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double u = double(x) / width, v = double(y) / height;
            double n = fractalNoise(u, v, 3, 5, 83);
            // Nebula shows only where n exceeds about 0.34 (0.55 / 1.6). The result is squared for
            // a soft onset and tinted violet.
            double nebula = std::pow(clamp01(n * 1.6 - 0.55), 2) * 110;
            img.at(x, y) = opaque({nebula * 0.8, nebula * 0.3, nebula});
        }
    Random random(97);
    // One star is placed per 90 pixels. Cubing the unit draw makes most stars dim, starting at 60,
    // and argb clamps the rare values over 255. About 15% of stars are bluish, 10% warm and the
    // rest white.
    for (int i = 0; i < width * height / 90; ++i) {
        int x = random.below(width), y = random.below(height);
        double b = std::pow(random.unit(), 3) * 255 + 60;
        double tint = random.unit();
        Rgb c = tint < 0.15 ? Rgb{b * 0.7, b * 0.8, b}
                            : (tint > 0.9 ? Rgb{b, b * 0.85, b * 0.6} : Rgb{b, b, b});
        img.at(x, y) = opaque(c);
        // The cross arms wrap across the left and right edges and are clamped at the top and
        // bottom rows.
        if (b > 250) // the brightest get a small cross
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                img.at((x + dx + width) % width, std::clamp(y + dy, 0, height - 1)) =
                    opaque({c.r * .5, c.g * .5, c.b * .5});
    }
    return img;
}

Image makeRingBand(int size) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double dx = (x + 0.5) / size - 0.5, dy = (y + 0.5) / size - 0.5;
            double r = std::sqrt(dx * dx + dy * dy) * 2; // 1 at the square's edge
            // The angle is mapped to 0..1 round the centre and drives both the tileable noise and
            // the five spokes.
            double angle = std::atan2(dy, dx) / (2 * kPi) + 0.5;
            // Two sine products make fine concentric bands. The noise clumps are squared to deepen
            // their contrast.
            double bands = 0.5 + 0.5 * std::sin(r * 90) * std::sin(r * 23 + 1);
            double clumps = fractalNoise(angle, r * 0.5, 8, 4, 131);
            double spokes = 0.6 + 0.4 * std::sin(angle * 2 * kPi * 5 + r * 12);
            double gap = std::abs(r - 0.8) < 0.025 ? 0.1 : 1.0; // a dark division
            double light = (0.3 + 0.7 * bands) * (0.15 + 1.3 * clumps * clumps) * spokes * gap;
            img.at(x, y) = opaque({255 * light, 225 * light, 180 * light});
        }
    return img;
}

Image makeWindows(int size) {
    Image img(size, size, argb(255, 12, 14, 30));
    Random random(151);
    // The square is split into 16 by 16 cells, and each is lit at random: 55% dark, 30% warm, 15%
    // cyan. Each cell is inset by 3 rows and 2 columns so the background shows as frames. When
    // size is not a multiple of 16, pixels past the last whole cell keep the background.
    int cell = size / 16;
    for (int cy = 0; cy < 16; ++cy)
        for (int cx = 0; cx < 16; ++cx) {
            double lit = random.unit();
            Rgb c = lit < 0.55 ? Rgb{25, 30, 55}
                               : (lit < 0.85 ? Rgb{255, 210, 120} : Rgb{120, 230, 255});
            for (int y = cy * cell + 3; y < (cy + 1) * cell - 3; ++y)
                for (int x = cx * cell + 2; x < (cx + 1) * cell - 2; ++x) img.at(x, y) = opaque(c);
        }
    return img;
}

Image makeCrystalGradient(int size) {
    Image img(size, size);
    const std::vector<Rgb> colours{{60, 0, 120}, {120, 60, 255}, {80, 220, 255}, {255, 255, 255}};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double n = fractalNoise(double(x) / size, double(y) / size, 4, 4, 173);
            // Mostly a vertical ramp (70%), mixed with 30% noise.
            img.at(x, y) = opaque(palette(colours, double(y) / size * 0.7 + n * 0.3));
        }
    return img;
}

Image makeWaterNoise(int size) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double n = fractalNoise(double(x) / size, double(y) / size, 16, 3, 191);
            // The sixth power leaves only the highest noise bright: n = 0.8 gives about 0.79,
            // while n = 0.5 gives under 0.05.
            double glint = std::pow(n, 6) * 3; // the dusk sky caught in the ripples
            img.at(x, y) = opaque({64 + 190 * glint, 44 + 140 * glint, 70 + 70 * glint});
        }
    return img;
}

Image makeDuskSky(int width, int height) {
    // Elevation in degrees against colour: the ground haze, the glowing horizon, rose,
    // violet, then night blue overhead.
    struct Stop {
        double elevation;
        Rgb colour;
    };
    const Stop stops[] = {{-90, {50, 32, 62}}, {-3, {62, 38, 70}},   {0, {255, 176, 92}},
                          {4, {250, 128, 84}}, {12, {200, 84, 104}}, {26, {112, 56, 128}},
                          {48, {40, 34, 104}}, {90, {14, 16, 60}}};
    Image img(width, height);
    for (int y = 0; y < height; ++y) {
        // The elevation of each pixel centre, from +90 at the top row to -90 at the bottom.
        double elevation = 90 - 180.0 * (y + 0.5) / height;
        // The loop finds the pair of stops around the elevation, and k stops at the second-last
        // stop so k + 1 stays valid. For elevation 10, k is 3 (4° to 12°) and t is 0.75, which
        // smooth raises to about 0.84.
        size_t k = 0;
        while (k + 2 < std::size(stops) && elevation > stops[k + 1].elevation) ++k;
        double t = clamp01((elevation - stops[k].elevation) /
                           (stops[k + 1].elevation - stops[k].elevation));
        Rgb base = lerp(stops[k].colour, stops[k + 1].colour, smooth(t));
        for (int x = 0; x < width; ++x) {
            double u = double(x) / width;
            // Long thin clouds low over the horizon, dark above and lit from below.
            double band = clamp01(1 - std::abs(elevation - 9) / 7);
            // Clouds lie only between 2° and 16° elevation and are strongest at 9°. Squeezing v by
            // 0.15 stretches the noise into long horizontal streaks.
            double n = fractalNoise(u, (y + 0.5) / height * 0.15, 8, 4, 419);
            double cloud = std::pow(clamp01(n * 2.2 - 1.0), 1.5) * band;
            Rgb c = lerp(base, {150, 60, 90}, cloud * 0.8);
            img.at(x, y) = opaque(c);
        }
    }
    Random random(61); // the first stars, high up
    // One star is placed per 400 pixels, in the top quarter only, dimming towards that quarter's
    // lower edge. Taking the larger value per channel means a star can only brighten the sky.
    for (int i = 0; i < width * height / 400; ++i) {
        int x = random.below(width), y = random.below(height / 4);
        double b = 120 + 135 * std::pow(random.unit(), 4) * (1 - double(y) / (height / 4));
        uint32_t& p = img.at(x, y);
        p = argb(255, std::max<double>((p >> 16) & 255, b), std::max<double>((p >> 8) & 255, b),
                 std::max<double>(p & 255, b));
    }
    return img;
}

Image makeOverlayFrame(int size) {
    // The whole square starts as the opaque key colour, so only the drawn marks differ from it.
    const uint32_t key = 0xFF000000u | kOverlayKey;
    Image img(size, size, key);
    // Points outside the square are dropped, so the shapes below need no bounds checks of their
    // own.
    auto plot = [&](int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < size && y < size) img.at(x, y) = c;
    };
    const uint32_t line = argb(255, 90, 230, 255), dim = argb(255, 30, 110, 150);
    int m = size / 16, len = size / 6;
    for (int t = 0; t < 3; ++t) // corner brackets, three pixels thick
        for (int i = 0; i < len; ++i)
            for (auto [sx, sy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
                // Each bracket starts m pixels in from its corner and sends both arms towards the
                // middle; the sign pair picks the corner.
                int x0 = sx ? size - 1 - m : m, y0 = sy ? size - 1 - m : m;
                int dx = sx ? -1 : 1, dy = sy ? -1 : 1;
                plot(x0 + dx * i, y0 + dy * t, line);
                plot(x0 + dx * t, y0 + dy * i, line);
            }
    int c = size / 2;
    for (int a = 0; a < 2000; ++a) { // a reticle circle with gaps, and tick marks
        double angle = 2 * kPi * a / 2000;
        // Four short arcs, about 0.25 radians each and one per quarter turn, are skipped to break
        // the circle. The ring itself is two pixels thick.
        if (std::fmod(angle + kPi / 8, kPi / 2) < 0.25) continue;
        for (double r : {size * 0.18, size * 0.18 + 1})
            plot(c + int(std::lround(r * std::cos(angle))),
                 c + int(std::lround(r * std::sin(angle))), line);
    }
    // Ticks run every size/32 along the bottom and the left side, 12 pixels long at multiples of
    // size/8 and 6 otherwise. For size 256 there is a tick every 8 pixels and a long one every 32.
    for (int i = -size / 3; i <= size / 3; i += size / 32)
        for (int t = 0; t < (i % (size / 8) == 0 ? 12 : 6); ++t) {
            plot(c + i, size - m - 20 - t, dim);
            plot(m + 20 + t, c + i, dim);
        }
    return img;
}

bool saveImage(const Image& image, const std::string& path, std::string& error) {
    // The suffix test is case-sensitive: any path not ending in exactly ".png" is written as a
    // JPEG.
    if (endsWith(path, ".png"))
        return writePng(path, image.width, image.height, image.pixels.data(), error);
    return writeJpeg(path, image.width, image.height, image.pixels.data(), 90, error);
}

} // namespace gen

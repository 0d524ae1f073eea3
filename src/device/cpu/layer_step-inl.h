// The fast path of the per-pixel program for textured layers (pictures, glows, texts):
// the whole program in one step over a row, with texel rows blended once per row.
//
// Per-target code in Highway's manner: included once for each instruction set by
// span_pipeline.cpp, which includes hwy/foreach_target.h, so it has no ordinary include
// guard.
#if defined(DEVICE_CPU_LAYER_STEP_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef DEVICE_CPU_LAYER_STEP_INL_H_
#undef DEVICE_CPU_LAYER_STEP_INL_H_
#else
#define DEVICE_CPU_LAYER_STEP_INL_H_
#endif

#include "device/cpu/colour_simd-inl.h"
#include "device/cpu/pixel_steps-inl.h"
#include "device/cpu/span_pipeline.h"
#include "device/cpu/texture_simd-inl.h"
#include "device/device.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// A stage combiner over a texel and a flat diffuse colour: X = (texel & mask) | constant.
struct FlatCombiner {
    Pairs xMask, xConstant, yMask, yConstant;
    bool multiply;
    uint32_t words[4]; // the above packed: x mask, x constant, y mask, y constant
    // Y of a layer whose diffuse colour is white (or white where Y takes it) is constant
    // white: multiplying by it changes nothing and is left out.
    FlatCombiner(const StageCombiner& s, uint32_t diffuse)
        : multiply(s.multiply && !(s.y[0] == 0 && ((diffuse & (s.y[1] | s.y[2])) | s.y[3]) == ~0u)),
          words{s.x[0], (diffuse & (s.x[1] | s.x[2])) | s.x[3], s.y[0],
                (diffuse & (s.y[1] | s.y[2])) | s.y[3]} {
        const DU du;
        auto pairs = [&](uint32_t v) { return split(hn::Set(du, v)); };
        xMask = pairs(words[0]);
        xConstant = pairs(words[1]);
        yMask = pairs(words[2]);
        yConstant = pairs(words[3]);
    }
    // True when each channel of the result is a texel channel times a constant, or a
    // constant, and its alpha the same for every texel (texels or-ed with alphaOr).
    bool linearWithFixedAlpha(uint32_t alphaOr) const {
        const uint32_t yTexel = multiply ? words[2] : 0;
        auto wholeChannels = [](uint32_t m) {
            for (int c = 0; c < 4; ++c)
                if (uint32_t b = (m >> (8 * c)) & 0xFFu; b != 0 && b != 0xFFu) return false;
            return true;
        };
        const bool alphaFromTexel = ((words[0] | yTexel) & 0xFF000000u) != 0;
        return (words[0] & yTexel) == 0 && (words[0] & words[1]) == 0 && (yTexel & words[3]) == 0 &&
               wholeChannels(words[0]) && wholeChannels(yTexel) &&
               (!alphaFromTexel || alphaOr == 0xFF000000u);
    }
    Pairs operator()(const Pairs& texel) const {
        const Pairs x = pick(texel, xMask, xConstant);
        if (!multiply) return x;
        const Pairs y = pick(texel, yMask, yConstant);
        return {div255(mul16(x.lo, y.lo)), div255(mul16(x.hi, y.hi))};
    }
};

// The blend of a split source colour with the frame's packed colour.
template <uint32_t Src, uint32_t Dest>
HWY_INLINE VU blendPairs(const Pairs& source, VU dest) {
    if constexpr (Src == Blend::One && Dest == Blend::Zero) {
        return join(source);
    } else if constexpr (Src == Blend::SrcAlpha && Dest == Blend::InvSrcAlpha) {
        const VU a = pairOf(hn::ShiftRight<16>(source.hi));
        const VU ia = hn::Sub(hn::Set(DU(), 0x00FF00FFu), a);
        const Pairs d = split(dest);
        return join({div255(add16(mul16(source.lo, a), mul16(d.lo, ia))),
                     div255(add16(mul16(source.hi, a), mul16(d.hi, ia)))});
    } else if constexpr (Src == Blend::SrcAlpha && Dest == Blend::One) {
        const VU a = pairOf(hn::ShiftRight<16>(source.hi));
        const VU term = join({div255(mul16(source.lo, a)), div255(mul16(source.hi, a))});
        const DB db;
        return hn::BitCast(DU(), hn::SaturatedAdd(hn::BitCast(db, term), hn::BitCast(db, dest)));
    } else {
        const VU s = join(source);
        return blend<Src, Dest>(s, dest);
    }
}

// Blends and stores the layer's colour at a vector of pixels: all of them, or those of m.
template <uint32_t Src, uint32_t Dest>
HWY_INLINE void storeLayerVector(const Pairs& colour, uint32_t* at, bool whole, hn::Mask<DU> m) {
    const DU du;
    VU out;
    if constexpr (Src == Blend::One && Dest == Blend::Zero)
        out = join(colour);
    else
        out = blendPairs<Src, Dest>(colour, whole ? hn::LoadU(du, at) : loadLanes(m, at));
    if (whole)
        hn::StoreU(out, du, at);
    else
        hn::BlendedStore(out, m, du, at);
}

// Blends and stores the layer's colour at pixels [i, i + lanes) of a segment.
template <uint32_t Src, uint32_t Dest>
HWY_INLINE void storeLayerPixels(const Pairs& colour, uint32_t* row, int i, const Segment& s) {
    const int n = int(hn::Lanes(DU()));
    storeLayerVector<Src, Dest>(colour, row + i, s.count - i >= n, inside(s, i));
}

// An additive layer (source alpha, one) whose combined colour is linear in the texel with a
// fixed alpha A (a picture without alpha added at an opacity, as glows are) adds, per
// channel taken from the texel, texel * m * A / 255^2 (m the constant the texel is
// multiplied by, 255 when none), and a constant in the others and in alpha. So the scale
// goes into the weights of the vertical blend of the two texel rows, which fills k.termRow
// instead of k.blendedRow, and each pixel only blends two entries of that and adds. It may
// round a step otherwise than scaling each pixel after blending.
struct LayerTerm {
    uint32_t constant = 0;  // the channels not from the texel, and alpha
    uint32_t scale[3] = {}; // m * A of blue, green and red, 0 where constant
};

uint32_t divide255Word(uint32_t p) {
    p += 128;
    return (p + (p >> 8)) >> 8;
}

LayerTerm layerTerm(const FlatCombiner& f, uint32_t alphaOr) {
    const uint32_t xTexel = f.words[0], xConstant = f.words[1];
    const uint32_t yTexel = f.multiply ? f.words[2] : 0, yConstant = f.multiply ? f.words[3] : ~0u;
    auto channel = [](uint32_t v, int c) { return (v >> (8 * c)) & 0xFFu; };
    // The combined colour of texel 0 (or-ed with alphaOr): its alpha is the layer's.
    uint32_t out[4];
    for (int c = 0; c < 4; ++c) {
        const uint32_t x = (channel(alphaOr, c) & channel(xTexel, c)) | channel(xConstant, c);
        const uint32_t y = (channel(alphaOr, c) & channel(yTexel, c)) | channel(yConstant, c);
        out[c] = f.multiply ? divide255Word(x * y) : x;
    }
    const uint32_t alpha = out[3];
    LayerTerm term;
    for (int c = 0; c < 4; ++c) {
        const bool fromTexel = c < 3 && (channel(xTexel, c) | channel(yTexel, c)) != 0;
        if (fromTexel)
            term.scale[c] =
                (channel(xTexel, c) ? channel(yConstant, c) : channel(xConstant, c)) * alpha;
        else
            term.constant |= divide255Word(out[c] * alpha) << (8 * c);
    }
    return term;
}

// Fills k.termRow for the texels segment s of the target reads (unless it holds them).
void fillTermRow(const SpanContext& c, ChunkScratch& k, const TextureSource& t,
                 const FlatCombiner& combine, const Segment& s) {
    const BlendedRowKey key = blendedRowKey(c, t, s.y);
    const uint32_t colour[5] = {combine.words[0], combine.words[1], combine.words[2],
                                combine.words[3], t.alphaOr | uint32_t(combine.multiply)};
    if (!(key == k.termKey && std::equal(colour, colour + 5, k.termColour))) k.termFilled = {};
    const FilledTexels needed = texelsRead(c, t, s);
    if (k.termFilled.holds(needed)) return;
    const LayerTerm term = layerTerm(combine, t.alphaOr);
    // Weights of the upper and lower rows per channel, rounded: they sum to 256 at most.
    auto weight = [&](int w, int ch) { return (uint32_t(w) * term.scale[ch] + 32512u) / 65025u; };
    const DU du;
    const VU upperLo = hn::Set(du, weight(256 - key.weight, 0) | weight(256 - key.weight, 2) << 16);
    const VU upperHi = hn::Set(du, weight(256 - key.weight, 1));
    const VU lowerLo = hn::Set(du, weight(key.weight, 0) | weight(key.weight, 2) << 16);
    const VU lowerHi = hn::Set(du, weight(key.weight, 1));
    const VU half = hn::Set(du, 0x00800080u), constant = hn::Set(du, term.constant);
    fillRowTexels(k.termRow, t, k.termFilled, needed, [&](int x) {
        const Pairs u = split(loadRow(key.upper, x, t.width)),
                    l = split(loadRow(key.lower, x, t.width));
        const VU lo = shift8(add16(add16(mul16(u.lo, upperLo), mul16(l.lo, lowerLo)), half));
        const VU hi = shift8(add16(add16(mul16(u.hi, upperHi), mul16(l.hi, lowerHi)), half));
        return hn::Or(join({lo, hi}), constant);
    });
    k.termKey = key;
    std::copy(colour, colour + 5, k.termColour);
}

// Adds the layer's term row to the pixels of a segment, by the column table.
void addTermRow(const SpanContext& c, const ChunkScratch& k, const Segment& s) {
    const DU du;
    const DB db;
    const int n = int(hn::Lanes(du));
    uint32_t* rowStart = colourRow(c, s) - s.x;
    const int end = s.x + s.count;
    for (int x = s.x / n * n; x < end; x += n) {
        // Rounded to nearest: what one layer adds is small, and several are stacked.
        const VU term = join(columnPairs<true>(k, k.termRow, 0, x));
        uint32_t* at = rowStart + x;
        auto add = [&](VU pixels) {
            return hn::BitCast(du,
                               hn::SaturatedAdd(hn::BitCast(db, term), hn::BitCast(db, pixels)));
        };
        if (x >= s.x && x + n <= end) {
            hn::StoreU(add(hn::LoadU(du, at)), du, at);
        } else {
            const auto m = hn::AndNot(hn::FirstN(du, size_t(std::max(s.x - x, 0))),
                                      hn::FirstN(du, size_t(end - x)));
            hn::BlendedStore(add(loadLanes(m, at)), m, du, at);
        }
    }
}

// What an additive layer of a LayerTerm adds for a sampled texel: each channel from the
// texel times m * A / 255 (rounded to a whole factor), / 255; the others constant.
struct TermScale {
    Pairs factor, constant;
    TermScale() = default;
    explicit TermScale(const LayerTerm& term) {
        const DU du;
        auto f = [&](int c) { return (term.scale[c] + 127) / 255; };
        factor = {hn::Set(du, f(0) | f(2) << 16), hn::Set(du, f(1))};
        constant = split(hn::Set(du, term.constant));
    }
    Pairs operator()(const Pairs& texel) const {
        return {hn::Or(div255(mul16(texel.lo, factor.lo)), constant.lo),
                hn::Or(div255(mul16(texel.hi, factor.hi)), constant.hi)};
    }
};

// A turned (or sheared) bilinear layer: u and v both change along a row, so each pixel
// samples on its own, its four texels from plain row loads where the vector's footprint
// allows (see alongFootprint). An additive layer of a LayerTerm scales the texel once and
// adds it.
template <uint32_t Src, uint32_t Dest, bool Near>
void turnedSegment(const SpanContext& c, const FlatCombiner& combine, const TermScale* scale,
                   const Segment& s) {
    const TextureSource& t = c.source->textures[0];
    const DU du;
    const DB db;
    const int n = int(hn::Lanes(du));
    const PlaneWalk u(c.source->planes->p[kU], s), v(c.source->planes->p[kV], s);
    uint32_t* row = colourRow(c, s);
    if (scale) {
        for (int i = 0; i < s.count; i += n) {
            const VU term = join((*scale)(linearSamplePairs<true, Near>(t, u.at(i), v.at(i))));
            auto add = [&](VU pixels) {
                return hn::BitCast(du, hn::SaturatedAdd(hn::BitCast(db, term), hn::BitCast(db, pixels)));
            };
            if (s.count - i >= n) {
                hn::StoreU(add(hn::LoadU(du, row + i)), du, row + i);
            } else {
                const auto m = inside(s, i);
                hn::BlendedStore(add(loadLanes(m, row + i)), m, du, row + i);
            }
        }
        return;
    }
    const VU alphaOr = hn::Set(du, t.alphaOr >> 8);
    for (int i = 0; i < s.count; i += n) {
        Pairs texel = linearSamplePairs<true, Near>(t, u.at(i), v.at(i));
        texel.hi = hn::Or(texel.hi, alphaOr); // alphaOr's alpha in the alpha/green pairs
        storeLayerPixels<Src, Dest>(combine(texel), row, i, s);
    }
}

template <uint32_t Src, uint32_t Dest>
void turnedLayer(const SpanContext& c, const ChunkScratch& k, const FlatCombiner& combine) {
    const TextureSource& t = c.source->textures[0];
    const int n = int(hn::Lanes(DU()));
    bool additive = false;
    if constexpr (Src == Blend::SrcAlpha && Dest == Blend::One)
        additive = combine.linearWithFixedAlpha(t.alphaOr);
    const TermScale scale = additive ? TermScale(layerTerm(combine, t.alphaOr)) : TermScale();
    const Plane &pu = c.source->planes->p[kU], &pv = c.source->planes->p[kV];
    for (const Segment& s : segmentsOf(k)) {
        // The lanes of the last vector reach past the segment's end.
        const float a = float(s.x), b = float(s.x + (s.count + n - 1) / n * n - 1);
        if (nearTexels(t, pu.at(a, float(s.y)), pu.at(b, float(s.y)), pv.at(a, float(s.y)),
                       pv.at(b, float(s.y))))
            turnedSegment<Src, Dest, true>(c, combine, additive ? &scale : nullptr, s);
        else
            turnedSegment<Src, Dest, false>(c, combine, additive ? &scale : nullptr, s);
    }
}

// The whole program of a textured layer (no depth, alpha test or fog, one stage over a
// flat diffuse colour) in one pass over a row: sample, combine, blend, store. Upright
// bilinear layers sample from the row's blended texel rows; turned or point-sampled ones
// sample each pixel alone (point-sampled ones here, bilinear ones in turnedLayer).
template <uint32_t Src, uint32_t Dest>
void layerSegment(const SpanContext& c, ChunkScratch& k, const FlatCombiner& combine,
                  const Segment& s) {
    const TextureSource& t = c.source->textures[0];
    const DU du;
    const int n = int(hn::Lanes(du));
    const PlaneWalk u(c.source->planes->p[kU], s);
    uint32_t* row = colourRow(c, s);
    if (!rowConstant(c, t)) {
        const PlaneWalk v(c.source->planes->p[kV], s);
        const VU alphaOr = hn::Set(du, t.alphaOr);
        for (int i = 0; i < s.count; i += n) {
            const VU texel = pointSample(t, u.at(i), v.at(i));
            storeLayerPixels<Src, Dest>(combine(split(hn::Or(texel, alphaOr))), row, i, s);
        }
        return;
    }
    if (columnsReady(c, k, t, s)) {
        if constexpr (Src == Blend::SrcAlpha && Dest == Blend::One) {
            if (combine.linearWithFixedAlpha(t.alphaOr)) {
                fillTermRow(c, k, t, combine, s);
                addTermRow(c, k, s);
                return;
            }
        }
        prepareBlendedRow(c, k, t, s);
        // Whole vectors of the table; the first and last may reach past the segment.
        uint32_t* rowStart = row - s.x;
        const int end = s.x + s.count;
        for (int x = s.x / n * n; x < end; x += n) {
            const Pairs colour = combine(sampleColumnPairs(k, t, x));
            if (x >= s.x && x + n <= end) {
                storeLayerVector<Src, Dest>(colour, rowStart + x, true, hn::FirstN(du, size_t(n)));
            } else {
                const auto m = hn::AndNot(hn::FirstN(du, size_t(std::max(s.x - x, 0))),
                                          hn::FirstN(du, size_t(end - x)));
                storeLayerVector<Src, Dest>(colour, rowStart + x, false, m);
            }
        }
        return;
    }
    prepareBlendedRow(c, k, t, s);
    for (int i = 0; i < s.count; i += n)
        storeLayerPixels<Src, Dest>(combine(sampleBlendedPairs(k, t, u, i)), row, i, s);
}

template <uint32_t Src, uint32_t Dest>
void stepLayer(const SpanContext& c, ChunkScratch& k) {
    if (!c.source->textures[0].texels) {
        stepFlatDiffuse(c, k);
        stepSample<false, 0>(c, k);
        stepCombine<0>(c, k);
        stepBlendStore<Src, Dest>(c, k);
        return;
    }
    const FlatCombiner combine(c.source->draw->combiners[0], c.source->planes->flatDiffuse);
    if (const TextureSource& t = c.source->textures[0]; t.linear && !rowConstant(c, t)) {
        turnedLayer<Src, Dest>(c, k, combine);
        return;
    }
    for (const Segment& s : segmentsOf(k)) layerSegment<Src, Dest>(c, k, combine, s);
}

} // namespace HWY_NAMESPACE
} // namespace raster
HWY_AFTER_NAMESPACE();

#endif

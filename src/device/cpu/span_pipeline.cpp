// The SIMD stages of the per-pixel program, compiled once for each instruction set that
// Highway's dynamic dispatch chooses from: SSE4 (the file's baseline, see CMakeLists.txt),
// AVX2 and AVX-512; the program of a draw is built from the best set the processor runs.
// Other sets are left out to keep the build short: a portable fallback cannot split 32-bit
// lanes into 16-bit ones, and every x86-64 machine of the last fifteen years has SSE4.
// Colour arithmetic rounds x * y / 255 to nearest, as the OpenGL device's 8-bit blending
// does (results may differ from it by one step where it rounds otherwise).
#include "device/cpu/span_pipeline.h"

#include "device/device.h"

#include <algorithm>
#include <cmath>
#include <span>

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_AVX3_DL)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "device/cpu/span_pipeline.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "device/cpu/colour_simd-inl.h"
#include "device/cpu/texture_simd-inl.h"

HWY_BEFORE_NAMESPACE();
namespace raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// ---- stages
// Each stage runs over every segment of the chunk, entry s.at + i holding pixel i of
// segment s, or over every vector of entries in the chunk's blocks (see ChunkScratch).

HWY_INLINE uint32_t* colourRow(const SpanContext& c, const Segment& s) {
    const ColourPlane& t = c.source->draw->target;
    return t.pixels + size_t(s.y) * size_t(t.pitch) + s.x;
}

HWY_INLINE uint32_t* depthRow(const SpanContext& c, const Segment& s) {
    const DepthPlane& d = c.source->draw->depth;
    return d.values + size_t(s.y) * size_t(d.pitch) + s.x;
}

// The lanes of pixels [i, i + lanes) of a segment that lie inside it.
HWY_INLINE hn::Mask<DU> inside(const Segment& s, int i) { return hn::FirstN(DU(), size_t(s.count - i)); }

HWY_INLINE std::span<const Segment> segmentsOf(const ChunkScratch& k) { return {k.segments, size_t(k.segmentCount)}; }

// During a test: keeps segment s (as the next of the first `kept`) when `any`, the lanes
// of its pixels still drawn, holds one.
HWY_INLINE void keepIfDrawn(ChunkScratch& k, int& kept, const Segment& s, VU any) {
    if (!hn::AllTrue(DU(), hn::Eq(any, hn::Zero(DU())))) k.segments[kept++] = s;
}

// After a test: the segments with a pixel left are the first `kept`; the rest are gone.
HWY_INLINE void dropHidden(ChunkScratch& k, int kept) {
    const bool dropped = kept != k.segmentCount;
    k.segmentCount = kept;
    if (dropped) k.blocks = blocksOf(k);
    k.masked = true;
    k.dead = kept == 0;
}

// Calls f(j) for the first entry j of every vector in the chunk's blocks.
template <class F>
HWY_INLINE void forEachVector(const ChunkScratch& k, const F& f) {
    const int n = int(hn::Lanes(DU()));
    for (uint32_t b = k.blocks; b != 0; b &= b - 1) {
        const int first = __builtin_ctz(b) * kBlock;
        for (int j = first; j < first + kBlock; j += n) f(j);
    }
}

HWY_INLINE EntryPlane entryPlane(const SpanContext& c, const ChunkScratch& k, PlaneIndex i) {
    return EntryPlane(c.source->planes->p[i], k.px, k.py);
}

// The pixel positions of pixels [i, i + lanes) of a segment.
HWY_INLINE void storePositions(ChunkScratch& k, const Segment& s, int i) {
    const DF df;
    hn::StoreU(hn::Iota(df, float(s.x + i)), df, k.px + s.at + i);
    hn::StoreU(hn::Set(df, float(s.y)), df, k.py + s.at + i);
}

// Entries past the last segment's (`last`) take its last pixel.
HWY_INLINE void storeTailPositions(ChunkScratch& k, const Segment& last) {
    const DF df;
    const VF x = hn::Set(df, float(last.x + last.count - 1)), y = hn::Set(df, float(last.y));
    for (int j = k.used, end = (k.used + kBlock - 1) / kBlock * kBlock; j < end; j += int(hn::Lanes(df))) {
        hn::StoreU(x, df, k.px + j);
        hn::StoreU(y, df, k.py + j);
    }
}

// The pixel position of every entry.
void stagePositions(const SpanContext&, ChunkScratch& k) {
    for (const Segment& s : segmentsOf(k))
        for (int i = 0; i < s.count; i += int(hn::Lanes(DF()))) storePositions(k, s, i);
    storeTailPositions(k, k.segments[k.segmentCount - 1]);
}

void stagePerspective(const SpanContext& c, ChunkScratch& k) {
    const DF df;
    const EntryPlane q = entryPlane(c, k, kQ);
    forEachVector(k, [&](int j) { hn::Store(hn::Div(hn::Set(df, 1.0f), q.at(j)), df, k.w + j); });
}

// The depth test, first of a program: depth is not divided by q, and the stages after it
// work only on the blocks it leaves. Also fills in the entries' positions. With Write (no
// alpha test to come), it writes the depth of the pixels that pass at once: no pixel of a
// primitive covers another, so none of them tests against a value written here.
template <bool Write>
void stageDepthTest(const SpanContext& c, ChunkScratch& k) {
    const DF df;
    const DI di;
    const DU du;
    const float depthMax = c.source->draw->depth.depthMax;
    const bool small = depthMax <= 4194304.0f; // 16-bit depth
    const bool later = c.source->draw->depthWrite; // written by a stage after the alpha test
    storeTailPositions(k, k.segments[k.segmentCount - 1]);
    int kept = 0;
    for (const Segment& s : segmentsOf(k)) {
        const PlaneWalk z(c.source->planes->p[kZ], s);
        uint32_t* row = depthRow(c, s);
        VU any = hn::Zero(du);
        for (int i = 0; i < s.count; i += int(hn::Lanes(du))) {
            const VF zf = hn::Min(hn::Max(z.at(i), hn::Zero(df)), hn::Set(df, 1.0f));
            const VF scaled = hn::Mul(zf, hn::Set(df, depthMax));
            const VI q = small ? roundSmall(scaled) : hn::NearestInt(scaled);
            const VI stored = hn::BitCast(di, loadRow(row, i, s.room));
            const VU pass = hn::BitCast(du, hn::VecFromMask(di, hn::Not(hn::Gt(q, stored))));
            if constexpr (Write)
                hn::BlendedStore(hn::BitCast(du, q), hn::And(hn::MaskFromVec(pass), inside(s, i)), du, row + i);
            else if (later)
                hn::StoreU(hn::BitCast(du, q), du, k.depth + s.at + i);
            hn::StoreU(pass, du, k.mask + s.at + i);
            storePositions(k, s, i);
            any = hn::Or(any, hn::IfThenElseZero(inside(s, i), pass));
        }
        keepIfDrawn(k, kept, s, any);
    }
    dropHidden(k, kept);
}

void stageDepthWrite(const SpanContext& c, ChunkScratch& k) {
    const DU du;
    for (const Segment& s : segmentsOf(k)) {
        uint32_t* row = depthRow(c, s);
        for (int i = 0; i < s.count; i += int(hn::Lanes(du))) {
            auto m = inside(s, i);
            if (k.masked) m = hn::And(m, hn::MaskFromVec(hn::LoadU(du, k.mask + s.at + i)));
            hn::BlendedStore(hn::LoadU(du, k.depth + s.at + i), m, du, row + i);
        }
    }
}

void stageFlatDiffuse(const SpanContext& c, ChunkScratch& k) {
    const DU du;
    const VU v = hn::Set(du, c.source->planes->flatDiffuse);
    forEachVector(k, [&](int j) { hn::Store(v, du, k.diffuse + j); });
}

template <bool Perspective>
void stageGouraud(const SpanContext& c, ChunkScratch& k) {
    const DU du;
    const EntryPlane r = entryPlane(c, k, kRed), g = entryPlane(c, k, kGreen), b = entryPlane(c, k, kBlue),
                     a = entryPlane(c, k, kAlpha);
    forEachVector(k, [&](int j) {
        VU v = toByte(attribute<Perspective>(b, k.w, j));
        v = hn::Or(v, hn::ShiftLeft<8>(toByte(attribute<Perspective>(g, k.w, j))));
        v = hn::Or(v, hn::ShiftLeft<16>(toByte(attribute<Perspective>(r, k.w, j))));
        v = hn::Or(v, hn::ShiftLeft<24>(toByte(attribute<Perspective>(a, k.w, j))));
        hn::Store(v, du, k.diffuse + j);
    });
}

template <bool Perspective, int Stage>
void stageSample(const SpanContext& c, ChunkScratch& k) {
    const TextureSource& t = c.source->textures[Stage];
    const DU du;
    if (!t.texels) {
        forEachVector(k, [&](int j) { hn::Store(hn::Set(du, ~0u), du, k.texel + j); });
        return;
    }
    if (!Perspective && rowConstant(c, t)) {
        for (const Segment& s : segmentsOf(k)) sampleLinearRow(c, k, t, s);
        return;
    }
    const VU alphaOr = hn::Set(du, t.alphaOr);
    const EntryPlane u = entryPlane(c, k, kU), v = entryPlane(c, k, kV);
    forEachVector(k, [&](int j) {
        const VF uf = attribute<Perspective>(u, k.w, j), vf = attribute<Perspective>(v, k.w, j);
        const VU texel = t.linear ? linearSample(t, uf, vf) : pointSample(t, uf, vf);
        hn::Store(hn::Or(texel, alphaOr), du, k.texel + j);
    });
}

HWY_INLINE VU pick(const uint32_t* m, VU texel, VU diffuse, VU current) {
    const DU du;
    return hn::Or(hn::Or(hn::And(texel, hn::Set(du, m[0])), hn::And(diffuse, hn::Set(du, m[1]))),
                  hn::Or(hn::And(current, hn::Set(du, m[2])), hn::Set(du, m[3])));
}

template <int Stage>
void stageCombine(const SpanContext& c, ChunkScratch& k) {
    const StageCombiner& sc = c.source->draw->combiners[Stage];
    const DU du;
    forEachVector(k, [&](int j) {
        const VU texel = hn::Load(du, k.texel + j), diffuse = hn::Load(du, k.diffuse + j);
        const VU current = Stage == 0 ? diffuse : hn::Load(du, k.colour + j);
        VU out = pick(sc.x, texel, diffuse, current);
        if (sc.multiply) out = multiplyColours(out, pick(sc.y, texel, diffuse, current));
        hn::Store(out, du, k.colour + j);
    });
}

template <uint32_t Function>
void stageAlphaTest(const SpanContext& c, ChunkScratch& k) {
    const DI di;
    const DU du;
    const VI ref = hn::Set(di, int32_t(c.source->draw->alphaRef & 0xFF));
    forEachVector(k, [&](int j) {
        const VI a = hn::BitCast(di, hn::ShiftRight<24>(hn::Load(du, k.colour + j)));
        hn::Mask<DI> pass;
        if constexpr (Function == Compare::Never)
            pass = hn::FirstN(di, 0);
        else if constexpr (Function == Compare::Less)
            pass = hn::Gt(ref, a);
        else if constexpr (Function == Compare::Equal)
            pass = hn::Eq(a, ref);
        else if constexpr (Function == Compare::LessEqual)
            pass = hn::Not(hn::Gt(a, ref));
        else if constexpr (Function == Compare::Greater)
            pass = hn::Gt(a, ref);
        else if constexpr (Function == Compare::NotEqual)
            pass = hn::Not(hn::Eq(a, ref));
        else
            pass = hn::Not(hn::Gt(ref, a));
        VU m = hn::BitCast(du, hn::VecFromMask(di, pass));
        if (k.masked) m = hn::And(m, hn::Load(du, k.mask + j));
        hn::Store(m, du, k.mask + j);
    });
    int kept = 0;
    for (const Segment& s : segmentsOf(k)) {
        VU any = hn::Zero(du);
        for (int i = 0; i < s.count; i += int(hn::Lanes(du)))
            any = hn::Or(any, hn::IfThenElseZero(inside(s, i), hn::LoadU(du, k.mask + s.at + i)));
        keepIfDrawn(k, kept, s, any);
    }
    dropHidden(k, kept);
}

// f * colour + (1 - f) * fog colour on red, green and blue; alpha stays.
template <bool Flat, bool Perspective>
void stageFog(const SpanContext& c, ChunkScratch& k) {
    const DU du;
    const VU fogColour = hn::Set(du, c.source->draw->fogColour);
    const VU alphaMask = hn::Set(du, 0xFF000000u);
    const EntryPlane f = entryPlane(c, k, kFog);
    forEachVector(k, [&](int j) {
        const VU factor = Flat ? hn::Set(du, c.source->planes->flatFog) : toByte(attribute<Perspective>(f, k.w, j));
        const VU colour = hn::Load(du, k.colour + j);
        const VU mixed = mixColours(colour, fogColour, pairOf(factor));
        hn::Store(hn::Or(hn::AndNot(alphaMask, mixed), hn::And(colour, alphaMask)), du, k.colour + j);
    });
}

template <uint32_t Src, uint32_t Dest>
void stageBlendStore(const SpanContext& c, ChunkScratch& k) {
    const DU du;
    const int n = int(hn::Lanes(du));
    for (const Segment& s : segmentsOf(k)) {
        uint32_t* row = colourRow(c, s);
        for (int i = 0; i < s.count; i += n) {
            const VU source = hn::LoadU(du, k.colour + s.at + i);
            VU out = source;
            if constexpr (!(Src == Blend::One && Dest == Blend::Zero))
                out = blend<Src, Dest>(source, loadRow(row, i, s.room));
            if (!k.masked && s.count - i >= n) {
                hn::StoreU(out, du, row + i);
            } else {
                auto m = inside(s, i);
                if (k.masked) m = hn::And(m, hn::MaskFromVec(hn::LoadU(du, k.mask + s.at + i)));
                hn::BlendedStore(out, m, du, row + i);
            }
        }
    }
}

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
            term.scale[c] = (channel(xTexel, c) ? channel(yConstant, c) : channel(xConstant, c)) * alpha;
        else
            term.constant |= divide255Word(out[c] * alpha) << (8 * c);
    }
    return term;
}

// Fills k.termRow for row y of the target (unless it holds it already).
void fillTermRow(const SpanContext& c, ChunkScratch& k, const TextureSource& t,
                 const FlatCombiner& combine, int y) {
    const BlendedRowKey key = blendedRowKey(c, t, y);
    const uint32_t colour[5] = {combine.words[0], combine.words[1], combine.words[2], combine.words[3],
                                t.alphaOr | uint32_t(combine.multiply)};
    if (key == k.termKey && std::equal(colour, colour + 5, k.termColour)) return;
    const LayerTerm term = layerTerm(combine, t.alphaOr);
    // Weights of the upper and lower rows per channel, rounded: they sum to 256 at most.
    auto weight = [&](int w, int ch) { return (uint32_t(w) * term.scale[ch] + 32512u) / 65025u; };
    const DU du;
    const VU upperLo = hn::Set(du, weight(256 - key.weight, 0) | weight(256 - key.weight, 2) << 16);
    const VU upperHi = hn::Set(du, weight(256 - key.weight, 1));
    const VU lowerLo = hn::Set(du, weight(key.weight, 0) | weight(key.weight, 2) << 16);
    const VU lowerHi = hn::Set(du, weight(key.weight, 1));
    const VU half = hn::Set(du, 0x00800080u), constant = hn::Set(du, term.constant);
    fillPaddedRow(k.termRow, t, [&](int x) {
        const Pairs u = split(loadRow(key.upper, x, t.width)), l = split(loadRow(key.lower, x, t.width));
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
            return hn::BitCast(du, hn::SaturatedAdd(hn::BitCast(db, term), hn::BitCast(db, pixels)));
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

// The whole program of a textured layer (no depth, alpha test or fog, one stage over a
// flat diffuse colour) in one pass over a row: sample, combine, blend, store. Upright
// bilinear layers sample from the row's blended texel rows; turned or point-sampled ones
// sample each pixel alone.
template <uint32_t Src, uint32_t Dest>
void layerSegment(const SpanContext& c, ChunkScratch& k, const FlatCombiner& combine, const Segment& s) {
    const TextureSource& t = c.source->textures[0];
    const DU du;
    const int n = int(hn::Lanes(du));
    const PlaneWalk u(c.source->planes->p[kU], s);
    uint32_t* row = colourRow(c, s);
    if (!rowConstant(c, t)) {
        const PlaneWalk v(c.source->planes->p[kV], s);
        const VU alphaOr = hn::Set(du, t.alphaOr);
        for (int i = 0; i < s.count; i += n) {
            const VU texel = t.linear ? linearSample(t, u.at(i), v.at(i)) : pointSample(t, u.at(i), v.at(i));
            storeLayerPixels<Src, Dest>(combine(split(hn::Or(texel, alphaOr))), row, i, s);
        }
        return;
    }
    if (columnsReady(c, k, t, s)) {
        if constexpr (Src == Blend::SrcAlpha && Dest == Blend::One) {
            if (combine.linearWithFixedAlpha(t.alphaOr)) {
                fillTermRow(c, k, t, combine, s.y);
                addTermRow(c, k, s);
                return;
            }
        }
        prepareBlendedRow(c, k, t, s.y);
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
    prepareBlendedRow(c, k, t, s.y);
    for (int i = 0; i < s.count; i += n)
        storeLayerPixels<Src, Dest>(combine(sampleBlendedPairs(k, t, u, i)), row, i, s);
}

template <uint32_t Src, uint32_t Dest>
void stageLayer(const SpanContext& c, ChunkScratch& k) {
    if (!c.source->textures[0].texels) {
        stageFlatDiffuse(c, k);
        stageSample<false, 0>(c, k);
        stageCombine<0>(c, k);
        stageBlendStore<Src, Dest>(c, k);
        return;
    }
    const FlatCombiner combine(c.source->draw->combiners[0], c.source->planes->flatDiffuse);
    for (const Segment& s : segmentsOf(k)) layerSegment<Src, Dest>(c, k, combine, s);
}

template <uint32_t Src>
SpanStage layerStageFor(uint32_t dest) {
    switch (dest) {
    case Blend::Zero: return &stageLayer<Src, Blend::Zero>;
    case Blend::SrcAlpha: return &stageLayer<Src, Blend::SrcAlpha>;
    case Blend::InvSrcAlpha: return &stageLayer<Src, Blend::InvSrcAlpha>;
    case Blend::SrcColour: return &stageLayer<Src, Blend::SrcColour>;
    default: return &stageLayer<Src, Blend::One>;
    }
}

SpanStage layerStage(uint32_t src, uint32_t dest) {
    switch (src) {
    case Blend::Zero: return layerStageFor<Blend::Zero>(dest);
    case Blend::SrcAlpha: return layerStageFor<Blend::SrcAlpha>(dest);
    case Blend::InvSrcAlpha: return layerStageFor<Blend::InvSrcAlpha>(dest);
    case Blend::SrcColour: return layerStageFor<Blend::SrcColour>(dest);
    default: return layerStageFor<Blend::One>(dest);
    }
}

template <uint32_t Src>
SpanStage blendStageFor(uint32_t dest) {
    switch (dest) {
    case Blend::Zero: return &stageBlendStore<Src, Blend::Zero>;
    case Blend::SrcAlpha: return &stageBlendStore<Src, Blend::SrcAlpha>;
    case Blend::InvSrcAlpha: return &stageBlendStore<Src, Blend::InvSrcAlpha>;
    case Blend::SrcColour: return &stageBlendStore<Src, Blend::SrcColour>;
    default: return &stageBlendStore<Src, Blend::One>;
    }
}

SpanStage blendStage(uint32_t src, uint32_t dest) {
    switch (src) {
    case Blend::Zero: return blendStageFor<Blend::Zero>(dest);
    case Blend::SrcAlpha: return blendStageFor<Blend::SrcAlpha>(dest);
    case Blend::InvSrcAlpha: return blendStageFor<Blend::InvSrcAlpha>(dest);
    case Blend::SrcColour: return blendStageFor<Blend::SrcColour>(dest);
    default: return blendStageFor<Blend::One>(dest);
    }
}

SpanStage alphaTestStage(uint32_t function) {
    switch (function) {
    case Compare::Never: return &stageAlphaTest<Compare::Never>;
    case Compare::Less: return &stageAlphaTest<Compare::Less>;
    case Compare::Equal: return &stageAlphaTest<Compare::Equal>;
    case Compare::LessEqual: return &stageAlphaTest<Compare::LessEqual>;
    case Compare::Greater: return &stageAlphaTest<Compare::Greater>;
    case Compare::NotEqual: return &stageAlphaTest<Compare::NotEqual>;
    case Compare::GreaterEqual: return &stageAlphaTest<Compare::GreaterEqual>;
    default: return nullptr;
    }
}

bool usesDiffuse(const StageCombiner& s) {
    return s.x[1] || (s.multiply && s.y[1]) || s.x[2] || (s.multiply && s.y[2]);
}
bool usesTexel(const StageCombiner& s) { return s.x[0] || (s.multiply && s.y[0]); }

template <bool Perspective>
void buildColourStages(DrawCommand& d) {
    auto add = [&d](SpanStage s) { d.stages[d.stageCount++] = s; };
    const bool second = d.stageEnabled[0] && d.stageEnabled[1];
    bool diffuse = !d.stageEnabled[0] || usesDiffuse(d.combiners[0]) ||
                   (second && usesDiffuse(d.combiners[1]));
    if (diffuse) add(d.flatDiffuse ? &stageFlatDiffuse : &stageGouraud<Perspective>);
    if (d.stageEnabled[0] && usesTexel(d.combiners[0])) add(&stageSample<Perspective, 0>);
    add(&stageCombine<0>);
    if (second) {
        if (usesTexel(d.combiners[1])) add(&stageSample<Perspective, 1>);
        add(&stageCombine<1>);
    }
}

void BuildProgram(DrawCommand& d) {
    d.stageCount = 0;
    auto add = [&d](SpanStage s) { d.stages[d.stageCount++] = s; };
    const bool secondStage = d.stageEnabled[0] && d.stageEnabled[1];
    if (!d.perspective && !d.depthTest && !d.alphaTest && !d.fog && d.flatDiffuse &&
        d.stageEnabled[0] && !secondStage && d.stageReadsTexture[0]) {
        add(layerStage(d.srcBlend, d.destBlend));
        return;
    }
    const bool depth = d.depthTest && d.depth.values;
    const bool writeLater = depth && d.depthWrite && d.alphaTest;
    if (depth)
        add(d.depthWrite && !d.alphaTest ? &stageDepthTest<true> : &stageDepthTest<false>);
    else
        add(&stagePositions);
    if (d.perspective) add(&stagePerspective);
    if (d.perspective)
        buildColourStages<true>(d);
    else
        buildColourStages<false>(d);
    if (d.alphaTest)
        if (SpanStage s = alphaTestStage(d.alphaFunc)) add(s);
    if (writeLater) add(&stageDepthWrite);
    if (d.fog) {
        if (d.flatFog)
            add(&stageFog<true, false>);
        else
            add(d.perspective ? &stageFog<false, true> : &stageFog<false, false>);
    }
    add(blendStage(d.srcBlend, d.destBlend));
}

const char* TargetName() { return hwy::TargetName(HWY_TARGET); }

void FillWords(uint32_t* to, int count, uint32_t value) {
    const DU du;
    const int n = int(hn::Lanes(du));
    const VU v = hn::Set(du, value);
    int i = 0;
    for (; i + n <= count; i += n) hn::StoreU(v, du, to + i);
    if (i < count) hn::BlendedStore(v, hn::FirstN(du, size_t(count - i)), du, to + i);
}

} // namespace HWY_NAMESPACE
} // namespace raster
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace raster {

HWY_EXPORT(BuildProgram);

HWY_EXPORT(TargetName);
HWY_EXPORT(FillWords);

void fillWords(uint32_t* to, int count, uint32_t value) {
    HWY_DYNAMIC_DISPATCH(FillWords)(to, count, value);
}

void buildSpanProgram(DrawCommand& draw) { HWY_DYNAMIC_DISPATCH(BuildProgram)(draw); }

const char* simdSetName() { return HWY_DYNAMIC_DISPATCH(TargetName)(); }

void drawSpans(ChunkScratch& k, const SpanSource& source) {
    if (k.segmentCount == 0) return;
    const DrawCommand& d = *source.draw;
    const SpanContext context{&source};
    k.blocks = blocksOf(k);
    k.masked = k.dead = false;
    for (int i = 0; i < d.stageCount && !k.dead; ++i) d.stages[i](context, k);
    k.segmentCount = 0;
    k.used = 0;
}

StageCombiner stageCombiner(uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2,
                            uint32_t alphaOp, uint32_t alphaArg1, uint32_t alphaArg2) {
    constexpr uint32_t kRgb = 0x00FFFFFFu, kAlpha = 0xFF000000u;
    StageCombiner s;
    auto argument = [](uint32_t arg) { return arg == StageArg::Texture ? 0 : 1; };
    s.x[argument(colourArg1)] |= kRgb;
    if (colourOp >= StageOp::Modulate)
        s.y[argument(colourArg2)] |= kRgb;
    else
        s.y[3] |= kRgb;
    if (alphaOp == StageOp::Disable) {
        s.x[2] |= kAlpha;
        s.y[3] |= kAlpha;
    } else {
        s.x[argument(alphaArg1)] |= kAlpha;
        if (alphaOp >= StageOp::Modulate)
            s.y[argument(alphaArg2)] |= kAlpha;
        else
            s.y[3] |= kAlpha;
    }
    s.multiply = s.y[3] != ~0u;
    return s;
}

} // namespace raster
#endif

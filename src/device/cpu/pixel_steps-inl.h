// The general steps of the per-pixel program: positions, depth test and write, the
// diffuse colour, texture sampling, the texture stages' combiners, alpha test, fog, and
// blending into the target.
//
// Per-target code in Highway's manner: included once for each instruction set by
// span_pipeline.cpp, which includes hwy/foreach_target.h, so it has no ordinary include
// guard.
#if defined(DEVICE_CPU_PIXEL_STEPS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef DEVICE_CPU_PIXEL_STEPS_INL_H_
#undef DEVICE_CPU_PIXEL_STEPS_INL_H_
#else
#define DEVICE_CPU_PIXEL_STEPS_INL_H_
#endif

#include "device/cpu/colour_simd-inl.h"
#include "device/cpu/span_pipeline.h"
#include "device/cpu/texture_simd-inl.h"
#include "device/device.h"

#include <hwy/highway.h>

#include <span>

HWY_BEFORE_NAMESPACE();
namespace raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Each step runs over every segment of the chunk, entry s.at + i holding pixel i of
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
HWY_INLINE hn::Mask<DU> inside(const Segment& s, int i) {
    return hn::FirstN(DU(), size_t(s.count - i));
}

HWY_INLINE std::span<const Segment> segmentsOf(const ChunkScratch& k) {
    return {k.segments, size_t(k.segmentCount)};
}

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
    for (int j = k.used, end = (k.used + kBlock - 1) / kBlock * kBlock; j < end;
         j += int(hn::Lanes(df))) {
        hn::StoreU(x, df, k.px + j);
        hn::StoreU(y, df, k.py + j);
    }
}

// The pixel position of every entry.
void stepPositions(const SpanContext&, ChunkScratch& k) {
    for (const Segment& s : segmentsOf(k))
        for (int i = 0; i < s.count; i += int(hn::Lanes(DF()))) storePositions(k, s, i);
    storeTailPositions(k, k.segments[k.segmentCount - 1]);
}

void stepPerspective(const SpanContext& c, ChunkScratch& k) {
    const DF df;
    const EntryPlane q = entryPlane(c, k, kQ);
    forEachVector(k, [&](int j) { hn::Store(hn::Div(hn::Set(df, 1.0f), q.at(j)), df, k.w + j); });
}

// The depth test, first of a program: depth is not divided by q, and the steps after it
// work only on the blocks it leaves. Also fills in the entries' positions. With Write (no
// alpha test to come), it writes the depth of the pixels that pass at once: no pixel of a
// primitive covers another, so none of them tests against a value written here.
template <bool Write>
void stepDepthTest(const SpanContext& c, ChunkScratch& k) {
    const DF df;
    const DI di;
    const DU du;
    const float depthMax = c.source->draw->depth.depthMax;
    const bool small = depthMax <= 4194304.0f;     // 16-bit depth
    const bool later = c.source->draw->depthWrite; // written by a step after the alpha test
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
                hn::BlendedStore(hn::BitCast(du, q), hn::And(hn::MaskFromVec(pass), inside(s, i)),
                                 du, row + i);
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

void stepDepthWrite(const SpanContext& c, ChunkScratch& k) {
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

void stepFlatDiffuse(const SpanContext& c, ChunkScratch& k) {
    const DU du;
    const VU v = hn::Set(du, c.source->planes->flatDiffuse);
    forEachVector(k, [&](int j) { hn::Store(v, du, k.diffuse + j); });
}

template <bool Perspective>
void stepGouraud(const SpanContext& c, ChunkScratch& k) {
    const DU du;
    const EntryPlane r = entryPlane(c, k, kRed), g = entryPlane(c, k, kGreen),
                     b = entryPlane(c, k, kBlue), a = entryPlane(c, k, kAlpha);
    forEachVector(k, [&](int j) {
        VU v = toByte(attribute<Perspective>(b, k.w, j));
        v = hn::Or(v, hn::ShiftLeft<8>(toByte(attribute<Perspective>(g, k.w, j))));
        v = hn::Or(v, hn::ShiftLeft<16>(toByte(attribute<Perspective>(r, k.w, j))));
        v = hn::Or(v, hn::ShiftLeft<24>(toByte(attribute<Perspective>(a, k.w, j))));
        hn::Store(v, du, k.diffuse + j);
    });
}

template <bool Perspective, int Stage>
void stepSample(const SpanContext& c, ChunkScratch& k) {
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
    FootprintOdds odds;
    forEachVector(k, [&](int j) {
        const VF uf = attribute<Perspective>(u, k.w, j), vf = attribute<Perspective>(v, k.w, j);
        const VU texel = t.linear ? linearSample(t, uf, vf, &odds) : pointSample(t, uf, vf);
        hn::Store(hn::Or(texel, alphaOr), du, k.texel + j);
    });
}

HWY_INLINE VU pick(const uint32_t* m, VU texel, VU diffuse, VU current) {
    const DU du;
    return hn::Or(hn::Or(hn::And(texel, hn::Set(du, m[0])), hn::And(diffuse, hn::Set(du, m[1]))),
                  hn::Or(hn::And(current, hn::Set(du, m[2])), hn::Set(du, m[3])));
}

template <int Stage>
void stepCombine(const SpanContext& c, ChunkScratch& k) {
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
void stepAlphaTest(const SpanContext& c, ChunkScratch& k) {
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
void stepFog(const SpanContext& c, ChunkScratch& k) {
    const DU du;
    const VU fogColour = hn::Set(du, c.source->draw->fogColour);
    const VU alphaMask = hn::Set(du, 0xFF000000u);
    const EntryPlane f = entryPlane(c, k, kFog);
    forEachVector(k, [&](int j) {
        const VU factor = Flat ? hn::Set(du, c.source->planes->flatFog)
                               : toByte(attribute<Perspective>(f, k.w, j));
        const VU colour = hn::Load(du, k.colour + j);
        const VU mixed = mixColours(colour, fogColour, pairOf(factor));
        hn::Store(hn::Or(hn::AndNot(alphaMask, mixed), hn::And(colour, alphaMask)), du,
                  k.colour + j);
    });
}

template <uint32_t Src, uint32_t Dest>
void stepBlendStore(const SpanContext& c, ChunkScratch& k) {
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

} // namespace HWY_NAMESPACE
} // namespace raster
HWY_AFTER_NAMESPACE();

#endif

// Pixel arithmetic of the CPU device's SIMD steps: 0xAARRGGBB words split into two words
// of 16-bit lanes (red/blue and alpha/green), so one 16-bit multiply handles two channels;
// x * y / 255 rounds to nearest. Also rows of the target and attribute planes.
//
// Per-target code in Highway's manner: included once for each instruction set by a file
// that includes hwy/foreach_target.h, so it has no ordinary include guard.
#if defined(PLATFORM_CPU_COLOUR_SIMD_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef PLATFORM_CPU_COLOUR_SIMD_INL_H_
#undef PLATFORM_CPU_COLOUR_SIMD_INL_H_
#else
#define PLATFORM_CPU_COLOUR_SIMD_INL_H_
#endif

#include "device/cpu/span_pipeline.h"
#include "device/device.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DU = hn::ScalableTag<uint32_t>;
using DI = hn::RebindToSigned<DU>;
using DF = hn::RebindToFloat<DU>;
using DW = hn::Repartition<uint16_t, DU>;
using DB = hn::Repartition<uint8_t, DU>;
using VU = hn::Vec<DU>;
using VI = hn::Vec<DI>;
using VF = hn::Vec<DF>;

// ---- helpers on packed colours

// x * y / 255 rounded, on 16-bit lanes holding values up to 255 * 255.
HWY_INLINE hn::Vec<DW> divide255(hn::Vec<DW> p) {
    const DW dw;
    p = hn::Add(p, hn::Set(dw, 128));
    return hn::ShiftRight<8>(hn::Add(p, hn::ShiftRight<8>(p)));
}

HWY_INLINE VU lowPairs(VU c) { return hn::And(c, hn::Set(DU(), 0x00FF00FFu)); }
HWY_INLINE VU highPairs(VU c) { return hn::And(hn::ShiftRight<8>(c), hn::Set(DU(), 0x00FF00FFu)); }
HWY_INLINE VU joinPairs(hn::Vec<DW> low, hn::Vec<DW> high) {
    const DU du;
    return hn::Or(hn::BitCast(du, low), hn::ShiftLeft<8>(hn::BitCast(du, high)));
}
HWY_INLINE hn::Vec<DW> w16(VU v) { return hn::BitCast(DW(), v); }

// Channel-wise a * b / 255.
HWY_INLINE VU multiplyColours(VU a, VU b) {
    return joinPairs(divide255(hn::Mul(w16(lowPairs(a)), w16(lowPairs(b)))),
                     divide255(hn::Mul(w16(highPairs(a)), w16(highPairs(b)))));
}

// Channel-wise a * s / 255 with one scale per pixel (0..255 in both 16-bit halves).
HWY_INLINE VU scaleColour(VU a, VU s) {
    return joinPairs(divide255(hn::Mul(w16(lowPairs(a)), w16(s))),
                     divide255(hn::Mul(w16(highPairs(a)), w16(s))));
}

// Channel-wise (a * s + b * (255 - s)) / 255.
HWY_INLINE VU mixColours(VU a, VU b, VU s) {
    const VU inverse = hn::Sub(hn::Set(DU(), 0x00FF00FFu), s);
    return joinPairs(
        divide255(hn::Add(hn::Mul(w16(lowPairs(a)), w16(s)), hn::Mul(w16(lowPairs(b)), w16(inverse)))),
        divide255(hn::Add(hn::Mul(w16(highPairs(a)), w16(s)), hn::Mul(w16(highPairs(b)), w16(inverse)))));
}

// A per-pixel value 0..255 (or 0..256) copied into both 16-bit halves of its word.
HWY_INLINE VU pairOf(VU v) { return hn::Or(v, hn::ShiftLeft<16>(v)); }

HWY_INLINE VU alphaPairs(VU c) { return pairOf(hn::ShiftRight<24>(c)); }

// ---- helpers on rows and planes

// The words at p of the lanes of m, 0 in the others; reads no word outside m. Where the
// instruction set has no masked load, Highway's MaskedLoad reads the whole vector (and
// wants it aligned), so the lanes are read one by one instead.
HWY_INLINE VU loadLanes(hn::Mask<DU> m, const uint32_t* p) {
    const DU du;
#if HWY_MEM_OPS_MIGHT_FAULT
    alignas(64) uint32_t lanes[64 / sizeof(uint32_t)];
    alignas(64) uint32_t wanted[64 / sizeof(uint32_t)];
    hn::Store(hn::VecFromMask(du, m), du, wanted);
    for (size_t i = 0; i < hn::Lanes(du); ++i) lanes[i] = wanted[i] ? p[i] : 0;
    return hn::Load(du, lanes);
#else
    return hn::MaskedLoad(m, du, p);
#endif
}

// Loads the pixels [i, i + lanes) of a row that has `room` pixels from its start; lanes
// past the row's end read 0.
HWY_INLINE VU loadRow(const uint32_t* row, int i, int room) {
    const DU du;
    const int n = int(hn::Lanes(du));
    if (room - i >= n) return hn::LoadU(du, row + i);
    return loadLanes(hn::FirstN(du, size_t(room - i)), row + i);
}

// A plane's values at a segment's pixels: dx * x + (c + dy * y), one rounding from the
// row's value, so a pixel's value does not depend on where its chunk or span starts.
struct PlaneWalk {
    float row, dx;
    int x;
    PlaneWalk(const Plane& p, const Segment& s) : row(p.c + p.dy * float(s.y)), dx(p.dx), x(s.x) {}
    VF at(int i) const {
        const DF df;
        return hn::MulAdd(hn::Set(df, dx), hn::Iota(df, float(x + i)), hn::Set(df, row));
    }
};

// A plane's values at entries [j, j + lanes) of a chunk, from each entry's pixel
// position: dx * x + (c + dy * y), as a PlaneWalk finds them.
struct EntryPlane {
    float c, dx, dy;
    const float *px, *py;
    EntryPlane(const Plane& p, const float* px, const float* py) : c(p.c), dx(p.dx), dy(p.dy), px(px), py(py) {}
    VF at(int j) const {
        const DF df;
        const VF row = hn::MulAdd(hn::Set(df, dy), hn::Load(df, py + j), hn::Set(df, c));
        return hn::MulAdd(hn::Set(df, dx), hn::Load(df, px + j), row);
    }
};

// A plane's value at entries [j, j + lanes), divided by q where 1 / q is at w.
template <bool Perspective>
HWY_INLINE VF attribute(const EntryPlane& plane, const float* w, int j) {
    if constexpr (Perspective) return hn::Mul(plane.at(j), hn::Load(DF(), w + j));
    else return plane.at(j);
}

// The nearest integer (ties to even, as NearestInt) of values within +-2^22, in two
// steps: adding 1.5 * 2^23 leaves the integer in the sum's low mantissa bits.
HWY_INLINE VI roundSmall(VF v) {
    const DF df;
    const DI di;
    return hn::Sub(hn::BitCast(di, hn::Add(v, hn::Set(df, 12582912.0f))), hn::Set(di, 0x4B400000));
}

// 0..255 float to integer lanes, clamped and rounded.
HWY_INLINE VU toByte(VF v) {
    const DF df;
    v = hn::Min(hn::Max(v, hn::Zero(df)), hn::Set(df, 255.0f));
    return hn::BitCast(DU(), roundSmall(v));
}

// A colour vector split once into 16-bit lanes (red/blue in lo, alpha/green in hi) for a
// run of arithmetic, joined once at the end.
struct Pairs {
    VU lo, hi;
};
HWY_INLINE Pairs split(VU c) { return {lowPairs(c), highPairs(c)}; }
HWY_INLINE VU join(const Pairs& p) { return hn::Or(p.lo, hn::ShiftLeft<8>(p.hi)); }
HWY_INLINE VU mul16(VU a, VU b) { return hn::BitCast(DU(), hn::Mul(w16(a), w16(b))); }
HWY_INLINE VU add16(VU a, VU b) { return hn::BitCast(DU(), hn::Add(w16(a), w16(b))); }
HWY_INLINE VU div255(VU p) { return hn::BitCast(DU(), divide255(w16(p))); }
HWY_INLINE VU shift8(VU p) { return hn::BitCast(DU(), hn::ShiftRight<8>(w16(p))); }
HWY_INLINE Pairs pick(const Pairs& texel, const Pairs& mask, const Pairs& constant) {
    return {hn::Or(hn::And(texel.lo, mask.lo), constant.lo), hn::Or(hn::And(texel.hi, mask.hi), constant.hi)};
}

// (a * (256 - w) + b * w) / 256 channel by channel, w in 0..256 per pixel, rounded down
// or (Rounded) to nearest: on split colours, left split for a next step, or on packed ones.
template <bool Rounded = false>
HWY_INLINE Pairs lerpPairs(const Pairs& a, const Pairs& b, VU w) {
    const VU wp = pairOf(w);
    const VU iw = hn::Sub(hn::Set(DU(), 0x01000100u), wp);
    VU lo = add16(mul16(a.lo, iw), mul16(b.lo, wp)), hi = add16(mul16(a.hi, iw), mul16(b.hi, wp));
    if constexpr (Rounded) {
        const VU half = hn::Set(DU(), 0x00800080u);
        lo = add16(lo, half);
        hi = add16(hi, half);
    }
    return {shift8(lo), shift8(hi)};
}
HWY_INLINE VU lerpColours(VU a, VU b, VU w) { return join(lerpPairs(split(a), split(b), w)); }

// One side of the blend: x * factor / 255 for a Blend:: factor.
template <uint32_t Factor>
HWY_INLINE VU blendTerm(VU x, VU source) {
    if constexpr (Factor == Blend::Zero) return hn::Zero(DU());
    else if constexpr (Factor == Blend::One) return x;
    else if constexpr (Factor == Blend::SrcAlpha) return scaleColour(x, alphaPairs(source));
    else if constexpr (Factor == Blend::InvSrcAlpha)
        return scaleColour(x, hn::Sub(hn::Set(DU(), 0x00FF00FFu), alphaPairs(source)));
    else return multiplyColours(x, source);
}

template <uint32_t Src, uint32_t Dest>
HWY_INLINE VU blend(VU source, VU dest) {
    if constexpr (Src == Blend::SrcAlpha && Dest == Blend::InvSrcAlpha)
        return mixColours(source, dest, alphaPairs(source));
    else if constexpr (Dest == Blend::Zero) return blendTerm<Src>(source, source);
    else if constexpr (Src == Blend::Zero) return blendTerm<Dest>(dest, source);
    else {
        const DB db;
        return hn::BitCast(DU(), hn::SaturatedAdd(hn::BitCast(db, blendTerm<Src>(source, source)),
                                                  hn::BitCast(db, blendTerm<Dest>(dest, source))));
    }
}

} // namespace HWY_NAMESPACE
} // namespace raster
HWY_AFTER_NAMESPACE();

#endif

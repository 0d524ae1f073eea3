// The SIMD stages of the per-pixel program, compiled once for each instruction set that
// Highway's dynamic dispatch chooses from: SSE4 (the file's baseline, see CMakeLists.txt),
// AVX2 and AVX-512; the program of a draw is built from the best set the processor runs.
// Other sets are left out to keep the build short: a portable fallback cannot split 32-bit
// lanes into 16-bit ones, and every x86-64 machine of the last fifteen years has SSE4.
//
// Colour arithmetic works on 0xAARRGGBB words split into two words of 16-bit lanes
// (red/blue and alpha/green), so one 16-bit multiply handles two channels; x * y / 255 is
// rounded to nearest, as the OpenGL device's 8-bit blending does (results may differ from
// it by one step where it rounds otherwise).
#include "platform/cpu/span_pipeline.h"

#include "platform/device.h"

#include <algorithm>
#include <cmath>

#ifndef HWY_DISABLED_TARGETS
// Set only when the build passes no list of its own; the sets named here then get no compiled copy
// of the stages below.
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_AVX3_DL)
#endif

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this file again once per enabled instruction set, each time with its
// own HWY_NAMESPACE. The code up to HWY_AFTER_NAMESPACE therefore exists once per set, while the
// HWY_ONCE part is compiled a single time.
#define HWY_TARGET_INCLUDE "platform/cpu/span_pipeline.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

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
    // Adding 128, then p >> 8, before the final shift rounds the result. 255 * 255 = 65025 becomes
    // 65153, plus 254 is 65407, and >> 8 gives 255. The largest sum, 65407, still fits in 16 bits.
    const DW dw;
    p = hn::Add(p, hn::Set(dw, 128));
    return hn::ShiftRight<8>(hn::Add(p, hn::ShiftRight<8>(p)));
}

// lowPairs keeps blue and red, highPairs green and alpha, each in the low byte of its 16-bit lane:
// 0x80FF4020 gives 0x00FF0020 and 0x00800040.
HWY_INLINE VU lowPairs(VU c) { return hn::And(c, hn::Set(DU(), 0x00FF00FFu)); }
HWY_INLINE VU highPairs(VU c) { return hn::And(hn::ShiftRight<8>(c), hn::Set(DU(), 0x00FF00FFu)); }
// Every half must be at most 255, or the OR with the shifted high pairs would mix channels.
HWY_INLINE VU joinPairs(hn::Vec<DW> low, hn::Vec<DW> high) {
    const DU du;
    return hn::Or(hn::BitCast(du, low), hn::ShiftLeft<8>(hn::BitCast(du, high)));
}
HWY_INLINE hn::Vec<DW> w16(VU v) { return hn::BitCast(DW(), v); }

// Channel-wise a * b / 255.
HWY_INLINE VU multiplyColours(VU a, VU b) {
    // Each product is at most 255 * 255 and fits a 16-bit lane; for channels 200 and 128,
    // divide255 turns 25600 into 100.
    return joinPairs(divide255(hn::Mul(w16(lowPairs(a)), w16(lowPairs(b)))),
                     divide255(hn::Mul(w16(highPairs(a)), w16(highPairs(b)))));
}

// Channel-wise a * s / 255 with one scale per pixel (0..255 in both 16-bit halves).
HWY_INLINE VU scaleColour(VU a, VU s) {
    // s must hold the same value in both halves (from pairOf or alphaPairs), so red and blue, or
    // alpha and green, are scaled alike.
    return joinPairs(divide255(hn::Mul(w16(lowPairs(a)), w16(s))),
                     divide255(hn::Mul(w16(highPairs(a)), w16(s))));
}

// Channel-wise (a * s + b * (255 - s)) / 255.
HWY_INLINE VU mixColours(VU a, VU b, VU s) {
    // 255 - s in each half never borrows across halves while s stays in 0..255. s = 255 returns a
    // and s = 0 returns b, and the two products sum to at most 255 * 255.
    const VU inverse = hn::Sub(hn::Set(DU(), 0x00FF00FFu), s);
    return joinPairs(
        divide255(hn::Add(hn::Mul(w16(lowPairs(a)), w16(s)), hn::Mul(w16(lowPairs(b)), w16(inverse)))),
        divide255(hn::Add(hn::Mul(w16(highPairs(a)), w16(s)), hn::Mul(w16(highPairs(b)), w16(inverse)))));
}

// A per-pixel value 0..255 (or 0..256) copied into both 16-bit halves of its word.
HWY_INLINE VU pairOf(VU v) { return hn::Or(v, hn::ShiftLeft<16>(v)); }

// (a * (256 - w) + b * w) / 256 with w in 0..256.
HWY_INLINE VU lerpColours(VU a, VU b, VU w) {
    const VU wp = pairOf(w);
    // iw is 256 - w in each half, and sums up to 255 * 256 still fit 16 bits. The final >> 8
    // truncates: a = 0, b = 255, w = 128 gives 127.
    const VU iw = hn::Sub(hn::Set(DU(), 0x01000100u), wp);
    return joinPairs(
        hn::ShiftRight<8>(hn::Add(hn::Mul(w16(lowPairs(a)), w16(iw)), hn::Mul(w16(lowPairs(b)), w16(wp)))),
        hn::ShiftRight<8>(hn::Add(hn::Mul(w16(highPairs(a)), w16(iw)), hn::Mul(w16(highPairs(b)), w16(wp)))));
}

HWY_INLINE VU alphaPairs(VU c) { return pairOf(hn::ShiftRight<24>(c)); }

// ---- helpers on rows and planes

// Loads the pixels [i, i + lanes) of a row that has `room` pixels from its start; lanes
// past the row's end read 0.
HWY_INLINE VU loadRow(const uint32_t* row, int i, int room) {
    const DU du;
    const int n = int(hn::Lanes(du));
    // A full unaligned load when the row has a whole vector left; otherwise the masked load
    // touches only the room - i remaining pixels.
    if (room - i >= n) return hn::LoadU(du, row + i);
    return hn::MaskedLoad(hn::FirstN(du, size_t(room - i)), du, row + i);
}

// A plane's values at the chunk's pixels: start + dx * lane.
struct PlaneWalk {
    float start, dx;
    // start is the plane at the chunk's first pixel. With c = 10, dx = 0.5, dy = 2 at x = 4, y = 3
    // it is 18, and at(8) then yields 22, 22.5 and so on over the lanes.
    PlaneWalk(const Plane& p, const ChunkScratch& k)
        : start(p.c + p.dy * float(k.y) + p.dx * float(k.x)), dx(p.dx) {}
    VF at(int i) const {
        const DF df;
        return hn::MulAdd(hn::Set(df, dx), hn::Iota(df, float(i)), hn::Set(df, start));
    }
};

template <bool Perspective>
HWY_INLINE VF attribute(const PlaneWalk& walk, const ChunkScratch& k, int i) {
    // k.w holds 1 / q from stagePerspective, so the perspective attribute is the plane's value
    // divided by q; that stage has to run earlier in the program.
    if constexpr (Perspective) return hn::Mul(walk.at(i), hn::Load(DF(), k.w + i));
    else return walk.at(i);
}

// 0..255 float to integer lanes, clamped and rounded.
HWY_INLINE VU toByte(VF v) {
    const DF df;
    v = hn::Min(hn::Max(v, hn::Zero(df)), hn::Set(df, 255.0f));
    return hn::BitCast(DU(), hn::NearestInt(v));
}

// ---- stages

void stagePerspective(const SpanContext& c, ChunkScratch& k) {
    const PlaneWalk q(c.source->planes->p[kQ], k);
    const DF df;
    // Whole vectors are stored, so k.w is also written past k.count up to the next multiple of the
    // lane count.
    for (int i = 0; i < k.count; i += int(hn::Lanes(df)))
        hn::Store(hn::Div(hn::Set(df, 1.0f), q.at(i)), df, k.w + i);
}

void stageDepthTest(const SpanContext& c, ChunkScratch& k) {
    const PlaneWalk z(c.source->planes->p[kZ], k);
    const DF df;
    const DI di;
    const DU du;
    const float depthMax = c.source->draw->depth.depthMax;
    const uint32_t* row = c.depthRow + k.x;
    VU any = hn::Zero(du);
    for (int i = 0; i < k.count; i += int(hn::Lanes(du))) {
        // z is clamped to 0..1 and scaled to the buffer's integer range: with depthMax 65535, z =
        // 0.25 becomes 16384.
        const VF zf = hn::Min(hn::Max(z.at(i), hn::Zero(df)), hn::Set(df, 1.0f));
        const VI q = hn::NearestInt(hn::Mul(zf, hn::Set(df, depthMax)));
        const VI stored = hn::BitCast(di, loadRow(row, i, k.room));
        // Passes where the new value is less than or equal to the stored one, compared as signed
        // 32-bit integers.
        const VU pass = hn::BitCast(du, hn::VecFromMask(di, hn::Not(hn::Gt(q, stored))));
        // Kept for stageDepthWrite, which writes these quantised values.
        hn::Store(hn::BitCast(du, q), du, k.depth + i);
        hn::Store(pass, du, k.mask + i);
        const int left = k.count - i;
        // Lanes past k.count are dropped before the OR, so a partial last vector cannot keep the
        // chunk alive.
        any = hn::Or(any, left >= int(hn::Lanes(du)) ? pass : hn::IfThenElseZero(hn::FirstN(du, size_t(left)), pass));
    }
    k.masked = true;
    // dead when no pixel passes, and drawSpan then runs no further stage on this chunk. masked
    // tells later stages to read k.mask.
    k.dead = hn::AllTrue(du, hn::Eq(any, hn::Zero(du)));
}

void stageDepthWrite(const SpanContext& c, ChunkScratch& k) {
    const DU du;
    uint32_t* row = c.depthRow + k.x;
    for (int i = 0; i < k.count; i += int(hn::Lanes(du))) {
        // FirstN limits the store to the chunk's pixels, and the mask to those that passed the
        // depth test and any alpha test before it.
        auto m = hn::FirstN(du, size_t(k.count - i));
        if (k.masked) m = hn::And(m, hn::MaskFromVec(hn::Load(du, k.mask + i)));
        hn::BlendedStore(hn::Load(du, k.depth + i), m, du, row + i);
    }
}

void stageFlatDiffuse(const SpanContext& c, ChunkScratch& k) {
    const DU du;
    const VU v = hn::Set(du, c.source->planes->flatDiffuse);
    for (int i = 0; i < k.count; i += int(hn::Lanes(du))) hn::Store(v, du, k.diffuse + i);
}

template <bool Perspective>
void stageGouraud(const SpanContext& c, ChunkScratch& k) {
    const PrimitivePlanes& p = *c.source->planes;
    const PlaneWalk r(p.p[kRed], k), g(p.p[kGreen], k), b(p.p[kBlue], k), a(p.p[kAlpha], k);
    const DU du;
    for (int i = 0; i < k.count; i += int(hn::Lanes(du))) {
        // Bytes are packed blue, green, red, alpha from the low end, giving 0xAARRGGBB.
        VU v = toByte(attribute<Perspective>(b, k, i));
        v = hn::Or(v, hn::ShiftLeft<8>(toByte(attribute<Perspective>(g, k, i))));
        v = hn::Or(v, hn::ShiftLeft<16>(toByte(attribute<Perspective>(r, k, i))));
        v = hn::Or(v, hn::ShiftLeft<24>(toByte(attribute<Perspective>(a, k, i))));
        hn::Store(v, du, k.diffuse + i);
    }
}

// Integer texel positions in [0, size) from floored float positions.
HWY_INLINE VI address(VF texel, bool clamp, float size) {
    const DF df;
    const VF last = hn::Set(df, size - 1.0f);
    if (clamp) {
        texel = hn::Min(hn::Max(texel, hn::Zero(df)), last);
    } else {
        // Wrapping computes texel - floor(texel / size) * size: for size 64, -1 becomes 63 and 130
        // becomes 2. The clamp that follows catches float results equal to size.
        const VF wraps = hn::Floor(hn::Mul(texel, hn::Set(df, 1.0f / size)));
        texel = hn::Min(hn::Max(hn::NegMulAdd(wraps, hn::Set(df, size), texel), hn::Zero(df)), last);
    }
    return hn::ConvertTo(DI(), texel);
}

// Texture coordinates far outside any texture are held where float still counts texels.
HWY_INLINE VF limited(VF v) {
    const DF df;
    // Infinite or huge coordinates become plus or minus 2^22, where floats are still spaced 0.5
    // apart, so flooring and wrapping stay finite.
    return hn::Min(hn::Max(v, hn::Set(df, -4194304.0f)), hn::Set(df, 4194304.0f));
}

HWY_INLINE VU pointSample(const TextureSource& t, VF u, VF v) {
    const DF df;
    const DI di;
    const VI x = address(hn::Floor(limited(hn::Mul(u, hn::Set(df, float(t.width))))), t.clampU, float(t.width));
    const VI y = address(hn::Floor(limited(hn::Mul(v, hn::Set(df, float(t.height))))), t.clampV, float(t.height));
    // pitch counts texels per row, so y * pitch + x indexes the texel array directly; u = 0.5 on a
    // 64-wide texture reads column 32.
    const VI index = hn::Add(hn::Mul(y, hn::Set(di, t.pitch)), x);
    return hn::BitCast(DU(), hn::GatherIndex(di, reinterpret_cast<const int32_t*>(t.texels), index));
}

// Bilinear: weights from the fraction of (coordinate * size - 0.5), in 1/256 steps.
HWY_INLINE VU linearSample(const TextureSource& t, VF u, VF v) {
    const DF df;
    const DI di;
    const DU du;
    // Subtracting 0.5 puts texel centres on integers. u = 0.5 and width 64 give fx = 31.5, x0 = 31
    // and wx = 128, an even blend of columns 31 and 32.
    const VF fx = limited(hn::Sub(hn::Mul(u, hn::Set(df, float(t.width))), hn::Set(df, 0.5f)));
    const VF fy = limited(hn::Sub(hn::Mul(v, hn::Set(df, float(t.height))), hn::Set(df, 0.5f)));
    const VF x0 = hn::Floor(fx), y0 = hn::Floor(fy);
    const VU wx = hn::BitCast(du, hn::NearestInt(hn::Mul(hn::Sub(fx, x0), hn::Set(df, 256.0f))));
    const VU wy = hn::BitCast(du, hn::NearestInt(hn::Mul(hn::Sub(fy, y0), hn::Set(df, 256.0f))));
    const VF one = hn::Set(df, 1.0f);
    // x0 and x0 + 1 are addressed separately. At the right edge of a 64-wide texture, wrapping
    // pairs column 63 with 0 and clamping pairs 63 with 63.
    const VI xa = address(x0, t.clampU, float(t.width)), xb = address(hn::Add(x0, one), t.clampU, float(t.width));
    const VI pitch = hn::Set(di, t.pitch);
    const VI ya = hn::Mul(address(y0, t.clampV, float(t.height)), pitch);
    const VI yb = hn::Mul(address(hn::Add(y0, one), t.clampV, float(t.height)), pitch);
    const int32_t* base = reinterpret_cast<const int32_t*>(t.texels);
    const VU t00 = hn::BitCast(du, hn::GatherIndex(di, base, hn::Add(ya, xa)));
    const VU t01 = hn::BitCast(du, hn::GatherIndex(di, base, hn::Add(ya, xb)));
    const VU t10 = hn::BitCast(du, hn::GatherIndex(di, base, hn::Add(yb, xa)));
    const VU t11 = hn::BitCast(du, hn::GatherIndex(di, base, hn::Add(yb, xb)));
    return lerpColours(lerpColours(t00, t01, wx), lerpColours(t10, t11, wx), wy);
}

// A texel row or column index wrapped or clamped into [0, size).
int addressOne(int i, bool clamp, int size) {
    if (clamp) return std::min(std::max(i, 0), size - 1);
    // Power-of-two sizes wrap with a mask, which also maps negatives in two's complement: -1 & 63
    // is 63.
    if ((size & (size - 1)) == 0) return i & (size - 1);
    i %= size;
    // % keeps the sign of i, so -1 % 5 = -1 is moved to 4.
    return i < 0 ? i + size : i;
}

// Bilinear sampling where v does not change along the row (upright quads: layers, fades,
// texts): the two texel rows are blended once per drawn row into k.blendedRow, laid out so
// that entry i + 1 is texel i (wrapped or clamped past both ends), and each pixel blends
// entries p and p + 1 of it. Where the pixels of a vector read fewer entries than a
// vector holds (a magnified texture), both come from two plain loads and a lane shuffle;
// elsewhere from gathers.
// Fills k.blendedRow for the chunk's row (unless it holds that row already).
void prepareBlendedRow(const SpanContext& c, ChunkScratch& k, const TextureSource& t) {
    const DU du;
    const int n = int(hn::Lanes(du));
    const Plane& pv = c.source->planes->p[kV];
    // The v plane's dx is zero on this path (see rowConstant), so v depends on the row only.
    float v = pv.c + pv.dy * float(k.y);
    // v == v is false only for NaN, which becomes 0.
    v = v == v ? std::min(std::max(v, -4194304.0f), 4194304.0f) : 0.0f;
    const float fy = v * float(t.height) - 0.5f;
    const float top = std::floor(fy);
    // The vertical blend weight in 1/256 steps, rounded: fy = 9.25 gives top 9 and weight 64.
    const int weight = int((fy - top) * 256.0f + 0.5f);
    const uint32_t* upper = t.texels + size_t(addressOne(int(top), t.clampV, t.height)) * size_t(t.pitch);
    const int lower = addressOne(int(top) + 1, t.clampV, t.height);
    // The key is the upper row's address, the lower row index and the weight. k lives for one
    // drawSpan call, so later chunks of a span reuse the row blended by the first.
    if (k.blendedKey == upper && k.blendedKeyLower == lower && k.blendedKeyWeight == weight) return;
    const int w = t.width;
    uint32_t* cache = k.blendedRow;
    const uint32_t* below = t.texels + size_t(lower) * size_t(t.pitch);
    const VU wv = hn::Set(du, uint32_t(weight));
    // Entry x + 1 holds texel x. loadRow zero-fills the last partial vector, and its extra lanes
    // spill into the padding, so this loop must run before the padding is written.
    for (int x = 0; x < w; x += n)
        hn::StoreU(lerpColours(loadRow(upper, x, w), loadRow(below, x, w), wv), du, cache + 1 + x);
    // Entry 0 is the left neighbour of texel 0: texel 0 itself when clamped, texel w - 1 when
    // wrapped.
    cache[0] = cache[t.clampU ? 1 : w];
    if (t.clampU) {
        for (int j = 0; j < kRowPadding; j += n) hn::StoreU(hn::Set(du, cache[w]), du, cache + w + 1 + j);
    } else if (w >= kRowPadding) {
        for (int j = 0; j < kRowPadding; j += n) hn::StoreU(hn::LoadU(du, cache + 1 + j), du, cache + w + 1 + j);
    } else {
        // A row narrower than the padding repeats more than once: for w = 3 this copies entries 1,
        // 2, 3, 1, 2, 3 and so on.
        for (int j = 0, from = 1; j < kRowPadding; ++j, from = from == w ? 1 : from + 1)
            cache[w + 1 + j] = cache[from];
    }
    k.blendedKey = upper;
    k.blendedKeyLower = lower;
    k.blendedKeyWeight = weight;
}

// The bilinear texels of the pixels [i, i + lanes) from the prepared k.blendedRow.
HWY_INLINE VU sampleBlendedRow(const ChunkScratch& k, const TextureSource& t, const PlaneWalk& u, int i) {
    const DF df;
    const DI di;
    const DU du;
    const int n = int(hn::Lanes(du));
    const int w = t.width;
    const VI one = hn::Set(di, 1);
    const VF fx = limited(hn::Sub(hn::Mul(u.at(i), hn::Set(df, float(w))), hn::Set(df, 0.5f)));
    const VF x0 = hn::Floor(fx);
    const VU wx = hn::BitCast(du, hn::NearestInt(hn::Mul(hn::Sub(fx, x0), hn::Set(df, 256.0f))));
    VI p; // entry of the left neighbour, unwrapped
    // Clamping x0 to -1..w - 1 keeps p in 0..w, so p + 1 stays within entry 0, the row and the
    // first padding entry.
    if (t.clampU)
        p = hn::Add(hn::ConvertTo(di, hn::Min(hn::Max(x0, hn::Set(df, -1.0f)), hn::Set(df, float(w - 1)))), one);
    else
        p = hn::Add(hn::ConvertTo(di, x0), one);
    // p runs monotonically over the lanes: its ends are the first and the last lane.
    const int a = hn::GetLane(p), b = hn::GetLane(hn::Reverse(di, p));
    // spread is how many entries the vector's pixels step over. Below the lane count, they all lie
    // in one vector-wide window starting at entry first.
    const int first = std::min(a, b), spread = std::max(a, b) - first;
    VU left, right;
    if (spread < n) {
        // Entries first .. first + spread, wrapped as a block into the cached row.
        const int start = t.clampU ? first : addressOne(first - 1, false, w) + 1;
        const auto lanes = hn::IndicesFromVec(du, hn::BitCast(du, hn::Sub(p, hn::Set(di, first))));
        left = hn::TableLookupLanes(hn::LoadU(du, k.blendedRow + start), lanes);
        right = hn::TableLookupLanes(hn::LoadU(du, k.blendedRow + start + 1), lanes);
    } else {
        const int32_t* row = reinterpret_cast<const int32_t*>(k.blendedRow);
        // Gather indices must lie inside the cached row, so in wrap mode x0 is wrapped to 0..w - 1
        // first; the clamped p already lies in 0..w.
        if (!t.clampU) p = hn::Add(address(x0, false, float(w)), one);
        left = hn::BitCast(du, hn::GatherIndex(di, row, p));
        right = hn::BitCast(du, hn::GatherIndex(di, row, hn::Add(p, one)));
    }
    return hn::Or(lerpColours(left, right, wx), hn::Set(du, t.alphaOr));
}

bool rowConstant(const SpanContext& c, const TextureSource& t) {
    // The blended-row path needs linear filtering, a v plane constant along the row and a width of
    // at most kMaxTextureRow.
    return t.linear && c.source->planes->p[kV].dx == 0 && t.width <= kMaxTextureRow;
}

void sampleLinearRow(const SpanContext& c, ChunkScratch& k, const TextureSource& t) {
    const DU du;
    prepareBlendedRow(c, k, t);
    const PlaneWalk u(c.source->planes->p[kU], k);
    for (int i = 0; i < k.count; i += int(hn::Lanes(du))) hn::Store(sampleBlendedRow(k, t, u, i), du, k.texel + i);
}

template <bool Perspective, int Stage>
void stageSample(const SpanContext& c, ChunkScratch& k) {
    const TextureSource& t = c.source->textures[Stage];
    const DU du;
    // Without a texture every texel reads as 0xFFFFFFFF, so multiplying by it leaves the other
    // colour unchanged.
    if (!t.texels) {
        for (int i = 0; i < k.count; i += int(hn::Lanes(du))) hn::Store(hn::Set(du, ~0u), du, k.texel + i);
        return;
    }
    // The row cache is used only without perspective, where v along a row is the v plane alone.
    if (!Perspective && rowConstant(c, t)) {
        sampleLinearRow(c, k, t);
        return;
    }
    const PlaneWalk u(c.source->planes->p[kU], k), v(c.source->planes->p[kV], k);
    const VU alphaOr = hn::Set(du, t.alphaOr);
    for (int i = 0; i < k.count; i += int(hn::Lanes(du))) {
        const VF uf = attribute<Perspective>(u, k, i), vf = attribute<Perspective>(v, k, i);
        const VU texel = t.linear ? linearSample(t, uf, vf) : pointSample(t, uf, vf);
        hn::Store(hn::Or(texel, alphaOr), du, k.texel + i);
    }
}

HWY_INLINE VU pick(const uint32_t* m, VU texel, VU diffuse, VU current) {
    const DU du;
    // m[0], m[1] and m[2] select the bits taken from texel, diffuse and current colour, and m[3]
    // holds bits that are always set. With {0x00FFFFFF, 0xFF000000, 0, 0}, red, green and blue
    // come from the texel and alpha from the diffuse.
    return hn::Or(hn::Or(hn::And(texel, hn::Set(du, m[0])), hn::And(diffuse, hn::Set(du, m[1]))),
                  hn::Or(hn::And(current, hn::Set(du, m[2])), hn::Set(du, m[3])));
}

template <int Stage>
void stageCombine(const SpanContext& c, ChunkScratch& k) {
    const StageCombiner& s = c.source->draw->combiners[Stage];
    const DU du;
    for (int i = 0; i < k.count; i += int(hn::Lanes(du))) {
        const VU texel = hn::Load(du, k.texel + i), diffuse = hn::Load(du, k.diffuse + i);
        // Stage 0 has no earlier result, so its current colour is the diffuse; stage 1 reads what
        // stage 0 stored in k.colour.
        const VU current = Stage == 0 ? diffuse : hn::Load(du, k.colour + i);
        VU out = pick(s.x, texel, diffuse, current);
        // Y is applied only when stageCombiner found it to be something other than constant white.
        if (s.multiply) out = multiplyColours(out, pick(s.y, texel, diffuse, current));
        hn::Store(out, du, k.colour + i);
    }
}

template <uint32_t Function>
void stageAlphaTest(const SpanContext& c, ChunkScratch& k) {
    const DI di;
    const DU du;
    // Only the low byte of alphaRef is compared, against the top byte of each colour.
    const VI ref = hn::Set(di, int32_t(c.source->draw->alphaRef & 0xFF));
    VU any = hn::Zero(du);
    for (int i = 0; i < k.count; i += int(hn::Lanes(du))) {
        const VI a = hn::BitCast(di, hn::ShiftRight<24>(hn::Load(du, k.colour + i)));
        hn::Mask<DI> pass;
        // Less passes where ref > alpha; the final branch, reached by GreaterEqual, passes where
        // alpha >= ref. Never passes nothing, so the chunk ends dead.
        if constexpr (Function == Compare::Never) pass = hn::FirstN(di, 0);
        else if constexpr (Function == Compare::Less) pass = hn::Gt(ref, a);
        else if constexpr (Function == Compare::Equal) pass = hn::Eq(a, ref);
        else if constexpr (Function == Compare::LessEqual) pass = hn::Not(hn::Gt(a, ref));
        else if constexpr (Function == Compare::Greater) pass = hn::Gt(a, ref);
        else if constexpr (Function == Compare::NotEqual) pass = hn::Not(hn::Eq(a, ref));
        else pass = hn::Not(hn::Gt(ref, a));
        VU m = hn::BitCast(du, hn::VecFromMask(di, pass));
        // ANDed with the depth test's mask when that stage ran, so a pixel must pass both.
        if (k.masked) m = hn::And(m, hn::Load(du, k.mask + i));
        hn::Store(m, du, k.mask + i);
        const int left = k.count - i;
        any = hn::Or(any, left >= int(hn::Lanes(du)) ? m : hn::IfThenElseZero(hn::FirstN(du, size_t(left)), m));
    }
    k.masked = true;
    k.dead = hn::AllTrue(du, hn::Eq(any, hn::Zero(du)));
}

// f * colour + (1 - f) * fog colour on red, green and blue; alpha stays.
template <bool Flat, bool Perspective>
void stageFog(const SpanContext& c, ChunkScratch& k) {
    const DU du;
    const PlaneWalk f(c.source->planes->p[kFog], k);
    const VU fogColour = hn::Set(du, c.source->draw->fogColour);
    const VU alphaMask = hn::Set(du, 0xFF000000u);
    for (int i = 0; i < k.count; i += int(hn::Lanes(du))) {
        // Flat fog uses flatFog as one 0..255 factor for every pixel of the primitive.
        const VU factor = Flat ? hn::Set(du, c.source->planes->flatFog)
                               : toByte(attribute<Perspective>(f, k, i));
        const VU colour = hn::Load(du, k.colour + i);
        // Factor 255 keeps the colour and 0 gives the fog colour: a channel of 200 with fog 0 and
        // factor 128 becomes 100.
        const VU mixed = mixColours(colour, fogColour, pairOf(factor));
        hn::Store(hn::Or(hn::AndNot(alphaMask, mixed), hn::And(colour, alphaMask)), du, k.colour + i);
    }
}

// One side of the blend: x * factor / 255 for a Blend:: factor.
template <uint32_t Factor>
HWY_INLINE VU blendTerm(VU x, VU source) {
    // SrcColour, the one remaining factor passed here, multiplies x by the source colour channel
    // by channel.
    if constexpr (Factor == Blend::Zero) return hn::Zero(DU());
    else if constexpr (Factor == Blend::One) return x;
    else if constexpr (Factor == Blend::SrcAlpha) return scaleColour(x, alphaPairs(source));
    else if constexpr (Factor == Blend::InvSrcAlpha)
        return scaleColour(x, hn::Sub(hn::Set(DU(), 0x00FF00FFu), alphaPairs(source)));
    else return multiplyColours(x, source);
}

template <uint32_t Src, uint32_t Dest>
HWY_INLINE VU blend(VU source, VU dest) {
    // Source-over is done as one mix, so each channel is rounded once rather than twice.
    if constexpr (Src == Blend::SrcAlpha && Dest == Blend::InvSrcAlpha)
        return mixColours(source, dest, alphaPairs(source));
    else if constexpr (Dest == Blend::Zero) return blendTerm<Src>(source, source);
    else if constexpr (Src == Blend::Zero) return blendTerm<Dest>(dest, source);
    else {
        // Other pairs add the two terms with a per-byte saturating add, so each channel stops at
        // 255.
        const DB db;
        return hn::BitCast(DU(), hn::SaturatedAdd(hn::BitCast(db, blendTerm<Src>(source, source)),
                                                  hn::BitCast(db, blendTerm<Dest>(dest, source))));
    }
}

template <uint32_t Src, uint32_t Dest>
void stageBlendStore(const SpanContext& c, ChunkScratch& k) {
    const DU du;
    const int n = int(hn::Lanes(du));
    uint32_t* row = c.colourRow + k.x;
    for (int i = 0; i < k.count; i += n) {
        const VU source = hn::Load(du, k.colour + i);
        VU out = source;
        // An opaque store (One, Zero) never reads the frame.
        if constexpr (!(Src == Blend::One && Dest == Blend::Zero)) out = blend<Src, Dest>(source, loadRow(row, i, k.room));
        // A plain store is used only when no test ran and a whole vector belongs to the chunk.
        // Otherwise, lanes past k.count and pixels that failed a test are left untouched.
        if (!k.masked && k.count - i >= n) {
            hn::StoreU(out, du, row + i);
        } else {
            auto m = hn::FirstN(du, size_t(k.count - i));
            if (k.masked) m = hn::And(m, hn::MaskFromVec(hn::Load(du, k.mask + i)));
            hn::BlendedStore(out, m, du, row + i);
        }
    }
}

// A colour vector split once into 16-bit lanes (red/blue in lo, alpha/green in hi) for a
// run of arithmetic, joined once at the end.
struct Pairs {
    // Each lane holds two 16-bit halves; join expects every half to be at most 255.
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

// A stage combiner over a texel and a flat diffuse colour: X = (texel & mask) | constant.
struct FlatCombiner {
    Pairs xMask, xConstant, yMask, yConstant;
    bool multiply;
    // At stage 0 the current colour is the diffuse, so with one flat diffuse the bits picked by
    // x[1] and x[2] are fixed and fold with x[3] into one constant. For example, diffuse
    // 0x80FFFFFF with x[1] = 0xFF000000 gives 0x80000000.
    FlatCombiner(const StageCombiner& s, uint32_t diffuse) : multiply(s.multiply) {
        const DU du;
        auto pairs = [&](uint32_t v) { return split(hn::Set(du, v)); };
        xMask = pairs(s.x[0]);
        xConstant = pairs((diffuse & (s.x[1] | s.x[2])) | s.x[3]);
        yMask = pairs(s.y[0]);
        yConstant = pairs((diffuse & (s.y[1] | s.y[2])) | s.y[3]);
    }
    Pairs operator()(const Pairs& texel) const {
        const Pairs x = pick(texel, xMask, xConstant);
        if (!multiply) return x;
        const Pairs y = pick(texel, yMask, yConstant);
        return {div255(mul16(x.lo, y.lo)), div255(mul16(x.hi, y.hi))};
    }
};

// The bilinear texels of the pixels [i, i + lanes) from the prepared k.blendedRow, split.
HWY_INLINE Pairs sampleBlendedPairs(const ChunkScratch& k, const TextureSource& t, const PlaneWalk& u, int i) {
    const DF df;
    const DI di;
    const DU du;
    const int n = int(hn::Lanes(du));
    const int w = t.width;
    const VI one = hn::Set(di, 1);
    const VF fx = limited(hn::Sub(hn::Mul(u.at(i), hn::Set(df, float(w))), hn::Set(df, 0.5f)));
    const VF x0 = hn::Floor(fx);
    const VU wx = hn::BitCast(du, hn::NearestInt(hn::Mul(hn::Sub(fx, x0), hn::Set(df, 256.0f))));
    VI p;
    if (t.clampU)
        p = hn::Add(hn::ConvertTo(di, hn::Min(hn::Max(x0, hn::Set(df, -1.0f)), hn::Set(df, float(w - 1)))), one);
    else
        p = hn::Add(hn::ConvertTo(di, x0), one);
    const int a = hn::GetLane(p), b = hn::GetLane(hn::Reverse(di, p));
    const int first = std::min(a, b), spread = std::max(a, b) - first;
    VU left, right;
    if (spread < n) {
        const int start = t.clampU ? first : addressOne(first - 1, false, w) + 1;
        const auto lanes = hn::IndicesFromVec(du, hn::BitCast(du, hn::Sub(p, hn::Set(di, first))));
        left = hn::TableLookupLanes(hn::LoadU(du, k.blendedRow + start), lanes);
        right = hn::TableLookupLanes(hn::LoadU(du, k.blendedRow + start + 1), lanes);
    } else {
        const int32_t* row = reinterpret_cast<const int32_t*>(k.blendedRow);
        if (!t.clampU) p = hn::Add(address(x0, false, float(w)), one);
        left = hn::BitCast(du, hn::GatherIndex(di, row, p));
        right = hn::BitCast(du, hn::GatherIndex(di, row, hn::Add(p, one)));
    }
    const VU wp = pairOf(wx);
    const VU iw = hn::Sub(hn::Set(du, 0x01000100u), wp);
    // alphaOr is applied to both neighbours before the blend, and the result stays split for
    // FlatCombiner.
    const Pairs l = split(hn::Or(left, hn::Set(du, t.alphaOr))), r = split(hn::Or(right, hn::Set(du, t.alphaOr)));
    return {shift8(add16(mul16(l.lo, iw), mul16(r.lo, wp))), shift8(add16(mul16(l.hi, iw), mul16(r.hi, wp)))};
}

// The blend of a split source colour with the frame's packed colour.
template <uint32_t Src, uint32_t Dest>
HWY_INLINE VU blendPairs(const Pairs& source, VU dest) {
    if constexpr (Src == Blend::One && Dest == Blend::Zero) {
        return join(source);
    } else if constexpr (Src == Blend::SrcAlpha && Dest == Blend::InvSrcAlpha) {
        // source.hi holds alpha in its upper 16-bit half, so >> 16 leaves the alpha byte to copy
        // into both halves.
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

// The whole program of an upright textured layer (no depth, alpha test or fog, one stage
// over a flat diffuse colour) in one pass over the row: sample, combine, blend, store.
template <uint32_t Src, uint32_t Dest>
void stageLayer(const SpanContext& c, ChunkScratch& k) {
    const TextureSource& t = c.source->textures[0];
    // Without a texture or a row-constant v, the same layer runs as the four general stages in
    // program order.
    if (!t.texels || !rowConstant(c, t)) {
        stageFlatDiffuse(c, k);
        stageSample<false, 0>(c, k);
        stageCombine<0>(c, k);
        stageBlendStore<Src, Dest>(c, k);
        return;
    }
    prepareBlendedRow(c, k, t);
    const DU du;
    const int n = int(hn::Lanes(du));
    const FlatCombiner combine(c.source->draw->combiners[0], c.source->planes->flatDiffuse);
    const PlaneWalk u(c.source->planes->p[kU], k);
    uint32_t* row = c.colourRow + k.x;
    for (int i = 0; i < k.count; i += n) {
        const Pairs colour = combine(sampleBlendedPairs(k, t, u, i));
        VU out;
        if constexpr (Src == Blend::One && Dest == Blend::Zero) out = join(colour);
        else out = blendPairs<Src, Dest>(colour, loadRow(row, i, k.room));
        // No mask exists on this path, so only the chunk's length limits the store.
        if (k.count - i >= n) hn::StoreU(out, du, row + i);
        else hn::BlendedStore(out, hn::FirstN(du, size_t(k.count - i)), du, row + i);
    }
}

template <uint32_t Src>
SpanStage layerStageFor(uint32_t dest) {
    // Maps the destination factor to a compiled instance; any value not listed gets One.
    switch (dest) {
    case Blend::Zero: return &stageLayer<Src, Blend::Zero>;
    case Blend::SrcAlpha: return &stageLayer<Src, Blend::SrcAlpha>;
    case Blend::InvSrcAlpha: return &stageLayer<Src, Blend::InvSrcAlpha>;
    case Blend::SrcColour: return &stageLayer<Src, Blend::SrcColour>;
    default: return &stageLayer<Src, Blend::One>;
    }
}

SpanStage layerStage(uint32_t src, uint32_t dest) {
    // Any source factor not listed gets One.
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
    // An unknown function gives nullptr, and BuildProgram then adds no alpha test.
    default: return nullptr;
    }
}

bool usesDiffuse(const StageCombiner& s) {
    // Slots 1 and 2 select the diffuse or the current colour, which at stage 0 is the diffuse too;
    // Y counts only when it is multiplied in.
    return s.x[1] || (s.multiply && s.y[1]) || s.x[2] || (s.multiply && s.y[2]);
}
bool usesTexel(const StageCombiner& s) { return s.x[0] || (s.multiply && s.y[0]); }

template <bool Perspective>
void buildColourStages(DrawCommand& d) {
    auto add = [&d](SpanStage s) { d.stages[d.stageCount++] = s; };
    const bool second = d.stageEnabled[0] && d.stageEnabled[1];
    // stageCombine<0> always runs and loads k.diffuse. So diffuse is produced when stage 0 is
    // disabled or when an enabled combiner reads it.
    bool diffuse = !d.stageEnabled[0] || usesDiffuse(d.combiners[0]) || (second && usesDiffuse(d.combiners[1]));
    if (diffuse) add(d.flatDiffuse ? &stageFlatDiffuse : &stageGouraud<Perspective>);
    if (d.stageEnabled[0] && usesTexel(d.combiners[0])) add(&stageSample<Perspective, 0>);
    // Combine 0 always follows its sample; combine 1 comes after it because it reads k.colour.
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
    // An upright single-stage textured draw with a flat diffuse and no perspective, depth, alpha
    // test or fog becomes one fused stage. Whether the row cache applies is decided per chunk
    // inside stageLayer.
    if (!d.perspective && !d.depthTest && !d.alphaTest && !d.fog && d.flatDiffuse && d.stageEnabled[0] &&
        !secondStage && d.stageReadsTexture[0]) {
        add(layerStage(d.srcBlend, d.destBlend));
        return;
    }
    // Comes first, since every perspective attribute read uses the k.w it fills.
    if (d.perspective) add(&stagePerspective);
    // The depth stages need a depth buffer as well as the test being on.
    const bool depth = d.depthTest && d.depth.values;
    // Runs before shading, so chunks where no pixel passes stop before any colour work.
    if (depth) add(&stageDepthTest);
    if (d.perspective) buildColourStages<true>(d);
    else buildColourStages<false>(d);
    // Runs after the colour stages, which produce the alpha it tests.
    if (d.alphaTest)
        if (SpanStage s = alphaTestStage(d.alphaFunc)) add(s);
    // Runs after the alpha test, so pixels it rejects write no depth.
    if (depth && d.depthWrite) add(&stageDepthWrite);
    if (d.fog) {
        if (d.flatFog) add(&stageFog<true, false>);
        else add(d.perspective ? &stageFog<false, true> : &stageFog<false, false>);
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
    // The tail is written with a masked store; a count of zero or less writes nothing.
    if (i < count) hn::BlendedStore(v, hn::FirstN(du, size_t(count - i)), du, to + i);
}

} // namespace HWY_NAMESPACE
} // namespace raster
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace raster {

// HWY_EXPORT builds a table of each target's instance; HWY_DYNAMIC_DISPATCH calls the one for the
// best set the processor supports.
HWY_EXPORT(BuildProgram);

HWY_EXPORT(TargetName);
HWY_EXPORT(FillWords);

void fillWords(uint32_t* to, int count, uint32_t value) { HWY_DYNAMIC_DISPATCH(FillWords)(to, count, value); }

// The stages stored in the draw are function pointers of the chosen target, so drawSpan calls them
// without further dispatch.
void buildSpanProgram(DrawCommand& draw) { HWY_DYNAMIC_DISPATCH(BuildProgram)(draw); }

const char* simdSetName() { return HWY_DYNAMIC_DISPATCH(TargetName)(); }

void drawSpan(const SpanSource& source, int y, int x0, int x1) {
    const DrawCommand& d = *source.draw;
    // These are the row pointers for line y. The depth row is null without a depth buffer, and
    // BuildProgram then adds no depth stage.
    SpanContext context{&source, d.target.pixels + size_t(y) * size_t(d.target.pitch),
                        d.depth.values ? d.depth.values + size_t(y) * size_t(d.depth.pitch) : nullptr};
    // One scratch serves the whole span, so the blended texture row cached in it serves every
    // chunk of the row.
    ChunkScratch k;
    k.y = y;
    for (int x = x0; x < x1; x += kChunk) {
        k.x = x;
        k.count = std::min(kChunk, x1 - x);
        // room counts the pixels left to the target's right edge, bounding loadRow's reads.
        k.room = d.target.width - x;
        // masked and dead are reset per chunk; a dead chunk skips its remaining stages.
        k.masked = k.dead = false;
        for (int i = 0; i < d.stageCount && !k.dead; ++i) d.stages[i](context, k);
    }
}

StageCombiner stageCombiner(uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2,
                            uint32_t alphaOp, uint32_t alphaArg1, uint32_t alphaArg2) {
    constexpr uint32_t kRgb = 0x00FFFFFFu, kAlpha = 0xFF000000u;
    StageCombiner s;
    // Texture selects slot 0, the texel; any other argument selects slot 1, the diffuse.
    auto argument = [](uint32_t arg) { return arg == StageArg::Texture ? 0 : 1; };
    s.x[argument(colourArg1)] |= kRgb;
    // Ops at or above Modulate multiply by a second argument; below it, Y is constant white on
    // those bits.
    if (colourOp >= StageOp::Modulate) s.y[argument(colourArg2)] |= kRgb;
    else s.y[3] |= kRgb;
    // With alpha disabled, alpha comes from the current colour (slot 2), multiplied by white.
    if (alphaOp == StageOp::Disable) {
        s.x[2] |= kAlpha;
        s.y[3] |= kAlpha;
    } else {
        s.x[argument(alphaArg1)] |= kAlpha;
        if (alphaOp >= StageOp::Modulate) s.y[argument(alphaArg2)] |= kAlpha;
        else s.y[3] |= kAlpha;
    }
    // multiply is false only when Y is white on every bit. For example, a colour op below Modulate
    // with arg1 Texture and alpha disabled takes rgb from the texel and alpha from the current
    // colour, with no multiply.
    s.multiply = s.y[3] != ~0u;
    return s;
}

} // namespace raster
#endif

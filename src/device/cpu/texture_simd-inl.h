// Texture sampling of the CPU device's SIMD steps: nearest and bilinear texels with wrap
// or clamp addressing, and the cached blended row of upright quads. Needs
// colour_simd-inl.h first.
//
// Per-target code in Highway's manner: included once for each instruction set by a file
// that includes hwy/foreach_target.h, so it has no ordinary include guard.
#if defined(PLATFORM_CPU_TEXTURE_SIMD_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef PLATFORM_CPU_TEXTURE_SIMD_INL_H_
#undef PLATFORM_CPU_TEXTURE_SIMD_INL_H_
#else
#define PLATFORM_CPU_TEXTURE_SIMD_INL_H_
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


// Integer texel positions in [0, size) from floored float positions.
HWY_INLINE VI address(VF texel, bool clamp, float size) {
    const DF df;
    const VF last = hn::Set(df, size - 1.0f);
    if (clamp) {
        texel = hn::Min(hn::Max(texel, hn::Zero(df)), last);
    } else {
        const VF wraps = hn::Floor(hn::Mul(texel, hn::Set(df, 1.0f / size)));
        texel = hn::Min(hn::Max(hn::NegMulAdd(wraps, hn::Set(df, size), texel), hn::Zero(df)), last);
    }
    return hn::ConvertTo(DI(), texel);
}

// The same from whole texel positions (|position| <= 2^22): integer arithmetic where the
// size is a power of two or the address clamps, as most textures are and do.
HWY_INLINE VI address(VI texel, bool clamp, int size) {
    const DI di;
    if (clamp) return hn::Min(hn::Max(texel, hn::Zero(di)), hn::Set(di, size - 1));
    if ((size & (size - 1)) == 0) return hn::And(texel, hn::Set(di, size - 1));
    return address(hn::ConvertTo(DF(), texel), false, float(size));
}

// Texture coordinates far outside any texture are held where float still counts texels.
HWY_INLINE VF limited(VF v) {
    const DF df;
    return hn::Min(hn::Max(v, hn::Set(df, -4194304.0f)), hn::Set(df, 4194304.0f));
}

HWY_INLINE VU pointSample(const TextureSource& t, VF u, VF v) {
    const DF df;
    const DI di;
    const VI x = address(roundSmall(hn::Floor(limited(hn::Mul(u, hn::Set(df, float(t.width)))))), t.clampU, t.width);
    const VI y = address(roundSmall(hn::Floor(limited(hn::Mul(v, hn::Set(df, float(t.height)))))), t.clampV, t.height);
    const VI index = hn::Add(hn::Mul(y, hn::Set(di, t.pitch)), x);
    return hn::BitCast(DU(), hn::GatherIndex(di, reinterpret_cast<const int32_t*>(t.texels), index));
}

// The four bilinear neighbours of each lane from plain row loads and lane shuffles, where
// the lanes' top-left texels lie within two adjacent rows and fewer columns than a vector
// holds, none at the texture's right or bottom edge (magnified or slightly turned layers).
// xa, xb: left and right columns; ra, rb: upper and lower rows. False: gather instead.
HWY_INLINE bool footprintSample(const TextureSource& t, VI xa, VI xb, VI ra, VI rb, VU& t00, VU& t01,
                                VU& t10, VU& t11) {
    const DI di;
    const DU du;
    const int n = int(hn::Lanes(du));
    const VI one = hn::Set(di, 1);
    if (!hn::AllTrue(di, hn::Eq(xb, hn::Add(xa, one))) || !hn::AllTrue(di, hn::Eq(rb, hn::Add(ra, one))))
        return false;
    // The lanes may hold pixels of more than one row: the least of them gives the window.
    const int left = hn::GetLane(hn::MinOfLanes(di, xa));
    const int top = hn::GetLane(hn::MinOfLanes(di, ra));
    const VI column = hn::Sub(xa, hn::Set(di, left)), row = hn::Sub(ra, hn::Set(di, top));
    const VI zero = hn::Zero(di);
    if (!hn::AllTrue(di, hn::And(hn::Not(hn::Lt(column, zero)), hn::Lt(column, hn::Set(di, n)))) ||
        !hn::AllTrue(di, hn::And(hn::Not(hn::Lt(row, zero)), hn::Lt(row, hn::Set(di, 2)))))
        return false;
    const bool oneRow = hn::AllTrue(di, hn::Eq(row, zero));
    const auto lanes = hn::IndicesFromVec(du, hn::BitCast(du, column));
    // Columns left.. of a row, and left + 1..; lanes past the row's end read 0 and are unused.
    auto fetch = [&](int row, int shift) {
        const uint32_t* at = t.texels + size_t(row) * size_t(t.pitch) + left + shift;
        return hn::TableLookupLanes(loadRow(at, 0, t.width - left - shift), lanes);
    };
    const VU a0 = fetch(top, 0), a1 = fetch(top, 1), b0 = fetch(top + 1, 0), b1 = fetch(top + 1, 1);
    if (oneRow) {
        t00 = a0, t01 = a1, t10 = b0, t11 = b1;
        return true;
    }
    const VU c0 = fetch(top + 2, 0), c1 = fetch(top + 2, 1);
    const auto upper = hn::RebindMask(du, hn::Eq(row, zero));
    t00 = hn::IfThenElse(upper, a0, b0);
    t01 = hn::IfThenElse(upper, a1, b1);
    t10 = hn::IfThenElse(upper, b0, c0);
    t11 = hn::IfThenElse(upper, b1, c1);
    return true;
}

// A texel row or column index wrapped or clamped into [0, size).
inline int addressOne(int i, bool clamp, int size) {
    if (clamp) return std::min(std::max(i, 0), size - 1);
    if ((size & (size - 1)) == 0) return i & (size - 1);
    i %= size;
    return i < 0 ? i + size : i;
}

// The same for the lanes of a row of a turned (or sheared) quad, from the whole texel
// positions of their top-left texels (xi, yi) before wrapping or clamping: u and v are
// affine along the row, so the lanes are in order and the first and the last bound them.
// The window they span must not wrap or clamp anywhere; false: gather instead.
HWY_INLINE bool alongFootprint(const TextureSource& t, VI xi, VI yi, VU& t00, VU& t01, VU& t10,
                               VU& t11) {
    const DI di;
    const DU du;
    const int n = int(hn::Lanes(du));
    const int x0 = hn::GetLane(xi), x1 = hn::GetLane(hn::Reverse(di, xi));
    const int y0 = hn::GetLane(yi), y1 = hn::GetLane(hn::Reverse(di, yi));
    const int lowX = std::min(x0, x1), spread = std::max(x0, x1) - lowX;
    const int lowY = std::min(y0, y1), rows = std::max(y0, y1) - lowY;
    if (spread >= n || rows > 1 || (t.clampU && lowX < 0) || (t.clampV && lowY < 0)) return false;
    const int left = addressOne(lowX, t.clampU, t.width), top = addressOne(lowY, t.clampV, t.height);
    if (left + spread + 1 >= t.width || top + rows + 1 >= t.height) return false;
    const auto lanes = hn::IndicesFromVec(du, hn::BitCast(du, hn::Sub(xi, hn::Set(di, lowX))));
    // Columns left.. of a row, and left + 1..; lanes past the row's end read 0 and are unused.
    auto fetch = [&](int row, int shift) {
        const uint32_t* at = t.texels + size_t(row) * size_t(t.pitch) + left + shift;
        return hn::TableLookupLanes(loadRow(at, 0, t.width - left - shift), lanes);
    };
    const VU a0 = fetch(top, 0), a1 = fetch(top, 1), b0 = fetch(top + 1, 0), b1 = fetch(top + 1, 1);
    if (rows == 0) {
        t00 = a0, t01 = a1, t10 = b0, t11 = b1;
        return true;
    }
    const VU c0 = fetch(top + 2, 0), c1 = fetch(top + 2, 1);
    const auto upper = hn::RebindMask(du, hn::Eq(yi, hn::Set(di, lowY)));
    t00 = hn::IfThenElse(upper, a0, b0);
    t01 = hn::IfThenElse(upper, a1, b1);
    t10 = hn::IfThenElse(upper, b0, c0);
    t11 = hn::IfThenElse(upper, b1, c1);
    return true;
}

// The texels at `index` and index + 1 of each lane, as left and right, from one 64-bit
// gather lane per pair: half the gathered elements of two 32-bit gathers. The caller
// makes sure index + 1 is inside the texture.
HWY_INLINE void gatherPairs(const uint32_t* texels, VI index, VU& left, VU& right) {
    const DU du;
    const hn::Half<DI> dh;
    const hn::Repartition<int64_t, DI> di64;
    const hn::Repartition<uint64_t, DU> du64;
    const VI bytes = hn::ShiftLeft<2>(index);
    const uint64_t* base = reinterpret_cast<const uint64_t*>(texels);
    const VU low = hn::BitCast(du, hn::GatherOffset(du64, base, hn::PromoteTo(di64, hn::LowerHalf(dh, bytes))));
    const VU high = hn::BitCast(du, hn::GatherOffset(du64, base, hn::PromoteTo(di64, hn::UpperHalf(dh, bytes))));
    left = hn::ConcatEven(du, high, low);
    right = hn::ConcatOdd(du, high, low);
}

// The bilinear blend of four neighbours, split only once, left split.
HWY_INLINE Pairs bilinearPairs(VU t00, VU t01, VU t10, VU t11, VU wx, VU wy) {
    return lerpPairs(lerpPairs(split(t00), split(t01), wx), lerpPairs(split(t10), split(t11), wx), wy);
}

// Texel positions up to this far out keep 8 bits of fraction in a float's 24 bits.
constexpr float kNearTexels = 16000.0f;

// True when texel positions u * width and v * height of a row of a turned quad, from its
// segment's first pixel `a` to its last `b` (u and v affine between), are within
// +-kNearTexels, so they may be rounded to 1/256 texel in one step.
inline bool nearTexels(const TextureSource& t, float ua, float ub, float va, float vb) {
    const float w = float(t.width), h = float(t.height);
    auto near = [](float p) { return p > -kNearTexels && p < kNearTexels; };
    return near(ua * w) && near(ub * w) && near(va * h) && near(vb * h);
}

// Whether the footprint test is worth trying for the next vector of a run of vectors: a
// minified texture (the scenes' textures have no smaller levels) spreads a vector's texels
// over more columns than it has lanes, so the test fails vector after vector. After two
// misses in a row it is tried only for every eighth vector until it hits again.
struct FootprintOdds {
    int misses = 0;
    bool worth() { return misses < 2 || (++misses & 7) == 0; }
};

// Bilinear: weights from the fraction of (coordinate * size - 0.5), in 1/256 steps; split.
// Along: the lanes are pixels of a row of a turned quad, in order (see alongFootprint).
// With odds, the footprint test of lanes in any order only when they say so. Near: every
// lane's u * width and v * height lie within +-kNearTexels (see nearTexels).
template <bool Along = false, bool Near = false>
HWY_INLINE Pairs linearSamplePairs(const TextureSource& t, VF u, VF v, FootprintOdds* odds = nullptr) {
    const DF df;
    const DI di;
    const DU du;
    VU wx, wy;
    VI xi, yi;
    if (Near) {
        // The position * 256 (exact) rounded once: its top bits are the floor and its low 8
        // the weight, as below (a weight of 256 there is 0 at the next texel here, which
        // blends the same).
        const VF scale = hn::Set(df, 256.0f), half = hn::Set(df, 0.5f);
        const VI px = roundSmall(hn::Mul(hn::Sub(hn::Mul(u, hn::Set(df, float(t.width))), half), scale));
        const VI py = roundSmall(hn::Mul(hn::Sub(hn::Mul(v, hn::Set(df, float(t.height))), half), scale));
        const VI low = hn::Set(di, 255);
        wx = hn::BitCast(du, hn::And(px, low));
        wy = hn::BitCast(du, hn::And(py, low));
        xi = hn::ShiftRight<8>(px);
        yi = hn::ShiftRight<8>(py);
    } else {
        const VF fx = limited(hn::Sub(hn::Mul(u, hn::Set(df, float(t.width))), hn::Set(df, 0.5f)));
        const VF fy = limited(hn::Sub(hn::Mul(v, hn::Set(df, float(t.height))), hn::Set(df, 0.5f)));
        const VF x0 = hn::Floor(fx), y0 = hn::Floor(fy);
        wx = hn::BitCast(du, roundSmall(hn::Mul(hn::Sub(fx, x0), hn::Set(df, 256.0f))));
        wy = hn::BitCast(du, roundSmall(hn::Mul(hn::Sub(fy, y0), hn::Set(df, 256.0f))));
        xi = roundSmall(x0), yi = roundSmall(y0);
    }
    const VI one = hn::Set(di, 1);
    VU f00, f01, f10, f11;
    if (Along && alongFootprint(t, xi, yi, f00, f01, f10, f11))
        return bilinearPairs(f00, f01, f10, f11, wx, wy);
    const VI xa = address(xi, t.clampU, t.width), xb = address(hn::Add(xi, one), t.clampU, t.width);
    const VI ra = address(yi, t.clampV, t.height), rb = address(hn::Add(yi, one), t.clampV, t.height);
    if (!Along && (!odds || odds->worth())) {
        if (footprintSample(t, xa, xb, ra, rb, f00, f01, f10, f11)) {
            if (odds) odds->misses = 0;
            return bilinearPairs(f00, f01, f10, f11, wx, wy);
        }
        if (odds) ++odds->misses;
    }
    const VI pitch = hn::Set(di, t.pitch);
    const VI ya = hn::Mul(ra, pitch), yb = hn::Mul(rb, pitch);
    if (hn::AllTrue(di, hn::Eq(xb, hn::Add(xa, one)))) {
        gatherPairs(t.texels, hn::Add(ya, xa), f00, f01);
        gatherPairs(t.texels, hn::Add(yb, xa), f10, f11);
        return bilinearPairs(f00, f01, f10, f11, wx, wy);
    }
    const int32_t* base = reinterpret_cast<const int32_t*>(t.texels);
    const VU t00 = hn::BitCast(du, hn::GatherIndex(di, base, hn::Add(ya, xa)));
    const VU t01 = hn::BitCast(du, hn::GatherIndex(di, base, hn::Add(ya, xb)));
    const VU t10 = hn::BitCast(du, hn::GatherIndex(di, base, hn::Add(yb, xa)));
    const VU t11 = hn::BitCast(du, hn::GatherIndex(di, base, hn::Add(yb, xb)));
    return bilinearPairs(t00, t01, t10, t11, wx, wy);
}

HWY_INLINE VU linearSample(const TextureSource& t, VF u, VF v, FootprintOdds* odds = nullptr) {
    return join(linearSamplePairs(t, u, v, odds));
}

// Bilinear sampling where v does not change along the row (upright quads: layers, fades,
// texts): the two texel rows are blended once per drawn row into k.blendedRow, laid out so
// that entry i + 1 is texel i (wrapped or clamped past both ends), and each pixel blends
// entries p and p + 1 of it. Where the pixels of a vector read fewer entries than a
// vector holds (a magnified texture), both come from two plain loads and a lane shuffle;
// elsewhere from gathers.
// The texel rows a row y of the target blends, and the lower one's weight.
inline BlendedRowKey blendedRowKey(const SpanContext& c, const TextureSource& t, int y) {
    const Plane& pv = c.source->planes->p[kV];
    float v = pv.c + pv.dy * float(y);
    v = v == v ? std::min(std::max(v, -4194304.0f), 4194304.0f) : 0.0f;
    const float fy = v * float(t.height) - 0.5f;
    const float top = std::floor(fy);
    BlendedRowKey key;
    key.upper = t.texels + size_t(addressOne(int(top), t.clampV, t.height)) * size_t(t.pitch);
    key.lower = t.texels + size_t(addressOne(int(top) + 1, t.clampV, t.height)) * size_t(t.pitch);
    key.weight = int((fy - top) * 256.0f + 0.5f);
    key.width = t.width;
    key.clamp = t.clampU;
    return key;
}

// Fills a row laid out as k.blendedRow is: entries 1..width from blend(x), which gives the
// vector of entries from texel x on, and the padding past both ends.
template <typename Blend>
inline void fillPaddedRow(uint32_t* row, const TextureSource& t, const Blend& blend) {
    const DU du;
    const int n = int(hn::Lanes(du));
    const int w = t.width;
    for (int x = 0; x < w; x += n) hn::StoreU(blend(x), du, row + 1 + x);
    row[0] = row[t.clampU ? 1 : w];
    if (t.clampU) {
        for (int j = 0; j < kRowPadding; j += n) hn::StoreU(hn::Set(du, row[w]), du, row + w + 1 + j);
    } else if (w >= kRowPadding) {
        for (int j = 0; j < kRowPadding; j += n) hn::StoreU(hn::LoadU(du, row + 1 + j), du, row + w + 1 + j);
    } else {
        for (int j = 0, from = 1; j < kRowPadding; ++j, from = from == w ? 1 : from + 1)
            row[w + 1 + j] = row[from];
    }
}

// The texel columns a segment's pixels read from a row laid out as k.blendedRow is, with a
// column to spare at each end for rounding; whole where they reach the texture's edge (and
// so the padding) or wrap. Filling only these spares the texels a layer does not show
// (zoomed in, or cut by the other triangle of its quad).
inline FilledTexels texelsRead(const SpanContext& c, const TextureSource& t, const Segment& s) {
    FilledTexels whole;
    whole.whole = true;
    const Plane& pu = c.source->planes->p[kU];
    const float row = pu.c + pu.dy * float(s.y), w = float(t.width);
    const float a = (row + pu.dx * float(s.x)) * w - 0.5f;
    const float b = (row + pu.dx * float(s.x + s.count - 1)) * w - 0.5f;
    const float low = std::floor(std::min(a, b)) - 1.0f, high = std::floor(std::max(a, b)) + 2.0f;
    if (!(low > -4194304.0f && high < 4194304.0f) || high - low >= w) return whole;
    const int from = t.clampU ? int(low) : addressOne(int(low), false, t.width);
    const int to = from + int(high - low) + 1;
    if (from <= 0 || to >= t.width) return whole;
    return {from, to, false};
}

// Makes the texels `needed` of a row laid out as k.blendedRow is hold what blend(x) gives
// for the vector of texels from x on, `filled` saying what it holds already (of the same
// rows, else nothing).
template <typename Blend>
inline void fillRowTexels(uint32_t* row, const TextureSource& t, FilledTexels& filled,
                          FilledTexels needed, const Blend& blend) {
    if (filled.holds(needed)) return;
    if (needed.whole) {
        fillPaddedRow(row, t, blend);
        filled = needed;
        return;
    }
    const DU du;
    const int n = int(hn::Lanes(du));
    for (int x = needed.from / n * n; x < needed.to; x += n) hn::StoreU(blend(x), du, row + 1 + x);
    // Where the two overlap or meet, both hold their values.
    if (filled.from < filled.to && needed.from <= filled.to && filled.from <= needed.to)
        filled = {std::min(needed.from, filled.from), std::max(needed.to, filled.to), false};
    else
        filled = needed;
}

// Fills k.blendedRow for the texels segment s of the target reads (unless it holds them).
inline void prepareBlendedRow(const SpanContext& c, ChunkScratch& k, const TextureSource& t,
                              const Segment& s) {
    const BlendedRowKey key = blendedRowKey(c, t, s.y);
    if (!(key == k.blendedKey)) k.blendedFilled = {};
    const VU wv = hn::Set(DU(), uint32_t(key.weight));
    fillRowTexels(k.blendedRow, t, k.blendedFilled, texelsRead(c, t, s), [&](int x) {
        return lerpColours(loadRow(key.upper, x, t.width), loadRow(key.lower, x, t.width), wv);
    });
    k.blendedKey = key;
}

inline bool rowConstant(const SpanContext& c, const TextureSource& t) {
    return t.linear && c.source->planes->p[kV].dx == 0 && t.width <= kMaxTextureRow;
}

// Where the pixels [i, i + lanes) sample the blended row: the entry of each left
// neighbour, as a lane of the block that starts at entry `first` (where the lanes span
// less than a vector), else as an entry to gather from (and `first` is -1); and the
// weight of each right neighbour.
HWY_INLINE void blendedColumns(const TextureSource& t, VF u, int& first, VU& lanes, VU& wx) {
    const DF df;
    const DI di;
    const DU du;
    const int n = int(hn::Lanes(du));
    const int w = t.width;
    const VI one = hn::Set(di, 1);
    const VF fx = limited(hn::Sub(hn::Mul(u, hn::Set(df, float(w))), hn::Set(df, 0.5f)));
    const VF x0 = hn::Floor(fx);
    wx = hn::BitCast(du, roundSmall(hn::Mul(hn::Sub(fx, x0), hn::Set(df, 256.0f))));
    VI p;
    if (t.clampU)
        p = hn::Add(roundSmall(hn::Min(hn::Max(x0, hn::Set(df, -1.0f)), hn::Set(df, float(w - 1)))), one);
    else
        p = hn::Add(roundSmall(x0), one);
    const int a = hn::GetLane(p), b = hn::GetLane(hn::Reverse(di, p));
    const int low = std::min(a, b), spread = std::max(a, b) - low;
    if (spread < n) {
        first = t.clampU ? low : addressOne(low - 1, false, w) + 1;
        lanes = hn::BitCast(du, hn::Sub(p, hn::Set(di, low)));
    } else {
        if (!t.clampU) p = hn::Add(address(x0, false, float(w)), one);
        first = -1;
        lanes = hn::BitCast(du, p);
    }
}

// The bilinear blend of the entries at the given places of a row laid out as
// k.blendedRow is, each entry or-ed with alphaOr first, split.
template <bool Rounded = false>
HWY_INLINE Pairs rowPairsAt(const uint32_t* row, uint32_t alphaOr, int first, VU lanes, VU wx) {
    const DU du;
    VU left, right;
    if (first >= 0) {
        const auto shuffle = hn::IndicesFromVec(du, lanes);
        left = hn::TableLookupLanes(hn::LoadU(du, row + first), shuffle);
        right = hn::TableLookupLanes(hn::LoadU(du, row + first + 1), shuffle);
    } else {
        const DI di;
        const int32_t* entries = reinterpret_cast<const int32_t*>(row);
        const VI p = hn::BitCast(di, lanes);
        left = hn::BitCast(du, hn::GatherIndex(di, entries, p));
        right = hn::BitCast(du, hn::GatherIndex(di, entries, hn::Add(p, hn::Set(di, 1))));
    }
    if (alphaOr != 0) {
        const VU a = hn::Set(du, alphaOr);
        left = hn::Or(left, a);
        right = hn::Or(right, a);
    }
    return lerpPairs<Rounded>(split(left), split(right), wx);
}

// The bilinear texels at the given places of the prepared k.blendedRow, split.
HWY_INLINE Pairs blendedPairsAt(const ChunkScratch& k, const TextureSource& t, int first, VU lanes, VU wx) {
    return rowPairsAt(k.blendedRow, t.alphaOr, first, lanes, wx);
}

// The bilinear texels of the pixels [i, i + lanes) from the prepared k.blendedRow, split.
HWY_INLINE Pairs sampleBlendedPairs(const ChunkScratch& k, const TextureSource& t, const PlaneWalk& u, int i) {
    int first;
    VU lanes, wx;
    blendedColumns(t, u.at(i), first, lanes, wx);
    return blendedPairsAt(k, t, first, lanes, wx);
}

// Bilinear texels of a segment into k.texel, from the blended row (v constant along it).
inline void sampleLinearRow(const SpanContext& c, ChunkScratch& k, const TextureSource& t, const Segment& s) {
    const DU du;
    prepareBlendedRow(c, k, t, s);
    const PlaneWalk u(c.source->planes->p[kU], s);
    for (int i = 0; i < s.count; i += int(hn::Lanes(du)))
        hn::StoreU(join(sampleBlendedPairs(k, t, u, i)), du, k.texel + s.at + i);
}

// The column table's entries of vectors [from, to): u at column x as a PlaneWalk finds it
// on any row, the plane having no dy.
inline void fillColumns(ColumnTable& table, const TextureSource& t, int from, int to) {
    const DF df;
    const DU du;
    const int n = int(hn::Lanes(du));
    for (int j = from; j < to; ++j) {
        const VF u = hn::MulAdd(hn::Set(df, table.dx), hn::Iota(df, float(j * n)), hn::Set(df, table.c));
        int first;
        VU lanes, wx;
        blendedColumns(t, u, first, lanes, wx);
        table.first[j] = first;
        hn::StoreU(hn::Or(hn::ShiftLeft<16>(lanes), wx), du, table.lanes + j * n);
    }
}

// True when k.columns holds (or now holds) the entries of the segment's pixels: u does
// not change down the quad and the target is narrow enough.
inline bool columnsReady(const SpanContext& c, ChunkScratch& k, const TextureSource& t, const Segment& s) {
    const int n = int(hn::Lanes(DU()));
    const Plane& pu = c.source->planes->p[kU];
    const int from = s.x / n, to = (s.x + s.count + n - 1) / n;
    if (pu.dy != 0 || to * n > kMaxColumns) return false;
    ColumnTable& table = k.columns;
    if (table.c != pu.c || table.dx != pu.dx || table.width != t.width || table.clamp != t.clampU ||
        table.lo == table.hi) {
        table.c = pu.c;
        table.dx = pu.dx;
        table.width = t.width;
        table.clamp = t.clampU;
        table.lo = table.hi = from;
    }
    if (from < table.lo) {
        fillColumns(table, t, from, table.lo);
        table.lo = from;
    }
    if (to > table.hi) {
        fillColumns(table, t, table.hi, to);
        table.hi = to;
    }
    return true;
}

// The bilinear blend, for the vector of pixels from column x (a multiple of the vector
// size), of a row laid out as k.blendedRow is, from the column table, split.
template <bool Rounded = false>
HWY_INLINE Pairs columnPairs(const ChunkScratch& k, const uint32_t* row, uint32_t alphaOr, int x) {
    const DU du;
    const VU packed = hn::LoadU(du, k.columns.lanes + x);
    return rowPairsAt<Rounded>(row, alphaOr, k.columns.first[x / int(hn::Lanes(du))],
                               hn::ShiftRight<16>(packed), hn::And(packed, hn::Set(du, 0xFFFFu)));
}

// The bilinear texels of the vector of pixels from column x from the blended row, split.
HWY_INLINE Pairs sampleColumnPairs(const ChunkScratch& k, const TextureSource& t, int x) {
    return columnPairs(k, k.blendedRow, t.alphaOr, x);
}

} // namespace HWY_NAMESPACE
} // namespace raster
HWY_AFTER_NAMESPACE();

#endif

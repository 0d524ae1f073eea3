// Triangle, line and point setup of the CPU device: vertices snapped to a grid of 1/256
// pixel, integer edge functions with the top-left rule (so shared edges are neither
// cracked nor drawn twice), exact row spans, and attribute planes.
#pragma once

#include "device/cpu/raster_types.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace raster {

constexpr int kSubPixelBits = 8;

// A vertex as the setup needs it: fog is the specular alpha (0..255, 255 = no fog).
struct SetupVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t fog;
    float u, v;
};

// Which planes a draw needs; the same for all of its primitives. Triangles leave the
// others out (lines and points set them all).
struct PlaneOptions {
    bool perspective = false; // interpolate with rhw (vertices differ in rhw)
    bool diffuse = true;      // red, green, blue, alpha planes
    bool fog = true;
    bool texture = true; // u, v planes
};

// One edge as a walker over rows: for row y, q(y) = floor(N(y) / divisor) with
// N(y) = n0 + step * y. side > 0: q is the first covered column; side < 0: q is the last
// covered column; side 0 (a horizontal edge, divisor 1): the row is covered when q >= 0.
struct EdgeWalk {
    int64_t n0 = 0, step = 0, divisor = 1;
    int side = 0;
    // q and the remainder N - q * divisor at the triangle's top row, and their change per
    // row (step = qStep * divisor + rStep, 0 <= rStep < divisor), so walking needs no
    // division.
    int64_t qTop = 0, rTop = 0, qStep = 0, rStep = 0;
};

inline int64_t floorDivide(int64_t n, int64_t d) {
    const int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

struct TriangleRows {
    EdgeWalk edges[3];
    int top = 0, bottom = 0; // rows [top, bottom), inside the target
    int left = 0, right = 0; // columns [left, right), inside the target
};

// Sets up a triangle for a target of width x height. False when it is culled (Cull::,
// judged on screen winding), degenerate or covers no pixel centre of the target.
bool setupTriangle(const SetupVertex (&v)[3], uint32_t cullMode, int width, int height,
                   const PlaneOptions& options, TriangleRows& rows, PrimitivePlanes& planes);

// Screen-space derivatives of the texture coordinates at the primitive's centroid
// (texture units per pixel): du/dx, dv/dx, du/dy, dv/dy.
void textureDerivatives(const PrimitivePlanes& planes, bool perspective, float cx, float cy,
                        float (&out)[4]);

// A line as the pixels it leaves by the diamond-exit rule, its last pixel left out: one
// pixel per step along the major axis, the other coordinate rounded to the nearest centre.
struct LineShape {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool xMajor = true;
    int first = 0, last = 0; // major-axis pixel positions, first to last inclusive
    int direction = 1;
};

bool setupLine(const SetupVertex& a, const SetupVertex& b, const PlaneOptions& options,
               LineShape& line, PrimitivePlanes& planes);
void setupPoint(const SetupVertex& a, const PlaneOptions& options, PrimitivePlanes& planes);

// Calls span(y, x0, x1) for each row of [y0, y1) the triangle covers, [x0, x1) non-empty.
template <typename Span>
void forEachSpan(const TriangleRows& t, int y0, int y1, Span&& span) {
    y0 = std::max(y0, t.top);
    y1 = std::min(y1, t.bottom);
    if (y0 >= y1) return;
    struct Walker {
        int64_t q, r, qStep, rStep, divisor;
        int side;
    } w[3];
    for (int i = 0; i < 3; ++i) {
        const EdgeWalk& e = t.edges[i];
        w[i] = {e.qTop, e.rTop, e.qStep, e.rStep, e.divisor, e.side};
        if (y0 > t.top) { // one division rather than a walk down to the band
            const int64_t n = e.n0 + e.step * y0;
            w[i].q = floorDivide(n, e.divisor);
            w[i].r = n - w[i].q * e.divisor;
        }
    }
    // Without branches on the edges' data: whether a remainder carries changes from row
    // to row in no pattern a predictor could learn.
    constexpr int64_t kNone = int64_t(1) << 62;
    for (int y = y0; y < y1; ++y) {
        int64_t left = t.left, right = t.right;
        bool inside = true;
        for (auto& e : w) {
            left = std::max(left, e.side > 0 ? e.q : -kNone);
            right = std::min(right, e.side < 0 ? e.q + 1 : kNone);
            inside &= e.side != 0 || e.q >= 0;
            e.r += e.rStep;
            const int64_t carry = e.r >= e.divisor;
            e.q += e.qStep + carry;
            e.r -= e.divisor & -carry;
        }
        if (inside && left < right) span(y, int(left), int(right));
    }
}

// floor(f) for |f| < 2^31, without the library call the baseline instruction set needs.
inline int floorToInt(float f) {
    const int i = int(f);
    return i - (float(i) > f);
}

// The first x of [lo, hi] where `holds` is true, `holds` being false up to some x and true
// from there on; hi + 1 when it holds nowhere.
template <typename Holds>
int firstWhere(int lo, int hi, Holds&& holds) {
    int count = hi - lo + 1;
    while (count > 0) {
        const int half = count / 2;
        if (holds(lo + half)) {
            count = half;
        } else {
            lo += half + 1;
            count -= half + 1;
        }
    }
    return lo;
}

// Calls run(y, x0, x1) for the pixels of the line inside rows [y0, y1) and columns
// [0, width), adjacent pixels of one row joined into one run.
template <typename Run>
void forEachLineRun(const LineShape& l, int y0, int y1, int width, Run&& run) {
    const float dx = l.x1 - l.x0, dy = l.y1 - l.y0;
    const int low = std::min(l.first, l.last), high = std::max(l.first, l.last);
    if (!l.xMajor) { // one pixel a row
        for (int y = std::max(low, y0); y <= std::min(high, y1 - 1); ++y) {
            const int x = floorToInt(l.x0 + (float(y) - l.y0) * (dx / dy) + 0.5f);
            if (x >= 0 && x < width) run(y, x, x + 1);
        }
        return;
    }
    auto rowAt = [&](int x) { return floorToInt(l.y0 + (float(x) - l.x0) * (dy / dx) + 0.5f); };
    // The row moves monotonically with x (every step of rowAt rounds monotonically), so
    // the columns whose rows lie in [y0, y1) are one range, found by bisection: a band
    // walks only its own part of a long line.
    const bool rising = dy / dx >= 0;
    const int from = std::max(low, 0), to = std::min(high, width - 1);
    const int first = firstWhere(from, to, [&](int x) { return rising ? rowAt(x) >= y0 : rowAt(x) < y1; });
    const int end = firstWhere(first, to, [&](int x) { return rising ? rowAt(x) >= y1 : rowAt(x) < y0; });
    int runY = 0, runStart = 0, runEnd = 0; // the run being gathered, empty at first
    for (int x = first; x < end; ++x) {
        const int y = rowAt(x);
        if (y < y0 || y >= y1) continue;
        if (runEnd == x && runY == y) {
            ++runEnd;
            continue;
        }
        if (runStart < runEnd) run(runY, runStart, runEnd);
        runY = y, runStart = x, runEnd = x + 1;
    }
    if (runStart < runEnd) run(runY, runStart, runEnd);
}

} // namespace raster

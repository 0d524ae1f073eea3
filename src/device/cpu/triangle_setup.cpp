#include "device/cpu/triangle_setup.h"

#include "device/device.h"

#include <cmath>

namespace raster {

namespace {

// Positions beyond this many pixels from the origin are held there; the program clips its
// geometry to the screen, so only broken input gets this far, and the edge products stay
// far inside 64 bits.
constexpr float kPositionLimit = 32768.0f;

int64_t snap(float v) {
    if (!(v == v)) return 0;
    v = std::min(std::max(v, -kPositionLimit), kPositionLimit);
    return std::llround(double(v) * (1 << kSubPixelBits));
}

// Attribute values of one vertex in PlaneIndex order (z and q unscaled).
void attributeValues(const SetupVertex& v, const PlaneOptions& o, double (&a)[kPlaneCount]) {
    const double q = o.perspective ? v.rhw : 1.0;
    a[kZ] = v.z;
    a[kQ] = v.rhw;
    a[kRed] = double(v.diffuse >> 16 & 0xFF) * q;
    a[kGreen] = double(v.diffuse >> 8 & 0xFF) * q;
    a[kBlue] = double(v.diffuse & 0xFF) * q;
    a[kAlpha] = double(v.diffuse >> 24) * q;
    a[kFog] = double(v.fog & 0xFF) * q;
    a[kU] = double(v.u) * q;
    a[kV] = double(v.v) * q;
}

bool needed(int plane, const PlaneOptions& o) {
    switch (plane) {
    case kQ: return o.perspective;
    case kRed:
    case kGreen:
    case kBlue:
    case kAlpha: return o.diffuse;
    case kFog: return o.fog;
    case kU:
    case kV: return o.texture;
    default: return true;
    }
}

void constantPlanes(const SetupVertex& v, const PlaneOptions& o, PrimitivePlanes& planes) {
    double a[kPlaneCount];
    attributeValues(v, o, a);
    for (int i = 0; i < kPlaneCount; ++i) planes.p[i] = Plane{float(a[i]), 0, 0};
    planes.flatDiffuse = v.diffuse;
    planes.flatFog = v.fog & 0xFF;
}

// The edge P -> Q as a row walker. Inside a triangle wound clockwise on screen,
// E(p) = (Qx - Px)(py - Py) - (Qy - Py)(px - Px) >= 0; a pixel centre on the edge counts
// only for a left edge (E grows with x) or a top edge (horizontal, E grows with y).
EdgeWalk edgeWalk(int64_t px, int64_t py, int64_t qx, int64_t qy) {
    const int64_t a = py - qy, b = qx - px; // dE/dx, dE/dy per sub-pixel unit
    const int64_t bias = (a > 0 || (a == 0 && b > 0)) ? 0 : 1;
    const int64_t k = -b * py + (qy - py) * px; // E at pixel (0, 0)
    const int64_t unit = 1 << kSubPixelBits;
    EdgeWalk e;
    if (a > 0) { // first column: ceil((bias - E0) / (unit a))
        e.divisor = unit * a;
        e.n0 = bias + e.divisor - 1 - k;
        e.step = -unit * b;
        e.side = 1;
    } else if (a < 0) { // last column: floor((E0 - bias) / (unit |a|))
        e.divisor = -unit * a;
        e.n0 = k - bias;
        e.step = unit * b;
        e.side = -1;
    } else {
        e.divisor = 1;
        e.n0 = k - bias;
        e.step = unit * b;
        e.side = 0;
    }
    return e;
}

} // namespace

bool setupTriangle(const SetupVertex (&input)[3], uint32_t cullMode, int width, int height,
                   const PlaneOptions& options, TriangleRows& rows, PrimitivePlanes& planes) {
    int64_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = snap(input[i].x);
        y[i] = snap(input[i].y);
    }
    // Positive: clockwise as seen on screen (y down).
    const int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0) return false;
    if (cullMode == Cull::CounterClockwise && area < 0) return false;
    if (cullMode == Cull::Clockwise && area > 0) return false;
    const SetupVertex* v[3] = {&input[0], &input[1], &input[2]};
    if (area < 0) {
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
        std::swap(v[1], v[2]);
    }
    constexpr int64_t unit = 1 << kSubPixelBits;
    auto ceilDiv = [](int64_t n) { return n >= 0 ? (n + unit - 1) / unit : -((-n) / unit); };
    auto floorDiv = [](int64_t n) { return n >= 0 ? n / unit : -((-n + unit - 1) / unit); };
    rows.top = int(std::max<int64_t>(0, ceilDiv(std::min({y[0], y[1], y[2]}))));
    rows.bottom = int(std::min<int64_t>(height, floorDiv(std::max({y[0], y[1], y[2]})) + 1));
    rows.left = int(std::max<int64_t>(0, ceilDiv(std::min({x[0], x[1], x[2]}))));
    rows.right = int(std::min<int64_t>(width, floorDiv(std::max({x[0], x[1], x[2]})) + 1));
    if (rows.top >= rows.bottom || rows.left >= rows.right) return false;
    for (int i = 0; i < 3; ++i) {
        EdgeWalk& e = rows.edges[i];
        e = edgeWalk(x[i], y[i], x[(i + 1) % 3], y[(i + 1) % 3]);
        const int64_t n = e.n0 + e.step * rows.top;
        e.qTop = floorDivide(n, e.divisor);
        e.rTop = n - e.qTop * e.divisor;
        e.qStep = floorDivide(e.step, e.divisor);
        e.rStep = e.step - e.qStep * e.divisor;
    }

    // Planes through the snapped positions, so attributes agree with the covered pixels.
    double px[3], py[3], a[3][kPlaneCount];
    for (int i = 0; i < 3; ++i) {
        px[i] = double(x[i]) / unit;
        py[i] = double(y[i]) / unit;
        attributeValues(*v[i], options, a[i]);
    }
    const double x1 = px[1] - px[0], y1 = py[1] - py[0], x2 = px[2] - px[0], y2 = py[2] - py[0];
    const double det = x1 * y2 - x2 * y1;
    for (int i = 0; i < kPlaneCount; ++i) {
        if (!needed(i, options)) continue;
        const double d1 = a[1][i] - a[0][i], d2 = a[2][i] - a[0][i];
        const double dx = (d1 * y2 - d2 * y1) / det, dy = (d2 * x1 - d1 * x2) / det;
        planes.p[i] = Plane{float(a[0][i] - dx * px[0] - dy * py[0]), float(dx), float(dy)};
    }
    planes.flatDiffuse = v[0]->diffuse;
    planes.flatFog = v[0]->fog & 0xFF;
    return true;
}

void textureDerivatives(const PrimitivePlanes& planes, bool perspective, float cx, float cy,
                        float (&out)[4]) {
    const Plane &u = planes.p[kU], &v = planes.p[kV], &q = planes.p[kQ];
    if (!perspective) {
        out[0] = u.dx;
        out[1] = v.dx;
        out[2] = u.dy;
        out[3] = v.dy;
        return;
    }
    // d(U/Q) = (dU Q - U dQ) / Q^2
    const double qc = q.at(cx, cy), uc = u.at(cx, cy), vc = v.at(cx, cy);
    if (qc == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    const double q2 = qc * qc;
    out[0] = float((u.dx * qc - uc * q.dx) / q2);
    out[1] = float((v.dx * qc - vc * q.dx) / q2);
    out[2] = float((u.dy * qc - uc * q.dy) / q2);
    out[3] = float((v.dy * qc - vc * q.dy) / q2);
}

bool setupLine(const SetupVertex& a, const SetupVertex& b, const PlaneOptions& options,
               LineShape& line, PrimitivePlanes& planes) {
    line.x0 = a.x;
    line.y0 = a.y;
    line.x1 = b.x;
    line.y1 = b.y;
    for (float c : {a.x, a.y, b.x, b.y})
        if (!(std::fabs(c) < kPositionLimit)) return false;
    const float dx = b.x - a.x, dy = b.y - a.y;
    line.xMajor = std::fabs(dx) >= std::fabs(dy);
    const float from = line.xMajor ? a.x : a.y, to = line.xMajor ? b.x : b.y;
    const int start = int(std::floor(from + 0.5f)), end = int(std::floor(to + 0.5f));
    if (start == end) return false;
    line.direction = end > start ? 1 : -1;
    line.first = start;
    line.last = end - line.direction;

    // Attributes along the line: a0 + t (a1 - a0), t the position's projection on it.
    double va[kPlaneCount], vb[kPlaneCount];
    attributeValues(a, options, va);
    attributeValues(b, options, vb);
    const double length2 = double(dx) * dx + double(dy) * dy;
    for (int i = 0; i < kPlaneCount; ++i) {
        const double d = vb[i] - va[i];
        const double gx = d * dx / length2, gy = d * dy / length2;
        planes.p[i] = Plane{float(va[i] - gx * a.x - gy * a.y), float(gx), float(gy)};
    }
    planes.flatDiffuse = a.diffuse;
    planes.flatFog = a.fog & 0xFF;
    return true;
}

void setupPoint(const SetupVertex& a, const PlaneOptions& options, PrimitivePlanes& planes) {
    constantPlanes(a, options, planes);
}

} // namespace raster

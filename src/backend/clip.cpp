#include "backend/clip.h"

#include "backend/vertex_batch.h"
#include "window/frame_profile.h"

#include <cmath>
#include <cstdint>

namespace {

enum Edge { Left, Right, Top, Bottom, EdgeCount };

// A product of a colour byte and a light channel, truncated towards zero. Clamped so
// that a light outside [0, 1] cannot spill into the neighbouring byte.
uint32_t colourByte(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 255.0) return 255;
    return static_cast<uint32_t>(value);
}

uint32_t litColour(uint32_t surfaceColour, const VertexLight& light) {
    const double r = (surfaceColour >> 16) & 0xFF;
    const double g = (surfaceColour >> 8) & 0xFF;
    const double b = surfaceColour & 0xFF;
    return (colourByte(r * light.red) << 16) + (colourByte(g * light.green) << 8) +
           colourByte(b * light.blue);
}

// Vertex fog: f = 255 - trunc(255 / fogDistance x d); specular alpha f, or 0 when f < 0.
// Returns the factor added to the diffuse alpha by fogToAlpha (0 when fogged out).
uint32_t applyFog(const ClipContext& context, TLVertex& vertex, double depth) {
    const double kd = 255.0 / context.fogDistance * depth;
    if (!(kd < 256.0)) { // f < 0, also for non-finite products
        vertex.specular = 0;
        return 0;
    }
    const double truncated = kd > -1.0 ? std::trunc(kd) : 0.0;
    const uint32_t f = static_cast<uint32_t>(255.0 - truncated);
    vertex.specular = f << 24;
    return f << 24;
}

bool outside(int edge, const ScreenVertex& p, double width, double height) {
    switch (edge) {
    case Left: return p.x < 0.0;
    case Right: return p.x > width;
    case Top: return p.y < 0.0;
    default: return p.y > height;
    }
}

// The corner where P->Q crosses the edge at value e of x (alongX) or y.
template <bool Textured>
void cornerOnEdge(const ClipContext& c, int p, int q, bool alongX, double e, ScreenVertex& n,
                  VertexLight& l, TexCoord& t) {
    const ScreenVertex& P = *c.position[p];
    const ScreenVertex& Q = *c.position[q];
    const double dc = alongX ? Q.x - P.x : Q.y - P.y;
    const double dd = e - (alongX ? P.x : P.y);
    if (alongX) {
        n.x = e;
        n.y = (Q.y - P.y) / dc * dd + P.y;
    } else {
        n.y = e;
        n.x = (Q.x - P.x) / dc * dd + P.x;
    }
    n.z = 1.0 / (1.0 / P.z + (1.0 / Q.z - 1.0 / P.z) / dc * dd);
    const VertexLight& lp = *c.light[p];
    const VertexLight& lq = *c.light[q];
    l.red = (lq.red - lp.red) / dc * dd + lp.red;
    l.green = (lq.green - lp.green) / dc * dd + lp.green;
    l.blue = (lq.blue - lp.blue) / dc * dd + lp.blue;
    if constexpr (Textured) {
        const TexCoord& tp = *c.texCoord[p];
        const TexCoord& tq = *c.texCoord[q];
        t.u = (tp.u / P.z + (tq.u / Q.z - tp.u / P.z) / dc * dd) * n.z;
        t.v = (tp.v / P.z + (tq.v / Q.z - tp.v / P.z) / dc * dd) * n.z;
    }
}

template <bool Textured>
void emitTriangle(ClipContext& c) {
    VertexBatch& batch = *c.batch;
    if (batch.count >= batch.capacity - 3) {
        batch.flushTriangles(*c.device);
        batch.count = 0;
    }
    TLVertex* out = batchSlots(batch, 3);
    if (!out) return;
    for (int k = 0; k < 3; ++k) {
        const ScreenVertex& p = *c.position[k];
        const VertexLight& l = *c.light[k];
        TLVertex& v = out[k];
        v.x = static_cast<float>(p.x);
        v.y = static_cast<float>(p.y);
        v.z = depthValue(p.z);
        if constexpr (Textured) {
            v.rhw = static_cast<float>(1.0 / p.z);
            v.diffuse = (colourByte(255.0 * l.red) << 16) + (colourByte(255.0 * l.green) << 8) +
                        colourByte(255.0 * l.blue);
        } else {
            v.rhw = 1.0f;
            v.diffuse = litColour(c.surfaceColour, l);
        }
        // In unsigned arithmetic, so that any transparency gives the low byte of
        // 255 - transparency and none overflows.
        if (c.transparency != -1) v.diffuse += (255u - static_cast<uint32_t>(c.transparency)) << 24;
        if (c.fogDistance != 0.0) {
            const uint32_t fog = applyFog(c, v, p.z);
            if (Textured && c.fogToAlpha) v.diffuse += fog;
        } else if (Textured && c.fogToAlpha) {
            // Without fog the factor is that of no fog, 255: an alpha-blended surface
            // would otherwise get alpha 0 and vanish.
            v.diffuse += 0xFFu << 24;
        }
        if constexpr (Textured) {
            v.u = static_cast<float>(c.texCoord[k]->u);
            v.v = static_cast<float>(c.texCoord[k]->v);
        }
    }
    batch.count += 3;
}

template <bool Textured>
void clipPieces(ClipContext& c);

// Cuts the triangle at `edge`, which `count` (1 or 2) of its corners lie outside, and
// clips the pieces. The new corners live in this frame; the caller's slots come back.
template <bool Textured>
void cutAtEdge(ClipContext& c, int edge, int count) {
    const double width = c.width, height = c.height;
    int o = 0;
    for (int k = 0; k < 3; ++k) {
        const bool out = outside(edge, *c.position[k], width, height);
        if (out == (count == 1)) {
            o = k;
            break;
        }
    }
    const int a = (o + 1) % 3;
    const int b = (o + 2) % 3;
    const bool alongX = edge == Left || edge == Right;
    const double e = edge == Right ? width : edge == Bottom ? height : 0.0;

    ScreenVertex n[2];
    VertexLight l[2];
    TexCoord t[2] = {};
    cornerOnEdge<Textured>(c, o, a, alongX, e, n[0], l[0], t[0]);
    cornerOnEdge<Textured>(c, o, b, alongX, e, n[1], l[1], t[1]);

    ScreenVertex* savedPosition[3] = {c.position[0], c.position[1], c.position[2]};
    VertexLight* savedLight[3] = {c.light[0], c.light[1], c.light[2]};
    TexCoord* savedTexCoord[3] = {c.texCoord[0], c.texCoord[1], c.texCoord[2]};
    auto put = [&](int slot, int corner) {
        c.position[slot] = &n[corner];
        c.light[slot] = &l[corner];
        if (Textured) c.texCoord[slot] = &t[corner];
    };

    if (count == 1) {
        put(o, 0);
        clipPieces<Textured>(c); // N1, A, B
        put(a, 1);
        clipPieces<Textured>(c); // N1, N2, B
    } else {
        put(a, 0);
        put(b, 1);
        clipPieces<Textured>(c); // P, N1, N2
    }

    for (int k = 0; k < 3; ++k) {
        c.position[k] = savedPosition[k];
        c.light[k] = savedLight[k];
        c.texCoord[k] = savedTexCoord[k];
    }
}

template <bool Textured>
void clipPieces(ClipContext& c) {
    const double width = c.width, height = c.height;
    int outCount[EdgeCount] = {};
    for (int edge = 0; edge < EdgeCount; ++edge)
        for (int k = 0; k < 3; ++k)
            if (outside(edge, *c.position[k], width, height)) ++outCount[edge];
    for (int edge = 0; edge < EdgeCount; ++edge)
        if (outCount[edge] == 3) return;
    for (int edge = 0; edge < EdgeCount; ++edge) {
        if (outCount[edge] != 0) {
            cutAtEdge<Textured>(c, edge, outCount[edge]);
            return;
        }
    }
    emitTriangle<Textured>(c);
}

// A line end being clipped: a copy of the caller's corner.
struct LineEnd {
    double x, y, z;
    VertexLight light;
};

// Moves end P to value e of x (alongX) or y, interpolating from the other end Q.
void moveEnd(LineEnd& p, const LineEnd& q, bool alongX, double e) {
    const double pc = alongX ? p.x : p.y;
    const double qc = alongX ? q.x : q.y;
    const double t = (e - qc) / (pc - qc);
    if (alongX) {
        p.y = (p.y - q.y) * t + q.y;
        p.x = e;
    } else {
        p.x = (p.x - q.x) * t + q.x;
        p.y = e;
    }
    p.z = 1.0 / ((1.0 / p.z - 1.0 / q.z) * t + 1.0 / q.z);
    p.light.red = (p.light.red - q.light.red) * t + q.light.red;
    p.light.green = (p.light.green - q.light.green) * t + q.light.green;
    p.light.blue = (p.light.blue - q.light.blue) * t + q.light.blue;
}

// Clips both ends to [0, right] x [0, bottom]; false when the segment is dropped.
bool clipLineEnds(LineEnd& p1, LineEnd& p2, double right, double bottom) {
    if ((p1.y < 0.0 && p2.y < 0.0) || (p1.y > bottom && p2.y > bottom)) return false;
    if (p1.y < 0.0)
        moveEnd(p1, p2, false, 0.0);
    else if (p2.y < 0.0)
        moveEnd(p2, p1, false, 0.0);
    if (p1.y > bottom)
        moveEnd(p1, p2, false, bottom);
    else if (p2.y > bottom)
        moveEnd(p2, p1, false, bottom);
    if ((p1.x < 0.0 && p2.x < 0.0) || (p1.x > right && p2.x > right)) return false;
    if (p1.x < 0.0)
        moveEnd(p1, p2, true, 0.0);
    else if (p2.x < 0.0)
        moveEnd(p2, p1, true, 0.0);
    if (p1.x > right)
        moveEnd(p1, p2, true, right);
    else if (p2.x > right)
        moveEnd(p2, p1, true, right);
    return true;
}

void writeLineVertex(const ClipContext& c, const LineEnd& end, TLVertex& v) {
    v.x = static_cast<float>(end.x);
    v.y = static_cast<float>(end.y);
    v.z = depthValue(end.z);
    v.rhw = 1.0f;
    v.diffuse = litColour(c.surfaceColour, end.light);
    if (c.fogDistance != 0.0) applyFog(c, v, end.z);
}

} // namespace

TLVertex* batchSlots(VertexBatch& batch, int n) {
    if (!batch.writable() || batch.count < 0 || batch.count + n > batch.capacity) return nullptr;
    return batch.vertices + batch.count;
}

float depthValue(double depth) { return static_cast<float>(1.0 - 2.0 / (depth + 2.0)); }

// The entry points mark the Clipping zone for a profile: two stores, nothing read.
void clipTriangle(ClipContext& context) {
    const ZoneScope zone(ProfileZone::Clipping);
    clipPieces<false>(context);
}

void clipTexturedTriangle(ClipContext& context) {
    const ZoneScope zone(ProfileZone::Clipping);
    clipPieces<true>(context);
}

void clipLine(ClipContext& context, int i, int j) {
    const ZoneScope zone(ProfileZone::Clipping);
    const ScreenVertex& a = *context.position[i];
    const ScreenVertex& b = *context.position[j];
    if (std::fabs(a.y - b.y) < 0.6 && std::fabs(a.x - b.x) < 0.6) return;

    VertexBatch& batch = *context.batch;
    if (batch.count >= batch.capacity - 2) {
        batch.flushLines(*context.device);
        batch.count = 0;
    }

    const double right = context.width - 1.0;
    const double bottom = context.height - 1.0;
    LineEnd p1{a.x, a.y, a.z, *context.light[i]};
    LineEnd p2{b.x, b.y, b.z, *context.light[j]};
    auto inside = [&](const LineEnd& p) {
        return p.x >= 0.0 && p.x <= right && p.y >= 0.0 && p.y <= bottom;
    };
    if (!(inside(p1) && inside(p2)) && !clipLineEnds(p1, p2, right, bottom)) return;

    TLVertex* out = batchSlots(batch, 2);
    if (!out) return;
    writeLineVertex(context, p1, out[0]);
    writeLineVertex(context, p2, out[1]);
    batch.count += 2;
}

void drawWireTriangle(ClipContext& context) {
    clipLine(context, 0, 1);
    clipLine(context, 0, 2);
    clipLine(context, 1, 2);
}

bool isBackFacing(const ClipContext& context) {
    const ScreenVertex& p0 = *context.position[0];
    const ScreenVertex& p1 = *context.position[1];
    const ScreenVertex& p2 = *context.position[2];
    return (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x) <= 0.0;
}

/*
 * Generates the show's meshes in code. Each function first lays points out on a regular grid
 * (rings, stacks, rows or box corners) and then joins neighbouring points by index arithmetic.
 * Shapes that close on themselves wrap their indices with modulo. Most triangles go through
 * addTriangleFacing with an outward hint, usually from the shape's local centre to the face's
 * midpoint, so the winding is not worked out by hand; thin pieces use addDoubleSided instead. The
 * dust positions come from a seeded Random, so one seed always gives the same mesh.
 */
#include "meshes.h"

#include "random.h"

#include <cmath>

namespace gen {

// Points are stored ring by ring: tube step j of ring i is index i * segmentsTube + j. For
// example, with segmentsTube 8, ring 2, step 3 is index 19. The ring lies in the xy plane, and
// `twist` shifts every tube angle by the same amount.
Mesh makeTorus(double major, double minor, int segmentsAround, int segmentsTube, double twist) {
    Mesh m;
    for (int i = 0; i < segmentsAround; ++i) {
        double u = 2 * kPi * i / segmentsAround;
        for (int j = 0; j < segmentsTube; ++j) {
            double v = 2 * kPi * j / segmentsTube + radians(twist);
            double r = major + minor * std::cos(v);
            m.addPoint({r * std::cos(u), r * std::sin(u), minor * std::sin(v)});
        }
    }
    // The hint for each quad points from the major-circle point halfway between rings i and i2 to
    // the midpoint of the quad's diagonal a-c. Both triangles share it.
    for (int i = 0; i < segmentsAround; ++i) {
        int i2 = (i + 1) % segmentsAround;
        double u = 2 * kPi * (i + 0.5) / segmentsAround;
        for (int j = 0; j < segmentsTube; ++j) {
            int j2 = (j + 1) % segmentsTube;
            int a = i * segmentsTube + j, b = i2 * segmentsTube + j;
            int c = i2 * segmentsTube + j2, d = i * segmentsTube + j2;
            V3 centre{major * std::cos(u), major * std::sin(u), 0};
            V3 mid = (m.points[a] + m.points[c]) * 0.5;
            V3 out = mid - centre;
            m.addTriangleFacing(a, b, c, out);
            m.addTriangleFacing(a, c, d, out);
        }
    }
    return m;
}

// Samples sit at t = i / samples, so t = 1 is never sampled; the tube closes by wrapping index
// samples - 1 back to 0. centres[1] is read, so samples must be at least 2.
Mesh makeTubeAlong(const std::function<V3(double)>& curve, int samples, double radius, int sides) {
    Mesh m;
    std::vector<V3> centres(samples);
    for (int i = 0; i < samples; ++i) centres[i] = curve(static_cast<double>(i) / samples);
    // A frame that turns smoothly along the curve (parallel transport of a start normal).
    V3 tangent0 = normalised(centres[1] - centres[samples - 1]);
    // The start normal is the first tangent crossed with the y axis. The x axis is used instead
    // when the tangent lies within about 26 degrees of y (|y| >= 0.9), which keeps the cross
    // product well away from zero length.
    V3 normal = normalised(cross(tangent0, std::abs(tangent0.y) < 0.9 ? V3{0, 1, 0} : V3{1, 0, 0}));
    for (int i = 0; i < samples; ++i) {
        // The tangent is a central difference of the two neighbouring centres, wrapping at both
        // ends.
        V3 t = normalised(centres[(i + 1) % samples] - centres[(i + samples - 1) % samples]);
        // This strips the normal's component along the new tangent and renormalises it. The normal
        // is carried forward from the previous ring rather than rebuilt, so the ring orientation
        // turns gradually.
        normal = normalised(normal - t * dot(normal, t));
        V3 binormal = cross(t, normal);
        for (int j = 0; j < sides; ++j) {
            double a = 2 * kPi * j / sides;
            m.addPoint(centres[i] + (normal * std::cos(a) + binormal * std::sin(a)) * radius);
        }
    }
    for (int i = 0; i < samples; ++i) {
        int i2 = (i + 1) % samples;
        for (int j = 0; j < sides; ++j) {
            int j2 = (j + 1) % sides;
            int a = i * sides + j, b = i2 * sides + j, c = i2 * sides + j2, d = i * sides + j2;
            V3 out = (m.points[a] + m.points[c]) * 0.5 - (centres[i] + centres[i2]) * 0.5;
            m.addTriangleFacing(a, b, c, out);
            m.addTriangleFacing(a, c, d, out);
        }
    }
    return m;
}

// The angle p * phi goes around the y axis in the xz plane while q * phi swings the point around
// the tube. For example, t = 0 gives (major + minor, 0, 0).
V3 torusKnotPoint(double t, int p, int q, double major, double minor) {
    double phi = 2 * kPi * t;
    double r = major + minor * std::cos(q * phi);
    return {r * std::cos(p * phi), minor * std::sin(q * phi), r * std::sin(p * phi)};
}

// Index layout: 0 is the top pole, then stacks - 1 rings of `slices` points, then the bottom pole.
// With slices 8 and stacks 4, the rings use indices 1 to 24 and the bottom pole is 25.
Mesh makeSphere(double radius, int slices, int stacks, bool inward) {
    Mesh m;
    int top = m.addPoint({0, radius, 0});
    for (int s = 1; s < stacks; ++s) {
        // Latitude runs from 90 degrees down in steps of 180 / stacks. Stack s only runs from 1 to
        // stacks - 1, so no ring sits on a pole.
        double lat = kPi / 2 - kPi * s / stacks;
        for (int i = 0; i < slices; ++i) {
            double lon = 2 * kPi * i / slices;
            m.addPoint({radius * std::cos(lat) * std::cos(lon), radius * std::sin(lat),
                        radius * std::cos(lat) * std::sin(lon)});
        }
    }
    int bottom = m.addPoint({0, -radius, 0});
    double side = inward ? -1 : 1;
    // i % slices lets i = slices wrap to the first point of the same ring.
    auto ring = [&](int s, int i) { return 1 + (s - 1) * slices + (i % slices); };
    for (int i = 0; i < slices; ++i) {
        int a = ring(1, i), b = ring(1, i + 1);
        // The sum of two ring points points away from the centre at that latitude; `side` reverses
        // it for a sphere seen from inside.
        m.addTriangleFacing(top, a, b, (m.points[a] + m.points[b]) * side);
        int c = ring(stacks - 1, i), d = ring(stacks - 1, i + 1);
        m.addTriangleFacing(bottom, c, d, (m.points[c] + m.points[d]) * side);
    }
    // These are the stacks - 2 bands between consecutive rings, two triangles per quad.
    for (int s = 1; s < stacks - 1; ++s)
        for (int i = 0; i < slices; ++i) {
            int a = ring(s, i), b = ring(s, i + 1), c = ring(s + 1, i + 1), d = ring(s + 1, i);
            V3 out = (m.points[a] + m.points[c]) * (0.5 * side);
            m.addTriangleFacing(a, b, c, out);
            m.addTriangleFacing(a, c, d, out);
        }
    return m;
}

// Corner i takes +x from bit 1, +y from bit 2 and +z from bit 4. For example, corner 6 is (-x, +y,
// +z), and the face table below names corners by these numbers.
Mesh makeBox(V3 centre, V3 size, bool withBottom) {
    Mesh m;
    V3 h = size * 0.5;
    for (int i = 0; i < 8; ++i)
        m.addPoint({centre.x + ((i & 1) ? h.x : -h.x), centre.y + ((i & 2) ? h.y : -h.y),
                    centre.z + ((i & 4) ? h.z : -h.z)});
    // Faces as corner bit patterns, with their outward direction.
    struct Side {
        int a, b, c, d;
        V3 out;
    };
    const Side sides[] = {
        {2, 3, 7, 6, {0, 1, 0}},  {0, 1, 5, 4, {0, -1, 0}}, {1, 3, 7, 5, {1, 0, 0}},
        {0, 2, 6, 4, {-1, 0, 0}}, {4, 5, 7, 6, {0, 0, 1}},  {0, 1, 3, 2, {0, 0, -1}},
    };
    for (const Side& s : sides) {
        // Only the face pointing down (negative y) is skipped, giving 10 triangles instead of 12.
        if (!withBottom && s.out.y < 0) continue;
        m.addTriangleFacing(s.a, s.b, s.c, s.out);
        m.addTriangleFacing(s.a, s.c, s.d, s.out);
    }
    return m;
}

// Corners that differ in one bit share an edge. Emitting the edge only from the corner with that
// bit clear writes each edge once: 8 corners times 3 bits, halved, gives 12 lines.
Mesh makeBoxEdges(V3 centre, V3 size) {
    Mesh m;
    V3 h = size * 0.5;
    for (int i = 0; i < 8; ++i)
        m.addPoint({centre.x + ((i & 1) ? h.x : -h.x), centre.y + ((i & 2) ? h.y : -h.y),
                    centre.z + ((i & 4) ? h.z : -h.z)});
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if (!(i & bit)) m.addLine(i, i | bit);
    return m;
}

// Index 0 is the apex at y = top, 1 is the foot at y = -bottom, and the ring starts at 2. Each
// hint is the ring edge's midpoint lifted or lowered by 0.3 * radius, so the upper and lower
// triangles on the same edge face opposite ways.
Mesh makeBipyramid(double radius, double top, double bottom, int sides, double twist) {
    Mesh m;
    int apex = m.addPoint({0, top, 0});
    int foot = m.addPoint({0, -bottom, 0});
    for (int i = 0; i < sides; ++i) {
        double a = 2 * kPi * i / sides + radians(twist);
        m.addPoint({radius * std::cos(a), 0, radius * std::sin(a)});
    }
    for (int i = 0; i < sides; ++i) {
        int a = 2 + i, b = 2 + (i + 1) % sides;
        V3 mid = (m.points[a] + m.points[b]) * 0.5;
        m.addTriangleFacing(apex, a, b, mid + V3{0, 0.3 * radius, 0});
        m.addTriangleFacing(foot, a, b, mid - V3{0, 0.3 * radius, 0});
    }
    return m;
}

// Each line gets its own two points, with none shared: cells 10 gives 22 lines and 44 points.
Mesh makeGridLines(double size, int cells, double height) {
    Mesh m;
    double half = size / 2;
    for (int i = 0; i <= cells; ++i) {
        double c = -half + size * i / cells;
        m.addLine(m.addPoint({c, height, -half}), m.addPoint({c, height, half}));
        m.addLine(m.addPoint({-half, height, c}), m.addPoint({half, height, c}));
    }
    return m;
}

// Points interleave inner and outer at the same angle: index 2i is inner and 2i + 1 is outer.
Mesh makeAnnulus(double inner, double outer, int segments) {
    Mesh m;
    for (int i = 0; i < segments; ++i) {
        double a = 2 * kPi * i / segments;
        m.addPoint({inner * std::cos(a), inner * std::sin(a), 0});
        m.addPoint({outer * std::cos(a), outer * std::sin(a), 0});
    }
    for (int i = 0; i < segments; ++i) {
        int a = 2 * i, b = 2 * i + 1, c = 2 * ((i + 1) % segments) + 1,
            d = 2 * ((i + 1) % segments);
        m.addDoubleSided(a, b, c);
        m.addDoubleSided(a, c, d);
    }
    return m;
}

// There are (cells + 1)^2 points, in rows along x stepping in z. For cells 2, the first cell is a
// = 0, b = 1, c = 4, d = 3.
Mesh makeGroundGrid(double size, int cells, double height) {
    Mesh m;
    double half = size / 2;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            m.addPoint({-half + size * i / cells, height, -half + size * j / cells});
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            int a = j * (cells + 1) + i, b = a + 1, c = a + cells + 2, d = a + cells + 1;
            m.addTriangleFacing(a, b, c, {0, 1, 0});
            m.addTriangleFacing(a, c, d, {0, 1, 0});
        }
    return m;
}

// Each mote is a triangle with corners 2.1 radians apart around a random centre, two of them
// pushed 0.3 * size off the plane in opposite z directions. The per-mote draw order (x, y, z,
// angle) fixes every position for a given seed.
Mesh makeDust(int count, V3 halfExtent, double size, uint64_t seed) {
    Random random(seed);
    Mesh m;
    for (int i = 0; i < count; ++i) {
        V3 c{random.range(-halfExtent.x, halfExtent.x), random.range(-halfExtent.y, halfExtent.y),
             random.range(-halfExtent.z, halfExtent.z)};
        double a = random.range(0, 2 * kPi);
        int p0 = m.addPoint(c + V3{std::cos(a), std::sin(a), 0} * size);
        int p1 = m.addPoint(c + V3{std::cos(a + 2.1), std::sin(a + 2.1), 0.3} * size);
        int p2 = m.addPoint(c + V3{std::cos(a + 4.2), std::sin(a + 4.2), -0.3} * size);
        m.addDoubleSided(p0, p1, p2);
    }
    return m;
}

} // namespace gen

// Meshes built in code for the show's objects. All sizes in metres; every triangle is wound
// so that it is seen from the outside (or from the side named).
#pragma once

#include "lwob_writer.h"

#include <functional>

namespace gen {

// A ring around the z axis: tube of radius `minor` around a circle of radius `major`.
// `twist` turns the tube's cross-section (degrees), e.g. 45 for a diamond profile.
Mesh makeTorus(double major, double minor, int segmentsAround, int segmentsTube, double twist = 0);

// A closed tube of radius `radius` following `curve(t)` for t in [0, 1).
Mesh makeTubeAlong(const std::function<V3(double)>& curve, int samples, double radius, int sides);

// The (p, q) torus knot around the y axis.
V3 torusKnotPoint(double t, int p, int q, double major, double minor);

// A latitude-longitude sphere; `inward` makes it visible from inside (a sky).
Mesh makeSphere(double radius, int slices, int stacks, bool inward = false);

// A box standing on y = base (top, bottom omitted, and four sides).
Mesh makeBox(V3 centre, V3 size, bool withBottom = false);

// The twelve edges of a box as two-point polygons.
Mesh makeBoxEdges(V3 centre, V3 size);

// A crystal: two pyramids joined at a ring of `sides` points of radius `radius`.
Mesh makeBipyramid(double radius, double top, double bottom, int sides, double twist = 0);

// Lines on the plane y = height: a square grid of `cells` cells per side, `size` wide.
Mesh makeGridLines(double size, int cells, double height);

// A flat ring in the xy plane, seen from both sides.
Mesh makeAnnulus(double inner, double outer, int segments);

// A flat square of cells in the plane y = height, seen from above.
Mesh makeGroundGrid(double size, int cells, double height);

// Small triangles scattered in a box (seen from both sides), for dust and stars.
Mesh makeDust(int count, V3 halfExtent, double size, uint64_t seed);

} // namespace gen

// Renderers lit once per point with point normals: smooth shading, and the edges of the
// outline list. The light is computed before any polygon and carried into the cuts.
#include "backend/vertex_batch.h"
#include "pipeline/lighting.h"
#include "pipeline/surface.h"
#include "pipeline/transform.h"

namespace {

// The point light of the whole object: `start` plus every light, with point normals.
void lightAllPoints(SceneObject& object, const LightList& lights, const VertexLight& start) {
    // Normals and colours are rebuilt from this frame's viewPoints; resetting colours to `start`
    // keeps light from earlier frames from adding up.
    computePointNormals(object);
    setColours(object, start);
    for (const auto& light : lights) lightPoints(object, *light);
}

// Runs after clipNear, so each slot's camera-space position, cut corners included, becomes a
// screen position in place.
void projectSlots(const SceneObject& object, CornerSlots& slots) {
    for (ScreenVertex& p : slots.position) projectPoint(object, p);
}

// Back-facing triangles are dropped before any clipping.
void clipIfFacing(ClipContext& clip, bool textured) {
    if (isBackFacing(clip)) return;
    textured ? clipTexturedTriangle(clip) : clipTriangle(clip);
}

void drawSmoothPolygons(SceneObject& object, const DrawContext& context, bool textured) {
    lightAllPoints(object, context.lights, textured ? context.ambient : VertexLight{0, 0, 0});
    ClipContext clip = objectContext(context);
    CornerSlots slots;
    for (Polygon& polygon : object.polygons) {
        // -1 rejects the polygon; otherwise the result is the count of corners behind the near
        // plane, 0 to 2.
        const int nearCount = prepareTriangle(object, polygon, true, context);
        if (nearCount < 0) continue;
        clip.surfaceColour = polygon.colour;
        if (nearCount == 0) {
            // No corner is cut, so the clip reads the object's own arrays and nothing is copied.
            pointAtArrays(clip, object, polygon);
            clipIfFacing(clip, textured);
            continue;
        }
        loadSlots(slots, object, polygon);
        // One corner behind leaves a quad, drawn as two triangles; two behind leave one smaller
        // triangle.
        clipNear(slots, nearCount, true, textured);
        projectSlots(object, slots);
        pointAtSlots(clip, slots);
        clipIfFacing(clip, textured);
        if (nearCount == 1) {
            // Slot a now holds the second cut point in camera space, so only it is projected again
            // while the other two slots keep their screen positions; the first triangle must
            // already be drawn, as it read slot a.
            useSecondPoint(slots);
            projectPoint(object, slots.position[slots.a]);
            // N1, N2, B runs against the polygon; swapping two corners restores its winding.
            static constexpr int swapped[3] = {1, 0, 2};
            pointAtSlots(clip, slots, swapped);
            clipIfFacing(clip, textured);
        }
    }
}

} // namespace

void drawSmooth(SceneObject& object, const DrawContext& context) {
    drawSmoothPolygons(object, context, false);
}

void drawSmoothTextured(SceneObject& object, const DrawContext& context) {
    bindObjectTexture(object, context);
    drawSmoothPolygons(object, context, true);
    finishTexturedObject(context);
}

void drawOutline(SceneObject& object, const DrawContext& context) {
    lightAllPoints(object, context.lights, context.ambient);
    ClipContext clip = objectContext(context);
    CornerSlots slots;
    const int limit = cornerLimit(object);
    for (Polygon& polygon : object.polygons) {
        // A two-point polygon is a single line; if either end is behind the near plane the line is
        // dropped, as its ends are not cut here.
        if (polygon.index[2] == -1) {
            const int i0 = polygon.index[0], i1 = polygon.index[1];
            if (i0 < 0 || i1 < 0 || i0 >= limit || i1 >= limit) continue;
            if (object.viewPoints[i0].z < kNearPlane || object.viewPoints[i1].z < kNearPlane)
                continue;
            clip.position[0] = &object.screenPoints[i0];
            clip.position[1] = &object.screenPoints[i1];
            clip.light[0] = &object.colours[i0];
            clip.light[1] = &object.colours[i1];
            clip.surfaceColour = polygon.colour;
            clipLine(clip, 1, 0);
            continue;
        }
        const int nearCount = prepareTriangle(object, polygon, true, context);
        if (nearCount < 0) continue;
        clip.surfaceColour = polygon.colour;
        if (nearCount == 0) {
            pointAtArrays(clip, object, polygon);
            // No facing test is made here, so back faces draw their edges as well.
            drawWireTriangle(clip);
            continue;
        }
        loadSlots(slots, object, polygon);
        clipNear(slots, nearCount, true, false);
        projectSlots(object, slots);
        // The clip points into the slots, so replacing slot a below changes what the later
        // clipLine reads without pointing again.
        pointAtSlots(clip, slots);
        if (nearCount == 1) {
            // With one corner behind, the edges drawn are the cut point on D–A to A, A to B, and
            // the second cut point to B; the segment joining the two cut points lies on the near
            // plane and is not drawn.
            clipLine(clip, slots.d, slots.a);
            clipLine(clip, slots.a, slots.b);
            useSecondPoint(slots);
            projectPoint(object, slots.position[slots.a]);
            clipLine(clip, slots.a, slots.b);
        } else {
            // With two behind, the corner in front joins each cut point; the cut edge between them
            // is not drawn.
            clipLine(clip, slots.d, slots.a);
            clipLine(clip, slots.d, slots.b);
        }
    }
}

// Renderers lit once per point with point normals: smooth shading, and the edges of the
// outline list. The light is computed before any polygon and carried into the cuts.
#include "backend/vertex_batch.h"
#include "pipeline/surface.h"

namespace {

// The point light of the whole object: `start` plus every light, with point normals.
void lightAllPoints(SceneObject& object, const LightList& lights, const VertexLight& start) {
    object.computePointNormals();
    object.setColours(start);
    for (const auto& light : lights) object.lightPoints(*light);
}

void projectSlots(const SceneObject& object, CornerSlots& slots) {
    for (ScreenVertex& p : slots.position) object.projectPoint(p);
}

void clipIfFacing(ClipContext& context, bool textured) {
    if (isBackFacing(context)) return;
    textured ? clipTexturedTriangle(context) : clipTriangle(context);
}

void drawSmoothPolygons(SceneObject& object, const LightList& lights, bool textured) {
    lightAllPoints(object, lights, textured ? ambientOf(object) : VertexLight{0, 0, 0});
    ClipContext context = objectContext(object);
    CornerSlots slots;
    for (Polygon& polygon : object.polygons) {
        const int nearCount = prepareTriangle(object, polygon, true);
        if (nearCount < 0) continue;
        context.surfaceColour = polygon.colour;
        if (nearCount == 0) {
            pointAtArrays(context, object, polygon);
            clipIfFacing(context, textured);
            continue;
        }
        loadSlots(slots, object, polygon);
        clipNear(slots, nearCount, true, textured);
        projectSlots(object, slots);
        pointAtSlots(context, slots);
        clipIfFacing(context, textured);
        if (nearCount == 1) {
            useSecondPoint(slots);
            object.projectPoint(slots.position[slots.a]);
            // N1, N2, B runs against the polygon; swapping two corners restores its winding.
            static constexpr int swapped[3] = {1, 0, 2};
            pointAtSlots(context, slots, swapped);
            clipIfFacing(context, textured);
        }
    }
}

bool canDraw(const SceneObject& object) { return object.device && object.triangleBatch; }

} // namespace

void SceneObject::drawSmooth(const LightList& lights) {
    if (!canDraw(*this)) return;
    drawSmoothPolygons(*this, lights, false);
}

void SceneObject::drawSmoothTextured(const LightList& lights) {
    if (!canDraw(*this)) return;
    bindObjectTexture(*this);
    drawSmoothPolygons(*this, lights, true);
    finishTexturedObject(*this);
}

void SceneObject::drawOutline(const LightList& lights) {
    if (!canDraw(*this)) return;
    lightAllPoints(*this, lights, ambientOf(*this));
    ClipContext context = objectContext(*this);
    CornerSlots slots;
    const int limit = cornerLimit(*this);
    for (Polygon& polygon : polygons) {
        if (polygon.index[2] == -1) {
            const int i0 = polygon.index[0], i1 = polygon.index[1];
            if (i0 < 0 || i1 < 0 || i0 >= limit || i1 >= limit) continue;
            if (viewPoints[i0].z < kNearPlane || viewPoints[i1].z < kNearPlane) continue;
            context.position[0] = &screenPoints[i0];
            context.position[1] = &screenPoints[i1];
            context.light[0] = &colours[i0];
            context.light[1] = &colours[i1];
            context.surfaceColour = polygon.colour;
            clipLine(context, 1, 0);
            continue;
        }
        const int nearCount = prepareTriangle(*this, polygon, true);
        if (nearCount < 0) continue;
        context.surfaceColour = polygon.colour;
        if (nearCount == 0) {
            pointAtArrays(context, *this, polygon);
            drawWireTriangle(context);
            continue;
        }
        loadSlots(slots, *this, polygon);
        clipNear(slots, nearCount, true, false);
        projectSlots(*this, slots);
        pointAtSlots(context, slots);
        if (nearCount == 1) {
            clipLine(context, slots.d, slots.a);
            clipLine(context, slots.a, slots.b);
            useSecondPoint(slots);
            projectPoint(slots.position[slots.a]);
            clipLine(context, slots.a, slots.b);
        } else {
            clipLine(context, slots.d, slots.a);
            clipLine(context, slots.d, slots.b);
        }
    }
}

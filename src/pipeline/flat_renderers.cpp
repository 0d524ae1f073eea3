// Flat-lit renderers: every corner of a polygon is lit with the polygon's face normal.
#include "backend/vertex_batch.h"
#include "pipeline/surface.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

struct FlatStyle {
    bool textured;
    bool edges;       // faces and their edges (the transparent outline list)
    bool facingTest;  // only faces turned towards the eye
    bool farTest;
};

// Ambient plus every light at one camera-space point with the face normal.
void lightPoint(const SceneObject& object, const LightList& lights, const Vec3& point,
                const Vec3& normal, VertexLight& colour) {
    colour = ambientOf(object);
    for (const auto& light : lights) object.lightVertex(point, colour, normal, *light);
}

void lightAndProjectSlot(const SceneObject& object, const LightList& lights, const Vec3& normal,
                         CornerSlots& slots, int k) {
    ScreenVertex& p = slots.position[k];
    lightPoint(object, lights, Vec3{p.x, p.y, p.z}, normal, slots.light[k]);
    object.projectPoint(p);
}

// Hands the triangle the context points at to the clipper, then its listed edges to the
// line batch.
void emit(ClipContext& context, const SceneObject& object, const FlatStyle& style,
          std::initializer_list<std::pair<int, int>> edges, bool wholeTriangle) {
    style.textured ? clipTexturedTriangle(context) : clipTriangle(context);
    if (!style.edges || !object.lineBatch) return;
    context.batch = object.lineBatch;
    if (wholeTriangle) drawWireTriangle(context);
    for (const auto& [i, j] : edges) clipLine(context, i, j);
    context.batch = object.triangleBatch;
}

// True when the face is turned away from the eye at the origin, or degenerate.
bool facesAway(const Vec3& p0, const Vec3& normal) {
    const double c = std::sqrt(p0.x * p0.x + p0.y * p0.y + p0.z * p0.z) *
                     std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (c == 0.0) return true;
    return (p0.x * normal.x + p0.y * normal.y + p0.z * normal.z) / c >= 0.0;
}

void drawFlatPolygons(SceneObject& object, const LightList& lights, const FlatStyle& style) {
    ClipContext context = objectContext(object);
    CornerSlots slots;
    for (Polygon& polygon : object.polygons) {
        const int nearCount = prepareTriangle(object, polygon, style.farTest);
        if (nearCount < 0) continue;
        const Vec3 normal = object.faceNormal(polygon);
        if (style.facingTest && facesAway(object.viewPoints[polygon.index[0]], normal)) continue;
        if (!style.textured || style.edges) context.surfaceColour = polygon.colour;

        if (nearCount == 0) {
            const VertexLight ambient = ambientOf(object);
            for (int k = 0; k < 3; ++k) object.colours[polygon.index[k]] = ambient;
            for (const auto& light : lights)
                for (int k = 0; k < 3; ++k)
                    object.lightVertex(object.viewPoints[polygon.index[k]],
                                       object.colours[polygon.index[k]], normal, *light);
            pointAtArrays(context, object, polygon);
            emit(context, object, style, {}, true);
            continue;
        }

        loadSlots(slots, object, polygon);
        clipNear(slots, nearCount, false, style.textured);
        for (int k = 0; k < 3; ++k) lightAndProjectSlot(object, lights, normal, slots, k);
        pointAtSlots(context, slots);
        if (nearCount == 1) {
            emit(context, object, style, {{slots.d, slots.a}, {slots.a, slots.b}}, false);
            useSecondPoint(slots);
            lightAndProjectSlot(object, lights, normal, slots, slots.a);
            emit(context, object, style, {{slots.a, slots.b}}, false);
        } else {
            emit(context, object, style, {{slots.d, slots.a}, {slots.d, slots.b}}, false);
        }
    }
}

bool canDraw(const SceneObject& object) { return object.device && object.triangleBatch; }

} // namespace

void SceneObject::drawFlat(const LightList& lights) {
    if (!canDraw(*this)) return;
    drawFlatPolygons(*this, lights, {false, false, true, true});
}

void SceneObject::drawFlatTextured(const LightList& lights) {
    if (!canDraw(*this)) return;
    bindObjectTexture(*this);
    drawFlatPolygons(*this, lights, {true, false, true, true});
    finishTexturedObject(*this);
}

void SceneObject::drawTextured(const LightList& lights) { drawFlatTextured(lights); }

void SceneObject::drawTransparentOutline(const LightList& lights) {
    if (!canDraw(*this)) return;
    drawFlatPolygons(*this, lights, {false, true, false, hideTranspInFog});
}

void SceneObject::drawTransparentOutlineTextured(const LightList& lights) {
    if (!canDraw(*this)) return;
    bindObjectTexture(*this);
    drawFlatPolygons(*this, lights, {true, true, false, true});
    finishTexturedObject(*this);
    if (lineBatch) {
        lineBatch->flushLines(*device);
        lineBatch->count = 0;
    }
}

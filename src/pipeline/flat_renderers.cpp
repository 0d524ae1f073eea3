// Flat-lit renderers: every corner of a polygon is lit with the polygon's face normal.
#include "backend/vertex_batch.h"
#include "pipeline/lighting.h"
#include "pipeline/surface.h"
#include "pipeline/transform.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// Each public renderer picks one combination of these switches for drawFlatPolygons.
struct FlatStyle {
    bool textured;
    bool edges;      // faces and their edges (the transparent outline list)
    bool facingTest; // only faces turned towards the eye
    // This is handed to prepareTriangle.
    bool farTest;
};

// Ambient plus every light at one camera-space point with the face normal.
void lightPoint(const DrawContext& context, const Vec3& point, const Vec3& normal,
                VertexLight& colour) {
    // The colour starts from the ambient term, and each light then adds to it.
    colour = context.ambient;
    for (const auto& light : context.lights) lightVertex(point, colour, normal, *light);
}

void lightAndProjectSlot(const SceneObject& object, const DrawContext& context, const Vec3& normal,
                         CornerSlots& slots, int k) {
    // The slot is lit from its camera-space coordinates first, because projectPoint is then
    // applied to the same vertex.
    ScreenVertex& p = slots.position[k];
    lightPoint(context, Vec3{p.x, p.y, p.z}, normal, slots.light[k]);
    projectPoint(object, p);
}

// Hands the triangle the clip context points at to the clipper, then its listed edges
// to the line batch.
void emit(ClipContext& clip, const DrawContext& context, const FlatStyle& style,
          std::initializer_list<std::pair<int, int>> edges, bool wholeTriangle) {
    // After the triangle, the listed edges go to the line batch. The triangle batch is put back at
    // the end so the next polygon's triangle lands there again.
    style.textured ? clipTexturedTriangle(clip) : clipTriangle(clip);
    if (!style.edges) return;
    clip.batch = &context.target.lineBatch;
    // An unclipped triangle draws all three edges; clipped pieces draw only the edge pairs listed
    // by the caller.
    if (wholeTriangle) drawWireTriangle(clip);
    for (const auto& [i, j] : edges) clipLine(clip, i, j);
    clip.batch = &context.target.triangleBatch;
}

// True when the face is turned away from the eye at the origin, or degenerate.
bool facesAway(const Vec3& p0, const Vec3& normal) {
    // Compares the cosine between the first vertex (as seen from the eye) and the normal. For a
    // vertex at (0,0,5), normal (0,0,1) gives 1 and is skipped, while (0,0,-1) gives -1 and is
    // drawn. An edge-on face gives 0 and is skipped too.
    const double c = std::sqrt(p0.x * p0.x + p0.y * p0.y + p0.z * p0.z) *
                     std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (c == 0.0) return true;
    return (p0.x * normal.x + p0.y * normal.y + p0.z * normal.z) / c >= 0.0;
}

void drawFlatPolygons(SceneObject& object, const DrawContext& context, const FlatStyle& style) {
    ClipContext clip = objectContext(context);
    CornerSlots slots;
    for (Polygon& polygon : object.polygons) {
        // A negative count drops the polygon; 0 means no corner needs near clipping.
        const int nearCount = prepareTriangle(object, polygon, style.farTest, context);
        if (nearCount < 0) continue;
        const Vec3 normal = faceNormal(object, polygon);
        if (style.facingTest && facesAway(object.viewPoints[polygon.index[0]], normal)) continue;
        // Textured faces without edges do not use the surface colour, so it is only set for the
        // other styles.
        if (!style.textured || style.edges) clip.surfaceColour = polygon.colour;

        if (nearCount == 0) {
            // The per-vertex colour arrays are rewritten with this face's normal just before this
            // face is emitted. A vertex shared with another polygon therefore still shows each
            // face's own lighting.
            for (int k = 0; k < 3; ++k) object.colours[polygon.index[k]] = context.ambient;
            for (const auto& light : context.lights)
                for (int k = 0; k < 3; ++k)
                    lightVertex(object.viewPoints[polygon.index[k]],
                                object.colours[polygon.index[k]], normal, *light);
            pointAtArrays(clip, object, polygon);
            emit(clip, context, style, {}, true);
            continue;
        }

        loadSlots(slots, object, polygon);
        // clipNear rewrites the slots, so all three are lit and projected only afterwards.
        clipNear(slots, nearCount, false, style.textured);
        for (int k = 0; k < 3; ++k) lightAndProjectSlot(object, context, normal, slots, k);
        pointAtSlots(clip, slots);
        // With a count of 1 the clipped shape needs two triangles. After the first is emitted,
        // useSecondPoint changes slot a, and only that slot is lit and projected again.
        if (nearCount == 1) {
            emit(clip, context, style, {{slots.d, slots.a}, {slots.a, slots.b}}, false);
            useSecondPoint(slots);
            lightAndProjectSlot(object, context, normal, slots, slots.a);
            emit(clip, context, style, {{slots.a, slots.b}}, false);
        } else {
            emit(clip, context, style, {{slots.d, slots.a}, {slots.d, slots.b}}, false);
        }
    }
}

} // namespace

void drawFlat(SceneObject& object, const DrawContext& context) {
    drawFlatPolygons(object, context, {false, false, true, true});
}

void drawFlatTextured(SceneObject& object, const DrawContext& context) {
    bindObjectTexture(object, context);
    drawFlatPolygons(object, context, {true, false, true, true});
    finishTexturedObject(context);
}

void drawTransparentOutline(SceneObject& object, const DrawContext& context) {
    // The untextured outline uses the scene's hideTranspInFog switch for the far test. The other
    // renderers always set it.
    drawFlatPolygons(object, context, {false, true, false, context.hideTranspInFog});
}

void drawTransparentOutlineTextured(SceneObject& object, const DrawContext& context) {
    bindObjectTexture(object, context);
    drawFlatPolygons(object, context, {true, true, false, true});
    finishTexturedObject(context);
    // Only the textured outline draws its lines here and empties the line batch;
    // drawTransparentOutline leaves them queued.
    context.target.lineBatch.flushLines(context.target.device);
    context.target.lineBatch.count = 0;
}

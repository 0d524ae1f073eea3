/*
 * Shared steps of the triangle renderers: rejecting a polygon, cutting it at the near plane into
 * CornerSlots copies, and pointing a ClipContext at either the object's own arrays or those slots,
 * plus the texture bind and flush around a textured object. A renderer calls prepareTriangle, then
 * either pointAtArrays, or loadSlots, clipNear, its own projection and pointAtSlots, with
 * useSecondPoint for the second half of a cut quad. ClipContext holds pointers, not copies, so the
 * slots and arrays must stay in place while the clip calls run.
 */
#include "pipeline/surface.h"

#include "backend/vertex_batch.h"
#include "window/frame_profile.h"

namespace {

double lerp(double from, double to, double t) { return from + t * (to - from); }

} // namespace

// Any index below this is valid in all four per-point arrays; empty arrays give 0, so every
// polygon is rejected.
int cornerLimit(const SceneObject& object) {
    size_t n = object.viewPoints.size();
    if (object.screenPoints.size() < n) n = object.screenPoints.size();
    if (object.normals.size() < n) n = object.normals.size();
    if (object.colours.size() < n) n = object.colours.size();
    return static_cast<int>(n);
}

int prepareTriangle(const SceneObject& object, const Polygon& polygon, bool farTest,
                    const DrawContext& context) {
    const double fogDistance = context.fogDistance;
    const int limit = cornerLimit(object);
    for (int k = 0; k < 3; ++k)
        if (polygon.index[k] < 0 || polygon.index[k] >= limit) return -1;

    int nearCount = 0, farCount = 0;
    for (int k = 0; k < 3; ++k) {
        const double z = object.viewPoints[polygon.index[k]].z;
        if (z < kNearPlane) ++nearCount;
        if (z >= fogDistance) ++farCount;
    }
    if (nearCount == 3) return -1;
    // With no fog the distance is 0 and every corner at depth 0 or more would count as far, hence
    // the guard.
    if (farTest && fogDistance != 0.0 && farCount == 3) return -1;
    // Screen bounds are tested only when no corner is cut, since cut corners get new screen
    // positions later. Example: width 640 rejects a triangle whose three x values are all above
    // 639; one with corners off different edges is kept.
    if (nearCount == 0) {
        const ScreenVertex& p0 = object.screenPoints[polygon.index[0]];
        const ScreenVertex& p1 = object.screenPoints[polygon.index[1]];
        const ScreenVertex& p2 = object.screenPoints[polygon.index[2]];
        const double right = context.target.width - 1.0, bottom = context.target.height - 1.0;
        if (p0.x > right && p1.x > right && p2.x > right) return -1;
        if (p0.x < 0.0 && p1.x < 0.0 && p2.x < 0.0) return -1;
        if (p0.y > bottom && p1.y > bottom && p2.y > bottom) return -1;
        if (p0.y < 0.0 && p1.y < 0.0 && p2.y < 0.0) return -1;
    }
    return nearCount;
}

void loadSlots(CornerSlots& slots, const SceneObject& object, const Polygon& polygon) {
    for (int k = 0; k < 3; ++k) {
        const Vec3& v = object.viewPoints[polygon.index[k]];
        // Positions stay in camera space so the near-plane cut can work in depth; the caller
        // projects them afterwards.
        slots.position[k] = ScreenVertex{v.x, v.y, v.z};
        slots.light[k] = object.colours[polygon.index[k]];
        slots.uv[k] = polygon.uv[k];
    }
}

void clipNear(CornerSlots& s, int nearCount, bool carryLight, bool carryUv) {
    const ZoneScope zone(ProfileZone::Clipping);
    int d = 0;
    for (int k = 0; k < 3; ++k) {
        const bool behind = s.position[k].z < kNearPlane;
        // With one corner behind, D is that corner; with two, D is the one in front; a and b
        // follow D cyclically, keeping the polygon's winding.
        if (behind == (nearCount == 1)) {
            d = k;
            break;
        }
    }
    s.d = d;
    s.a = (d + 1) % 3;
    s.b = (d + 2) % 3;

    // The point on D->Q at depth 0.5, from the values the slots hold before the cut.
    const ScreenVertex D = s.position[d];
    const VertexLight DL = s.light[d];
    const TexCoord DT = s.uv[d];
    auto cut = [&](int q, ScreenVertex& position, VertexLight& light, TexCoord& uv) {
        const ScreenVertex Q = s.position[q];
        // When nearCount matches the slots, Q lies across the plane from D, so the divisor is not
        // 0 and t lies between 0 and 1. Example, with the plane at 0.5: D.z 0.1 and Q.z 2.1 give t
        // 0.2, a fifth of the way to Q.
        const double t = (kNearPlane - D.z) / (Q.z - D.z);
        position = ScreenVertex{lerp(D.x, Q.x, t), lerp(D.y, Q.y, t), kNearPlane};
        if (carryLight) {
            const VertexLight QL = s.light[q];
            light = VertexLight{lerp(DL.red, QL.red, t), lerp(DL.green, QL.green, t),
                                lerp(DL.blue, QL.blue, t)};
        }
        if (carryUv) {
            const TexCoord QT = s.uv[q];
            uv = TexCoord{lerp(DT.u, QT.u, t), lerp(DT.v, QT.v, t)};
        }
    };
    if (nearCount == 1) {
        // The cut toward b goes to the spare slot for the quad's second triangle; the cut toward a
        // replaces D.
        cut(s.b, s.sparePosition, s.spareLight, s.spareUv);
        cut(s.a, s.position[d], s.light[d], s.uv[d]);
    } else {
        const int a = s.a, b = s.b;
        ScreenVertex pa, pb;
        // Starting from the slot values keeps the old light and uv when they are not carried.
        VertexLight la = s.light[a], lb = s.light[b];
        TexCoord ta = s.uv[a], tb = s.uv[b];
        cut(a, pa, la, ta);
        cut(b, pb, lb, tb);
        s.position[a] = pa;
        s.position[b] = pb;
        s.light[a] = la;
        s.light[b] = lb;
        s.uv[a] = ta;
        s.uv[b] = tb;
    }
}

void useSecondPoint(CornerSlots& slots) {
    // Overwrites slot a, so the triangle using the first cut must be drawn first; the new position
    // stays in camera space until projected.
    slots.position[slots.a] = slots.sparePosition;
    slots.light[slots.a] = slots.spareLight;
    slots.uv[slots.a] = slots.spareUv;
}

void pointAtArrays(ClipContext& context, SceneObject& object, Polygon& polygon) {
    for (int k = 0; k < 3; ++k) {
        // These are pointers into the arrays, valid only while the arrays are not resized.
        context.position[k] = &object.screenPoints[polygon.index[k]];
        context.light[k] = &object.colours[polygon.index[k]];
        context.texCoord[k] = &polygon.uv[k];
    }
}

void pointAtSlots(ClipContext& context, CornerSlots& slots, const int order[3]) {
    for (int k = 0; k < 3; ++k) {
        // A null order keeps slot k at corner k; otherwise order[k] names the slot for corner k.
        const int slot = order ? order[k] : k;
        context.position[k] = &slots.position[slot];
        context.light[k] = &slots.light[slot];
        context.texCoord[k] = &slots.uv[slot];
    }
}

ClipContext objectContext(const DrawContext& context) {
    ClipContext clip;
    clip.width = context.target.width;
    clip.height = context.target.height;
    clip.device = &context.target.device;
    clip.fogDistance = context.fogDistance;
    clip.batch = &context.target.triangleBatch;
    return clip;
}

void bindObjectTexture(const SceneObject& object, const DrawContext& context) {
    context.target.device.setTexture(0, object.texture ? object.texture->texture : 0);
}

void finishTexturedObject(const DrawContext& context) {
    const FrameTarget& target = context.target;
    // The batch is drawn while the texture is still bound, then the texture is unbound and the
    // count reset so the next object starts from an empty batch.
    target.triangleBatch.flushTriangles(target.device);
    target.device.setTexture(0, 0);
    target.triangleBatch.count = 0;
}

/*
 * Computes texture coordinates for an object's polygons by first turning its points into a
 * projection frame, then mapping each polygon's first three corners either onto a plane or onto a
 * sphere. Both projections overwrite object.viewPoints with the turned points. They set uv and
 * texture only on polygons whose first three indices are valid, and the planar one also needs the
 * polygon not to be edge-on. Other polygons keep whatever coordinates and texture they had.
 */
#include "scene/projection.h"

#include "scene/view_matrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Puts the object's points, turned by -angles, into viewPoints: the object at the
// origin, unscaled, seen by a camera at the origin without rotation.
void viewFromProjectionFrame(SceneObject& object, const Angles& angles) {
    ObjectTransform frame;
    // Negated angles with zero position, unit scale and a default camera undo the projection
    // frame's turn and apply nothing else.
    buildViewMatrix(frame, Angles{-angles.pitch, -angles.heading, -angles.bank}, Vec3{},
                    Vec3{1, 1, 1}, Camera{});
    transformToView(frame.viewMatrix, object.points, object.viewPoints);
}

// Only the first three indices are checked, so only those three corners ever get coordinates; an
// index past the point list excludes the polygon too.
bool hasThreeCorners(const SceneObject& object, const Polygon& polygon) {
    const int n = static_cast<int>(object.viewPoints.size());
    for (int k = 0; k < 3; ++k)
        if (polygon.index[k] < 0 || polygon.index[k] >= n) return false;
    return true;
}

} // namespace

void projectPlanar(SceneObject& object, Texture* texture, const Angles& angles,
                   const double size[2]) {
    viewFromProjectionFrame(object, angles);
    for (Polygon& polygon : object.polygons) {
        if (!hasThreeCorners(object, polygon)) continue; // lines get no coordinates
        const Vec3& p0 = object.viewPoints[polygon.index[0]];
        const Vec3& p1 = object.viewPoints[polygon.index[1]];
        const Vec3& p2 = object.viewPoints[polygon.index[2]];
        // z of (p1 - p0) x (p2 - p0), not normalised.
        const double normalZ = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
        // normalZ is twice the signed area of the triangle as seen along z; below 0.01 either way
        // the polygon counts as edge-on.
        if (normalZ < 0.01 && normalZ > -0.01) continue;
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = object.viewPoints[polygon.index[k]];
            // v is y negated so it grows downwards; with size {200, 100}, a point at x 50, y 25
            // gets u 0.75, v 0.25.
            polygon.uv[k] = TexCoord{p.x / size[0] + 0.5, 0.5 - p.y / size[1]};
        }
        polygon.texture = texture;
    }
}

void projectSpherical(SceneObject& object, Texture* texture, const Angles& angles) {
    constexpr double pi = std::numbers::pi;
    viewFromProjectionFrame(object, angles);
    for (Polygon& polygon : object.polygons) {
        if (!hasThreeCorners(object, polygon)) continue;
        double lat[3], lon[3];
        bool beyondBack = false, belowZero = false;
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = object.viewPoints[polygon.index[k]];
            double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            // A corner at the origin would divide by zero; a tiny radius gives it a latitude of
            // zero instead.
            if (r == 0) r = 0.0001;
            lat[k] = std::asin(std::clamp(p.y / r, -1.0, 1.0));
            // Nudges the latitude off the pole so the division below is not by zero.
            if (std::cos(lat[k]) == 0) lat[k] *= 0.9999000099990001;
            // Rounding can put the ratio a hair outside [-1, 1].
            lon[k] = std::asin(std::clamp(p.z / (r * std::cos(lat[k])), -1.0, 1.0));
            // asin alone gives only [-pi/2, pi/2]; mirroring the corners with x <= 0 widens the
            // longitude to [-pi/2, 3pi/2].
            if (p.x <= 0) lon[k] = pi - lon[k];
            // A triangle with one corner just past pi and another just below zero straddles the
            // seam behind the object.
            beyondBack |= lon[k] > pi && lon[k] <= 1.5 * pi;
            belowZero |= lon[k] >= -0.5 * pi && lon[k] < 0;
        }
        for (int k = 0; k < 3; ++k) {
            // Moving the negative longitudes up by 2pi keeps the triangle narrow: longitudes -0.1
            // and pi+0.1 become about 6.18 and 3.24, so u is about 1.23 and 0.77 rather than
            // spanning most of the image.
            if (beyondBack && belowZero && lon[k] >= -0.5 * pi && lon[k] < 0) lon[k] += 2 * pi;
            // u maps [-pi/2, 3pi/2] onto [0, 1]; v is 0 at the top pole (latitude pi/2) and 1 at
            // the bottom.
            polygon.uv[k] = TexCoord{(lon[k] + pi / 2) / (2 * pi), (pi / 2 - lat[k]) / pi};
        }
        polygon.texture = texture;
    }
}

// Normals and the point-light model: ambient plus, per light, a Lambert term with an
// optional distance falloff, clamped to 1.0 per channel after every light.
#include "pipeline/lighting.h"

#include <algorithm>
#include <cmath>

namespace {

// Adds k times the light to each channel and caps the channel at 1.0; nothing is capped from
// below. Example: red 0.7 plus 0.5 × 0.8 gives 1.1, kept as 1.0.
void addClamped(VertexLight& colour, double k, const VertexLight& light) {
    colour.red += k * light.red;
    colour.green += k * light.green;
    colour.blue += k * light.blue;
    if (colour.red > 1.0) colour.red = 1.0;
    if (colour.green > 1.0) colour.green = 1.0;
    if (colour.blue > 1.0) colour.blue = 1.0;
}

} // namespace

// Indices are not checked here; callers check them first. Example: p0 (0,0,0), p1 (1,0,0), p2
// (0,1,0) give (0,0,1); swapping p1 and p2 flips the sign, and the length is twice the triangle's
// area.
Vec3 faceNormal(const SceneObject& object, const Polygon& polygon) {
    const Vec3& p0 = object.viewPoints[polygon.index[0]];
    const Vec3& p1 = object.viewPoints[polygon.index[1]];
    const Vec3& p2 = object.viewPoints[polygon.index[2]];
    Vec3 n;
    n.x = (p1.y - p0.y) * (p2.z - p0.z) - (p1.z - p0.z) * (p2.y - p0.y);
    n.y = (p1.z - p0.z) * (p2.x - p0.x) - (p1.x - p0.x) * (p2.z - p0.z);
    n.z = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
    return n;
}

void computePointNormals(SceneObject& object) {
    std::vector<Vec3>& normals = object.normals;
    // Zeroing first stops sums from earlier calls carrying over; the array is not resized, so
    // entries beyond viewPoints stay zero.
    for (Vec3& n : normals) n = Vec3{};
    const int limit = static_cast<int>(std::min(normals.size(), object.viewPoints.size()));
    for (const Polygon& polygon : object.polygons) {
        const int* index = polygon.index;
        bool valid = true;
        // Any corner outside both arrays, such as the -1 of a two-point polygon, skips the whole
        // polygon.
        for (int k = 0; k < 3; ++k) valid = valid && index[k] >= 0 && index[k] < limit;
        if (!valid) continue;
        const Vec3 n = faceNormal(object, polygon);
        for (int k = 0; k < 3; ++k) {
            Vec3& target = normals[index[k]];
            target.x += n.x;
            target.y += n.y;
            target.z += n.z;
        }
    }
}

void setColours(SceneObject& object, const VertexLight& colour) {
    for (VertexLight& c : object.colours) c = colour;
}

void lightVertex(const Vec3& point, VertexLight& colour, const Vec3& normal, const Light& light) {
    const double lx = light.viewPosition.x - point.x;
    const double ly = light.viewPosition.y - point.y;
    const double lz = light.viewPosition.z - point.z;
    const double d = std::sqrt(lx * lx + ly * ly + lz * lz);
    const double r = light.range;
    // With a range r, points farther than 2r get nothing; a range of 0 or less means no falloff
    // and no cutoff.
    if (r > 0.0 && d > 2.0 * r) return;
    const double g = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z) * d;
    double k = 0.0;
    if (g != 0.0) {
        // k is the cosine between the normal and the direction to the light; a range then scales
        // it by 0.1·r/d. Example: cosine 1, r = 100, d = 50 gives 0.2, and 0.05 at the 2r cutoff.
        k = (lx * normal.x + ly * normal.y + lz * normal.z) / g;
        if (r > 0.0) k = k / d * r * 0.1;
        if (k < 0.0) return; // the light is behind the surface
    }
    // A zero normal or a point at the light leaves k at 0, so nothing is added.
    addClamped(colour, k, light.colour);
}

void lightVertexUnoriented(const Vec3& point, VertexLight& colour, const Light& light) {
    const double lx = light.viewPosition.x - point.x;
    const double ly = light.viewPosition.y - point.y;
    const double lz = light.viewPosition.z - point.z;
    const double d = std::sqrt(lx * lx + ly * ly + lz * lz);
    const double r = light.range;
    if (r > 0.0 && d > 2.0 * r) return;
    // Example: r = 100, d = 20 gives 0.5; without a range the full light colour is added.
    const double k = r > 0.0 ? r * 0.1 / d : 1.0;
    addClamped(colour, k, light.colour);
}

void lightPoints(SceneObject& object, const Light& light) {
    // Only points present in all three arrays are lit.
    const size_t n = std::min(object.viewPoints.size(), object.colours.size());
    for (size_t i = 0; i < n && i < object.normals.size(); ++i)
        lightVertex(object.viewPoints[i], object.colours[i], object.normals[i], light);
}

// Model operations: mesh set-up, render-list bookkeeping and list membership.
#include "scene/model.h"

#include <algorithm>
#include <cmath>

// The extent is the full width per axis of a box centred on the object's origin, twice the largest
// absolute coordinate: points at x = -3 and x = 5 give 10.
void SceneObject::computeExtent() {
    // Reset first, so an object with no points has a zero extent.
    extent = Vec3{};
    for (const Vec3& p : points) {
        extent.x = std::max(extent.x, std::fabs(p.x));
        extent.y = std::max(extent.y, std::fabs(p.y));
        extent.z = std::max(extent.z, std::fabs(p.z));
    }
    extent.x *= 2;
    extent.y *= 2;
    extent.z *= 2;
}

void SceneObject::resizeMesh(int pointTotal, int polygonTotal) {
    // Negative counts are taken as zero before the size_t conversion.
    const auto n = static_cast<size_t>(std::max(pointTotal, 0));
    // All five per-point arrays get the same length and are refilled with zeros, dropping any
    // earlier mesh.
    points.assign(n, Vec3{});
    viewPoints.assign(n, Vec3{});
    screenPoints.assign(n, ScreenVertex{0, 0, 0});
    normals.assign(n, Vec3{});
    colours.assign(n, VertexLight{0, 0, 0});
    polygons.assign(static_cast<size_t>(std::max(polygonTotal, 0)), Polygon{});
    // Every new polygon's owner is this object; each resize rebuilds the polygons and sets the
    // owners again.
    for (Polygon& polygon : polygons) polygon.owner = this;
}

// Two squares 0.01 apart facing opposite ways, so the quad is seen from both sides.
void SceneObject::makeQuad(double width, double height, uint32_t colour) {
    resizeMesh(8, 4);
    // Corners run top-left, top-right, bottom-right, bottom-left; width 4 and height 2 give x = ±2
    // and y = ±1.
    const double w = width / 2, h = height / 2;
    const Vec3 corners[4] = {{-w, h, 0}, {w, h, 0}, {w, -h, 0}, {-w, -h, 0}};
    for (int i = 0; i < 4; ++i) {
        points[i] = corners[i];
        points[i + 4] = corners[i];
        points[i + 4].z = 0.01;
    }
    // The back triangles list their corners in reverse order (5, 4, 7 against 0, 1, 2), which is
    // what turns each square the other way.
    const int indices[4][3] = {{0, 1, 2}, {0, 2, 3}, {5, 4, 7}, {5, 7, 6}};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) polygons[i].index[k] = indices[i][k];
        polygons[i].colour = colour;
    }
}

void RenderList::appendObject(std::unique_ptr<SceneObject> object) {
    objects.push_back(std::move(object));
}

// Objects with an empty name never match, so an empty query returns null.
SceneObject* RenderList::findObject(const std::string& name) const {
    for (const auto& object : objects)
        if (!object->name.empty() && object->name == name) return object.get();
    return nullptr;
}

// Counting first lets one reserve hold every pointer. The pointers aim into each object's polygons
// vector, so they stay valid only while those vectors are not resized.
void RenderList::collectPolygons() {
    size_t total = 0;
    for (const auto& object : objects) total += object->polygons.size();
    polygons.clear();
    polygons.reserve(total);
    for (const auto& object : objects) {
        for (Polygon& polygon : object->polygons) {
            // Owners are set here too, tying each polygon to the object whose vector holds it.
            polygon.owner = object.get();
            polygons.push_back(&polygon);
        }
    }
}

RenderList& membershipList(Scene& scene, const SceneObject& object) {
    // Only a positive transparency counts; zero or a negative value, which a signed TRAN can give,
    // counts as opaque.
    const bool transparent = object.transparency > 0;
    if (transparent && object.outline) return scene.transparentOutlineList;
    // Smoothing outranks plain transparency and outline, so a smooth transparent object goes to
    // smoothList.
    if (object.smoothing) return scene.smoothList;
    if (transparent) return scene.transparentList;
    if (object.outline) return scene.outlineList;
    return scene.plainList;
}

void appendByMembership(Scene& scene, std::unique_ptr<SceneObject> object) {
    membershipList(scene, *object).appendObject(std::move(object));
}

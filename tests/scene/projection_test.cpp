/*
 * Calls projectPlanar and projectSpherical directly on small hand-made meshes and checks each
 * polygon's texture pointer and texture coordinates. meshOf sizes the mesh, then fills in points
 * and index triples, where a third index of -1 marks a line. The tests show that planar projection
 * skips lines and edge-on polygons and centres a map of the given size. Spherical projection keeps
 * a triangle continuous across the longitude seam and stays finite at the centre.
 */
#include "scene/projection.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

SceneObject& meshOf(SceneObject& object, std::vector<Vec3> points,
                    std::vector<std::array<int, 3>> polygons) {
    // resizeMesh runs first so every index triple has a polygon; the points are then replaced.
    object.resizeMesh(static_cast<int>(points.size()), static_cast<int>(polygons.size()));
    object.points = std::move(points);
    for (size_t i = 0; i < polygons.size(); ++i)
        for (int k = 0; k < 3; ++k) object.polygons[i].index[k] = polygons[i][k];
    return object;
}

TEST(Projection, PlanarLeavesEdgeOnPolygonsAndLinesAlone) {
    SceneObject object;
    meshOf(object, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}, {100, 0, 0.001}},
           {{0, 1, 2},    // faces the projection
            {0, 1, 3},    // edge-on: n.z is 0
            {0, 4, 2},    // nearly edge-on is still seen
            {0, 1, -1}}); // a line
    // A marker on the edge-on polygon shows its coordinates are left untouched.
    object.polygons[1].uv[0] = {7, 7};
    object.position = {5, 6, 7};
    object.rotation = {40, 50, 60};
    object.scale = {2, 2, 2};
    Texture texture;
    const double size[2] = {200, 400};

    // The size is width then height: with 200 by 400, corner (100, 0, 0) maps to u = 0.5 + 100/200
    // = 1, v = 0.5, and corner (0, 100, 0) to v = 0.5 - 100/400 = 0.25.
    projectPlanar(object, &texture, Angles{}, size);

    EXPECT_EQ(object.polygons[0].texture, &texture);
    EXPECT_DOUBLE_EQ(object.polygons[0].uv[1].u, 1.0);
    EXPECT_DOUBLE_EQ(object.polygons[0].uv[1].v, 0.5);
    EXPECT_DOUBLE_EQ(object.polygons[0].uv[2].u, 0.5);
    EXPECT_DOUBLE_EQ(object.polygons[0].uv[2].v, 0.25);
    EXPECT_EQ(object.polygons[1].texture, nullptr);
    EXPECT_DOUBLE_EQ(object.polygons[1].uv[0].u, 7);
    // Point 4 lifts the normal's z just off zero, which is enough for a texture.
    EXPECT_EQ(object.polygons[2].texture, &texture);
    EXPECT_EQ(object.polygons[3].texture, nullptr);
    // The motion state plays no part and is left as it was.
    EXPECT_DOUBLE_EQ(object.position.y, 6);
    EXPECT_DOUBLE_EQ(object.rotation.heading, 50);
    EXPECT_DOUBLE_EQ(object.scale.z, 2);
}

TEST(Projection, PlanarAlongX) {
    SceneObject object;
    // A triangle in the y-z plane: edge-on along z, seen along x.
    meshOf(object, {{0, 0, 0}, {0, 100, 0}, {0, 0, 100}}, {{0, 1, 2}});
    Texture texture;
    const double size[2] = {200, 200};
    // As the rotation check above shows, heading is the middle member of Angles, so a heading of
    // 90 makes the projection look along x.
    projectPlanar(object, &texture, Angles{0, 90, 0}, size);
    ASSERT_EQ(object.polygons[0].texture, &texture);
    // The y = 100 point lands at v = 0.5 - 100/200 = 0; for the z = 100 point only its distance
    // from the centre is checked, not its side.
    EXPECT_NEAR(object.polygons[0].uv[1].v, 0.0, 1e-12);
    EXPECT_NEAR(std::abs(object.polygons[0].uv[2].u - 0.5), 0.5, 1e-12);
}

TEST(Projection, SphericalTriangleAcrossTheBackSeamStaysContinuous) {
    SceneObject object;
    // Around the direction z = -1, where the longitude wraps from 3pi/2 to -pi/2.
    meshOf(object, {{10, 0, -100}, {-10, 0, -100}, {0, 100, -100}, {0, 0, 0}},
           {{0, 1, 2}, {0, 1, -1}});
    Texture texture;
    projectSpherical(object, &texture, Angles{});
    const Polygon& p = object.polygons[0];
    ASSERT_EQ(p.texture, &texture);
    // The first two points fall either side of u = 1, and all three stay near it instead of one
    // wrapping a whole turn away.
    EXPECT_GT(p.uv[0].u, 1.0);
    EXPECT_LT(p.uv[1].u, 1.0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.uv[k].u, 1.0, 0.05) << k;
    EXPECT_DOUBLE_EQ(p.uv[0].v, 0.5);
    // For a point 45 degrees up, v falls by 0.25 from the equator's 0.5.
    EXPECT_NEAR(p.uv[2].v, 0.25, 1e-12); // 45 degrees up
    EXPECT_EQ(object.polygons[1].texture, nullptr);
}

TEST(Projection, SphericalPointAtTheCentreIsFinite) {
    SceneObject object;
    meshOf(object, {{0, 0, 0}, {0, 100, 0}, {100, 0, 0}}, {{0, 1, 2}});
    Texture texture;
    // Point 0 sits at the centre, where no direction is defined; only finite coordinates are
    // required.
    projectSpherical(object, &texture, Angles{1, 1, 0});
    for (const TexCoord& uv : object.polygons[0].uv) {
        EXPECT_TRUE(std::isfinite(uv.u));
        EXPECT_TRUE(std::isfinite(uv.v));
    }
}

} // namespace

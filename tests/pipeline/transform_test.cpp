/*
 * Tests for projection, the object-to-camera transform and per-vertex lighting, built on
 * PipelineFixture's camera, lights list and object helpers. Projection cases place one point, set
 * camera.projection from width and zoom, then call buildObjectTransform, transformPoints and
 * projectPoints in that order, because each step reads what the one before wrote. Lighting cases
 * place a light in camera space with makeLight and compare each colour channel with worked
 * numbers.
 */
#include "pipeline/lighting.h"
#include "pipeline/transform.h"
#include "pipeline_fixture.h"

#include <cmath>

namespace {

struct TransformTest : PipelineFixture {};

TEST_F(TransformTest, ProjectionCentreAspectAndScale) {
    struct Case {
        const char* what;
        int width, height;
        double zoom;
        Vec3 point;
        double x, y;
    };
    // Worked: width 640 and zoom 3.23 give projection 640, and the centre is (319, 239); the point
    // (10, 5, 100) lands at x = 319 + 640·10/100 = 383 and y = 239 − 640·5/100 = 207, so screen y
    // grows downwards. Width 641 still gives centre 319, because 641/2 truncates to 320.
    const Case cases[] = {
        {"4:3 centre", 640, 480, 3.23, {0, 0, 10}, 319, 239},
        {"square target aspect 0.75", 512, 512, 3.23, {2, 0, 10}, 255 + 0.75 * 512 * 2 / 10, 255},
        {"odd width halves by truncation", 641, 480, 3.23, {0, 0, 10}, 319, 239},
        {"zoom 3.23 on 640", 640, 480, 3.23, {10, 5, 100}, 383, 207},
    };
    for (const Case& c : cases) {
        SceneObject o;
        o.resizeMesh(1, 0);
        o.points[0] = c.point;
        // Dividing by 3.23 makes zoom 3.23 give a projection equal to the target width, such as
        // 640 for a 640-wide target.
        camera.projection = c.width * c.zoom / 3.23;
        buildObjectTransform(o, camera, o.rotation, 1.0, c.width, c.height);
        transformPoints(o);
        projectPoints(o);
        EXPECT_NEAR(o.screenPoints[0].x, c.x, 1e-9) << c.what;
        EXPECT_NEAR(o.screenPoints[0].y, c.y, 1e-9) << c.what;
        // Screen z keeps the camera-space depth, which here is the point's own z.
        EXPECT_EQ(o.screenPoints[0].z, c.point.z) << c.what;
    }
}

// The points at z −1 and z 0 are not projected, so the values written into their entries
// beforehand stay. The point at z 10 on the axis lands on the centre column, 319.
TEST_F(TransformTest, PointsAtOrBehindTheEyeKeepTheirScreenEntry) {
    auto o = object({{0, 0, -1}, {0, 0, 0}, {0, 0, 10}}, {});
    o->screenPoints[0] = {7, 8, 9};
    o->screenPoints[1] = {1, 2, 3};
    projectPoints(*o);
    EXPECT_EQ(o->screenPoints[0].x, 7);
    EXPECT_EQ(o->screenPoints[1].z, 3);
    EXPECT_EQ(o->screenPoints[2].x, 319);
}

TEST_F(TransformTest, ViewMatrixScalesInObjectSpaceThenRotatesThenMovesToTheCamera) {
    // Camera at (0, 0, -50) turned by heading 90: it looks along +x. The object sits at
    // (100, 0, 0), heading 90, scale x 2: its point (1, 0, 0) becomes (2, 0, 0), turns to
    // (0, 0, -2) and lands at world (100, 0, -2), straight ahead of the camera.
    camera.position = {0, 0, -50};
    camera.rotation = {0, 90, 0};
    SceneObject o;
    o.resizeMesh(1, 0);
    o.points[0] = {1, 0, 0};
    o.position = {100, 0, 0};
    o.rotation = {0, 90, 0};
    o.scale = {2, 1, 1};
    // Worked: the world point (100, 0, −2) minus the camera position (0, 0, −50) is (100, 0, 48),
    // and undoing the camera's heading of 90 turns that into (−48, 0, 100).
    buildObjectTransform(o, camera, o.rotation, 1.0, 640, 480);
    transformPoints(o);
    EXPECT_NEAR(o.viewPoints[0].x, -48, 1e-9); // the camera's right is world -z
    EXPECT_NEAR(o.viewPoints[0].y, 0, 1e-9);
    EXPECT_NEAR(o.viewPoints[0].z, 100, 1e-9);

    // A light at the same world point has the same camera-space position.
    auto light = makeLight(camera, {100, 0, -2}, {1, 1, 1});
    EXPECT_NEAR(light->viewPosition.x, -48, 1e-9);
    EXPECT_NEAR(light->viewPosition.z, 100, 1e-9);
}

struct LightingTest : PipelineFixture {};

TEST_F(LightingTest, FalloffDistanceAndFacing) {
    // The light sits on the +z axis of camera space; the point at the origin.
    struct Case {
        const char* what;
        double range, distance;
        Vec3 normal;
        double red, unoriented;
    };
    // Light colour (1, 0.5, 0) makes green half of red. Range 10 gives 1.0 at distance 1, 0.05 at
    // distance 20 and 0 at 25. With no falloff, the unit normal (0, 1, 1)/√2 against the direction
    // (0, 0, 1) to the light gives √0.5. The unoriented form ignores the normal, so the last two
    // cases still give 1.0.
    const Case cases[] = {
        {"beyond twice the range", 10, 25, {0, 0, 1}, 0, 0},
        {"at twice the range", 10, 20, {0, 0, 1}, 0.05, 0.05},
        {"full at a tenth of the range", 10, 1, {0, 0, 1}, 1.0, 1.0},
        {"no falloff: plain cosine", 0, 500, {0, 1, 1}, std::sqrt(0.5), 1.0},
        {"behind the surface", 0, 5, {0, 0, -1}, 0, 1.0},
        {"zero normal adds nothing", 0, 5, {0, 0, 0}, 0, 1.0},
    };
    for (const Case& c : cases) {
        auto light = makeLight(camera, {0, 0, c.distance}, {1, 0.5, 0}, c.range);
        VertexLight colour{0, 0, 0};
        lightVertex({0, 0, 0}, colour, c.normal, *light);
        EXPECT_NEAR(colour.red, c.red, 1e-12) << c.what;
        EXPECT_NEAR(colour.green, c.red * 0.5, 1e-12) << c.what;
        VertexLight plain{0, 0, 0};
        lightVertexUnoriented({0, 0, 0}, plain, *light);
        EXPECT_NEAR(plain.red, c.unoriented, 1e-12) << c.what;
    }
}

// Worked: base 0.5 plus the first light's 0.7 is 1.2, clamped to 1.0, and the second light leaves
// it at 1.0; green 0.5 + 0.2 + 0.2 = 0.9; blue gets nothing and stays 0.5. The normal (0, 0, −1)
// faces the light at the origin from the point at z 10.
TEST_F(LightingTest, ChannelsClampAfterEveryLight) {
    auto o = object({{0, 0, 10}}, {});
    lights.push_back(makeLight(camera, {0, 0, 0}, {0.7, 0.2, 0}));
    lights.push_back(makeLight(camera, {0, 0, 0}, {0.7, 0.2, 0}));
    o->normals[0] = {0, 0, -1};
    setColours(*o, {0.5, 0.5, 0.5});
    for (const auto& light : lights) lightPoints(*o, *light);
    EXPECT_EQ(o->colours[0].red, 1.0);
    EXPECT_NEAR(o->colours[0].green, 0.9, 1e-12);
    EXPECT_EQ(o->colours[0].blue, 0.5);
}

// Faces (0, 1, 2) and (2, 1, 3) each give z −1 (twice the triangle area of 0.5, not normalised).
// Point 1 lies in both faces and sums to −2. Point 3 is in one face and in the two-point polygon
// (0, 3), which adds nothing, so it stays −1.
TEST_F(LightingTest, PointNormalsSumFacesAndIgnoreTwoPointPolygons) {
    auto o =
        object({{0, 0, 10}, {0, 1, 10}, {1, 0, 10}, {1, 1, 10}}, {{0, 1, 2}, {2, 1, 3}, {0, 3}});
    computePointNormals(*o);
    const Vec3 face = faceNormal(*o, o->polygons[0]);
    EXPECT_EQ(face.z, -1); // twice the area, towards the eye
    EXPECT_EQ(o->normals[0].z, -1);
    EXPECT_EQ(o->normals[1].z, -2);
    EXPECT_EQ(o->normals[3].z, -1);
}

} // namespace

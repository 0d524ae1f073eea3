/*
 * Drives each renderer function directly on one projected triangle from the fixture and counts the
 * triangles and segments that reach the recording device. run stands in for a list pass: it picks
 * the texture from the renderer's name and calls the renderer through kRenderers. It then flushes
 * the batches the way that renderer fills them and clears both batch counts, so each call starts
 * empty. The tests cover near-plane cutting at z 0.5, rejection at the fog distance and off
 * screen, facing, the edges of a cut polygon, clipNear's interpolation, starting light, per-face
 * lighting, two-point polygons and texture binding.
 */
#include "pipeline/surface.h"
#include "pipeline_fixture.h"

#include <map>
#include <string>

namespace {

// The names let case tables pick renderers and let run decide on texturing by the substring
// Textured. at() throws on a name that is not listed.
const std::map<std::string, void (*)(SceneObject&, const DrawContext&)> kRenderers = {
    {"drawFlat", drawFlat},
    {"drawFlatTextured", drawFlatTextured},
    {"drawTransparentOutline", drawTransparentOutline},
    {"drawTransparentOutlineTextured", drawTransparentOutlineTextured},
    {"drawSmooth", drawSmooth},
    {"drawSmoothTextured", drawSmoothTextured},
    {"drawOutline", drawOutline},
};

struct RendererTest : PipelineFixture {
    Texture texture;

    // One triangle with corners (0, 0, z0), (0, s, z1), (s, 0, z2): turned towards the eye
    // and clockwise on screen; `back` swaps the last two corners.
    std::unique_ptr<SceneObject> triangle(double z0, double z1, double z2, double s = 0.05,
                                          bool back = false) {
        // Swapping corners 1 and 2 reverses the winding, so the same triangle faces away.
        auto o = back ? object({{0, 0, z0}, {s, 0, z2}, {0, s, z1}}, {{0, 1, 2}})
                      : object({{0, 0, z0}, {0, s, z1}, {s, 0, z2}}, {{0, 1, 2}});
        // Handle 7 appears in the logs as Texture[0]=7; run attaches the texture itself.
        texture.texture = 7;
        return o;
    }

    // Runs one renderer the way its list pass does and counts what reached the device.
    struct Output {
        size_t triangles = 0, segments = 0;
    };
    Output run(const std::string& renderer, SceneObject& o) {
        device.clearLog();
        const bool textured = renderer.find("Textured") != std::string::npos;
        o.texture = textured ? &texture : nullptr;
        kRenderers.at(renderer)(o, context());
        // drawOutline queues its segments in the triangle batch, as the flushed(triangleBatch,
        // true) calls below also show, so that batch is flushed as lines. The other renderers
        // queue faces in the triangle batch and edges in the line batch.
        if (renderer == "drawOutline") {
            triangleBatch.flushLines(device);
        } else {
            triangleBatch.flushTriangles(device);
            lineBatch.flushLines(device);
        }
        // Clearing both counts keeps one run's vertices out of the next.
        triangleBatch.count = lineBatch.count = 0;
        Output out;
        // Summing primitiveCount counts every triangle and segment even when a renderer issues
        // several draws.
        for (const RecordedCall* draw : device.draws()) {
            if (draw->type == Primitive::TriangleList)
                out.triangles += draw->primitiveCount;
            else
                out.segments += draw->primitiveCount;
        }
        return out;
    }
};

TEST_F(RendererTest, NearPlaneCutsIntoNoneOneOrTwoTriangles) {
    struct Case {
        const char* what;
        double z0, z1, z2;
        size_t triangles;
    };
    // A corner at z 0.4 lies behind the plane at 0.5. One corner behind leaves a quadrilateral,
    // which is drawn as two triangles, and two behind leave a smaller triangle. A corner exactly
    // at 0.5 counts as in front.
    const Case cases[] = {
        {"all behind", 0.4, 0.4, 0.4, 0},
        {"two behind", 0.4, 0.4, 0.6, 1},
        {"one behind", 0.4, 0.6, 0.6, 2},
        {"middle corner behind", 0.6, 0.4, 0.6, 2},
        {"exactly on the plane is not cut", 0.5, 0.6, 0.6, 1},
    };
    // drawOutline is left out because it draws no triangles.
    for (const char* renderer : {"drawFlat", "drawFlatTextured", "drawTransparentOutline",
                                 "drawSmooth", "drawSmoothTextured"}) {
        for (const Case& c : cases) {
            auto o = triangle(c.z0, c.z1, c.z2);
            EXPECT_EQ(run(renderer, *o).triangles, c.triangles) << renderer << ": " << c.what;
        }
    }
}

TEST_F(RendererTest, NewNearCornersLieOnThePlane) {
    auto o = triangle(0.4, 0.4, 0.6);
    drawFlat(*o, context());
    auto v = flushed(triangleBatch);
    // The two cut corners come first, both at z 0.5; the kept corner at 0.6 maps to 1 - 2 / 2.6.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(v[0].z, 0.2f); // 1 - 2 / (0.5 + 2)
    EXPECT_FLOAT_EQ(v[1].z, 0.2f);
    EXPECT_FLOAT_EQ(v[2].z, static_cast<float>(1 - 2 / 2.6));
}

TEST_F(RendererTest, FarTestAgainstTheFogDistance) {
    struct Case {
        const char* renderer;
        bool hide;
        double z0;
        bool drawn;
    };
    // Rejection needs every corner at or past the fog distance, so z0 999 keeps the triangle.
    // hideTranspInFog off spares drawTransparentOutline, but the textured variant rejects the
    // triangle even with hiding off.
    const Case cases[] = {
        {"drawFlat", true, 1000, false},
        {"drawFlat", true, 999, true},
        {"drawSmooth", true, 1000, false},
        {"drawTransparentOutline", true, 1000, false},
        {"drawTransparentOutline", false, 1000, true},
        {"drawTransparentOutlineTextured", false, 1000, false},
    };
    for (const Case& c : cases) {
        auto o = triangle(c.z0, 1000, 1000, 100);
        fogDistance = 1000;
        hideTranspInFog = c.hide;
        EXPECT_EQ(run(c.renderer, *o).triangles > 0, c.drawn)
            << c.renderer << " hide " << c.hide << " z0 " << c.z0;
    }
}

TEST_F(RendererTest, ScreenTestRejectsOnlyWhenAllCornersAreOffOneSide) {
    struct Case {
        const char* what;
        double x[3];
        bool drawn;
    };
    // Screen x is set after projection. 639.5 is past the last pixel column, 639, although it is
    // inside the clipper's region, and one corner at 639 is enough for the triangle to be drawn.
    const Case cases[] = {
        {"all right of the last column", {640.5, 640.5, 640.5}, false},
        {"inside the clipper's region but past the last column", {639.5, 639.5, 639.5}, false},
        {"one on screen", {639, 640.5, 640.5}, true},
    };
    for (const Case& c : cases) {
        auto o = triangle(10, 10, 10);
        const double y[3] = {100, 50, 150};
        for (int k = 0; k < 3; ++k) o->screenPoints[k] = {c.x[k], y[k], 10};
        EXPECT_EQ(run("drawFlat", *o).triangles > 0, c.drawn) << c.what;
    }
}

TEST_F(RendererTest, FacingDecidesWhatEachRendererDraws) {
    struct Case {
        const char* renderer;
        size_t frontTriangles, backTriangles, segments;
    };
    // Flat and smooth renderers draw front faces only. The transparent outline ones draw both
    // faces plus the three edges, and drawOutline draws only the edges, whichever way the triangle
    // faces.
    const Case cases[] = {
        {"drawFlat", 1, 0, 0},
        {"drawFlatTextured", 1, 0, 0},
        {"drawSmooth", 1, 0, 0},
        {"drawSmoothTextured", 1, 0, 0},
        {"drawTransparentOutline", 1, 1, 3},
        {"drawTransparentOutlineTextured", 1, 1, 3},
        {"drawOutline", 0, 0, 3},
    };
    for (const Case& c : cases) {
        auto front = triangle(10, 10, 10, 1);
        auto back = triangle(10, 10, 10, 1, true);
        const Output f = run(c.renderer, *front);
        const Output b = run(c.renderer, *back);
        EXPECT_EQ(f.triangles, c.frontTriangles) << c.renderer;
        EXPECT_EQ(b.triangles, c.backTriangles) << c.renderer;
        EXPECT_EQ(f.segments, c.segments) << c.renderer;
        EXPECT_EQ(b.segments, c.segments) << c.renderer;
    }
}

TEST_F(RendererTest, PolygonCutInTwoDrawsItsThreeVisibleEdges) {
    // D = corner 0 behind the plane; P1 halfway to A, P2 halfway to B.
    const float p1[2] = {319, 207}, a[2] = {319, static_cast<float>(239 - 640 * 0.05 / 0.6)};
    const float b[2] = {static_cast<float>(319 + 640 * 0.05 / 0.6), 239}, p2[2] = {351, 239};
    const float* expected[6] = {p1, a, a, b, p2, b};
    for (const char* renderer : {"drawTransparentOutline", "drawOutline"}) {
        auto o = triangle(0.4, 0.6, 0.6);
        device.clearLog();
        const std::string name = renderer;
        kRenderers.at(name)(*o, context());
        // drawTransparentOutline queues its edges in the line batch, while drawOutline queues them
        // in the triangle batch.
        auto v = flushed(name == "drawOutline" ? triangleBatch : lineBatch, true);
        ASSERT_EQ(v.size(), 6u) << renderer;
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(v[k].x, expected[k][0], 1e-3) << renderer << " vertex " << k;
            EXPECT_NEAR(v[k].y, expected[k][1], 1e-3) << renderer << " vertex " << k;
        }
        triangleBatch.count = lineBatch.count = 0;
    }
}

TEST_F(RendererTest, ClipNearCarriesLightLinearlyInCameraSpace) {
    CornerSlots slots;
    slots.position[0] = {0, 0, 0};
    slots.position[1] = {2, 0, 1};
    slots.position[2] = {0, 2, 1};
    slots.light[0] = {0.2, 0.2, 0.2};
    slots.light[1] = {0.8, 0.8, 0.8};
    slots.light[2] = {0.4, 0.4, 0.4};
    // Corner 0 at z 0 is behind the plane at 0.5 and the others are at z 1, so every cut point
    // lies halfway along its edge. Corner 0 moves to x 1 with light (0.2 + 0.8) / 2 = 0.5, and the
    // spare corner on edge 0–2 gets y 1 and light (0.2 + 0.4) / 2 = 0.3. d comes back as the
    // corner that was behind.
    clipNear(slots, 1, true, false);
    EXPECT_EQ(slots.d, 0);
    EXPECT_EQ(slots.position[0].z, 0.5);
    EXPECT_DOUBLE_EQ(slots.position[0].x, 1.0);
    EXPECT_DOUBLE_EQ(slots.light[0].red, 0.5);
    EXPECT_DOUBLE_EQ(slots.spareLight.red, 0.3);
    EXPECT_DOUBLE_EQ(slots.sparePosition.y, 1.0);

    // Two behind: the corner in front keeps its values, the others move onto the plane.
    CornerSlots two;
    two.position[0] = {0, 0, 0};
    two.position[1] = {0, 0, 0};
    two.position[2] = {4, 4, 1};
    two.light[0] = two.light[1] = {0, 0, 0};
    two.light[2] = {1, 1, 1};
    // With two corners behind, d names the corner in front (2), and corners 0 and 1 move halfway
    // towards it, so x becomes 2 and light becomes 0.5.
    clipNear(two, 2, true, false);
    EXPECT_EQ(two.d, 2);
    EXPECT_DOUBLE_EQ(two.position[0].x, 2.0);
    EXPECT_DOUBLE_EQ(two.light[1].green, 0.5);
    EXPECT_EQ(two.position[2].z, 1.0);
}

TEST_F(RendererTest, StartingLightOfEachRenderer) {
    // Bright ambient, no lights: smooth untextured points start black, the others at it.
    ambient = {0.5, 0.5, 0.5};
    struct Case {
        const char* renderer;
        uint32_t rgb;
    };
    const Case cases[] = {
        {"drawSmooth", 0x000000},
        {"drawSmoothTextured", 0x7F7F7F},
        {"drawFlat", 0x7F7F7F},
        {"drawFlatTextured", 0x7F7F7F},
    };
    for (const Case& c : cases) {
        auto o = triangle(10, 10, 10, 1);
        run(c.renderer, *o);
        auto draws = device.draws();
        ASSERT_EQ(draws.size(), 1u) << c.renderer;
        EXPECT_EQ(draws[0]->vertices[0].diffuse & 0xFFFFFF, c.rgb) << c.renderer;
    }
}

TEST_F(RendererTest, FlatFacesLightASharedPointWithTheirOwnNormal) {
    // Two faces folded along the edge 0-1; a light straight ahead of the first one.
    auto o = object({{0, 0, 10}, {0, 1, 10}, {1, 0, 10}, {-1, 0, 9}}, {{0, 1, 2}, {0, 3, 1}});
    // The light is at the eye, so the first face at z 10 is lit head-on, while point 3 at z 9
    // tilts the second face.
    lights.push_back(makeLight(camera, {0, 0, 0}, {1, 1, 1}));
    drawFlat(*o, context());
    auto v = flushed(triangleBatch);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].diffuse, 0xFFFFFFu);    // point 0 in the first face: lit head-on
    EXPECT_NE(v[3].diffuse, v[0].diffuse); // point 0 in the second face: at an angle
}

TEST_F(RendererTest, TwoPointPolygonsAreOnlyDrawnByTheOutlineRenderer) {
    struct Case {
        const char* renderer;
        double z0;
        size_t segments, triangles;
    };
    // At z0 0.3 the segment's first point is behind the near plane and nothing is drawn. At 10 it
    // is past the fog distance of 5 but is still drawn.
    const Case cases[] = {
        {"drawOutline", 0.3, 0, 0},
        {"drawOutline", 10, 1, 0}, // beyond the fog, still drawn
        {"drawFlat", 10, 0, 0},
        {"drawSmooth", 10, 0, 0},
        {"drawTransparentOutline", 10, 0, 0},
        {"drawSmoothTextured", 10, 0, 0},
    };
    for (const Case& c : cases) {
        auto o = object({{0, 0, c.z0}, {1, 1, 10}}, {{0, 1}});
        fogDistance = 5;
        const Output out = run(c.renderer, *o);
        EXPECT_EQ(out.segments, c.segments) << c.renderer << " " << c.z0;
        EXPECT_EQ(out.triangles, c.triangles) << c.renderer << " " << c.z0;
    }
    // The segment runs from the second point to the first.
    auto o = object({{0, 0, 10}, {1, 1, 10}}, {{0, 1}});
    drawOutline(*o, context());
    auto v = flushed(triangleBatch, true);
    ASSERT_EQ(v.size(), 2u);
    // Point 1 at (1, 1, 10) projects to x 319 + 640 / 10 = 383, and point 0 to the centre column,
    // 319.
    EXPECT_EQ(v[0].x, 383.0f);
    EXPECT_EQ(v[1].x, 319.0f);
}

TEST_F(RendererTest, TexturedRenderersBindFlushAndUnbind) {
    for (const char* renderer :
         {"drawFlatTextured", "drawSmoothTextured", "drawTransparentOutlineTextured"}) {
        auto o = triangle(10, 10, 10, 1);
        o->texture = &texture;
        device.clearLog();
        const DrawState standing = device.drawState();
        const std::string name = renderer;
        // Called without run, each textured renderer flushes its own batches, leaves both counts
        // at 0 and ends with texture 0 bound.
        kRenderers.at(name)(*o, context());
        // The faces with the texture bound, the edges after it is unbound again.
        std::vector<std::string> expected = {"draw(TriangleList, 1) Texture[0]=7"};
        if (name == "drawTransparentOutlineTextured") expected.push_back("draw(LineList, 3)");
        EXPECT_EQ(device.log({"draw"}, standing), expected) << renderer;
        EXPECT_EQ(device.boundTexture(0), 0u) << renderer;
        EXPECT_EQ(triangleBatch.count, 0);
        EXPECT_EQ(lineBatch.count, 0);
    }
}

} // namespace

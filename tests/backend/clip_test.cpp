/*
 * Tests the screen-space clippers against a recording device. A fixture wires three corner slots
 * (positions, lights, texture coordinates) into a ClipContext for a 640×480 screen. Each test
 * calls a clipper, flushes the batch and reads back the vertices of the one recorded draw.
 * expectSlotsRestored checks that a clipper leaves the context's slot pointers as the fixture set
 * them, even after cutting.
 */
#include "backend/clip.h"
#include "backend/vertex_batch.h"
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

struct ClipFixture : ::testing::Test {
    RecordingDevice device;
    VertexBatch batch;
    ClipContext context;
    ScreenVertex corner[3] = {};
    VertexLight light[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    TexCoord uv[3] = {};

    void SetUp() override {
        batch.capacity = kBatchCapacity;
        ASSERT_TRUE(batch.create(device));
        context.width = 640;
        context.height = 480;
        context.surfaceColour = 0xFFFFFF;
        context.device = &device;
        context.batch = &batch;
        for (int k = 0; k < 3; ++k) {
            context.position[k] = &corner[k];
            context.light[k] = &light[k];
            context.texCoord[k] = &uv[k];
        }
        // The log is cleared after batch.create, so each test sees only the calls it causes.
        device.clearLog();
    }
    void setCorners(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
        corner[0] = a;
        corner[1] = b;
        corner[2] = c;
    }
    // Flushes what the clippers wrote and returns the vertices drawn.
    std::vector<TLVertex> drawnTriangles() {
        // The log is cleared before the flush so draws()[0] is this flush's draw. count is zeroed
        // so the next clip starts on an empty batch, and only the first draw is returned.
        device.clearLog();
        batch.flushTriangles(device);
        batch.count = 0;
        auto draws = device.draws();
        return draws.empty() ? std::vector<TLVertex>{} : draws[0]->vertices;
    }
    std::vector<TLVertex> drawnLines() {
        device.clearLog();
        batch.flushLines(device);
        batch.count = 0;
        auto draws = device.draws();
        return draws.empty() ? std::vector<TLVertex>{} : draws[0]->vertices;
    }
    void expectSlotsRestored() {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(context.position[k], &corner[k]);
            EXPECT_EQ(context.light[k], &light[k]);
            EXPECT_EQ(context.texCoord[k], &uv[k]);
        }
    }
};

TEST_F(ClipFixture, TriangleInsideIncludingEdgesIsEmittedUnchangedInSlotOrder) {
    setCorners({0, 0, 1}, {640, 0, 2}, {640, 480, 38});
    clipTriangle(context);
    expectSlotsRestored();
    auto v = drawnTriangles();
    ASSERT_EQ(v.size(), 3u);
    // Depth buffer values of view depths 1, 2 and 38: 1/3, 2/4 and 38/40.
    const float depth[3] = {1.0f / 3.0f, 0.5f, 0.95f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(v[k].x, static_cast<float>(corner[k].x));
        EXPECT_EQ(v[k].y, static_cast<float>(corner[k].y));
        EXPECT_FLOAT_EQ(v[k].z, depth[k]) << k;
        EXPECT_EQ(v[k].rhw, 1.0f);
        // Full white light on surface 0xFFFFFF, with no transparency, leaves the top byte 0.
        EXPECT_EQ(v[k].diffuse, 0x00FFFFFFu);
    }
}

TEST_F(ClipFixture, TrianglesThatMissTheScreenAreDropped) {
    struct Case {
        const char* what;
        ScreenVertex a, b, c;
    };
    const Case cases[] = {
        {"all left", {-1, 10, 1}, {-5, 100, 1}, {-0.5, 200, 1}},
        {"all below", {10, 481, 1}, {300, 500, 1}, {600, 490, 1}},
        // Outside different edges without touching the screen: cut, then dropped.
        {"top-left corner", {-10, 5, 1}, {5, -10, 1}, {-20, -20, 1}},
        {"bottom-right corner", {660, 470, 1}, {630, 500, 1}, {700, 700, 1}},
    };
    for (const Case& c : cases) {
        setCorners(c.a, c.b, c.c);
        clipTriangle(context);
        expectSlotsRestored();
        EXPECT_TRUE(drawnTriangles().empty()) << c.what;
    }
}

TEST_F(ClipFixture, OneCornerLeftGivesTwoTrianglesSharingTheNewCorner) {
    // P outside in slot 0, A and B inside; depths and texture coordinates differ so the
    // reciprocal-depth and perspective-correct interpolations show.
    setCorners({-10, 100, 1}, {100, 50, 3}, {100, 150, 2});
    light[0] = {0, 0, 0};
    light[1] = {1, 0.5, 0};
    uv[0] = {0, 0};
    uv[1] = {1, 0};
    uv[2] = {0, 1};
    // The textured clipper is used so that u and v are interpolated and written.
    clipTexturedTriangle(context);
    expectSlotsRestored();
    auto v = drawnTriangles();
    ASSERT_EQ(v.size(), 6u);

    // The edge x = 0 lies 1/11 of the way along P->A and P->B. Reciprocal depths go
    // linearly: 1 - (2/3)/11 = 31/33 at N1 and 1 - (1/2)/11 = 21/22 at N2; u/z and v/z too:
    // (1/3)/11 = 1/33 at N1, so u = (1/33) / (31/33) = 1/31; v at N2 = (1/22) / (21/22) = 1/21.
    // The light is 1/11 of A's: 255/11 = 23.2 red, 127.5/11 = 11.6 green, cut to 23 and 11.
    // First piece: N1, A, B.
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_FLOAT_EQ(v[0].y, 1050.0f / 11.0f); // 100 - 50/11
    EXPECT_FLOAT_EQ(v[0].rhw, 31.0f / 33.0f);
    EXPECT_FLOAT_EQ(v[0].u, 1.0f / 31.0f);
    // 0x17 is 23 red and 0x0B is 11 green.
    EXPECT_EQ(v[0].diffuse, 0x00170B00u);
    EXPECT_EQ(v[1].x, 100.0f);
    EXPECT_EQ(v[1].y, 50.0f);
    EXPECT_EQ(v[2].y, 150.0f);
    // Second piece: N1, N2, B.
    EXPECT_EQ(v[3].x, v[0].x);
    EXPECT_EQ(v[3].y, v[0].y);
    EXPECT_EQ(v[4].x, 0.0f);
    EXPECT_FLOAT_EQ(v[4].y, 1150.0f / 11.0f); // 100 + 50/11
    EXPECT_FLOAT_EQ(v[4].v, 1.0f / 21.0f);
    EXPECT_EQ(v[5].y, 150.0f);
}

TEST_F(ClipFixture, TwoCornersOutsideGiveOneTriangle) {
    // Both corners at x = 700 lie past the right edge. Cutting at x = 640 keeps the corner at 320
    // first and puts two new corners on the edge.
    setCorners({320, 100, 1}, {700, 50, 1}, {700, 150, 1});
    clipTriangle(context);
    auto v = drawnTriangles();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].x, 320.0f);
    EXPECT_EQ(v[1].x, 640.0f);
    EXPECT_EQ(v[2].x, 640.0f);
}

TEST_F(ClipFixture, LineInsideRegionIsOnePixelSmaller) {
    struct Case {
        const char* what;
        ScreenVertex a, b;
        size_t vertices;
        float endX;
    };
    // A segment 0.5 long in both x and y is dropped, while one 0.6 long in x alone is kept. An end
    // at 639.5 is pulled back to 639.
    const Case cases[] = {
        {"end on W - 1", {10, 10, 1}, {639, 10, 1}, 2, 639.0f},
        {"end at W - 0.5", {10, 10, 1}, {639.5, 10, 1}, 2, 639.0f},
        {"half a pixel both ways", {10, 10, 1}, {10.5, 10.5, 1}, 0, 0},
        {"0.6 pixel in x", {0, 10, 1}, {0.6, 10, 1}, 2, 0.6f},
        {"both above", {10, -1, 1}, {20, -2, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        setCorners(c.a, c.b, {});
        clipLine(context, 0, 1);
        auto v = drawnLines();
        ASSERT_EQ(v.size(), c.vertices) << c.what;
        if (c.vertices) {
            EXPECT_EQ(v[0].x, static_cast<float>(c.a.x)) << c.what;
            EXPECT_EQ(v[1].x, c.endX) << c.what;
            EXPECT_EQ(v[1].rhw, 1.0f);
        }
    }
}

TEST_F(ClipFixture, LineEndMovedToTheEdgeInterpolatesDepthAndLight) {
    setCorners({-100, 100, 1}, {100, 100, 2}, {});
    light[0] = {0, 0, 0};
    light[1] = {1, 1, 1};
    // Vertices come out in argument order. The end at x = -100 moves to x = 0, halfway along.
    // There, reciprocal depth is 0.75, so z = 4/3 and the depth value is z/(z+2) = 0.4. Light is
    // half of 255, which is 127.5, cut to 0x7F.
    clipLine(context, 1, 0); // end 1 first
    auto v = drawnLines();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].x, 100.0f);
    EXPECT_EQ(v[1].x, 0.0f);
    const double z = 1.0 / (0.5 * (1.0 / 1.0 + 1.0 / 2.0));
    EXPECT_FLOAT_EQ(v[1].z, static_cast<float>(1.0 - 2.0 / (z + 2.0)));
    EXPECT_EQ(v[1].diffuse, 0x7F7F7Fu);
}

TEST_F(ClipFixture, FogTransparencyAndColourBytes) {
    struct Case {
        const char* what;
        bool textured;
        double fog;
        bool toAlpha;
        int transparency;
        double depth;
        uint32_t diffuse, specular;
    };
    // Light (0.5, 0.999, 1) on surface 0x80FF40 truncates to 0x40FE40; textured uses 255.
    const Case cases[] = {
        {"fog at half distance", false, 100, false, -1, 50, 0x0040FE40, 128u << 24},
        {"beyond the fog", false, 100, false, -1, 150, 0x0040FE40, 0},
        {"no fog leaves specular", false, 0, false, -1, 50, 0x0040FE40, 0xDEADBEEF},
        {"transparency 128", false, 0, false, 128, 50, 0x7F40FE40, 0xDEADBEEF},
        {"lowest transparency keeps the low byte", false, 0, false, INT_MIN, 50, 0xFF40FE40,
         0xDEADBEEF},
        {"textured colour", true, 0, false, -1, 50, 0x007FFEFF, 0xDEADBEEF},
        {"fog to alpha", true, 100, true, -1, 50, 0x807FFEFF, 128u << 24},
        {"fog to alpha beyond fog", true, 100, true, -1, 150, 0x007FFEFF, 0},
        {"fog to alpha without fog: no-fog factor", true, 0, true, -1, 50, 0xFF7FFEFF, 0xDEADBEEF},
        {"fog to alpha ignored untextured", false, 100, true, -1, 50, 0x0040FE40, 128u << 24},
    };
    // Only the low three bytes of the surface colour are used.
    context.surfaceColour = 0xAA80FF40; // top byte ignored
    for (const Case& c : cases) {
        for (auto& l : light) l = {0.5, 0.999, 1};
        setCorners({10, 10, c.depth}, {100, 10, c.depth}, {10, 100, c.depth});
        // Fog 100 at depth 50 puts 128 in the specular top byte, and depth 150 gives 0.
        // Transparency 128 gives alpha 0x7F, and INT_MIN gives 0xFF.
        context.fogDistance = c.fog;
        context.fogToAlpha = c.toAlpha;
        context.transparency = c.transparency;
        // Pre-filling specular shows which cases leave the field unwritten: the clipper writes
        // slots 0 to 2 because count starts at 0.
        for (int i = 0; i < 3; ++i) batch.vertices[i].specular = 0xDEADBEEF;
        c.textured ? clipTexturedTriangle(context) : clipTriangle(context);
        auto v = drawnTriangles();
        ASSERT_EQ(v.size(), 3u) << c.what;
        // All three corners share depth and light, so checking the middle vertex is enough.
        EXPECT_EQ(v[1].diffuse, c.diffuse) << c.what;
        EXPECT_EQ(v[1].specular, c.specular) << c.what;
    }
}

TEST_F(ClipFixture, FullBatchFlushesBeforeTheNextPrimitive) {
    setCorners({10, 10, 1}, {100, 10, 1}, {10, 100, 1});
    // 3999 triangles fit without a draw. The 4000th has no room, so the batch is flushed as 3999
    // primitives first and the new triangle starts it again at 3 vertices.
    for (int i = 0; i < 3999; ++i) clipTriangle(context);
    EXPECT_EQ(batch.count, 11997);
    EXPECT_TRUE(device.draws().empty());
    clipTriangle(context);
    ASSERT_EQ(device.draws().size(), 1u);
    EXPECT_EQ(device.draws()[0]->primitiveCount, 3999u);
    EXPECT_EQ(batch.count, 3);

    // Lines check their room before the clip tests: a dropped segment still flushes.
    device.clearLog();
    // With room for less than one more segment, a line that lies wholly above the screen still
    // triggers the flush of the 5999 pending lines.
    batch.count = kBatchCapacity - 2;
    setCorners({10, -5, 1}, {20, -5, 1}, {});
    clipLine(context, 0, 1);
    ASSERT_EQ(device.draws().size(), 1u);
    EXPECT_EQ(device.draws()[0]->text, "draw(LineList, 5999)");
    EXPECT_EQ(batch.count, 0);
}

TEST_F(ClipFixture, FailedRelockSkipsWritesUntilALaterLock) {
    setCorners({10, 10, 1}, {100, 10, 1}, {10, 100, 1});
    // With three vertex slots left and every vertex-buffer lock failing, the batch ends unwritable
    // at count 0. The textured triangle and line after it add nothing while it stays so.
    batch.count = kBatchCapacity - 3;
    device.failVertexBufferLocks = true;
    clipTriangle(context);
    EXPECT_FALSE(batch.writable());
    EXPECT_EQ(batch.count, 0);
    clipTexturedTriangle(context);
    clipLine(context, 0, 1);
    EXPECT_EQ(batch.count, 0);
}

TEST_F(ClipFixture, BackFacingIsCounterClockwiseOnScreenOrDegenerate) {
    struct Case {
        const char* what;
        ScreenVertex a, b, c;
        bool back;
    };
    // Screen y grows downward, so the first case turns clockwise as seen, and zero area counts as
    // back-facing.
    const Case cases[] = {
        {"clockwise on screen", {0, 0, 1}, {10, 0, 1}, {0, 10, 1}, false},
        {"counter-clockwise", {0, 0, 1}, {0, 10, 1}, {10, 0, 1}, true},
        {"degenerate", {0, 0, 1}, {5, 5, 1}, {10, 10, 1}, true},
    };
    for (const Case& c : cases) {
        setCorners(c.a, c.b, c.c);
        EXPECT_EQ(isBackFacing(context), c.back) << c.what;
    }
}

TEST_F(ClipFixture, WireTriangleDrawsThreeEdgesInSlotPairOrder) {
    setCorners({10, 10, 1}, {100, 10, 1}, {10, 100, 1});
    drawWireTriangle(context);
    auto v = drawnLines();
    ASSERT_EQ(v.size(), 6u);
    // Edges come in slot order 0-1, 0-2, 1-2, two vertices each.
    const float expected[6][2] = {{10, 10}, {100, 10}, {10, 10}, {10, 100}, {100, 10}, {10, 100}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(v[k].x, expected[k][0]);
        EXPECT_EQ(v[k].y, expected[k][1]);
    }
}

} // namespace

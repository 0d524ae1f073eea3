// Pixels drawn by each drawing device: where primitives land, depth, blending, alpha
// test, fog and the texture stages.
#include "device/device_test_fixture.h"

namespace {

// Every DeviceTest case below runs once for each of the four device names, with deviceParamName
// naming the instances, so one expectation holds every device to the same pixels.
INSTANTIATE_TEST_SUITE_P(Devices, DeviceTest, ::testing::Values("gl", "cpu", "cpu_avx2", "cpu_sse4"),
                         deviceParamName);

// Colours are written with an opaque alpha byte, but the expectations compare 24-bit values: a red
// quad reads back as 0xFF0000, so the read-back carries no alpha.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

TEST_P(DeviceTest, ClearStoresTheColourInEveryPixel) {
    // The clear colours have a zero top byte, so they can be compared unchanged with the 24-bit
    // read-back.
    for (uint32_t colour : {0x00FF0000u, 0x0000FF00u, 0x00123456u}) {
        device().clear(true, true, colour, 1.0f);
        for (uint32_t p : backPixels()) ASSERT_EQ(p, colour);
    }
}

// Pixel centres sit on integer coordinates here, so a quad from 1.2 to 5.2 covers the centres 2,
// 3, 4 and 5. An edge exactly through a centre keeps that centre on the left and top but drops it
// on the right and bottom, so 2 to 6 also covers 2 to 5.
TEST_P(DeviceTest, QuadsCoverThePixelCentresInside) {
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        int left, top, right, bottom; // covered pixels, right and bottom exclusive
    } cases[] = {
        {"edges through centres: top-left rule", 2, 3, 6, 5, 2, 3, 6, 5},
        {"edges between centres", 1.2f, 1.8f, 5.2f, 3.4f, 2, 2, 6, 4},
        {"edges just before centres", 0.9f, 0.9f, 2.9f, 1.9f, 1, 1, 3, 2},
    };
    for (const Case& c : cases) {
        device().clear(true, true, 0, 1.0f);
        quad(c.x0, c.y0, c.x1, c.y1, kRed);
        std::vector<uint32_t> pixels = backPixels();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                // Outside the quad the cleared black must remain, so one stray pixel on any side
                // fails the case.
                ASSERT_EQ(pixels[y * kSize + x], inside ? 0xFF0000u : 0u)
                    << c.name << " at " << x << "," << y;
            }
    }
}

// Each triangle adds 0x404040 with One/One blending, so a pixel covered by two neighbours would
// read 0x808080. The check below therefore proves that each pixel of this fan is drawn at most
// once.
TEST_P(DeviceTest, SharedEdgesAreDrawnOnce) {
    device().clear(true, true, 0, 1.0f);
    // Depth testing is off, so only the blend sum shows whether a pixel was drawn twice.
    device().setRenderState(RenderState::DepthTest, 0);
    device().setRenderState(RenderState::BlendEnable, 1);
    device().setRenderState(RenderState::SrcBlend, Blend::One);
    device().setRenderState(RenderState::DestBlend, Blend::One);
    // A fan of triangles around (7, 7) with diagonal and straight shared edges.
    std::vector<TLVertex> v;
    // The seven ring points lie around the off-grid centre (7.3, 6.6). The edges from the centre
    // are shared by neighbouring triangles and run at many slopes.
    const float ring[][2] = {{1, 1}, {7, 0}, {14, 2}, {13, 9}, {15, 15}, {6, 13}, {0, 10}};
    for (int i = 0; i < 7; ++i) {
        v.push_back(vertex(7.3f, 6.6f, 0xFF404040));
        v.push_back(vertex(ring[i][0], ring[i][1], 0xFF404040));
        // The modulo closes the fan: triangle 6 ends back at ring[0].
        v.push_back(vertex(ring[(i + 1) % 7][0], ring[(i + 1) % 7][1], 0xFF404040));
    }
    draw(Primitive::TriangleList, v);
    int covered = 0;
    for (uint32_t p : backPixels()) {
        ASSERT_TRUE(p == 0 || p == 0x404040) << std::hex << p;
        covered += p != 0;
    }
    // Requiring over 100 lit pixels stops an empty drawing from passing the check above trivially.
    EXPECT_GT(covered, 100);
}

// Lit pixels must read 0xFFFFFF, the colour vertex() gives when none is passed.
TEST_P(DeviceTest, PointsAndLinesLandOnPixelCentres) {
    struct Case {
        const char* name;
        Primitive type;
        std::vector<TLVertex> vertices;
        std::vector<std::pair<int, int>> lit;
    };
    // A line lights the pixel of its first vertex and stops before its second, whichever way it
    // runs, so 6 to 3 lights 6, 5 and 4. The diagonal from (1, 11) to (6, 13) climbs 0.4 per
    // column. Its rows 11, 11.4, 11.8, 12.2 and 12.6 round to 11, 11, 12, 12 and 13.
    const Case cases[] = {
        {"point", Primitive::PointList, {vertex(3, 5)}, {{3, 5}}},
        {"horizontal line leaves out its last pixel",
         Primitive::LineList,
         {vertex(2, 2), vertex(6, 2)},
         {{2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {"vertical line",
         Primitive::LineList,
         {vertex(9, 1), vertex(9, 4)},
         {{9, 1}, {9, 2}, {9, 3}}},
        {"line drawn right to left",
         Primitive::LineList,
         {vertex(6, 8), vertex(3, 8)},
         {{6, 8}, {5, 8}, {4, 8}}},
        {"diagonal line: one pixel per column, nearest row",
         Primitive::LineList,
         {vertex(1, 11), vertex(6, 13)},
         {{1, 11}, {2, 11}, {3, 12}, {4, 12}, {5, 13}}},
    };
    for (const Case& c : cases) {
        device().clear(true, true, 0, 1.0f);
        draw(c.type, c.vertices);
        std::vector<uint32_t> pixels = backPixels();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Every pixel not listed must stay black, so an extra endpoint pixel fails the
                // case.
                bool lit =
                    std::find(c.lit.begin(), c.lit.end(), std::make_pair(x, y)) != c.lit.end();
                ASSERT_EQ(pixels[y * kSize + x], lit ? 0xFFFFFFu : 0u)
                    << c.name << " at " << x << "," << y;
            }
    }
}

// Cull::CounterClockwise removes triangles that run counter-clockwise on screen, so it keeps a ->
// b -> c. The table checks both windings under each of the three modes.
TEST_P(DeviceTest, CullModeJudgesTheWindingOnScreen) {
    // On screen (y down) a -> b -> c runs clockwise.
    TLVertex a = vertex(1, 1), b = vertex(14, 1), c = vertex(1, 14);
    struct Case {
        uint32_t cull;
        bool clockwiseDrawn, counterClockwiseDrawn;
    } cases[] = {{Cull::None, true, true},
                 {Cull::CounterClockwise, true, false},
                 {Cull::Clockwise, false, true}};
    for (const Case& k : cases) {
        // Pixel (3, 3) lies inside the triangle, since 3 + 3 is below the 15 of the edge from (14,
        // 1) to (1, 14).
        device().setRenderState(RenderState::CullMode, k.cull);
        device().clear(true, true, 0, 1.0f);
        draw(Primitive::TriangleList, {a, b, c});
        EXPECT_EQ(pixel(3, 3) != 0, k.clockwiseDrawn) << "cull " << k.cull;
        device().clear(true, true, 0, 1.0f);
        // Swapping b and c reverses the winding without moving the covered pixels.
        draw(Primitive::TriangleList, {a, c, b});
        EXPECT_EQ(pixel(3, 3) != 0, k.counterClockwiseDrawn) << "cull " << k.cull;
    }
}

// Equal depth passes, so the default comparison behaves as less-or-equal. The two plane cases show
// that depth is clamped rather than clipped: 1.5 and 2.0 both land on the cleared 1.0 and pass as
// equal, while -0.5 writes 0 and then hides the quad at 0.5.
TEST_P(DeviceTest, DepthTestAndDepthWrite) {
    struct Case {
        const char* name;
        bool test, write;
        float cleared, first, second;
        uint32_t expected; // red first, green second
    } cases[] = {
        {"equal depth passes", true, true, 1.0f, 0.5f, 0.5f, 0x00FF00},
        {"farther fails", true, true, 1.0f, 0.5f, 0.6f, 0xFF0000},
        {"nearer passes", true, true, 1.0f, 0.5f, 0.4f, 0x00FF00},
        {"no write: the cleared depth decides", true, false, 1.0f, 0.5f, 0.7f, 0x00FF00},
        {"cleared depth is kept", true, true, 0.3f, 0.5f, 0.2f, 0x00FF00},
        {"no test: later wins", false, true, 1.0f, 0.2f, 0.7f, 0x00FF00},
        {"beyond the far plane is not cut", true, true, 1.0f, 1.5f, 2.0f, 0x00FF00},
        {"before the near plane is not cut", true, true, 1.0f, -0.5f, 0.5f, 0xFF0000},
    };
    for (const Case& c : cases) {
        device().setRenderState(RenderState::DepthTest, c.test);
        device().setRenderState(RenderState::DepthWrite, c.write);
        // The last argument is the depth the buffer is cleared to. With 0.3, the red quad at 0.5
        // fails and only the green one at 0.2 is drawn.
        device().clear(true, true, 0, c.cleared);
        quad(0, 0, 16, 16, kRed, c.first);
        quad(0, 0, 16, 16, kGreen, c.second);
        EXPECT_EQ(pixel(8, 8), c.expected) << c.name;
        // With the test off nothing is written either.
        if (!c.test) {
            device().setRenderState(RenderState::DepthTest, 1);
            // Blue at 0.9 passes only against the cleared 1.0. Had the green quad written its 0.7
            // while the test was off, blue would be hidden.
            quad(0, 0, 16, 16, kBlue, 0.9f);
            EXPECT_EQ(pixel(8, 8), 0x0000FFu) << c.name;
        }
    }
}

// Alpha 0x80 is 128/255, about 0.502. SrcAlpha/InvSrcAlpha gives red 255 × 0.502 = 0x80 and blue
// 255 × 0.498 = 0x7F. SrcAlpha/One adds 0x80 to 0x40 for 0xC0. SrcColour/One squares 0x80 to 0x40
// and adds 0x20 for 0x60. One/Zero replaces the stored colour even at alpha 0. nearColour absorbs
// the rounding.
TEST_P(DeviceTest, BlendFactorPairs) {
    struct Case {
        uint32_t src, dest, stored, drawn, expected;
    } cases[] = {
        {Blend::SrcAlpha, Blend::InvSrcAlpha, 0x0000FF, 0x80FF0000, 0x80007F},
        {Blend::SrcAlpha, Blend::One, 0x404040, 0x80FF0000, 0xC04040},
        {Blend::SrcColour, Blend::One, 0x202020, 0xFF808080, 0x606060},
        {Blend::One, Blend::Zero, 0x202020, 0x00123456, 0x123456},
    };
    // Stage 0 takes its alpha from the vertex colour, so the drawn alpha byte reaches the blend.
    device().setStageState(0, StageState::AlphaArg1, StageArg::Diffuse);
    device().setRenderState(RenderState::BlendEnable, 1);
    for (const Case& c : cases) {
        device().clear(true, true, c.stored, 1.0f);
        device().setRenderState(RenderState::SrcBlend, c.src);
        device().setRenderState(RenderState::DestBlend, c.dest);
        quad(0, 0, 16, 16, c.drawn);
        EXPECT_TRUE(nearColour(pixel(5, 5), c.expected)) << c.src << "/" << c.dest;
    }
}

// Only the alpha byte is compared, against AlphaRef. A dropped pixel keeps the cleared black.
TEST_P(DeviceTest, AlphaTestComparesAgainstTheReference) {
    struct Case {
        uint32_t func, ref, alpha;
        bool kept;
    } cases[] = {
        {Compare::GreaterEqual, 8, 7, false},  {Compare::GreaterEqual, 8, 8, true},
        {Compare::GreaterEqual, 8, 255, true}, {Compare::Less, 8, 7, true},
        {Compare::Less, 8, 8, false},          {Compare::Never, 0, 255, false},
        {Compare::Always, 255, 0, true},
    };
    device().setStageState(0, StageState::AlphaArg1, StageArg::Diffuse);
    device().setRenderState(RenderState::AlphaTestEnable, 1);
    for (const Case& c : cases) {
        device().clear(true, true, 0, 1.0f);
        device().setRenderState(RenderState::AlphaFunc, c.func);
        device().setRenderState(RenderState::AlphaRef, c.ref);
        // The alpha under test goes into the top byte over white, so a kept pixel reads 0xFFFFFF.
        quad(0, 0, 16, 16, c.alpha << 24 | 0xFFFFFF);
        EXPECT_EQ(pixel(4, 4), c.kept ? 0xFFFFFFu : 0u)
            << "func " << c.func << " ref " << c.ref << " alpha " << c.alpha;
    }
}

// Had the dropped quad written its depth of 0.2, the green quad at 0.5 would fail and the pixels
// would stay black.
TEST_P(DeviceTest, PixelsTheAlphaTestDropsWriteNoDepth) {
    device().setStageState(0, StageState::AlphaArg1, StageArg::Diffuse);
    device().setRenderState(RenderState::AlphaTestEnable, 1);
    device().setRenderState(RenderState::AlphaFunc, Compare::GreaterEqual);
    device().setRenderState(RenderState::AlphaRef, 128);
    device().setRenderState(RenderState::DepthTest, 1);
    device().setRenderState(RenderState::DepthWrite, 1);
    device().clear(true, true, 0, 1.0f);
    quad(0, 0, 16, 16, 0x00FF0000, 0.2f); // dropped: transparent
    quad(0, 0, 16, 16, 0xFF00FF00, 0.5f); // behind it, drawn
    quad(0, 0, 8, 16, 0xFF0000FF, 0.7f);  // behind the green one: hidden
    // Pixel (4, 4) lies under the blue quad and (12, 4) outside it; both must show the green one.
    EXPECT_EQ(pixel(4, 4), 0x00FF00u);
    EXPECT_EQ(pixel(12, 4), 0x00FF00u);
}

// The specular alpha is the fog factor: 255 keeps the colour and 0 gives the fog colour. 0x40
// keeps a quarter, so white over blue fog gives 0x40 in red and green and 0xFF in blue. In the
// additive case the fully fogged quad, blue at alpha 0xFF, is added to the cleared 0x202020,
// giving 0x2020FF. That shows fog is applied before the blend.
TEST_P(DeviceTest, VertexFogComesFromTheSpecularAlpha) {
    struct Case {
        const char* name;
        bool fog;
        uint32_t specular;
        bool additive;
        uint32_t expected;
    } cases[] = {
        {"fog off", false, 0x00000000, false, 0xFFFFFF},
        {"no fog at 255", true, 0xFF000000, false, 0xFFFFFF},
        {"all fog at 0", true, 0x00000000, false, 0x0000FF},
        {"a quarter of the colour", true, 0x40000000, false, 0x4040FF},
        {"specular colour is not added", true, 0xFFFF0000, false, 0xFFFFFF},
        {"fogged before an additive blend", true, 0x00000000, true, 0x2020FF},
    };
    device().setRenderState(RenderState::FogColour, 0x0000FF);
    for (const Case& c : cases) {
        // Without blending, the cleared 0x202020 is overwritten; it only shows in the additive
        // case.
        device().clear(true, true, 0x202020, 1.0f);
        device().setRenderState(RenderState::FogEnable, c.fog);
        device().setRenderState(RenderState::BlendEnable, c.additive);
        device().setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
        device().setRenderState(RenderState::DestBlend, Blend::One);
        device().setStageState(0, StageState::AlphaArg1, StageArg::Diffuse);
        // The last argument, the specular colour, carries the fog factor in its alpha.
        quad(0, 0, 16, 16, 0xFFFFFFFF, 0.5f, 0, 0, 1, 1, c.specular);
        EXPECT_TRUE(nearColour(pixel(7, 7), c.expected)) << c.name;
    }
}

TEST_P(DeviceTest, FogLeavesAlphaUnchanged) {
    // Alpha 0x80 survives fog: blended half over black, a fogged-to-white quad gives grey.
    device().clear(true, true, 0, 1.0f);
    device().setRenderState(RenderState::FogEnable, 1);
    device().setRenderState(RenderState::FogColour, 0xFFFFFF);
    device().setRenderState(RenderState::BlendEnable, 1);
    device().setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device().setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    device().setStageState(0, StageState::AlphaArg1, StageArg::Diffuse);
    // Specular alpha 0 asks for full fog, so the black diffuse colour plays no part and only its
    // alpha remains.
    quad(0, 0, 16, 16, 0x80000000, 0.5f, 0, 0, 1, 1, 0x00000000);
    EXPECT_TRUE(nearColour(pixel(7, 7), 0x808080));
}

// The texel 0xFF8040 modulated by 0x808080 halves each channel: 0xFF to 0x80, 0x80 to 0x40 and
// 0x40 to 0x20. An unbound stage reads white, so Modulate returns the diffuse colour and
// SelectArg1 of the texture returns white.
TEST_P(DeviceTest, StageOperationsWithAndWithoutATexture) {
    struct Case {
        const char* name;
        uint32_t op, arg1;
        bool bound;
        uint32_t diffuse, expected;
    } cases[] = {
        {"modulate texture by diffuse", StageOp::Modulate, StageArg::Texture, true, 0xFF808080,
         0x804020},
        {"modulate, unbound texture reads white", StageOp::Modulate, StageArg::Texture, false,
         0xFF336699, 0x336699},
        {"select texture", StageOp::SelectArg1, StageArg::Texture, true, 0xFF000000, 0xFF8040},
        {"select unbound texture", StageOp::SelectArg1, StageArg::Texture, false, 0xFF000000,
         0xFFFFFF},
        {"select diffuse", StageOp::SelectArg1, StageArg::Diffuse, true, 0xFF336699, 0x336699},
        {"disabled stage passes diffuse", StageOp::Disable, StageArg::Texture, true, 0xFF336699,
         0x336699},
    };
    TextureId t = texture(1, 1, PixelFormat::A8R8G8B8, {0xFFFF8040});
    for (const Case& c : cases) {
        device().clear(true, true, 0, 1.0f);
        // Texture id 0 leaves stage 0 without a texture, which the unbound cases expect to read as
        // white.
        device().setTexture(0, c.bound ? t : 0);
        device().setStageState(0, StageState::ColourOp, c.op);
        device().setStageState(0, StageState::ColourArg1, c.arg1);
        device().setStageState(0, StageState::ColourArg2, StageArg::Diffuse);
        quad(0, 0, 16, 16, c.diffuse);
        EXPECT_TRUE(nearColour(pixel(8, 8), c.expected)) << c.name;
    }
}

TEST_P(DeviceTest, AttributesAreInterpolatedWithPerspective) {
    // Red runs from 0 at the left (rhw 1) to 255 at the right (rhw 0.25). At pixel 7 the
    // screen fraction is s = 7.5 / 16; perspective gives s*255*0.25 / ((1-s) + s*0.25).
    device().clear(true, true, 0, 1.0f);
    // The vertices sit half a pixel outside the target, so pixel x has its centre at the screen
    // fraction (x + 0.5) / 16.
    TLVertex a = vertex(-0.5f, -0.5f, 0xFF000000, 0.5f, 0, 0, 1.0f);
    TLVertex b = vertex(15.5f, -0.5f, 0xFFFF0000, 0.5f, 0, 0, 0.25f);
    TLVertex c = vertex(15.5f, 15.5f, 0xFFFF0000, 0.5f, 0, 0, 0.25f);
    TLVertex d = vertex(-0.5f, 15.5f, 0xFF000000, 0.5f, 0, 0, 1.0f);
    draw(Primitive::TriangleList, {a, b, c, a, c, d});
    double s = 7.5 / 16;
    // s = 0.46875 gives 29.88 / 0.6484, about 46.1. A screen-linear blend would give 119.5, so the
    // tolerance of 2.0 tells the two apart.
    double expected = s * 255 * 0.25 / ((1 - s) + s * 0.25);
    // Shifting by 16 leaves the red byte, as the read-back has no alpha.
    EXPECT_NEAR(double(pixel(7, 8) >> 16), expected, 2.0);
}

} // namespace

namespace {

// Modulating the 2x1 texture by 0x808080 halves its green and red texels. The fog colour is blue,
// so any fog applied would show in the blue channel.
TEST_P(DeviceTest, TextVerticesDrawWithoutFog) {
    // 28-byte vertices: position, rhw, colour, one texture coordinate; no fog factor, so
    // fog leaves them alone.
    TextureId t = texture(2, 1, PixelFormat::A8R8G8B8, {0xFF00FF00, 0xFFFF0000});
    selectTexture(t);
    device().setStageState(0, StageState::ColourOp, StageOp::Modulate);
    device().setStageState(0, StageState::ColourArg2, StageArg::Diffuse);
    device().setRenderState(RenderState::FogEnable, 1);
    device().setRenderState(RenderState::FogColour, 0x0000FF);
    auto tv = [](float x, float y, float u) {
        return TextVertex{x, y, 0.5f, 1, 0xFF808080, u, 0.5f};
    };
    // The two triangles cover x 2 to 10 and y 4 to 6, with u running from 0 to 1. Pixel 3 samples
    // u of about 0.125, the green texel, and pixel 9 u of about 0.875, the red one. Column 10 and
    // row 6 lie on the right and bottom edges and stay black.
    const TextVertex v[] = {tv(2, 4, 0), tv(10, 4, 1), tv(10, 6, 1),
                            tv(2, 4, 0), tv(10, 6, 1), tv(2, 6, 0)};
    BufferId text = device().createVertexBuffer(sizeof v, VertexFormat::Text, true);
    std::memcpy(device().lockVertexBuffer(text, true), v, sizeof v);
    device().unlockVertexBuffer(text);
    device().clear(true, true, 0, 1.0f);
    device().setVertexFormat(VertexFormat::Text);
    // The stride is the size of a text vertex, so the stream is read with that layout rather than
    // the one vertex() builds.
    device().setStreamSource(text, sizeof(TextVertex));
    // Start vertex 0 and a count of 2 triangles consume the six vertices.
    device().drawPrimitive(Primitive::TriangleList, 0, 2);
    EXPECT_TRUE(nearColour(pixel(3, 4), 0x008000));
    EXPECT_TRUE(nearColour(pixel(9, 5), 0x800000));
    EXPECT_EQ(pixel(10, 5), 0u);
    EXPECT_EQ(pixel(5, 6), 0u);
}

} // namespace

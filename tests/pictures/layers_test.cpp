/*
 * Tests placing, turning and drawing picture layers on the 640x480 recording device. Placements
 * are given as a centre and a size in screen fractions, and the resulting corners are checked
 * before any vertices are drawn. Drawn quads are cut to the screen, with their texture coordinates
 * cut to match. One table covers how opacity and additive drawing set vertex alpha, blending and
 * stage states, and that everything but the blend factors and alpha argument is restored. The last
 * test draws a mip-mapped picture small on the CPU device and checks that level 0 is what shows.
 */
#include "pictures/layers.h"

#include "picture_fixture.h"

#include "app/application.h"
#include "device/cpu/cpu_device.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using LayersTest = PictureFixture;

TEST_F(LayersTest, FullScreenLayerCoversTheScreenExactly) {
    placeLayer(picture, 0.5, 0.5, 1.0, 1.0);
    // Centre (0.5, 0.5) and size (1, 1) give 0..640 by 0..480, with corners listed clockwise from
    // the top left.
    const double expected[4][2] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(picture.corners[i][0], expected[i][0]) << "corner " << i;
        EXPECT_DOUBLE_EQ(picture.corners[i][1], expected[i][1]) << "corner " << i;
    }
    drawLayer(picture, 1.0);
    auto draws = device.draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->primitiveCount, 2u);
    // Triangles top-left, top-right, bottom-right and top-left, bottom-left, bottom-right.
    const float xy[6][2] = {{0, 0}, {640, 0}, {640, 480}, {0, 0}, {0, 480}, {640, 480}};
    const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {0, 1}, {1, 1}};
    const auto& v = draws[0]->vertices;
    ASSERT_EQ(v.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, xy[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, xy[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].u, uv[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].v, uv[i][1]) << i;
        // Every vertex gets the same depth and reciprocal w; the test only fixes these values and
        // does not derive them.
        EXPECT_FLOAT_EQ(v[i].z, 1.0f - 2.0f / 1002.0f);
        EXPECT_FLOAT_EQ(v[i].rhw, 1.0f / 1000.0f);
    }
    // The draw leaves no vertices pending in the batch.
    EXPECT_EQ(batch.count, 0);
}

TEST_F(LayersTest, WiderLayerIsCutToTheScreen) {
    // Width 1.1 of 640 is 704 about x = 320, so the layer runs from -32 to 672.
    placeLayer(picture, 0.5, 0.5, 1.1, 1.0);
    EXPECT_DOUBLE_EQ(picture.corners[0][0], -32.0);
    EXPECT_DOUBLE_EQ(picture.corners[1][0], 672.0);
    drawLayer(picture, 1.0);
    auto vertices = drawnVertices();
    ASSERT_FALSE(vertices.empty());
    Box box = boxOf(vertices);
    EXPECT_FLOAT_EQ(box.left, 0.0f);
    EXPECT_FLOAT_EQ(box.right, 640.0f);
    for (const TLVertex& v : vertices) {
        if (v.x == 0.0f) {
            // Cutting 32 pixels off each side of 704 gives u = 32/704 at the left screen edge and
            // 672/704 at the right.
            EXPECT_NEAR(v.u, 32.0 / 704.0, 1e-6);
        }
        if (v.x == 640.0f) {
            EXPECT_NEAR(v.u, 672.0 / 704.0, 1e-6);
        }
    }
}

TEST_F(LayersTest, WarmUpDrawShowsOnlyTheLowerRightQuarter) {
    placeLayer(picture, 0.25, 0.75, 0.1, 0.1);
    double before[4][2];
    std::copy(&picture.corners[0][0], &picture.corners[0][0] + 8, &before[0][0]);

    // Centre (0, 0) at full-screen size puts the picture at -320..320 by -240..240. Cut to the
    // screen, only its lower-right quarter shows, so u and v start at 0.5.
    drawPicture(picture, 0.0, 0.0, 1.0, 1.0, 1.0);
    auto vertices = drawnVertices();
    ASSERT_FALSE(vertices.empty());
    Box box = boxOf(vertices);
    EXPECT_FLOAT_EQ(box.left, 0.0f);
    EXPECT_FLOAT_EQ(box.top, 0.0f);
    EXPECT_FLOAT_EQ(box.right, 320.0f);
    EXPECT_FLOAT_EQ(box.bottom, 240.0f);
    for (const TLVertex& v : vertices) {
        EXPECT_NEAR(v.u, 0.5 + v.x / 640.0, 1e-6);
        EXPECT_NEAR(v.v, 0.5 + v.y / 480.0, 1e-6);
    }
    // drawPicture draws at its own placement and leaves the placed corners untouched.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(picture.corners[i][0], before[i][0]);
        EXPECT_EQ(picture.corners[i][1], before[i][1]);
    }
}

TEST_F(LayersTest, QuarterTurnAboutItsCentreSwapsTheSides) {
    // The layer spans 160..480 by 120..360. Turning the top left (160, 120) a quarter turn about
    // (320, 240) gives (200, 400), and the 320x240 box becomes 240x320.
    placeLayer(picture, 0.5, 0.5, 0.5, 0.5);
    rotateLayer(picture, 0.5, 0.5, 90.0);
    // The top-left corner goes to the bottom-left: counter-clockwise on the screen.
    EXPECT_NEAR(picture.corners[0][0], 200.0, 1e-9);
    EXPECT_NEAR(picture.corners[0][1], 400.0, 1e-9);
    drawLayer(picture, 1.0);
    Box box = boxOf(drawnVertices());
    EXPECT_NEAR(box.right - box.left, 240.0, 1e-3);
    EXPECT_NEAR(box.bottom - box.top, 320.0, 1e-3);
}

TEST_F(LayersTest, RotationsAboutAnotherCentreAccumulate) {
    placeLayer(picture, 0.25, 0.5, 0.1, 0.1);
    rotateLayer(picture, 0.5, 0.5, 90.0);
    rotateLayer(picture, 0.5, 0.5, 90.0);
    // Half a turn about the screen centre moves the layer to the mirrored place.
    EXPECT_NEAR((picture.corners[0][0] + picture.corners[2][0]) / 2, 480.0, 1e-9);
    EXPECT_NEAR((picture.corners[0][1] + picture.corners[2][1]) / 2, 240.0, 1e-9);
}

// One row of the opacity table: which draw call is used, the opacity passed, and the states and
// vertex alpha the draw must show.
struct OpacityCase {
    const char* name;
    bool additive;
    double opacity;
    uint32_t alpha;    // of every vertex
    bool alphaChanged; // whether the stage's alpha arguments and operation are set
    uint32_t alphaOp;  // at draw time
    // InvSrcAlpha for normal layers, One for additive ones.
    uint32_t destBlend;
};

TEST_F(LayersTest, OpacityGivesVertexAlphaAndStageSetUp) {
    // A normal layer at full opacity selects the texture's alpha alone, so its vertex alpha of 0
    // is unused. Below full, including 0 and NaN, texture and vertex alpha are modulated. Additive
    // layers leave the stage selecting the diffuse alpha, which carries the opacity clamped to
    // 0..255.
    const OpacityCase cases[] = {
        {"opaque layer uses the picture's alpha", false, 1.0, 0, true, StageOp::SelectArg1,
         Blend::InvSrcAlpha},
        {"half opacity", false, 0.5, 128, true, StageOp::Modulate, Blend::InvSrcAlpha},
        {"opacity 0 is drawn invisible", false, 0.0, 0, true, StageOp::Modulate,
         Blend::InvSrcAlpha},
        {"additive at full opacity", true, 1.0, 255, false, StageOp::SelectArg1, Blend::One},
        {"additive at half opacity", true, 0.5, 128, false, StageOp::SelectArg1, Blend::One},
        {"opacity not a number is drawn invisible", false, std::nan(""), 0, true, StageOp::Modulate,
         Blend::InvSrcAlpha},
        {"additive far above 1 saturates to full", true, 1e300, 255, false, StageOp::SelectArg1,
         Blend::One},
        {"additive far below 0 saturates to nothing", true, -1e300, 0, false, StageOp::SelectArg1,
         Blend::One},
    };
    for (const OpacityCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log keeps drawnVertices to this case's draw alone.
        device.clearLog();
        struct AtDraw {
            uint32_t depthTest, depthWrite, blend, src, dest, alphaOp, alphaArg1, addressU;
            TextureId texture;
        } seen{};
        device.onDraw = [&](RecordingBackEnd&, const RecordedCall& d) {
            seen = {d.renderState(RenderState::DepthTest),
                    d.renderState(RenderState::DepthWrite),
                    d.renderState(RenderState::BlendEnable),
                    d.renderState(RenderState::SrcBlend),
                    d.renderState(RenderState::DestBlend),
                    d.stageState(0, StageState::AlphaOp),
                    d.stageState(0, StageState::AlphaArg1),
                    d.stageState(0, StageState::AddressU),
                    d.texture(0)};
        };
        // Snapshot of every state before the draw, compared with the state after it at the end.
        const DrawState standing = device.drawState();
        placeLayer(picture, 0.5, 0.5, 0.5, 0.5);
        if (c.additive)
            drawLayerAdditive(picture, c.opacity);
        else
            drawLayer(picture, c.opacity);
        auto vertices = drawnVertices();
        ASSERT_EQ(vertices.size(), 6u);
        // Low 24 bits white and the case's alpha on top; for example 128 << 24 | 0xFFFFFF =
        // 0x80FFFFFF.
        for (const TLVertex& v : vertices) EXPECT_EQ(v.diffuse, (c.alpha << 24) | 0xFFFFFF);
        EXPECT_EQ(seen.depthTest, 0u);
        EXPECT_EQ(seen.depthWrite, 0u);
        EXPECT_EQ(seen.blend, 1u);
        EXPECT_EQ(seen.src, Blend::SrcAlpha);
        EXPECT_EQ(seen.dest, c.destBlend);
        EXPECT_EQ(seen.alphaOp, c.alphaOp);
        EXPECT_EQ(seen.alphaArg1, c.alphaChanged ? StageArg::Texture : StageArg::Diffuse);
        EXPECT_EQ(seen.addressU, Address::Clamp);
        EXPECT_EQ(seen.texture, picture.texture);

        // The standing state comes back.
        EXPECT_EQ(device.renderState(RenderState::DepthTest), 1u);
        EXPECT_EQ(device.renderState(RenderState::DepthWrite), 1u);
        EXPECT_EQ(device.renderState(RenderState::BlendEnable), 0u);
        EXPECT_EQ(device.stageState(0, StageState::AddressU), Address::Wrap);
        EXPECT_EQ(device.stageState(0, StageState::AddressV), Address::Wrap);
        EXPECT_EQ(device.stageState(0, StageState::AlphaOp), StageOp::SelectArg1);
        EXPECT_EQ(device.boundTexture(0), 0u);
        // Nothing else stays changed but the blend factors, which matter only while
        // blending is on, and the alpha argument, which ends as the program keeps it.
        DrawState expected = standing;
        expected.renderStates[int(RenderState::SrcBlend)] = Blend::SrcAlpha;
        expected.renderStates[int(RenderState::DestBlend)] = c.destBlend;
        expected.stageStates[0][int(StageState::AlphaArg1)] = StageArg::Diffuse;
        // An empty string means the two states match.
        EXPECT_EQ(stateChanges(device.drawState(), expected), "");
    }
}

TEST_F(LayersTest, TexRectChoosesThePartOfTheTexture) {
    // Left, top, right and bottom of the texture part to use, as fractions of the texture.
    setTexRect(picture, 0.25, 0.5, 0.375, 0.75);
    drawPicture(picture, 0.5, 0.5, 1.0, 1.0, 1.0);
    // The box starts inverted, so the first vertex sets every side.
    Box uv{1e9f, 1e9f, -1e9f, -1e9f};
    for (const TLVertex& v : drawnVertices()) {
        uv.left = std::min(uv.left, v.u);
        uv.top = std::min(uv.top, v.v);
        uv.right = std::max(uv.right, v.u);
        uv.bottom = std::max(uv.bottom, v.v);
    }
    EXPECT_FLOAT_EQ(uv.left, 0.25f);
    EXPECT_FLOAT_EQ(uv.top, 0.5f);
    EXPECT_FLOAT_EQ(uv.right, 0.375f);
    EXPECT_FLOAT_EQ(uv.bottom, 0.75f);
}

// The show never selects a mip filter (the design leaves it at none): a mip-mapped
// picture drawn small shows its full-size level, here on the CPU device with the
// program's own device states.
TEST(LayerOnADevice, APictureDrawnSmallShowsItsFullSizeLevel) {
    CpuDevice cpu;
    GraphicsDevice device(cpu);
    std::string error;
    ASSERT_TRUE(cpu.create({64, 48, 32, false}, error)) << error;
    VertexBatch triangles, lines;
    initDeviceStates(device, triangles, lines);
    Picture picture;
    picture.device = &device;
    picture.batch = &triangles;
    picture.width = 64;
    picture.height = 48;
    picture.texture = device.createTexture(64, 64, 0, TextureUsage::Plain, PixelFormat::A8R8G8B8,
                                           MemoryPool::Managed);
    // Level count 0 gave a full chain here: 64, 32, 16, 8, 4, 2, 1 is 7 levels.
    ASSERT_EQ(device.textureLevelCount(picture.texture), 7);
    for (int level = 0; level < 7; ++level) {
        // Any level but 0 sampled would show blue at the centre.
        const uint32_t colour = level == 0 ? 0xFFFFFFFF : 0xFF0000FF; // white, then blue
        LockedRect rect;
        ASSERT_TRUE(device.lockTexture(picture.texture, level, rect));
        for (int y = 0; y < 64 >> level; ++y)
            for (int x = 0; x < 64 >> level; ++x)
                std::memcpy(rect.bits + y * rect.pitch + x * 4, &colour, 4);
        device.unlockTexture(picture.texture, level);
    }
    device.clear(true, true, 0, 1.0f);
    placeLayer(picture, 0.5, 0.5, 0.125, 1.0 / 6); // 8 x 8 pixels: a shrink of 8, level 3
    drawLayer(picture, 1.0);

    LockedRect rect;
    ASSERT_TRUE(device.lockSurface(device.backBuffer(), rect));
    uint32_t centre;
    // Pixel (32, 24) is the centre of the 64x48 back buffer and lies inside the 8x8 layer; each
    // pixel is 4 bytes.
    std::memcpy(&centre, rect.bits + 24 * rect.pitch + 32 * 4, 4);
    device.unlockSurface(device.backBuffer());
    // Only the colour bits are compared; white means level 0 was sampled.
    EXPECT_EQ(centre & 0xFFFFFF, 0xFFFFFFu);
    triangles.release(device);
    lines.release(device);
    cpu.release();
}

} // namespace

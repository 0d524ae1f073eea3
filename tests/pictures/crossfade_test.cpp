/*
 * These tests cover CrossfadeTarget. It renders one scene into a texture, or copies the back
 * buffer into it when the device cannot render to textures. It then draws that texture as one
 * alpha-blended quad over the other scene. start() makes a fresh RecordingDevice and batches for
 * one screen size; it must run before create() or screen(), which both dereference the device. The
 * tests then read the device's call log, surface pixels, texture descriptions and render states.
 */
#include "pictures/crossfade.h"

#include "picture_fixture.h"
#include "scene/model.h"

#include <climits>
#include <cmath>

namespace {

struct CrossfadeTest : ::testing::Test {
    std::unique_ptr<RecordingDevice> device;
    VertexBatch batch, lines;
    CrossfadeTarget crossfade;
    Scene a, b;

    bool create(std::string& error) {
        // The target is sized from the device's display mode and asks for a D24S8 depth surface.
        return crossfade.create(*device, device->mode.width, device->mode.height,
                                PixelFormat::D24S8, &batch, error);
    }

    void start(int width, int height) {
        device = std::make_unique<RecordingDevice>(width, height);
        // Both batches get their capacity before create, which is asserted to succeed.
        batch.capacity = lines.capacity = kBatchCapacity;
        ASSERT_TRUE(batch.create(*device));
        ASSERT_TRUE(lines.create(*device));
    }

    FrameTarget screen() {
        return {*device, batch, lines, device->mode.width, device->mode.height, 0};
    }
};

TEST_F(CrossfadeTest, TextureIsTheScreenRoundedUpToPowersOfTwo) {
    const struct {
        int width, height, textureWidth, textureHeight;
    } cases[] = {{640, 480, 1024, 512},
                 {800, 600, 1024, 1024},
                 {1024, 768, 1024, 1024},
                 {512, 256, 512, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        start(c.width, c.height);
        std::string error;
        ASSERT_TRUE(create(error)) << error;
        EXPECT_EQ(crossfade.target.width, c.textureWidth);
        EXPECT_EQ(crossfade.target.height, c.textureHeight);
        EXPECT_FALSE(crossfade.target.copyMode);
        // When rendering to a texture, the target has its own depth surface as wide as the
        // texture.
        EXPECT_NE(crossfade.target.depthSurface, 0u);
        EXPECT_EQ(device->surfaceDesc(crossfade.target.depthSurface).width, c.textureWidth);
        EXPECT_EQ(device->texture(crossfade.target.texture)->usage, TextureUsage::RenderTarget);
        EXPECT_EQ(device->textureLevelDesc(crossfade.target.texture, 0).format,
                  device->mode.format);
    }
}

TEST_F(CrossfadeTest, QuadSamplesOneTexelPastTheScreen) {
    start(800, 600);
    std::string error;
    ASSERT_TRUE(create(error));
    a.fogColour = 0x111111;
    b.fogColour = 0x222222;
    device->clearLog();
    crossfade.crossfade(a, 10.0, b, 20.0, 100, screen());

    // B fills the back buffer, A the texture; the back buffer is the target again for
    // the quad.
    const SurfaceId back = device->backBuffer();
    const SurfaceId level0 = device->textureSurface(crossfade.target.texture, 0);
    // Exactly two switches, in this order. First to the texture's level 0 with the crossfade depth
    // surface, for A. Then back to the back buffer with the device's own depth surface, for B and
    // the quad.
    EXPECT_EQ(device->log({"setRenderTarget"}),
              (std::vector<std::string>{"setRenderTarget(" + std::to_string(level0) + ", " +
                                            std::to_string(crossfade.target.depthSurface) + ")",
                                        "setRenderTarget(" + std::to_string(back) + ", " +
                                            std::to_string(device->depthSurface()) + ")"}));
    EXPECT_EQ(device->renderTarget(), back);
    EXPECT_EQ(device->pixel(level0, 0, 0) & 0xFFFFFF, 0x111111u);
    EXPECT_EQ(device->pixel(back, 0, 0) & 0xFFFFFF, 0x222222u);

    auto draws = device->draws();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0]->vertices.size(), 6u);
    float maxU = 0, maxV = 0;
    for (const TLVertex& v : draws[0]->vertices) {
        maxU = std::max(maxU, v.u);
        maxV = std::max(maxV, v.v);
        // With c = 100 the quad's alpha is 255 - 100 = 155.
        EXPECT_EQ(v.diffuse >> 24, 155u); // A over B with alpha 255 - c
    }
    // For 800x600 in a 1024x1024 texture, the furthest U and V are 801/1025 and 601/1025.
    EXPECT_FLOAT_EQ(maxU, 801.0f / 1025.0f);
    EXPECT_FLOAT_EQ(maxV, 601.0f / 1025.0f);
    // After the quad, depth testing is on, blending off, minification linear and stage 0 unbound.
    EXPECT_EQ(device->renderState(RenderState::DepthTest), 1u);
    EXPECT_EQ(device->renderState(RenderState::BlendEnable), 0u);
    EXPECT_EQ(device->stageState(0, StageState::MinFilter), Filter::Linear);
    EXPECT_EQ(device->boundTexture(0), 0u);
}

TEST_F(CrossfadeTest, FromTwoHundredFiftyFiveOnTheTargetIsLeftAlone) {
    start(640, 480);
    std::string error;
    ASSERT_TRUE(create(error));
    b.fogColour = 0x222222;
    // At 255 and above only B is drawn: one clear, no target switch, no copy, no quad. 300 shows
    // larger values act as 255 rather than wrapping.
    for (int c : {255, 300}) {
        device->clearLog();
        crossfade.crossfade(a, 10.0, b, 20.0, c, screen());
        EXPECT_EQ(device->log({"clear"}).size(), 1u) << c; // B alone
        EXPECT_TRUE(device->callsNamed("setRenderTarget").empty()) << c;
        EXPECT_TRUE(device->callsNamed("copyRects").empty()) << c;
        EXPECT_TRUE(device->draws().empty()) << c;
    }
}

TEST_F(CrossfadeTest, WithoutRenderToTextureTheBackBufferIsCopied) {
    start(640, 480);
    device->deviceCaps.renderToTexture = false;
    std::string error;
    ASSERT_TRUE(create(error)) << error;
    // With renderToTexture off, create picks copy mode and makes a plain texture instead of a
    // render target.
    EXPECT_TRUE(crossfade.target.copyMode);
    EXPECT_EQ(device->texture(crossfade.target.texture)->usage, TextureUsage::Plain);

    // B is copied into the texture, then A drawn into the back buffer.
    a.fogColour = 0x654321;
    b.fogColour = 0x123456;
    device->clearLog();
    crossfade.crossfade(a, 10.0, b, 20.0, 100, screen());
    EXPECT_EQ(device->log({"copyRects"}).size(), 1u);
    EXPECT_TRUE(device->callsNamed("setRenderTarget").empty());
    const SurfaceId level0 = device->textureSurface(crossfade.target.texture, 0);
    // The bottom-right pixel, 639x479, checks that the copy covered the whole screen.
    EXPECT_EQ(device->pixel(level0, 639, 479) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(device->pixel(device->backBuffer(), 639, 479) & 0xFFFFFF, 0x654321u);
    ASSERT_EQ(drawnVertices(*device).size(), 6u);
    // Here the texture holds B, so the alpha is c itself (100), not 255 - c.
    for (const TLVertex& v : drawnVertices(*device)) EXPECT_EQ(v.diffuse >> 24, 100u); // B over A

    // The lowest blend value keeps its low byte as the alpha.
    device->clearLog();
    // INT_MIN's low byte is 0, so alpha is 0. Unlike values of 255 and above, the quad is still
    // drawn.
    crossfade.crossfade(a, 10.0, b, 20.0, INT_MIN, screen());
    ASSERT_EQ(drawnVertices(*device).size(), 6u);
    for (const TLVertex& v : drawnVertices(*device)) EXPECT_EQ(v.diffuse >> 24, 0u);
}

TEST_F(CrossfadeTest, NoTextureAtAllIsAnError) {
    start(640, 480);
    // 640x480 needs a 1024x512 texture, so capping texture width at 512 leaves none, and the error
    // names the size needed.
    device->deviceCaps.maxTextureWidth = 512;
    std::string error;
    EXPECT_FALSE(create(error));
    EXPECT_NE(error.find("1024x512"), std::string::npos) << error;
}

} // namespace

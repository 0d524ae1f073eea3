/*
 * Tests the full-screen fade painter against a recording device. At zero opacity it must make no
 * device call and leave the draw state as it was. Otherwise it draws one untextured six-vertex
 * quad over the 640x480 screen, with blending on and depth testing off during the draw. Afterwards
 * the standing blend, depth and texture states must be back.
 */
#include "pictures/fade.h"

#include "picture_fixture.h"

namespace {

struct FadeTest : PictureFixture {
    FadePainter painter;
    void SetUp() override {
        PictureFixture::SetUp();
        painter.screenWidth = 640;
        painter.screenHeight = 480;
        painter.batch = &batch;
        painter.device = &device;
    }
};

TEST_F(FadeTest, OpacityZeroDrawsNothing) {
    const DrawState standing = device.drawState();
    painter.paint(0xFFFFFF, 0.0);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_TRUE(device.drawState() == standing);
}

TEST_F(FadeTest, CoversTheScreenWithTheColourBlended) {
    // Both start at the opposite of the value expected, so the checks fail if the draw callback
    // never runs.
    uint32_t blendAtDraw = 0, depthAtDraw = 1;
    device.onDraw = [&](RecordingBackEnd&, const RecordedCall& draw) {
        blendAtDraw = draw.renderState(RenderState::BlendEnable);
        depthAtDraw = draw.renderState(RenderState::DepthTest);
    };
    painter.paint(0x102030, 0.5);
    auto draws = device.draws();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0]->vertices.size(), 6u);
    Box box = boxOf(draws[0]->vertices);
    EXPECT_FLOAT_EQ(box.left, 0.0f);
    EXPECT_FLOAT_EQ(box.top, 0.0f);
    EXPECT_FLOAT_EQ(box.right, 640.0f);
    EXPECT_FLOAT_EQ(box.bottom, 480.0f);
    for (const TLVertex& v : draws[0]->vertices) {
        // Opacity 0.5 of 255 rounds to 0x80, which goes in the top byte above the 0x102030 colour.
        EXPECT_EQ(v.diffuse, 0x80102030u);
        EXPECT_FLOAT_EQ(v.rhw, 1.0f);
    }
    EXPECT_EQ(blendAtDraw, 1u);
    EXPECT_EQ(depthAtDraw, 0u);
    EXPECT_EQ(draws[0]->texture(0), 0u); // untextured: no texture bound for it
    // After the draw no texture stays bound, blending is off again, and depth test and write are
    // on again.
    EXPECT_EQ(device.boundTexture(0), 0u);
    EXPECT_EQ(device.renderState(RenderState::BlendEnable), 0u);
    EXPECT_EQ(device.renderState(RenderState::DepthTest), 1u);
    EXPECT_EQ(device.renderState(RenderState::DepthWrite), 1u);
}

} // namespace

// The front end's own work, on the recording and blank back ends: what a draw hands the
// back end, what releases unbind, and state blocks whatever the back end.
#include "device/device.h"
#include "device/null_device.h"
#include "device/vertex.h"
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A Screen buffer of `count` vertices whose x is their index.
BufferId numberedBuffer(GraphicsDevice& device, int count) {
    // Vertex i gets x = i and zeros elsewhere (rhw 1), so a draw's x values show exactly which
    // buffer slots were handed over.
    const BufferId buffer =
        device.createVertexBuffer(uint32_t(count) * sizeof(TLVertex), VertexFormat::Screen, false);
    auto* v = static_cast<TLVertex*>(device.lockVertexBuffer(buffer, true));
    for (int i = 0; i < count; ++i) v[i] = TLVertex{float(i), 0, 0, 1, 0, 0, 0, 0};
    device.unlockVertexBuffer(buffer);
    return buffer;
}

TEST(FrontEnd, ADrawHandsOverTheWholePrimitivesTheStreamHolds) {
    struct Case {
        const char* what;
        Primitive type;
        uint32_t start, primitives;
        std::vector<float> drawn; // x of each vertex handed over; empty: no draw
    };
    // With the 8 vertices in the buffer, start 2 leaves 6 of them, enough for two of the five
    // triangles asked for, so x runs 2 to 7. Start 5 leaves 3, enough for one line. Start 6 leaves
    // 2, which is less than one triangle, so nothing is drawn.
    const Case cases[] = {
        {"all asked for", Primitive::TriangleList, 1, 2, {1, 2, 3, 4, 5, 6}},
        {"cut to the whole triangles there are", Primitive::TriangleList, 2, 5, {2, 3, 4, 5, 6, 7}},
        {"lines", Primitive::LineList, 5, 9, {5, 6}},
        {"points to the end", Primitive::PointList, 6, 9, {6, 7}},
        {"nothing left", Primitive::TriangleList, 6, 1, {}},
        {"start past the end", Primitive::PointList, 9, 1, {}},
    };
    RecordingDevice device(16, 16);
    const BufferId buffer = numberedBuffer(device, 8);
    device.setStreamSource(buffer, sizeof(TLVertex));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the log before each case leaves draws() holding only that case's draw.
        device.clearLog();
        device.drawPrimitive(c.type, c.start, c.primitives);
        const auto draws = device.draws();
        if (c.drawn.empty()) {
            EXPECT_TRUE(draws.empty());
            continue;
        }
        ASSERT_EQ(draws.size(), 1u);
        std::vector<float> xs;
        for (const TLVertex& v : draws[0]->vertices) xs.push_back(v.x);
        EXPECT_EQ(xs, c.drawn);
        EXPECT_EQ(draws[0]->type, c.type);
    }
    // With no stream bound, even a single point hands nothing to the back end.
    device.setStreamSource(0, 0);
    device.drawPrimitive(Primitive::PointList, 0, 1);
    EXPECT_TRUE(device.draws().empty()) << "no stream, no draw";
}

TEST(FrontEnd, EachDrawKeepsTheStateItWasDrawnWith) {
    RecordingDevice device(16, 16);
    device.setStreamSource(numberedBuffer(device, 3), 0); // stride 0: the format's
    device.setRenderState(RenderState::BlendEnable, 1);
    device.setTexture(0, 7);
    device.drawPrimitive(Primitive::TriangleList, 0, 1);
    device.setRenderState(RenderState::BlendEnable, 0);
    device.setStageState(1, StageState::ColourOp, StageOp::Modulate);
    device.drawPrimitive(Primitive::TriangleList, 0, 1);
    const auto draws = device.draws();
    ASSERT_EQ(draws.size(), 2u);
    // Each draw is compared with the default state. The texture stays in both draws, while the
    // blend enable turned off before the second draw drops out of that draw's record.
    EXPECT_EQ(stateChanges(draws[0]->state, defaultDrawState()), " BlendEnable=1 Texture[0]=7");
    EXPECT_EQ(stateChanges(draws[1]->state, defaultDrawState()), " ColourOp[1]=2 Texture[0]=7");
    EXPECT_EQ(draws[0]->stride, sizeof(TLVertex));
}

TEST(FrontEnd, ReleasingWhatIsBoundUnbindsIt) {
    RecordingDevice device(16, 16);
    const TextureId texture = device.createTexture(4, 4, 1, TextureUsage::Plain,
                                                   PixelFormat::A8R8G8B8, MemoryPool::Managed);
    device.setTexture(1, texture);
    // Releasing a texture that is still bound to stage 1 must leave stage 1 empty.
    device.releaseTexture(texture);
    EXPECT_EQ(device.boundTexture(1), 0u);
    const BufferId buffer = numberedBuffer(device, 3);
    device.setStreamSource(buffer, sizeof(TLVertex));
    device.releaseVertexBuffer(buffer);
    EXPECT_EQ(device.streamSource(), 0u);
    // A released buffer id no longer locks, and no buffer remains counted as live.
    EXPECT_EQ(device.lockVertexBuffer(buffer, false), nullptr);
    EXPECT_EQ(device.liveBufferCount(), 0);
}

// The blank back end keeps state blocks as every device does: the loader font's text
// relies on them whatever it draws on.
TEST(FrontEnd, StateBlocksWorkOnTheBlankDevice) {
    NullDevice device(16, 16);
    device.beginStateBlock();
    device.setRenderState(RenderState::AlphaTestEnable, 1);
    device.setTexture(0, 3);
    device.setVertexFormat(VertexFormat::Text);
    const StateBlockId block = device.endStateBlock();
    ASSERT_NE(block, 0u);
    // Between begin and end, the setters only record into the block; the device's current state
    // keeps its defaults.
    EXPECT_TRUE(device.drawState() == defaultDrawState()) << "recorded, not applied";
    device.applyStateBlock(block);
    EXPECT_EQ(device.renderState(RenderState::AlphaTestEnable), 1u);
    EXPECT_EQ(device.texture(0), 3u);
    EXPECT_EQ(device.vertexFormat(), VertexFormat::Text);
    device.setTexture(0, 5);
    // Capturing refreshes the block with the current texture value, so applying it later restores
    // 5 rather than the 3 first recorded.
    device.captureStateBlock(block);
    device.setTexture(0, 0);
    device.applyStateBlock(block);
    EXPECT_EQ(device.texture(0), 5u);
    // Ending with no block begun gives id 0.
    EXPECT_EQ(device.endStateBlock(), 0u) << "no block begun";
}

} // namespace

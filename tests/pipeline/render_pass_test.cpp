/*
 * Checks renderScene end to end on small scenes. Each test puts one front-facing triangle into one
 * or more of the scene's lists with add, renders once or once per case, and then reads the
 * recording device's calls, the states of each draw and the final states. The tests cover time
 * looping and lastTime, key-only scenes, the fog and blend states of each list, the fixed order of
 * the lists, edges-only outline objects, the separate draw of textured objects after the shared
 * flush, the projection distance and hiding transparent outline objects beyond the fog.
 */
#include "pipeline_fixture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

struct RenderPassTest : SceneFixture {
    Texture texture;

    void SetUp() override {
        SceneFixture::SetUp();
        // Handle 9 is what the expected logs show as Texture[0]=9.
        texture.texture = 9;
    }

    // A front-facing triangle 10 units ahead of the scene camera.
    SceneObject* add(RenderList& list, bool textured = false) {
        auto o = std::make_unique<SceneObject>();
        o->resizeMesh(3, 1);
        o->points = {{0, 0, 10}, {0, 1, 10}, {1, 0, 10}};
        o->polygons[0].index[0] = 0;
        o->polygons[0].index[1] = 1;
        o->polygons[0].index[2] = 2;
        o->texture = textured ? &texture : nullptr;
        // The list takes ownership, and the raw pointer lets the test read the object back after
        // rendering.
        SceneObject* raw = o.get();
        list.appendObject(std::move(o));
        return raw;
    }
};

Motion linearX(double lastFrame, double lastX) {
    MotionKey first, last;
    first.frame = 0;
    last.frame = lastFrame;
    // Only X differs between the keys: 0 at frame 0 and lastX at lastFrame.
    last.channels[MotionKey::X] = lastX;
    // Scale channels are 1 on both keys, so the interpolated scale stays 1 and only the position
    // moves.
    for (MotionKey* k : {&first, &last})
        k->channels[MotionKey::ScaleX] = k->channels[MotionKey::ScaleY] =
            k->channels[MotionKey::ScaleZ] = 1;
    Motion m;
    m.keys = std::make_shared<const std::vector<MotionKey>>(std::vector<MotionKey>{first, last});
    return m;
}

TEST_F(RenderPassTest, LoopingReducesTheTimeButLastTimeKeepsIt) {
    // x in scene units equals the time in frames.
    SceneObject* o = add(scene.plainList);
    o->motion = linearX(1000, 10);
    struct Case {
        int loopLength;
        double time, drawnAt;
    };
    // Reduced times fall in (0, loopLength], not [0, loopLength): 250 gives 50, but 200 and 100
    // both give 100. An infinite time is not reduced, and the motion holds its last key at frame
    // 1000.
    const Case cases[] = {
        {100, 250, 50},
        {100, 200, 100},
        {100, 100, 100},
        {100, 40, 40},
        {0, 250, 250}, // a loop length of 0 does not loop (and does not hang)
        {-5, 250, 250},
        // Far beyond the loop one subtraction at a time would never end.
        {100, 1e300, std::fmod(1e300, 100.0)},
        {100, 100 * 65536.0 + 30, 30},
        {100, std::numeric_limits<double>::infinity(), 1000},
    };
    for (const Case& c : cases) {
        scene.loopLength = c.loopLength;
        render(c.time);
        EXPECT_DOUBLE_EQ(o->position.x, c.drawnAt) << c.loopLength << " " << c.time;
        // lastTime keeps the time as it was passed, before any reduction.
        EXPECT_EQ(scene.lastTime, c.time);
    }
}

TEST_F(RenderPassTest, AKeysOnlySceneKeepsItsTimeAndDrawsNothing) {
    add(scene.plainList);
    scene.keysOnly = true;
    const DrawState standing = device.drawState();
    // Even with an object in the plain list, nothing reaches the device: no clear, no state change
    // and no draw.
    render(42);
    EXPECT_EQ(scene.lastTime, 42);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_TRUE(device.drawState() == standing);
}

TEST_F(RenderPassTest, FogAndBlendStatesOfEachList) {
    // One triangle in the plain list and in each blended one: plain, outline edges,
    // transparent outline faces and edges, transparent.
    add(scene.plainList);
    add(scene.outlineList);
    add(scene.transparentOutlineList);
    add(scene.transparentList);
    struct Case {
        const char* what;
        double fog;
        bool hide;
        uint32_t plainFogColour, blendedFogColour; // blended lists fade to black when hidden
    };
    // With no fog, the fog colour state is 0 for every list, yet the clear below still uses the
    // scene's fog colour.
    const Case cases[] = {
        {"fog, hidden in fog", 1000, true, 0x102030, 0},
        {"no fog, hidden in fog", 0, true, 0, 0},
        {"fog, shown in fog", 1000, false, 0x102030, 0x102030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.fogDistance = c.fog;
        scene.fogColour = 0x102030;
        scene.hideTranspInFog = c.hide;
        device.clearLog();
        render(0);
        ASSERT_FALSE(device.calls.empty());
        // The pass opens by clearing colour and depth to the fog colour and depth 1.
        EXPECT_EQ(device.calls[0].text, "clear(target|depth, 0x102030, 1)");
        const auto draws = device.draws();
        // Only draw 0 comes from the plain list. Every later draw is blended with SrcColour/One
        // and writes no depth.
        ASSERT_EQ(draws.size(), 5u);
        for (size_t i = 0; i < draws.size(); ++i) {
            const RecordedCall& d = *draws[i];
            const bool blended = i > 0;
            EXPECT_EQ(d.renderState(RenderState::FogEnable), c.fog != 0 ? 1u : 0u) << i;
            EXPECT_EQ(d.renderState(RenderState::FogColour),
                      blended ? c.blendedFogColour : c.plainFogColour)
                << i;
            EXPECT_EQ(d.renderState(RenderState::BlendEnable), blended ? 1u : 0u) << i;
            EXPECT_EQ(d.renderState(RenderState::DepthWrite), blended ? 0u : 1u) << i;
            if (!blended) continue;
            EXPECT_EQ(d.renderState(RenderState::SrcBlend), Blend::SrcColour) << i;
            EXPECT_EQ(d.renderState(RenderState::DestBlend), Blend::One) << i;
        }
        // Blending and fog end off, depth writing on.
        EXPECT_EQ(device.renderState(RenderState::BlendEnable), 0u);
        EXPECT_EQ(device.renderState(RenderState::DepthWrite), 1u);
        EXPECT_EQ(device.renderState(RenderState::FogEnable), 0u);
    }
}

TEST_F(RenderPassTest, ListsDrawInOrderWithTheirBlendStates) {
    add(scene.transparentList);
    add(scene.transparentOutlineList);
    add(scene.outlineList);
    // The triangles are added in reverse, yet the lists still draw smooth first, then plain,
    // outline, transparent outline and transparent. The order comes from the pass, not from
    // insertion.
    add(scene.plainList);
    add(scene.smoothList);
    std::vector<std::string> seen;
    // Records each draw's primitive and the two states it was issued with.
    device.onDraw = [&](RecordingBackEnd&, const RecordedCall& call) {
        seen.push_back(std::string(primitiveName(call.type)) + " blend " +
                       std::to_string(call.renderState(RenderState::BlendEnable)) + " depthwrite " +
                       std::to_string(call.renderState(RenderState::DepthWrite)));
    };
    render(0);
    const std::vector<std::string> expected = {
        "TriangleList blend 0 depthwrite 1", // smooth
        "TriangleList blend 0 depthwrite 1", // plain
        "LineList blend 1 depthwrite 0",     // outline edges from the triangle batch
        "TriangleList blend 1 depthwrite 0", // transparent outline faces
        "LineList blend 1 depthwrite 0",     // and their edges
        "TriangleList blend 1 depthwrite 0", // transparent
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(device.renderState(RenderState::BlendEnable), 0u);
    EXPECT_EQ(device.renderState(RenderState::DepthWrite), 1u);
}

TEST_F(RenderPassTest, TexturedOutlineObjectIsDrawnAsEdgesOnly) {
    add(scene.outlineList, true);
    render(0);
    auto draws = device.draws();
    ASSERT_EQ(draws.size(), 1u);
    // Three segments, one per edge, with no texture bound.
    EXPECT_EQ(draws[0]->text, "draw(LineList, 3)");
    EXPECT_EQ(draws[0]->texture(0), 0u);
}

TEST_F(RenderPassTest, TexturedObjectsDrawAfterTheSharedFlush) {
    add(scene.plainList, true);
    add(scene.plainList);
    add(scene.plainList);
    const DrawState standing = device.drawState();
    render(0);
    // The two untextured triangles share one flush. The textured one gets its own draw with handle
    // 9 and is unbound afterwards. Logging against the standing state shows only the states that
    // differ from it.
    EXPECT_EQ(
        device.log({"draw"}, standing),
        (std::vector<std::string>{"draw(TriangleList, 2)", "draw(TriangleList, 1) Texture[0]=9"}));
    EXPECT_EQ(device.boundTexture(0), 0u);
}

TEST_F(RenderPassTest, ProjectionDistanceFollowsTheTargetWidth) {
    target.width = target.height = 512;
    scene.zoom = 2;
    render(0);
    // The projection distance is width × zoom / 3.23: here 512 × 2 / 3.23 ≈ 317.03, and in the
    // fixture's default 640 × 3.23 / 3.23 = 640.
    EXPECT_DOUBLE_EQ(scene.camera.projection, 512 * 2 / 3.23);
}

TEST_F(RenderPassTest, HiddenInFogReachesTransparentOutlineObjects) {
    // Beyond the fog: drawn only while the scene does not hide transparent surfaces in it.
    SceneObject* o = add(scene.transparentOutlineList);
    // All corners sit at z 2000, twice the fog distance.
    o->points = {{0, 0, 2000}, {0, 100, 2000}, {100, 0, 2000}};
    scene.fogDistance = 1000;
    for (bool hide : {true, false}) {
        scene.hideTranspInFog = hide;
        device.clearLog();
        render(0);
        // When shown, the object draws its faces and its edges, which makes two draws.
        EXPECT_EQ(device.draws().size(), hide ? 0u : 2u) << hide;
    }
}

} // namespace

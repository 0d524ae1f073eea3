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
        SceneObject* raw = o.get();
        list.appendObject(std::move(o));
        return raw;
    }
};

Motion linearX(double lastFrame, double lastX) {
    MotionKey first, last;
    first.frame = 0;
    last.frame = lastFrame;
    last.channels[MotionKey::X] = lastX;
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
        EXPECT_EQ(scene.lastTime, c.time);
    }
}

TEST_F(RenderPassTest, AKeysOnlySceneKeepsItsTimeAndDrawsNothing) {
    add(scene.plainList);
    scene.keysOnly = true;
    render(42);
    EXPECT_EQ(scene.lastTime, 42);
    EXPECT_TRUE(device.log({"clear", "setRenderState", "drawPrimitive"}).empty());
}

TEST_F(RenderPassTest, StateSequenceOfAnEmptyScene) {
    const std::vector<std::string> additive = {
        "setRenderState(BlendEnable, 1)", "setRenderState(SrcBlend, 4)",
        "setRenderState(DestBlend, 1)",   "setRenderState(DepthWrite, 0)",
        "setRenderState(BlendEnable, 0)", "setRenderState(DepthWrite, 1)"};
    struct Case {
        const char* what;
        double fog;
        bool hide;
        std::vector<std::string> before;
    };
    const Case cases[] = {
        {"fog, hidden in fog",
         1000,
         true,
         {"clear(target|depth, 0x102030, 1)", "setRenderState(FogEnable, 1)",
          "setRenderState(FogColour, 1056816)", "setRenderState(FogColour, 0)"}},
        {"no fog, hidden in fog",
         0,
         true,
         {"clear(target|depth, 0x102030, 1)", "setRenderState(FogColour, 0)"}},
        {"fog, shown in fog",
         1000,
         false,
         {"clear(target|depth, 0x102030, 1)", "setRenderState(FogEnable, 1)",
          "setRenderState(FogColour, 1056816)"}},
    };
    for (const Case& c : cases) {
        scene.fogDistance = c.fog;
        scene.fogColour = 0x102030;
        scene.hideTranspInFog = c.hide;
        device.clearLog();
        render(0);
        std::vector<std::string> expected = c.before;
        for (int list = 0; list < 3; ++list)
            expected.insert(expected.end(), additive.begin(), additive.end());
        expected.push_back("setRenderState(FogEnable, 0)");
        EXPECT_EQ(device.log({"clear", "setRenderState", "setTexture", "drawPrimitive"}), expected)
            << c.what;
    }
}

TEST_F(RenderPassTest, ListsDrawInOrderWithTheirBlendStates) {
    add(scene.transparentList);
    add(scene.transparentOutlineList);
    add(scene.outlineList);
    add(scene.plainList);
    add(scene.smoothList);
    std::vector<std::string> seen;
    device.onDraw = [&](RecordingDevice& d, const RecordedCall& call) {
        seen.push_back(std::string(primitiveName(static_cast<Primitive>(call.args[0]))) +
                       " blend " + std::to_string(d.renderState(RenderState::BlendEnable)) +
                       " depthwrite " + std::to_string(d.renderState(RenderState::DepthWrite)));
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
    EXPECT_TRUE(device.callsNamed("setTexture").empty());
    auto draws = device.draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->text, "drawPrimitive(LineList, 0, 3)");
}

TEST_F(RenderPassTest, TexturedObjectsDrawAfterTheSharedFlush) {
    add(scene.plainList, true);
    add(scene.plainList);
    add(scene.plainList);
    render(0);
    EXPECT_EQ(device.log({"setTexture", "drawPrimitive"}),
              (std::vector<std::string>{"drawPrimitive(TriangleList, 0, 2)", "setTexture(0, 9)",
                                        "drawPrimitive(TriangleList, 0, 1)", "setTexture(0, 0)"}));
}

TEST_F(RenderPassTest, ProjectionDistanceFollowsTheTargetWidth) {
    target.width = target.height = 512;
    scene.zoom = 2;
    render(0);
    EXPECT_DOUBLE_EQ(scene.camera.projection, 512 * 2 / 3.23);
}

TEST_F(RenderPassTest, HiddenInFogReachesTransparentOutlineObjects) {
    // Beyond the fog: drawn only while the scene does not hide transparent surfaces in it.
    SceneObject* o = add(scene.transparentOutlineList);
    o->points = {{0, 0, 2000}, {0, 100, 2000}, {100, 0, 2000}};
    scene.fogDistance = 1000;
    for (bool hide : {true, false}) {
        scene.hideTranspInFog = hide;
        device.clearLog();
        render(0);
        EXPECT_EQ(device.draws().size(), hide ? 0u : 2u) << hide;
    }
}

} // namespace

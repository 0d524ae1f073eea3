#include "pipeline_fixture.h"
#include "pipeline/lens_flare_draw.h"
#include "scene/lens_flare.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

uint32_t fakeNow = 0;
uint32_t fakeTimer() { return fakeNow; }

// A flare of side 100 at depth 1000 straight ahead: at full size it is 64 pixels wide,
// centred on pixel (319, 239). The recording device lands the probe point unless
// `covered` is set, as a depth test against nearer geometry would.
struct LensFlareTest : SceneFixture {
    Texture texture;
    LensFlare* flare = nullptr;
    bool covered = false;

    void SetUp() override {
        SceneFixture::SetUp();
        scene.fogColour = 0x123456;
        target.probeSurface = device.createImageSurface(1, 1, PixelFormat::X8R8G8B8);
        texture.texture = 5;
        auto f = std::make_unique<LensFlare>(100, &texture);
        f->position = {0, 0, 1000};
        f->timer = fakeTimer;
        flare = f.get();
        scene.plainList.appendObject(std::move(f));
        fakeNow = 0;
        device.onDraw = [this](RecordingBackEnd& d, const RecordedCall& call) {
            if (call.type != Primitive::PointList || covered) return;
            for (const TLVertex& v : call.vertices)
                d.store.setPixel(d.renderTarget(), static_cast<int>(v.x), static_cast<int>(v.y),
                                 v.diffuse);
        };
        device.clearLog();
    }

    // Renders at `now` and returns the drawn flare's width in pixels, 0 when not drawn.
    double renderAt(uint32_t now) {
        fakeNow = now;
        device.clearLog();
        render(0);
        for (const RecordedCall* draw : device.draws()) {
            if (draw->type != Primitive::TriangleList) continue;
            float lo = 1e9f, hi = -1e9f;
            for (const TLVertex& v : draw->vertices) {
                lo = std::min(lo, v.x);
                hi = std::max(hi, v.x);
            }
            return hi - lo;
        }
        return 0;
    }
};

TEST_F(LensFlareTest, TextureCoordinatesCoverTheImageAlmostToItsEdges) {
    double lo = 1, hi = 0;
    for (const Polygon& p : flare->polygons)
        for (const TexCoord& uv : p.uv) {
            lo = std::min({lo, uv.u, uv.v});
            hi = std::max({hi, uv.u, uv.v});
        }
    EXPECT_NEAR(lo, 0.005, 1e-4);
    EXPECT_NEAR(hi, 0.995, 1e-4);
    EXPECT_EQ(flare->polygons[0].texture, &texture);
}

TEST_F(LensFlareTest, ProbeLeavesNoDotAndDrawsAdditivelyOverEverything) {
    const DrawState standing = device.drawState();
    EXPECT_NEAR(renderAt(0), 64, 0.01);
    EXPECT_EQ(device.pixel(device.renderTarget(), 319, 239), 0x123456u);
    const std::vector<std::string> expected = {
        "copyRects(1, 1, 3, 319,239-320,240)",
        "draw(PointList, 1) DepthWrite=0",
        "copyRects(1, 1, 3, 319,239-320,240)",
        "copyRects(3, 1, 1, 0,0-1,1)",
        "draw(TriangleList, 4) DepthTest=0 DepthWrite=0 BlendEnable=1 SrcBlend=2 DestBlend=1 "
        "AlphaArg1[0]=1 Texture[0]=5",
    };
    auto log = device.log({"copyRects", "draw"}, standing);
    // The flare's calls sit between the shared flush of the plain list and the blended lists.
    auto first = std::find(log.begin(), log.end(), expected.front());
    ASSERT_NE(first, log.end());
    ASSERT_LE(expected.size(), size_t(log.end() - first));
    EXPECT_EQ(std::vector<std::string>(first, first + expected.size()), expected);
    // The states the flare changed come back, but for the alpha argument it keeps (the
    // blended lists after it set their blend factors themselves).
    EXPECT_EQ(device.boundTexture(0), 0u);
    EXPECT_EQ(device.renderState(RenderState::DepthTest), 1u);
    EXPECT_EQ(device.renderState(RenderState::DepthWrite), 1u);
    EXPECT_EQ(device.renderState(RenderState::BlendEnable), 0u);
    EXPECT_EQ(device.stageState(0, StageState::AlphaArg1), StageArg::Diffuse);
    auto probe = device.draws()[0];
    EXPECT_EQ(probe->vertices[0].diffuse, 0u); // differs from the non-black pixel there
    EXPECT_FLOAT_EQ(probe->vertices[0].z, static_cast<float>(1 - 2.0 / 1002));
}

TEST_F(LensFlareTest, WithoutSlowFlaresItVanishesAndReappearsAtOnce) {
    struct Step {
        uint32_t now;
        bool covered;
        double width;
    };
    const Step steps[] = {{0, false, 64}, {100, true, 0}, {200, true, 0}, {300, false, 64}};
    for (const Step& s : steps) {
        covered = s.covered;
        EXPECT_NEAR(renderAt(s.now), s.width, 0.01) << s.now;
        EXPECT_EQ(device.pixel(device.renderTarget(), 319, 239), 0x123456u);
    }
}

TEST_F(LensFlareTest, SlowFlaresFadeOverHalfASecondOfRealTime) {
    struct Step {
        uint32_t now;
        bool covered;
        double width;
    };
    const std::vector<std::vector<Step>> runs = {
        // Covered: drawn at the old size this frame, then shrinks to nothing in 500 ms,
        // then grows again from nothing once uncovered.
        {{0, false, 64},
         {1000, true, 64},
         {1250, true, 32},
         {1500, true, 0},
         {1750, false, 0},
         {2000, false, 32},
         {3000, false, 64}},
        // Uncovered halfway: grows again from the size it had reached.
        {{0, false, 64}, {1000, true, 64}, {1250, false, 32}, {1375, false, 48}},
    };
    scene.slowFlares = true;
    for (const auto& run : runs) {
        flare->fadeOutStart = flare->fadeInStart = -1;
        for (const Step& s : run) {
            covered = s.covered;
            EXPECT_NEAR(renderAt(s.now), s.width, 0.01) << s.now;
        }
    }
}

TEST_F(LensFlareTest, FlareSizeTakesEffectOnTheSecondRender) {
    EXPECT_NEAR(renderAt(0), 64, 0.01);
    scene.flareSize = 2;
    EXPECT_NEAR(renderAt(10), 64, 0.01);
    EXPECT_NEAR(renderAt(20), 128, 0.01);
}

TEST_F(LensFlareTest, NotProbedBehindTheNearPlaneOrInTheFog) {
    struct Case {
        const char* what;
        double z, fog;
    };
    const Case cases[] = {{"behind the camera", -100, 0},
                          {"closer than 0.5", 0.4, 0},
                          {"at the fog distance", 1000, 1000}};
    for (const Case& c : cases) {
        flare->position.z = c.z;
        scene.fogDistance = c.fog;
        scene.slowFlares = true;
        EXPECT_EQ(renderAt(0), 0) << c.what;
        EXPECT_TRUE(device.callsNamed("copyRects").empty()) << c.what;
        EXPECT_EQ(flare->fadeInStart, -1) << c.what;
    }
}

TEST_F(LensFlareTest, WithoutATextureItIsAFlatSquareNoLightReaches) {
    flare->texture = nullptr;
    scene.ambient = {0.25, 0.25, 0.25};
    scene.lights.push_back(makeLight(scene.camera, {0, 0, 0}, {1, 1, 1}));
    EXPECT_NEAR(renderAt(0), 64, 0.01);
    EXPECT_TRUE(device.callsNamed("copyRects").empty()); // not probed
    for (const TLVertex& v : device.draws()[0]->vertices)
        EXPECT_EQ(v.diffuse & 0xFFFFFF, 0x3F3F3Fu);
}

TEST_F(LensFlareTest, FogIsOffForTheFlareAndFadesItThroughAlpha) {
    scene.fogDistance = 2000;
    renderAt(0);
    auto draws = device.draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(device.renderState(RenderState::FogEnable), 0u);
    // Fog factor 255 - trunc(255 / 2000 x 1000) = 128 in the specular and the diffuse alpha.
    EXPECT_EQ(draws[1]->vertices[0].specular, 128u << 24);
    EXPECT_EQ(draws[1]->vertices[0].diffuse, 0x80FFFFFFu);
    // Fog is off for the probe and the flare, and on again after them for what the pass
    // draws next.
    EXPECT_EQ(draws[0]->renderState(RenderState::FogEnable), 0u);
    EXPECT_EQ(draws[1]->renderState(RenderState::FogEnable), 0u);
    device.setRenderState(RenderState::FogEnable, 1);
    const DrawContext context{target, scene.lights, {}, scene.fogDistance};
    drawLensFlare(*flare, context, scene.slowFlares);
    EXPECT_EQ(device.draws().size(), 4u);
    EXPECT_EQ(device.renderState(RenderState::FogEnable), 1u);
}

} // namespace

// A late start's catch-up: the state the frames before the start leave behind in a run
// from tick 0. (Pictures of whole late starts against a run from 0: tests/app.)
#include "script_fixture.h"

#include "scene/model.h"

namespace {

struct CatchUpTest : ScriptFixture {
    // A run that starts at `tick`, as the program starts one.
    void startAt(double tick) {
        demo.catchUp(tick);
        demo.playFrame(tick);
    }
};

// Frames from 0 fire the flag at 5 before the one at 10; on one late frame script order
// alone would let the earlier event win.
TEST_F(CatchUpTest, SceneFlagsActInTheOrderOfTheirFrames) {
    readScript("playscene s 0 1\nflaresize s 10 2\nflaresize s 5 3\n");
    Scene* s = addScene("s");
    startAt(20);
    EXPECT_EQ(s->flareSize, 2.0);
}

// A turn that ended before the start leaves the projection of its last frame.
TEST_F(CatchUpTest, AnEndedTextureTurnLeavesItsLastProjection) {
    readScript("playscene s 0 1\nrottexture s ball 0 100 0 0 1.5\n");
    Scene* s = addScene("s");
    Texture map;
    SceneObject* ball = addMappedBall(*s, map);
    demo.playFrame(99); // the turn's last frame at 20 frames a second
    std::vector<TexCoord> expected;
    for (const Polygon& p : ball->polygons) expected.insert(expected.end(), p.uv, p.uv + 3);
    for (Polygon& p : ball->polygons) {
        p.texture = nullptr;
        for (TexCoord& uv : p.uv) uv = {};
    }
    startAt(150);
    std::vector<TexCoord> turned;
    for (const Polygon& p : ball->polygons) {
        EXPECT_EQ(p.texture, &map);
        turned.insert(turned.end(), p.uv, p.uv + 3);
    }
    ASSERT_EQ(turned.size(), expected.size());
    for (size_t i = 0; i < turned.size(); ++i) {
        EXPECT_EQ(turned[i].u, expected[i].u) << i;
        EXPECT_EQ(turned[i].v, expected[i].v) << i;
    }
}

// A switch during a crossfade takes the crossfade's time from the key scene's last render,
// which only the frames before the start can have made.
TEST_F(CatchUpTest, AMotionSwitchTakesTheTimeTheKeySceneWasLastRenderedAt) {
    readScript("playscene a 0 1\nrenderinpic k pic 0 100 1 0\ncrossfade b 100 200 1\n"
               "switchkeys k 150\n");
    addScene("a");
    addScene("b");
    Scene* k = addScene("k");
    k->camera.motion.keys = std::make_shared<std::vector<MotionKey>>(3);
    addPicture("pic");
    startAt(160);
    EXPECT_EQ(demo.crossfades.at(0)->sceneTimeOffset, 100);
    EXPECT_EQ(demo.scenes.findByName("b")->camera.motion.keys, k->camera.motion.keys);
}

// Without lens flares only a picture's last render is drawn, for a layer that shows it
// after its renderinpic has ended; a picture rendered at the start needs none.
TEST_F(CatchUpTest, OnlyAPicturesLastRenderIsDrawnWithoutLensFlares) {
    readScript("playscene a 0 1\nrenderinpic a old 0 100 1 0\nrenderinpic a now 0 9000 1 0\n"
               "showpic old 0 9000 0.5 0.5 1 1 1\nexit 7200\n");
    addScene("a");
    addPicture("old");
    addPicture("now");
    for (int fps : {1, 20, 60}) {
        demo.framesPerSecond = fps;
        device.clearLog();
        demo.catchUp(5000);
        EXPECT_EQ(device.callsNamed("beginScene").size(), 1u) << fps;
    }
}

} // namespace

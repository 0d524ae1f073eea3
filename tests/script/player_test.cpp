// The timeline player: what one frame at a given tick renders and draws.
#include "script_fixture.h"
#include "support/test_environment.h"

#include "scene/model.h"
#include "pictures/crossfade.h"
#include "pictures/fade.h"
#include "script/music.h"

#include "sound/audio_test_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct PlayerTest : ScriptFixture {
    // Diffuse alpha of every vertex drawn since the log was cleared.
    std::vector<uint32_t> drawnAlphas() const {
        std::vector<uint32_t> alphas;
        for (const TLVertex& v : drawnVertices()) alphas.push_back(v.diffuse >> 24);
        return alphas;
    }
    void frame(double time) {
        device.clearLog();
        demo.playFrame(time);
    }
};

TEST_F(PlayerTest, ExitTickEndsTheProcessBeforeAnythingIsDrawn) {
    readScript("playscene s 0 1\nexit 7200\n");
    addScene("s");
    frame(7199.95);
    EXPECT_TRUE(exits.empty());
    frame(7200);
    EXPECT_EQ(exits, std::vector<int>{1});
    EXPECT_TRUE(device.callsNamed("beginScene").empty());
    frame(9000); // a start tick past the exit ends on the first frame too
    EXPECT_EQ(exits.size(), 2u);
}

TEST_F(PlayerTest, LatestPlaySceneWinsAndEqualStartsKeepScriptOrder) {
    readScript("playscene a 0 1\nplayscene b 0 1\nplayscene c 50 1\n");
    Scene* a = addScene("a");
    Scene* b = addScene("b");
    Scene* c = addScene("c");
    frame(10);
    EXPECT_EQ(a->lastTime, 10.0);
    EXPECT_EQ(b->lastTime, -1.0);
    frame(60);
    EXPECT_EQ(c->lastTime, 10.0);
    EXPECT_EQ(a->lastTime, 10.0);
}

TEST_F(PlayerTest, SceneTimeFollowsStartSpeedAndOffset) {
    readScript("playscene s 100 0.5 30\n");
    Scene* s = addScene("s");
    frame(100);
    EXPECT_EQ(s->lastTime, 30.0);
    frame(200);
    EXPECT_EQ(s->lastTime, 80.0);
}

TEST_F(PlayerTest, BeforeTheFirstPlaySceneOnlyPicturesAreRenderedInto) {
    readScript(
        "renderinpic a buffer 0 100 2\nplayscene b 50 1\nshowpic buffer 0 100 0.5 0.5 1 1 1\n");
    Scene* a = addScene("a", 0x00123456);
    Scene* b = addScene("b");
    addPicture("buffer");
    frame(10);
    EXPECT_EQ(a->lastTime, 20.0);
    EXPECT_EQ(b->lastTime, -1.0);
    EXPECT_TRUE(device.draws().empty());
    // The screen is black, whatever the back buffer held (the loader's drawing).
    const std::vector<std::string> ending = device.log({"clear", "endScene"});
    ASSERT_GE(ending.size(), 2u);
    EXPECT_EQ(ending[ending.size() - 2], "clear(target|depth, 0x0, 1)");
    EXPECT_EQ(device.log({"beginScene", "endScene"}),
              (std::vector<std::string>{"beginScene()", "endScene()"}));
    frame(100); // both ends of a renderinpic are included
    EXPECT_EQ(a->lastTime, 200.0);
}

TEST_F(PlayerTest, LayerOpacityIsInterpolatedOverBothEnds) {
    readScript("playscene s 0 1\nshowpic pic 1100 1500 0.5 0.5 1 1 1.0 0.5 0.5 1 1 0.0\n");
    addScene("s");
    addPicture("pic");
    struct Case {
        double tick;
        bool drawn;
        uint32_t alpha; // 255 - trunc(255 - 255 x opacity)
    };
    for (const Case& c :
         {Case{1300, true, 128}, Case{1500, true, 0}, Case{1501, false, 0}, Case{1099, false, 0}}) {
        frame(c.tick);
        const auto alphas = drawnAlphas();
        EXPECT_EQ(!alphas.empty(), c.drawn) << c.tick;
        for (uint32_t alpha : alphas) EXPECT_EQ(alpha, c.alpha) << c.tick;
    }
}

TEST_F(PlayerTest, RotationsTurnTheLayersOfTheirPictureIncludingTheEndTick) {
    // A layer 320 x 120 pixels; turned by 90 degrees it stands 120 wide.
    readScript(
        "playscene s 0 1\nshowpic pic 0 200 0.5 0.5 0.5 0.25 1\nrotatepic pic 0 100 0.5 0.5 0 90\n"
        "rotatepic other 0 200 0.5 0.5 45 45\n");
    addScene("s");
    addPicture("pic");
    for (auto [tick, width] : {std::pair{100.0, 120.0f}, std::pair{101.0, 320.0f}}) {
        frame(tick);
        const auto vertices = drawnVertices();
        ASSERT_FALSE(vertices.empty());
        float left = 1e9f, right = -1e9f;
        for (const TLVertex& v : vertices) {
            left = std::min(left, v.x);
            right = std::max(right, v.x);
        }
        EXPECT_NEAR(right - left, width, 1.0f) << tick;
    }
}

TEST_F(PlayerTest, TextureTurnsExcludeTheirEndTick) {
    readScript("playscene s 0 1\nrottexture s ball 0 100 0 90 0\n");
    Scene* s = addScene("s");
    Texture map;
    SceneObject* ball = addMappedBall(*s, map);
    for (auto [tick, turned] : {std::pair{99.5, true}, std::pair{100.0, false}}) {
        for (Polygon& p : ball->polygons) p.texture = nullptr;
        frame(tick);
        EXPECT_EQ(ball->polygons[0].texture == &map, turned) << tick;
        EXPECT_EQ(ball->mapAngles.heading, 0.0);
    }
}

TEST_F(PlayerTest, OnlyTheLatestFadeIsPainted) {
    readScript("playscene s 0 1\nfadeto ffffff 5300 5600\nfadefrom ffffff 5600 6000\n");
    addScene("s");
    demo.fadePainter->device = &device;
    demo.fadePainter->batch = &triangles;
    demo.fadePainter->screenWidth = 640;
    demo.fadePainter->screenHeight = 480;
    struct Case {
        double tick;
        int alpha; // -1: nothing painted
    };
    for (const Case& c : {Case{5450, 128}, Case{5600, 255}, Case{5800, 128}, Case{6000, -1}}) {
        frame(c.tick);
        const auto vertices = drawnVertices();
        if (c.alpha < 0) {
            EXPECT_TRUE(vertices.empty()) << c.tick;
            continue;
        }
        ASSERT_FALSE(vertices.empty()) << c.tick;
        for (const TLVertex& v : vertices) {
            EXPECT_EQ(v.diffuse & 0xFFFFFFu, 0xFFFFFFu);
            EXPECT_EQ(static_cast<int>(v.diffuse >> 24), c.alpha) << c.tick;
        }
    }
    // A finished fadeto keeps covering the screen.
    readScript("fadeto 0 7000 7100\n");
    frame(8000);
    EXPECT_FALSE(drawnVertices().empty());
}

struct CrossfadeTest : PlayerTest {
    void SetUp() override {
        PlayerTest::SetUp();
        std::string error;
        ASSERT_TRUE(
            demo.crossfadeTarget->create(device, 640, 480, PixelFormat::D24S8, &triangles, error))
            << error;
    }
};

TEST_F(CrossfadeTest, BlendValueRunsOverTheSpanAndIsNotClamped) {
    readScript("playscene a 0 1\ncrossfade b 100 300 1\n");
    Scene* a = addScene("a");
    Scene* b = addScene("b");
    frame(200);
    EXPECT_EQ(a->lastTime, 200.0);
    EXPECT_EQ(b->lastTime, 100.0);
    // c = trunc(127.5) = 127: the old scene lies over the new one with alpha 255 - 127.
    const auto alphas = drawnAlphas();
    ASSERT_FALSE(alphas.empty());
    for (uint32_t alpha : alphas) EXPECT_EQ(alpha, 128u);

    a->lastTime = -1;
    frame(400);
    EXPECT_EQ(b->lastTime, 300.0);
    EXPECT_EQ(a->lastTime, -1.0); // past the end only the new scene is drawn
    EXPECT_TRUE(device.draws().empty());
}

TEST_F(CrossfadeTest, ASupersededCrossfadeActsAsAPlayScene) {
    struct Case {
        const char* script;
        const char* current; // the scene drawn as the old one at tick 250
        double currentTime;
    };
    const Case cases[] = {
        {"playscene a 0 1\ncrossfade b 100 150 1\ncrossfade c 200 300 1\n", "b", 150},
        // Listed later start first: the first choice is never replaced.
        {"playscene a 0 1\ncrossfade c 200 300 1\ncrossfade b 100 150 1\n", "a", 250},
    };
    for (const Case& c : cases) {
        demo.playScenes = {};
        demo.crossfades = {};
        demo.scenes = {};
        readScript(c.script);
        for (const char* name : {"a", "b", "c"}) addScene(name);
        frame(250);
        for (const char* name : {"a", "b"}) {
            const double expected = std::string(name) == c.current ? c.currentTime : -1.0;
            EXPECT_EQ(demo.scenes.findByName(name)->lastTime, expected) << c.script << name;
        }
        EXPECT_EQ(demo.scenes.findByName("c")->lastTime, 50.0);
    }
}

// A timed command whose start is its end acts at once and is not divided by its span: a
// crossfade cuts to its scene, a fadeto covers the screen, a fadefrom shows nothing.
TEST_F(CrossfadeTest, ACommandWhoseStartIsItsEndActsAtOnce) {
    demo.fadePainter->device = &device;
    demo.fadePainter->batch = &triangles;
    demo.fadePainter->screenWidth = 640;
    demo.fadePainter->screenHeight = 480;
    struct Case {
        const char* command;
        double tick;
        double aTime, bTime; // scene times rendered; -1: not rendered
        int alpha;           // the fade's alpha; -1: nothing drawn
    };
    const Case cases[] = {
        {"crossfade b 100 100 1 7\n", 100, -1, 7, -1},
        {"crossfade b 100 100 1 7\n", 120, -1, 27, -1},
        {"fadeto ff0000 100 100\n", 100, 100, -1, 255},
        {"fadeto ff0000 100 100 0.5\n", 130, 130, -1, 128},
        {"fadefrom ff0000 100 100\n", 100, 100, -1, -1},
        {"fadefrom ff0000 100 100\n", 130, 130, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " at " + std::to_string(c.tick));
        demo.playScenes = {};
        demo.crossfades = {};
        demo.fades = {};
        demo.scenes = {};
        readScript(std::string("playscene a 0 1\n") + c.command);
        Scene* a = addScene("a");
        Scene* b = addScene("b");
        frame(c.tick);
        EXPECT_EQ(a->lastTime, c.aTime);
        EXPECT_EQ(b->lastTime, c.bTime);
        const auto alphas = drawnAlphas();
        if (c.alpha < 0) {
            EXPECT_TRUE(alphas.empty());
            continue;
        }
        ASSERT_FALSE(alphas.empty());
        for (uint32_t alpha : alphas) EXPECT_EQ(alpha, uint32_t(c.alpha));
    }
}

// One frame is built bottom up: the scene, then the picture layers, then the texts, then
// the fade over everything, whatever order the script lists them in.
TEST_F(PlayerTest, AFrameDrawsPicturesThenTextsThenTheFade) {
    readScript("playscene s 0 1\nfadeto 00ff00 0 10 0.5\nshowtext \"A\" font 0 10 0.1 0.1 0.05 1\n"
               "showpic pic 0 10 0.5 0.5 0.5 0.5 1\n");
    addScene("s");
    Picture* pic = addPicture("pic");
    auto keyMap = std::make_unique<KeyMap>();
    keyMap->name = "font";
    keyMap->textureWidth = 64;
    keyMap->textureHeight = 64;
    keyMap->cellHeight = 0.25;
    for (double& a : keyMap->advance) a = 0.125;
    Picture* sheet = keyMap->picture = addPicture("sheet");
    demo.keyMaps.append(std::move(keyMap));
    demo.fadePainter->device = &device;
    demo.fadePainter->batch = &triangles;
    demo.fadePainter->screenWidth = 640;
    demo.fadePainter->screenHeight = 480;

    std::vector<TextureId> drawnWith; // the texture of stage 0 at each draw
    device.onDraw = [&drawnWith](RecordingBackEnd&, const RecordedCall& draw) {
        drawnWith.push_back(draw.texture(0));
    };
    frame(5);
    EXPECT_EQ(drawnWith, (std::vector<TextureId>{pic->texture, sheet->texture, 0}));
    ASSERT_EQ(device.draws().size(), 3u);
    // The fade: green, halfway to 0.5, alpha 255 - trunc(255 - 255 x 0.25) = 64.
    for (const TLVertex& v : device.draws()[2]->vertices) EXPECT_EQ(v.diffuse, 0x4000FF00u);
}

TEST_F(PlayerTest, SceneFlagsFireOnce) {
    readScript("playscene s 0 1\nhidetranspinfog s 10 0\nflaresize s 10 2.5\nslowflares s 10 1\n");
    Scene* s = addScene("s");
    frame(9);
    EXPECT_TRUE(s->hideTranspInFog);
    frame(10);
    EXPECT_FALSE(s->hideTranspInFog);
    EXPECT_EQ(s->flareSize, 2.5);
    EXPECT_TRUE(s->slowFlares);
    s->hideTranspInFog = true;
    s->flareSize = 1.0;
    frame(20);
    EXPECT_TRUE(s->hideTranspInFog);
    EXPECT_EQ(s->flareSize, 1.0);
}

TEST_F(PlayerTest, SwitchKeysGivesTheCurrentSceneAnotherScenesMotionsOnce) {
    readScript("playscene s 0 1\nswitchkeys k 10\n");
    Scene* s = addScene("s");
    Scene* k = addScene("k");
    k->camera.motion.keys = std::make_shared<std::vector<MotionKey>>(2);
    frame(5);
    EXPECT_EQ(s->camera.motion.keys, nullptr);
    frame(10);
    EXPECT_EQ(s->camera.motion.keys, k->camera.motion.keys);
    EXPECT_TRUE(demo.keySwitches.at(0)->done);
}

TEST_F(CrossfadeTest, SwitchKeysDuringACrossfadeKeepsTheSceneOwnMotions) {
    readScript("playscene a 0 1\ncrossfade b 100 300 1 5\nswitchkeys k 150\nswitchkeys b 180\n");
    addScene("a");
    Scene* b = addScene("b");
    Scene* k = addScene("k");
    auto own = std::make_shared<std::vector<MotionKey>>(1);
    b->camera.motion.keys = own;
    k->camera.motion.keys = std::make_shared<std::vector<MotionKey>>(3);
    frame(160);
    EXPECT_EQ(b->camera.motion.keys, k->camera.motion.keys);
    EXPECT_EQ(demo.spareScene.name, "b");
    EXPECT_EQ(demo.spareScene.camera.motion.keys, own);
    EXPECT_EQ(demo.keySource, k);
    frame(190); // switching back to the crossfading scene gives its own motions back
    EXPECT_EQ(b->camera.motion.keys, own);
    EXPECT_TRUE(demo.keySwitches.at(1)->done);
}

// A run that starts late meets switches whose moment has passed: each must act where it
// acted in a run from the start, never on the scene that happens to show now.
struct LateSwitch {
    double firstFrame;
    bool aSwitched, bSwitched, cSwitched;
};

struct LateSwitchTest : CrossfadeTest, ::testing::WithParamInterface<LateSwitch> {};

TEST_P(LateSwitchTest, ASwitchActsOnlyOnTheSceneItWasMadeFor) {
    const LateSwitch& c = GetParam();
    readScript("playscene a 0 1\ncrossfade b 100 200 1\nswitchkeys k 150\nplayscene c 400 1\n");
    Scene* a = addScene("a");
    Scene* b = addScene("b");
    Scene* sc = addScene("c");
    Scene* k = addScene("k");
    k->camera.motion.keys = std::make_shared<std::vector<MotionKey>>(3);
    frame(c.firstFrame);
    EXPECT_EQ(a->camera.motion.keys == k->camera.motion.keys, c.aSwitched);
    EXPECT_EQ(b->camera.motion.keys == k->camera.motion.keys, c.bSwitched);
    EXPECT_EQ(sc->camera.motion.keys == k->camera.motion.keys, c.cSwitched);
}

INSTANTIATE_TEST_SUITE_P(
    StartTicks, LateSwitchTest,
    ::testing::Values(
        LateSwitch{50, false, false, false}, // before the switch nothing moves
        LateSwitch{160, false, true, false}, // during its crossfade: the crossfading scene
        LateSwitch{250, false, true, false}, // that crossfade is over but still the latest
        LateSwitch{400, false, true, false}  // a later scene shows: b keeps what it got
        ));

// A switch made before the first playscene has started lands on the first scene shown,
// in a run from the start and in a late run.
struct EarlySwitch {
    std::vector<double> frames;
    bool aSwitched, cSwitched;
};

struct EarlySwitchTest : PlayerTest, ::testing::WithParamInterface<EarlySwitch> {};

TEST_P(EarlySwitchTest, ASwitchBeforeAnySceneLandsOnTheFirstScene) {
    const EarlySwitch& c = GetParam();
    readScript("switchkeys k 0\nplayscene a 10 1\nplayscene c 400 1\n");
    Scene* a = addScene("a");
    Scene* sc = addScene("c");
    Scene* k = addScene("k");
    k->camera.motion.keys = std::make_shared<std::vector<MotionKey>>(3);
    for (double t : c.frames) frame(t);
    EXPECT_EQ(a->camera.motion.keys == k->camera.motion.keys, c.aSwitched);
    EXPECT_EQ(sc->camera.motion.keys == k->camera.motion.keys, c.cSwitched);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EarlySwitchTest,
    ::testing::Values(EarlySwitch{{0, 5, 10}, true, false},   // from the start: at the first scene
                      EarlySwitch{{0, 10, 400}, true, false}, // and it stays there
                      EarlySwitch{{20}, true, false},         // late, while the first scene shows
                      EarlySwitch{{400}, true, false}         // late, a later scene shows
                      ));

// One long frame that jumps past a switch into a crossfade that began after it: the switch
// acts on the scene that showed at its tick, as frames at every tick would have made it.
TEST_F(CrossfadeTest, ALongFrameDoesNotDropASwitch) {
    readScript("playscene a 0 1\nswitchkeys k 50\ncrossfade b 60 100 1\n");
    Scene* a = addScene("a");
    Scene* b = addScene("b");
    Scene* k = addScene("k");
    k->camera.motion.keys = std::make_shared<std::vector<MotionKey>>(3);
    frame(45);
    frame(70);
    EXPECT_EQ(a->camera.motion.keys, k->camera.motion.keys);
    EXPECT_NE(b->camera.motion.keys, k->camera.motion.keys);
    EXPECT_TRUE(demo.keySwitches.at(0)->done);
}

TEST_F(PlayerTest, TextsShowLiteralsOrTextResources) {
    readScript(
        "playscene s 0 1\nshowtext \"Hi\" font 0 10 0.1 0.1 0.05 1\n"
        "showtext greeting font 0 10 0.1 0.2 0.05 1\nshowtext missing font 0 10 0 0 0.1 1\n");
    addScene("s");
    auto text = std::make_unique<TextResource>();
    text->name = "greeting";
    text->text = std::string("abc\0def", 7);
    demo.texts.append(std::move(text));
    auto keyMap = std::make_unique<KeyMap>();
    keyMap->name = "font";
    keyMap->textureWidth = 64;
    keyMap->textureHeight = 64;
    keyMap->cellHeight = 0.25;
    for (double& a : keyMap->advance) a = 0.125;
    keyMap->picture = addPicture("sheet");
    demo.keyMaps.append(std::move(keyMap));
    frame(5);
    EXPECT_EQ(device.draws().size(), 5u); // "Hi" and "abc", up to the NUL
}

// The line says what a failed load in the resource pass says: where, what and why.
TEST_F(PlayerTest, AMusicSwitchThatCannotLoadEndsTheProcess) {
    demo.audioMode = AudioMode::Mute;
    demo.scriptName = "show.txt";
    readScript("playscene s 0 1\nswitchmusic 10 does-not-exist.mp3\n");
    addScene("s");
    frame(5);
    EXPECT_TRUE(exits.empty());
    testing::internal::CaptureStderr();
    frame(10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "demo: show.txt line 2: switchmusic \"does-not-exist.mp3\": does-not-exist.mp3: "
              "cannot open: No such file or directory\n");
    EXPECT_EQ(exits, std::vector<int>{1});
    EXPECT_TRUE(device.callsNamed("beginScene").empty());
}

// A fake millisecond timer that moves 500 ms between two readings.
uint32_t fakeMilliseconds() {
    static uint32_t now = 0xFFFFFF00u; // wraps during the test
    now += 500;
    return now;
}

struct MusicPlayerTest : PlayerTest {
    std::string path = audio_test::tempPath("player.mp3");
    void SetUp() override {
        PlayerTest::SetUp();
        audio_test::writeToneMp3(path, 10 * 44100, 64);
        demo.audioMode = AudioMode::Mute;
        demo.timer = fakeMilliseconds;
    }
    void TearDown() override {
        audio.release();
        std::remove(path.c_str());
    }
};

TEST_F(MusicPlayerTest, MusicStartsAtTheDemoTimeAndSwitchesOnce) {
    readScript("playscene s 0 1\nplaymusic 2900\nswitchmusic 3100 " + path + "\n");
    addScene("s");
    demo.music = std::make_unique<Music>(audio, AudioMode::Mute);
    std::string error;
    ASSERT_TRUE(demo.music->loadStream(path, error)) << error;

    frame(2899);
    EXPECT_FALSE(demo.music->playing);
    frame(3000.7); // 100 ticks of 8820 bytes into the stream
    ASSERT_TRUE(demo.music->playing);
    EXPECT_EQ(demo.music->positionBytes(), 100 * kMusicBytesPerTick);
    musicClock.advanceMilliseconds(250); // the music plays on: 5 ticks
    EXPECT_EQ(demo.music->positionBytes(), 105 * kMusicBytesPerTick);

    frame(3100);
    EXPECT_TRUE(demo.musicSwitches.at(0)->done);
    EXPECT_TRUE(demo.music->playing);
    EXPECT_EQ(demo.music->positionBytes(), 0); // the new stream from its beginning
    // The 500 ms of the load hold the demo time back by 10 ticks.
    EXPECT_DOUBLE_EQ(demo.timeCorrection, 10.0);
    frame(3200);
    EXPECT_DOUBLE_EQ(demo.timeCorrection, 10.0);
    EXPECT_TRUE(exits.empty());
}

// A late start hears what a run from tick 0 hears: the last switch's stream, as far in as
// that run would be, loaded once; the switches before it are never loaded (MISSING names
// no file, so loading one would end the process).
struct LateStartMusicCase {
    const char* switches; // STREAM is the test's stream
    double start;
    int heard;       // the switch playing after the first frame
    int64_t ticksIn; // how far into its stream
};

struct LateStartMusicTest : MusicPlayerTest, testing::WithParamInterface<LateStartMusicCase> {};

TEST_P(LateStartMusicTest, PlaysOnlyTheSwitchARunFromTickZeroWouldPlay) {
    const LateStartMusicCase& c = GetParam();
    std::string switches = c.switches;
    for (size_t at; (at = switches.find("STREAM")) != std::string::npos;)
        switches.replace(at, 6, path);
    readScript("playscene s 0 1\n" + switches + "\n");
    addScene("s");
    demo.catchUp(c.start);
    frame(c.start);
    ASSERT_TRUE(exits.empty());
    ASSERT_TRUE(demo.music && demo.music->playing);
    EXPECT_EQ(demo.music->positionBytes(), c.ticksIn * kMusicBytesPerTick);
    EXPECT_TRUE(demo.musicSwitches.at(c.heard)->done);
    EXPECT_DOUBLE_EQ(demo.timeCorrection, 10.0); // one load of 500 ms
}

INSTANTIATE_TEST_SUITE_P(
    Switches, LateStartMusicTest,
    testing::Values(
        LateStartMusicCase{"switchmusic 100 MISSING\nswitchmusic 200 STREAM", 250.7, 1, 50},
        // Out of script order: the later tick is the one heard.
        LateStartMusicCase{"switchmusic 200 STREAM\nswitchmusic 100 MISSING", 250.7, 0, 50},
        // At one tick the last in script order replaces the others.
        LateStartMusicCase{"switchmusic 100 MISSING\nswitchmusic 100 STREAM", 130, 1, 30},
        // A switch before tick 0 sounds from tick 0.
        LateStartMusicCase{"switchmusic -40 STREAM", 12, 0, 12},
        // A switch at the start tick starts at its beginning, as in a run from tick 0.
        LateStartMusicCase{"switchmusic 100 MISSING\nswitchmusic 300 STREAM", 300, 1, 0}));

// A music start that fails says where in the script, as a failed switch does.
TEST_F(MusicPlayerTest, AMusicStartThatCannotPlayEndsTheProcess) {
    demo.scriptName = "show.txt";
    readScript("playscene s 0 1\nplaymusic 10\n");
    addScene("s");
    demo.music = std::make_unique<Music>(audio, AudioMode::Mute); // nothing loaded
    frame(5);
    EXPECT_TRUE(exits.empty());
    testing::internal::CaptureStderr();
    frame(12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "demo: show.txt line 2: playmusic: cannot start playing at tick 12\n");
    EXPECT_EQ(exits, std::vector<int>{1});
}

// On a machine whose sound device cannot be opened the show loads and plays on, through
// the music switch, with one warning line.
TEST_F(MusicPlayerTest, WithoutASoundDeviceTheShowPlaysOnAfterOneWarning) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string previous = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    demo.audioMode = AudioMode::Device;
    readScript("loadstream " + path + "\nplayscene s 0 1\nplaymusic 10\nswitchmusic 100 " + path +
               "\n");
    addScene("s");
    testing::internal::CaptureStderr();
    std::string error;
    const bool loaded = demo.loadResources(error);
    if (loaded) {
        frame(50);
        frame(100);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    if (previous.empty())
        unsetenv("SDL_AUDIODRIVER");
    else
        setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
    ASSERT_TRUE(loaded) << error;
    EXPECT_TRUE(demo.musicSwitches.at(0)->done);
    EXPECT_TRUE(demo.music->playing);
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("the show plays without sound"), std::string::npos) << said;
}

} // namespace

// The event pass: which records a script text makes, with which ticks and values.
#include "script_fixture.h"

namespace {

using EventPassTest = ScriptFixture;

// Collects the start tick of each playscene record in list order, so a whole case can be compared
// with one expected vector.
std::vector<int32_t> playStarts(const Demo& demo) {
    std::vector<int32_t> starts;
    for (const auto& e : demo.playScenes) starts.push_back(e->start);
    return starts;
}

// One table row: a title printed on failure, a script text, and the playscene starts it must
// yield, in record order.
struct OffsetCase {
    const char* title;
    const char* script;
    std::vector<int32_t> starts;
};

TEST_F(EventPassTest, TimeOffsetsAndRepeats) {
    // Trace of the first row: timeadd 50 sets the offset to 50, repeat 2 100 reads its body at 50,
    // 150 and 250, and endrepeat restores 50, so y at 5 lands on 55. In the third row the body's
    // timeadd 10 stays, so the second pass starts at 10 + 100 + 10 = 120.
    const OffsetCase cases[] = {
        {"repeat reads its body count + 1 times, then restores the offset",
         "timeadd 50\nrepeat 2 100\nplayscene x 0 1\nendrepeat\nplayscene y 5 1",
         {50, 150, 250, 55}},
        {"repeat 0 reads its body once",
         "repeat 0 100\nplayscene x 0 1\nendrepeat\nplayscene y 7 1",
         {0, 7}},
        {"a timeadd in the body stays for the later repetitions",
         "repeat 1 100\ntimeadd 10\nplayscene x 0 1\nendrepeat\nplayscene y 0 1",
         {10, 120, 0}},
        {"timeadd and its inverse",
         "timeadd 500\nplayscene x 0 1\ntimeadd -500\nplayscene y 3 1",
         {500, 3}},
        {"an endrepeat before any repeat does nothing",
         "timeadd 30\nendrepeat\nplayscene x 0 1",
         {30}},
        {"a repeat in an open loop replaces it",
         "repeat 5 10\nrepeat 1 100\nplayscene x 0 1\nendrepeat\nplayscene y 0 1",
         {0, 100, 0}},
        {"comment lines and comments after arguments",
         "//1 playscene x 0 1\nplayscene x 4 1 // 900 1\n  // playscene x 9 1",
         {4}},
        {"a missing argument is looked for on the next line", "playscene x 6\n0.5\nexit 9", {6}},
        {"a last line without CR LF takes effect", "playscene x 0 1\nplayscene y 8 1", {0, 8}},
        {"an empty text makes no records", "", {}},
    };
    // Each row reads into a Demo of its own, so records from earlier rows never add to the
    // expected list.
    for (const auto& c : cases) {
        Demo fresh;
        fresh.scriptText = crlf(c.script);
        fresh.readEvents();
        EXPECT_EQ(playStarts(fresh), c.starts) << c.title;
        // Every row must read cleanly: comments, a loop replaced, a stray endrepeat and an
        // argument on the next line raise no error.
        EXPECT_TRUE(fresh.scriptErrors.empty()) << c.title;
    }
}

TEST_F(EventPassTest, CommandWordsIgnoreCaseNamesDoNot) {
    // The second line's fourth argument, 3, becomes the scene time offset.
    readScript("PLAYSCENE S1 0 1\nPlayScene s1 5 0.5 3\n");
    ASSERT_EQ(demo.playScenes.count(), 2);
    EXPECT_EQ(demo.playScenes.at(0)->sceneName, "S1");
    EXPECT_EQ(demo.playScenes.at(1)->sceneName, "s1");
    EXPECT_EQ(demo.playScenes.at(1)->speed, 0.5);
    EXPECT_EQ(demo.playScenes.at(1)->sceneTimeOffset, 3);
}

TEST_F(EventPassTest, EveryTimedCommandWithItsFieldsAndDefaults) {
    // The leading timeadd 1000 moves every later tick, so each start and end below is its script
    // value plus 1000. The fadeto gives 6800 + 1000 = 7800 and the exit gives 7200 + 1000 = 8200.
    readScript("timeadd 1000\n"
               "playscene s 10 0.5\n"
               "crossfade t 20 220 2\n"
               "renderinpic u buf 30 40 .35 7\n"
               "switchkeys k 50\n"
               "playmusic 0\n"
               "showpic pic 0 100 0.5 0.5 1 1 1\n"
               "addpic pic 0 100 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 -1\n"
               "showpic pic 0 100 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 0.25\n"
               "showtext \"Hello  world\" font 5 6 0.1 0.2 0.05 1\n"
               "showtext greeting font 5 6 0.1 0.2 0.05 1 0.3 0.4 0.06 0\n"
               "rotatepic pic 1 2 0.5 0.25 0 90\n"
               "fadeto 0 6800 7100\n"
               "fadefrom 0x00ffffff 0 200 0.5\n"
               "hidetranspinfog s 3 257\n"
               "flaresize s 4 2.5\n"
               "slowflares s 5 256\n"
               "rottexture s ball 6 16 1 -2 3\n"
               "switchmusic 60  next song.mp3 \n"
               "exit 7200\n");

    const PlaySceneEvent& play = *demo.playScenes.at(0);
    EXPECT_EQ(play.sceneName, "s");
    EXPECT_EQ(play.start, 1010);
    EXPECT_EQ(play.speed, 0.5);
    EXPECT_EQ(play.sceneTimeOffset, 0);

    const CrossfadeEvent& fade = *demo.crossfades.at(0);
    EXPECT_EQ(fade.sceneName, "t");
    EXPECT_EQ(fade.start, 1020);
    EXPECT_EQ(fade.end, 1220);
    EXPECT_EQ(fade.speed, 2.0);
    EXPECT_EQ(fade.sceneTimeOffset, 0);

    const RenderInPictureEvent& render = *demo.sceneRenders.at(0);
    EXPECT_EQ(render.sceneName, "u");
    EXPECT_EQ(render.pictureName, "buf");
    EXPECT_EQ(render.start, 1030);
    EXPECT_EQ(render.end, 1040);
    EXPECT_EQ(render.speed, 0.35);
    EXPECT_EQ(render.sceneTimeOffset, 7);

    EXPECT_EQ(demo.keySwitches.at(0)->sceneName, "k");
    EXPECT_EQ(demo.keySwitches.at(0)->tick, 1050);
    EXPECT_FALSE(demo.keySwitches.at(0)->done);
    // playmusic 0 records its tick with the offset applied, 0 + 1000.
    EXPECT_EQ(demo.musicStartTick, 1000);

    ASSERT_EQ(demo.layers.count(), 3);
    const PictureLayer& still = *demo.layers.at(0);
    EXPECT_EQ(still.start, 1000);
    EXPECT_EQ(still.end, 1100);
    EXPECT_EQ(still.additive, 0);
    // A showpic with seven values has no end set, so each end value equals its start value.
    for (int i = 0; i < PictureLayer::ValueCount; ++i) EXPECT_EQ(still.to[i], still.from[i]);
    EXPECT_EQ(still.from[PictureLayer::Opacity], 1.0);
    const PictureLayer& held = *demo.layers.at(1); // an end opacity of exactly -1 holds too
    EXPECT_EQ(held.additive, 1);
    // For this addpic the end values equal the start values 0.1 and 0.5, not the values given
    // after them.
    EXPECT_EQ(held.to[PictureLayer::X], 0.1);
    EXPECT_EQ(held.to[PictureLayer::Opacity], 0.5);
    const PictureLayer& moving = *demo.layers.at(2);
    EXPECT_EQ(moving.to[PictureLayer::X], 0.6);
    EXPECT_EQ(moving.to[PictureLayer::Opacity], 0.25);

    ASSERT_EQ(demo.textEvents.count(), 2);
    const TextEvent& literal = *demo.textEvents.at(0);
    // The quotes are dropped, but the double space inside them is kept, and quoted is set to 1.
    EXPECT_EQ(literal.text, "Hello  world");
    EXPECT_EQ(literal.quoted, 1);
    EXPECT_EQ(literal.keyMapName, "font");
    EXPECT_EQ(literal.start, 1005);
    EXPECT_EQ(literal.end, 1006);
    EXPECT_EQ(literal.to[TextEvent::Size], 0.05);
    const TextEvent& named = *demo.textEvents.at(1);
    EXPECT_EQ(named.text, "greeting");
    EXPECT_EQ(named.quoted, 0);
    EXPECT_EQ(named.to[TextEvent::Y], 0.4);
    // The trailing 0 is the end opacity, not a missing value.
    EXPECT_EQ(named.to[TextEvent::Opacity], 0.0);

    const RotatePictureEvent& turn = *demo.pictureTurns.at(0);
    EXPECT_EQ(turn.pictureName, "pic");
    EXPECT_EQ(turn.start, 1001);
    EXPECT_EQ(turn.end, 1002);
    EXPECT_EQ(turn.centreY, 0.25);
    EXPECT_EQ(turn.toAngle, 90.0);

    const FadeEvent& fadeTo = *demo.fades.at(0);
    // fadeto with no opacity argument takes full opacity 1.0, and fadeFrom stays 0.
    EXPECT_EQ(fadeTo.colour, 0u);
    EXPECT_EQ(fadeTo.start, 7800);
    EXPECT_EQ(fadeTo.end, 8100);
    EXPECT_EQ(fadeTo.fullOpacity, 1.0);
    EXPECT_EQ(fadeTo.fadeFrom, 0);
    // fadefrom takes its colour in 0x notation and its optional fourth value as fullOpacity.
    EXPECT_EQ(demo.fades.at(1)->colour, 0xFFFFFFu);
    EXPECT_EQ(demo.fades.at(1)->fullOpacity, 0.5);
    EXPECT_EQ(demo.fades.at(1)->fadeFrom, 1);

    ASSERT_EQ(demo.sceneFlags.count(), 3);
    EXPECT_EQ(demo.sceneFlags.at(0)->kind, SceneFlagEvent::HideTranspInFog);
    EXPECT_EQ(demo.sceneFlags.at(0)->tick, 1003);
    EXPECT_EQ(demo.sceneFlags.at(0)->flag, 1); // 257: the low eight bits
    EXPECT_EQ(demo.sceneFlags.at(1)->kind, SceneFlagEvent::FlareSize);
    EXPECT_EQ(demo.sceneFlags.at(1)->value, 2.5);
    EXPECT_EQ(demo.sceneFlags.at(2)->kind, SceneFlagEvent::SlowFlares);
    EXPECT_EQ(demo.sceneFlags.at(2)->flag, 0); // 256: off

    const RotateTextureEvent& spin = *demo.textureTurns.at(0);
    EXPECT_EQ(spin.sceneName, "s");
    EXPECT_EQ(spin.objectName, "ball");
    EXPECT_EQ(spin.tick, 1006);
    EXPECT_EQ(spin.end, 1016);
    // rate[1] is the second rate value, -2, with its sign kept.
    EXPECT_EQ(spin.rate[1], -2.0);

    ASSERT_EQ(demo.musicSwitches.count(), 1);
    EXPECT_EQ(demo.musicSwitches.at(0)->tick, 1060);
    // The spaces before the file name are skipped. The trailing space before the line end stays
    // part of the name.
    EXPECT_EQ(demo.musicSwitches.at(0)->fileName, "next song.mp3 ");
    EXPECT_EQ(demo.exitTick, 8200);
    EXPECT_TRUE(demo.scriptErrors.empty());
}

TEST_F(EventPassTest, SwitchMusicOnALastLineWithoutLineEndMakesNoEvent) {
    // The second switchmusic has no line end after it, so only a.mp3 becomes a record.
    readScript("switchmusic 10 a.mp3\nswitchmusic 20 b.mp3");
    ASSERT_EQ(demo.musicSwitches.count(), 1);
    EXPECT_EQ(demo.musicSwitches.at(0)->fileName, "a.mp3");
}

TEST_F(EventPassTest, RepeatedBodyAppendsRecordsInReadingOrder) {
    // The body is read three times with offsets 0, 40 and 80. The records of each pass follow
    // those of the pass before it, not grouped by command.
    readScript(
        "repeat 2 40\nshowpic a 0 10 0.5 0.5 1 1 1\naddpic b 0 10 0.5 0.5 1 1 1\nendrepeat\n");
    std::vector<std::pair<std::string, int32_t>> got;
    for (const auto& layer : demo.layers) got.emplace_back(layer->pictureName, layer->start);
    const std::vector<std::pair<std::string, int32_t>> want = {{"a", 0},  {"b", 0},  {"a", 40},
                                                               {"b", 40}, {"a", 80}, {"b", 80}};
    EXPECT_EQ(got, want);
}

TEST_F(EventPassTest, OverlongNamesAndTextsAreReportedWithTheirLine) {
    readScript("playscene x 0 1\nshowtext \"" + std::string(256, 'a') + "\" font 0 1 0 0 0.1 1\n" +
               "playscene " + std::string(255, 'b') + " 0 1\n");
    ASSERT_EQ(demo.scriptErrors.size(), 1u);
    const ScriptProblem& error = demo.scriptErrors[0];
    EXPECT_EQ(error.line, 2);
    // The message itself names the line and the command, not just the line field.
    EXPECT_NE(error.message.find("line 2"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("showtext"), std::string::npos);
}

// Each record keeps the line its command stands on, through blank lines, arguments read
// from the next line and the bodies of a loop read again.
TEST_F(EventPassTest, RecordsKeepTheLineOfTheirCommand) {
    readScript("// intro\n"
               "\n"
               "  playscene a 0 1\n"
               "showpic p 0\n"
               "10 0.5 0.5 1 1 1\n"
               "repeat 2 40\n"
               "addpic p 0 10 0.5 0.5 1 1 1\n"
               "\n"
               "showtext \"x\" font 0 5 0 0 0.1 1\n"
               "endrepeat\n"
               "fadeto 0 100 110\n"
               "switchmusic 120 next.mp3\n"
               "playmusic 7\n");
    ASSERT_EQ(demo.playScenes.count(), 1);
    EXPECT_EQ(demo.playScenes.at(0)->line, 3);
    std::vector<int32_t> layerLines;
    for (const auto& layer : demo.layers) layerLines.push_back(layer->line);
    EXPECT_EQ(layerLines, (std::vector<int32_t>{4, 7, 7, 7}));
    std::vector<int32_t> textLines;
    for (const auto& text : demo.textEvents) textLines.push_back(text->line);
    EXPECT_EQ(textLines, (std::vector<int32_t>{9, 9, 9}));
    ASSERT_EQ(demo.fades.count(), 1);
    EXPECT_EQ(demo.fades.at(0)->line, 11);
    ASSERT_EQ(demo.musicSwitches.count(), 1);
    EXPECT_EQ(demo.musicSwitches.at(0)->line, 12);
    // playmusic keeps its line in musicStartLine, as it makes no list record.
    EXPECT_EQ(demo.musicStartLine, 13);
}

TEST_F(EventPassTest, ARunawayRepeatStopsThePassWithAnError) {
    // Two billion passes would exceed the limit of 1000000 lines read, so the pass stops with one
    // error.
    readScript("playscene x 0 1\nrepeat 2000000000 1\nplayscene y 0 1\nendrepeat\nexit 5\n");
    ASSERT_EQ(demo.scriptErrors.size(), 1u);
    EXPECT_NE(demo.scriptErrors[0].message.find("repeat: the loops read more than 1000000 lines"),
              std::string::npos)
        << demo.scriptErrors[0].message;
    // The stop bounds the records made, at most one per line read.
    EXPECT_LE(demo.playScenes.count(), 1000000);
    EXPECT_EQ(demo.exitTick, -1); // the pass stopped inside the loop
}

TEST_F(EventPassTest, UnterminatedQuoteStopsAtTheEndOfTheText) {
    // The unclosed quote still yields a text record with an empty key map name. The playscene on
    // the following line is still read, with start 3.
    readScript("showtext \"open font 0 1\nplayscene x 3 1");
    ASSERT_EQ(demo.textEvents.count(), 1);
    EXPECT_EQ(demo.textEvents.at(0)->keyMapName, "");
    EXPECT_EQ(playStarts(demo), std::vector<int32_t>{3});
}

TEST(EventListTest, IndexAccessAndFirstMatchByName) {
    // An empty list gives null both for an index and for a name lookup.
    EventList<KeyMap> list;
    EXPECT_EQ(list.at(0), nullptr);
    EXPECT_EQ(list.findByName("a"), nullptr);
    // "a" appears twice, at indices 0 and 2, to test which match findByName returns.
    for (const char* name : {"a", "b", "a", "c", "d", "e"}) {
        auto keyMap = std::make_unique<KeyMap>();
        keyMap->name = name;
        list.append(std::move(keyMap));
    }
    // Reading index 5 and then index 2 checks that a lower index after a higher one still gives
    // the right element.
    EXPECT_EQ(list.at(5)->name, "e");
    EXPECT_EQ(list.at(2)->name, "a"); // going back restarts the walk
    // Indices past the end or below zero give null rather than failing.
    EXPECT_EQ(list.at(6), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.at(3)->name, "c");
    // With two records named "a", findByName returns the first one in the list, index 0.
    EXPECT_EQ(list.findByName("a"), list.at(0));

    SceneList scenes;
    // The scene list behaves the same way: with duplicate names the first scene is found, and
    // names match case-sensitively, so "S" finds nothing.
    for (const char* name : {"s", "s"}) {
        auto scene = std::make_unique<Scene>();
        scene->name = name;
        scenes.append(std::move(scene));
    }
    EXPECT_EQ(scenes.findByName("s"), scenes.at(0));
    EXPECT_EQ(scenes.findByName("S"), nullptr);
}

} // namespace

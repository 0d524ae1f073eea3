// The resource pass and the loader around it: what each command builds, how a failure is
// reported, the last-line rules, the progress figure and the load steps.
#include "script_fixture.h"

#include "imagefile/png_file.h"
#include "pictures/crossfade.h"
#include "pictures/fade.h"
#include "pictures/loader_font.h"
#include "script/music.h"
#include "scene/lightwave_builder.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Each test gets its own folder, named by the process id and the test's name, holding a text, a
// key map and a 16x16 PNG. Scripts reach these files by absolute paths that expand builds, so the
// working directory never matters here.
struct ResourcePassTest : ScriptFixture {
    fs::path folder;

    void SetUp() override {
        ScriptFixture::SetUp();
        folder = fs::temp_directory_path() /
                 ("script_resources_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        // The length 18 keeps the NUL and the bytes after it, which a plain literal would cut off.
        // The first test expects these exact 18 bytes back.
        write("hello.txt", std::string("line one\r\nline\0two", 18));
        // A key map 64 wide with two glyphs. B's 8 over the map's width of 64 gives the advance of
        // 0.125 that the first test expects.
        write("font.map", "w 64 h 16 c 8\r\nA 0 0 8\r\nB 8 0 8\r\n");
        std::vector<uint32_t> pixels(16 * 16, 0xFF336699u);
        std::string error;
        // A fatal failure in SetUp skips the test body, so no test runs without the picture. The
        // reason comes back through error.
        ASSERT_TRUE(writePng(path("sheet.png"), 16, 16, pixels.data(), error)) << error;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }
    void write(const std::string& name, const std::string& contents) const {
        std::ofstream(folder / name, std::ios::binary) << contents;
    }
    // `{}` in a script stands for the test's folder.
    std::string expand(std::string script) const {
        // Each pass replaces the first remaining "{}" with the folder path, so one script line may
        // name several files.
        for (size_t at; (at = script.find("{}")) != std::string::npos;)
            script.replace(at, 2, folder.string());
        return script;
    }
    bool load(const std::string& script, std::string& error) {
        // crlf turns every "\n" into CR LF, the line end scripts require. Tests that need a
        // missing line end set scriptText directly.
        demo.scriptText = crlf(expand(script));
        return demo.loadResources(error);
    }
};

TEST_F(ResourcePassTest, BuildsTextsKeyMapsPicturesAndRenderTargets) {
    std::string error;
    // A mixed-case command word still loads, and the commented loadtext never runs, so missing.txt
    // raises no error. The playscene line is not a resource command, and the words after
    // createpic's name are dropped.
    ASSERT_TRUE(load("LoadText greeting {}/hello.txt\n"
                     "// loadtext other {}/missing.txt\n"
                     "playscene s 0 1\n"
                     "loadkeymap font {}/font.map\n"
                     "loadpic sheet {}/sheet.png\n"
                     "setfont font sheet\n"
                     "createpic buffer the rest is ignored\n",
                     error))
        << error;
    ASSERT_EQ(demo.texts.count(), 1);
    EXPECT_EQ(demo.texts.at(0)->name, "greeting");
    EXPECT_EQ(demo.texts.at(0)->text, std::string("line one\r\nline\0two", 18));
    ASSERT_EQ(demo.keyMaps.count(), 1);
    EXPECT_EQ(demo.keyMaps.at(0)->advance['B'], 8.0 / 64);

    // The count of two is the sheet plus the created buffer; key maps and texts are kept in their
    // own lists.
    ASSERT_EQ(demo.textures.count(), 2);
    auto* sheet = dynamic_cast<Picture*>(demo.textures.findByName("sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->texture, 0u);
    EXPECT_EQ(sheet->batch, &triangles);
    // The PNG is 16 pixels wide, yet the picture reports 640, the screen width.
    EXPECT_EQ(sheet->width, 640);
    // setfont links the key map to this very picture.
    EXPECT_EQ(demo.keyMaps.at(0)->picture, sheet);
    // The created picture is placed like a loaded one and is the newest render target.
    auto* buffer = dynamic_cast<Picture*>(demo.textures.findByName("buffer"));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->device, &device);
    EXPECT_EQ(buffer->batch, &triangles);
    EXPECT_EQ(buffer->width, 640);
    EXPECT_EQ(buffer->height, 480);
    EXPECT_EQ(demo.pictureTarget.texture, buffer->texture);

    // One progress figure after each of the five commands.
    EXPECT_EQ(device.callsNamed("present").size(), 5u);
}

TEST_F(ResourcePassTest, FailuresNameTheLineTheCommandTheFileAndTheReason) {
    struct Case {
        const char* script;
        const char* expected[3];
    };
    // Each expected part is matched as a substring, so only the line, the command word and the
    // file or reason are pinned. The last case names the folder itself.
    const Case cases[] = {
        {"loadtext a {}/hello.txt\nloadtext b {}/none.txt\n", {"line 2", "loadtext", "none.txt"}},
        // A comment after a path is part of the path.
        {"loadtext a {}/hello.txt // greeting\n", {"line 1", "loadtext", "hello.txt // greeting"}},
        {"loadalpha sheet {}/sheet.png\nloadpic sheet {}/sheet.png\n",
         {"line 1", "loadalpha", "no picture named \"sheet\""}},
        {"loadpic sheet {}/sheet.png\nsetfont font sheet\nloadkeymap font {}/font.map\n",
         {"line 2", "setfont", "no key map named \"font\""}},
        {"loadkeymap font {}/font.map\nsetfont font sheet\n", {"line 2", "setfont", "sheet"}},
        {"loadpict logo zz {}/sheet.png\n", {"line 1", "loadpict", "zz"}},
        {"loadscene s {}/none.lws\n", {"line 1", "loadscene", "none.lws"}},
        {"loadkeys k {}/none.lws\n", {"line 1", "loadkeys", "none.lws"}},
        {"loadpica p {}/none.png\n", {"line 1", "loadpica", "none.png"}},
        {"loadstream {}/none.mp3\n", {"line 1", "loadstream", "none.mp3"}},
        {"loadtext\n", {"line 1", "loadtext", "missing"}},
        {"loadpic p {}/\n", {"line 1", "loadpic", "/: a folder, not a file"}},
    };
    for (const auto& c : cases) {
        // A new Demo per case, so an asset loaded by one script cannot satisfy a lookup in the
        // next.
        Demo fresh;
        fresh.device = &device;
        fresh.audioLayer = &audio;
        fresh.audioMode = AudioMode::Mute;
        fresh.scriptText = crlf(expand(c.script));
        std::string error;
        EXPECT_FALSE(fresh.loadResources(error)) << c.script;
        for (const char* part : c.expected)
            EXPECT_NE(error.find(part), std::string::npos) << "'" << part << "' in: " << error;
        // An error is a single line even when it quotes a path.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST_F(ResourcePassTest, ScenesLoadIntoTheDemoTexturesKeysOnlyScenesAreMarked) {
    lwtest::SceneFile file;
    // The last frame of 90 becomes the scene's loop length.
    file.lastFrame = 90;
    write("show.lws", file.text());
    std::string error;
    // One file is loaded twice. LOADKEYS in capitals still counts as loadkeys and marks the second
    // scene as keys only.
    ASSERT_TRUE(load("loadscene Show {}/show.lws\nLOADKEYS keys {}/show.lws\n", error)) << error;
    ASSERT_EQ(demo.scenes.count(), 2);
    const Scene& show = *demo.scenes.at(0);
    EXPECT_EQ(show.name, "Show");
    EXPECT_EQ(show.loopLength, 90);
    EXPECT_EQ(show.textures, &demo.textures);
    EXPECT_EQ(demo.textures.device, &device);
    EXPECT_FALSE(show.keysOnly);
    const Scene& keys = *demo.scenes.at(1);
    EXPECT_EQ(keys.name, "keys");
    EXPECT_TRUE(keys.keysOnly); // never drawn
}

TEST_F(ResourcePassTest, TrailingBlanksOfAPathAreKeptAndTolerated) {
    std::string error;
    // The text path keeps two trailing spaces and the picture path a space and a tab, yet both
    // files load.
    ASSERT_TRUE(load("loadtext a {}/hello.txt  \nloadpic p {}/sheet.png \t\n", error)) << error;
    EXPECT_EQ(demo.texts.count(), 1);
    EXPECT_EQ(demo.textures.count(), 1);
}

TEST_F(ResourcePassTest, ALastLineWithoutLineEnd) {
    struct Case {
        const char* line; // every file named here is missing
        bool performed;
    };
    // performed tells whether a last line without CR LF still runs. If it runs, its missing file
    // fails the load. If it is dropped, nothing fails and the load succeeds.
    const Case cases[] = {
        {"loadscene s {}/none.lws", false},
        {"loadkeys k {}/none.lws", false},
        {"loadpic p {}/none.png", false},
        {"loadpict p 0xff00ff {}/none.png", false},
        {"loadmod {}/none.xm", false},
        {"loadstream {}/none.mp3", false},
        {"loadpica p {}/none.png", true},
        {"loadalpha p {}/none.png", true},
        {"loadtext t {}/none.txt", true},
        {"loadkeymap f {}/none.map", true},
        {"setfont f p", true},
    };
    for (const auto& c : cases) {
        Demo fresh;
        fresh.device = &device;
        fresh.audioLayer = &audio;
        fresh.audioMode = AudioMode::Mute;
        const std::string script = expand(c.line);
        std::string error;
        fresh.scriptText = script; // no line end at all
        EXPECT_EQ(fresh.loadResources(error), !c.performed) << c.line << ": " << error;
        fresh.scriptText = script + "\r\n";
        // With CR LF every line runs and fails: on its missing file, or, for setfont, on the
        // absent key map.
        EXPECT_FALSE(fresh.loadResources(error)) << c.line << " with a line end";
    }
    // createpic on the last line is performed.
    std::string error;
    // createpic needs no file, so the fact that it ran shows as one more texture.
    ASSERT_TRUE(load("createpic buffer", error)) << error;
    EXPECT_EQ(demo.textures.count(), 1);
    EXPECT_TRUE(device.callsNamed("present").empty()); // no figure after the last command
}

TEST_F(ResourcePassTest, ProgressFigureMovesRightAndGrowsOpaque) {
    // A bold font 12 pixels high (480 / 40) on the fixture's device. Without a system font the
    // figure cannot be drawn, so the test is skipped.
    auto font = std::make_unique<LoaderFont>("Arial", 480 / 40, LoaderFont::kBold);
    if (!font->createTexture(device) || !font->createDrawState())
        GTEST_SKIP() << "no system font to draw the figure with";
    demo.loaderFont = std::move(font);
    // Clearing the log leaves only the calls made by the load below.
    device.clearLog();
    std::string error;
    ASSERT_TRUE(load("loadtext a {}/hello.txt\nloadtext b {}/hello.txt\n", error)) << error;

    const auto log = device.log({"clear", "beginScene", "endScene", "setVertexFormat", "present"});
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0].rfind("clear", 0), 0u);
    EXPECT_EQ(log[1], "beginScene()");

    const auto draws = device.draws();
    ASSERT_EQ(draws.size(), 2u);
    struct Expect {
        float left;
        uint32_t alpha;
    };
    // After the first command the figure's left edge is 640 × 0.1 × 0.5 = 32 with alpha 25 (0.1 ×
    // 255 = 25.5). After the second it is 60.8 with alpha 48 (0.19 × 255 = 48.45).
    const Expect expected[2] = {{640 * 0.1f * 0.5f, 25u}, {640 * 0.19f * 0.5f, 48u}};
    for (int i = 0; i < 2; ++i) {
        const auto& vertices = draws[i]->textVertices;
        ASSERT_FALSE(vertices.empty());
        float left = 1e9f, top = 1e9f;
        for (const TextVertex& v : vertices) {
            left = std::min(left, v.x);
            top = std::min(top, v.y);
            // Every vertex is white, with the figure's alpha in the top byte.
            EXPECT_EQ(v.colour, (expected[i].alpha << 24) | 0xFFFFFFu);
        }
        EXPECT_NEAR(left, expected[i].left, 1.0f);
        // The top stays at 120, a quarter of the 480-pixel height, for both figures.
        EXPECT_NEAR(top, 120.0f, 1.0f);
    }
    EXPECT_EQ(device.vertexFormat(), VertexFormat::Screen);
}

TEST_F(ResourcePassTest, LoadRunsEveryStepInOrder) {
    // A picture, a render target, a playscene and a crossfade give every load step something to
    // build.
    demo.scriptText = crlf("loadpic first " + path("sheet.png") + "\n" + "createpic second\n" +
                           "playscene s 0 1\ncrossfade t 10 20 1\n");
    std::string error;
    ASSERT_TRUE(demo.load(error)) << error;
    EXPECT_NE(demo.probeSurface, 0u);
    EXPECT_EQ(device.surfaceDesc(demo.probeSurface).width, 1);
    EXPECT_EQ(demo.playScenes.count(), 1);
    EXPECT_NE(demo.crossfadeTarget->target.texture, 0u);
    EXPECT_EQ(demo.fadePainter->device, &device);
    EXPECT_EQ(demo.fadePainter->batch, &triangles);
    // load creates the loader font itself; this test never sets one.
    ASSERT_NE(demo.loaderFont, nullptr);

    // The warm-up draws every picture, from the last to the first, in one scene.
    std::vector<TextureId> bound;
    // Only draws with a texture in stage 0 are collected. The last two must be second and then
    // first, the reverse of script order.
    for (const RecordedCall* draw : device.draws())
        if (draw->texture(0) != 0) bound.push_back(draw->texture(0));
    ASSERT_GE(bound.size(), 2u);
    EXPECT_EQ(bound[bound.size() - 2], demo.textures.findByName("second")->texture);
    EXPECT_EQ(bound.back(), demo.textures.findByName("first")->texture);
    EXPECT_EQ(device.log().back(), "endScene()");
}

TEST_F(ResourcePassTest, ACrossfadeTargetTheDeviceCannotMakeFailsTheLoadOnce) {
    // 640 rounds up to the power of two 1024 and 480 to 512, so the target needs 1024x512, above
    // this 512 limit.
    device.deviceCaps.maxTextureWidth = 512; // the 640-pixel screen needs 1024
    demo.scriptText = crlf("playscene s 0 1\ncrossfade t 10 20 1\n");
    std::string error;
    EXPECT_FALSE(demo.load(error));
    // The whole message is compared, so it appears once, with no line number.
    EXPECT_EQ(error, "crossfade target: cannot create a 1024x512 texture");
}

TEST_F(ResourcePassTest, LoadReportsOverlongNamesOfTheEventPass) {
    // 300 characters exceeds the 255-character limit on names. load must pass the event pass's
    // error on, with its line.
    demo.scriptText = crlf("playscene " + std::string(300, 'x') + " 0 1\n");
    std::string error;
    EXPECT_FALSE(demo.load(error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
}

} // namespace

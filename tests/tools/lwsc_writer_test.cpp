/*
 * Tests encodeScene, which writes a SceneFile as LWSC text. smallScene builds a scene with one
 * object with two keys, one flared light, camera keys, zoom and fog. tokensAfter pulls out the
 * whitespace-separated words that follow a keyword, so the tests can check fixed token positions.
 * The scene is also read back with readScene, using an object file written by encodeObject, and
 * damaged scenes must be refused with an error.
 */
#include "lwsc_writer.h"

#include "lwob_writer.h"

#include "scene/scene_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace gen;

namespace {

// The default Key sits at frame 0 and late at frame 40, so the object and camera motions each have
// two rising keys.
SceneFile smallScene(const std::string& objectPath) {
    SceneFile s;
    s.lastFrame = 80;
    Key late;
    late.position = {1, 2, 3};
    late.heading = 90;
    late.frame = 40;
    s.objects.push_back({objectPath, {Key{}, late}, 2});
    LightItem l;
    l.name = "Lamp";
    l.keys = {Key{}};
    l.red = 255, l.green = 0, l.blue = 0;
    l.intensity = 0.5;
    l.range = 12;
    l.flareIntensity = 0.25;
    s.lights.push_back(l);
    s.cameraKeys = {Key{}, late};
    s.zoom = 2.5;
    s.fogMax = 30;
    s.fogColour[0] = 1, s.fogColour[1] = 2, s.fogColour[2] = 3;
    return s;
}

// The tokens that follow a keyword, as the player counts them.
std::vector<std::string> tokensAfter(const std::string& text, const std::string& keyword,
                                     int count) {
    std::istringstream in(text);
    std::string token;
    // If the keyword never appears, the stream fails and the result stays empty.
    while (in >> token && token != keyword) {}
    // The rest of the LoadObject line is dropped, so a path with spaces such as "a b.lwo" adds no
    // tokens.
    if (keyword == "LoadObject") std::getline(in, token); // the path runs to the line end
    std::vector<std::string> out;
    while (static_cast<int>(out.size()) < count && in >> token) out.push_back(token);
    return out;
}

TEST(LwscWriter, KeepsThePositionsThePlayerCountsOn) {
    std::string text, error;
    ASSERT_TRUE(encodeScene(smallScene("objects\\a b.lwo"), text, error)) << error;
    // A prefix check: rfind starting at 0 only matches at the beginning. The header lines end in
    // CR LF.
    EXPECT_EQ(text.rfind("LWSC\r\n1\r\n", 0), 0u);
    // The path used here contains a space, which tests the line skipping in tokensAfter.
    EXPECT_EQ(
        tokensAfter(text, "LoadObject", 7),
        (std::vector<std::string>{"ShowObject", "6", "7", "ObjectMotion", "(unnamed)", "9", "2"}));
    EXPECT_EQ(tokensAfter(text, "ShowCamera", 6),
              (std::vector<std::string>{"1", "2", "CameraMotion", "(unnamed)", "9", "2"}));
    EXPECT_EQ(tokensAfter(text, "FogType", 5),
              (std::vector<std::string>{"1", "FogMinDist", "0.000000", "FogMaxDist", "30.000000"}));
    EXPECT_EQ(tokensAfter(text, "LightColor", 5),
              (std::vector<std::string>{"255", "0", "0", "LgtIntensity", "0.500000"}));
    // smallScene sets no ambient light, so white and 0.25 come from encodeScene itself.
    EXPECT_EQ(tokensAfter(text, "AmbientColor", 5),
              (std::vector<std::string>{"255", "255", "255", "AmbIntensity", "0.250000"}));
    // The light is closed by ShadowType after its falloff and flare.
    EXPECT_LT(text.find("LightRange 12.000000"), text.find("FlareIntensity 0.250000"));
    EXPECT_LT(text.find("FlareIntensity"), text.find("ShadowType"));
}

TEST(LwscWriter, ThePlayersReaderGetsTheSceneBack) {
    namespace fs = std::filesystem;
    // A folder named with the process id, removed again at the end.
    fs::path folder = fs::temp_directory_path() / ("demo_tools_lwsc_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    Mesh triangle;
    triangle.addPoint({0, 0, 0});
    triangle.addPoint({0, 1, 0});
    triangle.addPoint({1, 0, 0});
    triangle.addTriangle(0, 1, 2);
    Surface surface;
    surface.name = "A";
    std::vector<uint8_t> object;
    std::string objectError;
    // A real object file, so that readScene can load what LoadObject names.
    ASSERT_TRUE(encodeObject(triangle, surface, object, objectError)) << objectError;
    std::string objectPath = (folder / "tri.lwo").string();
    std::ofstream(objectPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(object.data()), long(object.size()));
    std::string text, error;
    ASSERT_TRUE(encodeScene(smallScene(objectPath), text, error)) << error;
    std::string scenePath = (folder / "small.lws").string();
    std::ofstream(scenePath, std::ios::binary) << text;

    Scene scene;
    ASSERT_TRUE(readScene(scene, scenePath, error)) << error;
    EXPECT_EQ(scene.loopLength, 80);
    // The light's flareIntensity adds a second object after the scene's own object.
    ASSERT_EQ(scene.plainList.objects.size(), 2u); // the object and the light's flare
    EXPECT_EQ(scene.plainList.objects[0]->motion.keyCount(), 2);
    EXPECT_DOUBLE_EQ((*scene.plainList.objects[0]->motion.keys)[1].channels[MotionKey::Heading],
                     90);
    // 0.25 flare intensity gives an extent of 150.
    EXPECT_DOUBLE_EQ(scene.plainList.objects[1]->extent.x, 0.25 * 600);
    ASSERT_EQ(scene.lights.size(), 1u);
    // Range 12 reads back as 1200 and fogMax 30 as 3000, both scaled by 100.
    EXPECT_DOUBLE_EQ(scene.lights[0]->range, 1200);
    // Red 255 at intensity 0.5 gives 0.5.
    EXPECT_NEAR(scene.lights[0]->colour.red, 0.5, 1e-12);
    EXPECT_EQ(scene.camera.motion.keyCount(), 2);
    EXPECT_DOUBLE_EQ(scene.zoom, 2.5);
    EXPECT_DOUBLE_EQ(scene.fogDistance, 3000);
    // The fog bytes 1, 2 and 3 are packed as 0x010203.
    EXPECT_EQ(scene.fogColour, 0x010203u);
    fs::remove_all(folder);
}

// Each case damages one field of an otherwise valid scene; encodeScene must then return false and
// give an error.
TEST(LwscWriter, RefusesMotionsThePlayerCouldNotEvaluate) {
    struct Case {
        const char* label;
        void (*spoil)(SceneFile&);
    };
    const Case cases[] = {
        {"object without keys", [](SceneFile& s) { s.objects[0].keys.clear(); }},
        {"camera starting late", [](SceneFile& s) { s.cameraKeys[0].frame = 5; }},
        {"frames not rising", [](SceneFile& s) { s.cameraKeys[1].frame = 0; }},
        {"light without a name", [](SceneFile& s) { s.lights[0].name.clear(); }},
        {"path with a line break", [](SceneFile& s) { s.objects[0].path = "a\nb.lwo"; }},
    };
    for (const Case& c : cases) {
        SceneFile s = smallScene("objects\\a.lwo");
        c.spoil(s);
        std::string text, error;
        EXPECT_FALSE(encodeScene(s, text, error)) << c.label;
        EXPECT_FALSE(error.empty()) << c.label;
    }
}

} // namespace

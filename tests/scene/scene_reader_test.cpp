/*
 * Tests readScene, which reads a LightWave scene with its objects, lights, camera, zoom and fog,
 * and readSceneKeys, which reads only motion keys up to the zoom. The lwtest SceneFile builder
 * writes the scene text, and Objects writes the object files into a temporary folder. Each object
 * goes to the smooth or the plain list according to its surface, and a flaring light adds a
 * LensFlare to the plain list. Errors name the file, the line of the last token read and one
 * reason. An object file's own error comes after the scene line that loaded it.
 */
#include "scene/scene_reader.h"

#include "scene/lens_flare.h"
#include "scene/lightwave_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lwtest;

namespace {

// Writes a plain triangle object and a smooth one whose name has spaces.
struct Objects {
    // The folder must outlive the paths written into it.
    TempFolder folder;
    std::string plain, smooth;
    explicit Objects(const std::string& name) : folder(name) {
        ObjectFile file;
        plain = folder.write("plain.lwo", form(file.body()));
        // The second file differs only in its surface's FLAG value, which sends it to the smooth
        // list, and in the surface's name.
        file.surfaces[0].flags = 0x0004;
        file.surfaces[0].name = "Smooth";
        smooth = folder.write("smooth object v2.lwo", form(file.body()));
    }
};

TEST(SceneReader, ReadsObjectsAmbientLightsCameraZoomAndFog) {
    Objects objects("full");
    SceneFile file;
    file.lastFrame = 120;
    Key moved;
    moved.x = 1.5;
    moved.frame = 10;
    // Each entry is an object path and its keys; the smooth object gets a second key at frame 10
    // with x = 1.5.
    file.objects = {{objects.smooth, {Key{}, moved}}, {objects.plain, {Key{}}}};
    LightSpec light;
    light.colour[1] = 51;
    light.intensity = 0.5;
    light.falloffRange = 2.0;
    light.flare = 0.25;
    light.keys[0].sx = 3;
    light.keys[0].y = 4;
    file.lights = {light};
    file.cameraKeys = {Key{}, moved, moved};
    // The camera's third key moves to frame 20, giving three keys.
    file.cameraKeys[2].frame = 20;
    file.zoom = 2.5;
    file.fogType = 1;
    file.fogMax = 12;
    file.fogColour[0] = 1, file.fogColour[1] = 2, file.fogColour[2] = 3;
    const std::string path = objects.folder.write("full.lws", file.text());

    Scene scene;
    std::string error;
    ASSERT_TRUE(readScene(scene, path, error)) << error;
    // loopLength comes from LastFrame.
    EXPECT_EQ(scene.loopLength, 120);

    ASSERT_EQ(scene.smoothList.objects.size(), 1u); // read whole path, spaces included
    const SceneObject& smooth = *scene.smoothList.objects[0];
    EXPECT_EQ(smooth.name, "Smooth");
    ASSERT_EQ(smooth.motion.keyCount(), 2);
    EXPECT_DOUBLE_EQ((*smooth.motion.keys)[1].channels[MotionKey::X], 1.5);
    EXPECT_DOUBLE_EQ((*smooth.motion.keys)[1].frame, 10);
    EXPECT_DOUBLE_EQ(smooth.extent.x, 200);

    ASSERT_EQ(scene.plainList.objects.size(), 2u); // the object, then the flare
    EXPECT_EQ(dynamic_cast<LensFlare*>(scene.plainList.objects[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<LensFlare*>(scene.plainList.objects[1].get()), nullptr);
    // The plain list's polygons are the object's one triangle plus the flare's four.
    EXPECT_EQ(scene.plainList.polygons.size(), 1u + 4u);
    EXPECT_EQ(scene.smoothList.polygons.size(), 1u);
    // currentObject is left on the first plain object.
    EXPECT_EQ(scene.currentObject, scene.plainList.objects[0].get());

    EXPECT_NEAR(scene.ambient.red, 0.5, 1e-12);
    EXPECT_NEAR(scene.ambient.green, 128 * 0.5 / 255, 1e-12);
    EXPECT_DOUBLE_EQ(scene.ambient.blue, 0);

    ASSERT_EQ(scene.lights.size(), 1u);
    const Light& l = *scene.lights[0];
    EXPECT_EQ(scene.currentLight, &l);
    EXPECT_NEAR(l.colour.red, 0.5, 1e-12);
    // Colour is scaled by intensity: green 51/255 = 0.2 times 0.5 is 0.1.
    EXPECT_NEAR(l.colour.green, 0.1, 1e-12);
    // The falloff range of 2 is scaled by 100.
    EXPECT_DOUBLE_EQ(l.range, 200);

    const SceneObject& flare = *scene.plainList.objects[1];
    EXPECT_DOUBLE_EQ(flare.extent.x, 150); // FlareIntensity x 600
    ASSERT_EQ(flare.motion.keyCount(), 1);
    // The flare gets its own copy of the light's keys with scale reset to 1; the light keeps its
    // scale of 3, and both keep y = 4.
    EXPECT_NE(flare.motion.keys, l.motion.keys);
    EXPECT_DOUBLE_EQ((*flare.motion.keys)[0].channels[MotionKey::ScaleX], 1.0);
    EXPECT_DOUBLE_EQ((*flare.motion.keys)[0].channels[MotionKey::Y], 4);
    EXPECT_DOUBLE_EQ((*l.motion.keys)[0].channels[MotionKey::ScaleX], 3);

    EXPECT_EQ(scene.camera.motion.keyCount(), 3);
    EXPECT_DOUBLE_EQ(scene.zoom, 2.5);
    // FogMax 12 becomes 1200, and the three fog values pack into 0x010203.
    EXPECT_DOUBLE_EQ(scene.fogDistance, 1200);
    EXPECT_EQ(scene.fogColour, 0x010203u);
}

TEST(SceneReader, LightRangeAndFlaresInFullAndKeysOnlyScenes) {
    Objects objects("lights");
    struct Case {
        const char* label;
        std::optional<double> range;
        std::optional<double> flare;
        bool flareOff;
        size_t lights;     // readScene
        double lightRange; // of the light, when readScene keeps it
        size_t flares;
    };
    // With falloff and range 0, readScene drops the light but keeps its flare. Range 3 keeps the
    // light with range 300. Without falloff the range stays 0, and a flare that is switched off
    // adds nothing. The default second light is always kept.
    const Case cases[] = {
        {"falloff, range 0, flare", 0.0, 0.5, false, 0, 0, 1},
        {"falloff, range 3", 3.0, {}, false, 1, 300, 0},
        {"no falloff", {}, {}, false, 1, 0, 0},
        {"flare switched off", {}, {}, true, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SceneFile file;
        LightSpec light;
        light.falloffRange = c.range;
        light.flare = c.flare;
        light.flareOff = c.flareOff;
        file.lights = {light, LightSpec{}};
        const std::string path = objects.folder.write("lights.lws", file.text());

        Scene scene;
        std::string error;
        ASSERT_TRUE(readScene(scene, path, error)) << c.label << ": " << error;
        ASSERT_EQ(scene.lights.size(), c.lights + 1) << c.label;
        if (c.lights) {
            EXPECT_DOUBLE_EQ(scene.lights[0]->range, c.lightRange) << c.label;
        }
        EXPECT_EQ(scene.plainList.objects.size(), c.flares) << c.label;

        Scene keys;
        // readSceneKeys keeps every light and turns a flare into a plain object holding its single
        // key, not a LensFlare.
        ASSERT_TRUE(readSceneKeys(keys, path, error)) << c.label << ": " << error;
        EXPECT_EQ(keys.lights.size(), 2u) << c.label; // every light, whatever its range
        ASSERT_EQ(keys.plainList.objects.size(), c.flares) << c.label;
        if (c.flares) {
            EXPECT_EQ(dynamic_cast<LensFlare*>(keys.plainList.objects[0].get()), nullptr)
                << c.label;
            EXPECT_EQ(keys.plainList.objects[0]->motion.keyCount(), 1) << c.label;
        }
    }
}

TEST(SceneReader, KeysOnlySceneLandsObjectsInTheSameListsAndStopsAtZoom) {
    Objects objects("keys");
    SceneFile file;
    file.objects = {{objects.plain, {Key{}}}, {objects.smooth, {Key{}, Key{}}}};
    std::string text = file.text();
    text.resize(text.find("Resolution")); // nothing after ZoomFactor
    const std::string path = objects.folder.write("keys.lws", text);

    Scene keys;
    std::string error;
    ASSERT_TRUE(readSceneKeys(keys, path, error)) << error;
    ASSERT_EQ(keys.plainList.objects.size(), 1u);
    ASSERT_EQ(keys.smoothList.objects.size(), 1u);
    // The smooth object keeps its two keys but gets no mesh or name, since only keys are read.
    EXPECT_EQ(keys.smoothList.objects[0]->motion.keyCount(), 2);
    EXPECT_EQ(keys.smoothList.objects[0]->pointCount(), 0);
    EXPECT_TRUE(keys.smoothList.objects[0]->name.empty());
    // 3.2 is the ZoomFactor the builder writes, the last value this reader needs.
    EXPECT_DOUBLE_EQ(keys.zoom, 3.2);

    Scene full;
    EXPECT_FALSE(readScene(full, path, error));
    // The text ends in a newline, so counting newlines gives the ZoomFactor line's number;
    // readScene fails there looking for FogType.
    EXPECT_EQ(error, path + " line " + std::to_string(std::count(text.begin(), text.end(), '\n')) +
                         ": no FogType"); // the ZoomFactor line, the file's last
}

TEST(SceneReader, FogOffLeavesFogColourAlone) {
    TempFolder folder("fog");
    SceneFile file;
    file.fogType = 0;
    file.fogColour[0] = 200;
    const std::string path = folder.write("fog.lws", file.text());
    Scene scene;
    scene.fogColour = 0x123456;
    scene.fogDistance = 5;
    std::string error;
    ASSERT_TRUE(readScene(scene, path, error)) << error;
    // With FogType 0 the distance is cleared but the colour keeps its earlier value.
    EXPECT_DOUBLE_EQ(scene.fogDistance, 0);
    EXPECT_EQ(scene.fogColour, 0x123456u);
}

TEST(SceneReader, FogColourPacksIntoTwentyFourBits) {
    TempFolder folder("fog_colour");
    SceneFile file;
    file.fogType = 1;
    const std::string text = file.text();
    const std::string line = "FogColor 0 0 0";
    struct Case {
        const char* values;
        uint32_t colour;
    };
    // The expected values fit red × 65536 + green × 256 + blue, clamped to 0..0xFFFFFF. So 300 ×
    // 65536 lands past the top and -5 × 65536 below zero. Infinity minus infinity has no value and
    // gives 0.
    const Case cases[] = {
        {"1 2 3", 0x010203},
        {"300 0 0", 0xFFFFFF},
        {"-5 0 0", 0},
        {"1e308 -1e308 0", 0}, // red and green overflow to a sum without value
    };
    for (const Case& c : cases) {
        std::string s = text;
        // Only the FogColor line of the builder's text is swapped.
        s.replace(s.find(line), line.size(), std::string("FogColor ") + c.values);
        const std::string path = folder.write("fog.lws", s);
        Scene scene;
        std::string error;
        ASSERT_TRUE(readScene(scene, path, error)) << error;
        EXPECT_EQ(scene.fogColour, c.colour) << c.values;
    }
}

TEST(SceneReader, MalformedScenesGiveOneLineErrors) {
    Objects objects("malformed");
    SceneFile good;
    good.lights = {LightSpec{}};
    const std::string text = good.text();
    // Both lambdas act on the first match only: replaced swaps one string, and cutAt ends the text
    // just before a keyword.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = text;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    auto cutAt = [&](const std::string& keyword) { return text.substr(0, text.find(keyword)); };
    SceneFile withObject;
    withObject.objects = {{objects.folder.file("gone.lwo"), {Key{}}}};

    // The error names the line of the token read last: the one at fault, or the last one
    // of a file that ends too soon.
    const char* const kLastLine = "";
    struct Case {
        const char* label;
        std::string text;
        std::string reason;
        const char* lineOf; // the text on the line named; kLastLine: the file's last line
    };
    const Case cases[] = {
        {"no LastFrame", replaced("LastFrame", "LastFrames"), "no LastFrame", kLastLine},
        {"no AmbientColor", cutAt("AmbientColor"), "no AmbientColor", kLastLine},
        {"no ShowCamera", cutAt("ShowCamera"), "no ShowCamera", kLastLine},
        {"no ZoomFactor", cutAt("ZoomFactor"), "no ZoomFactor", kLastLine},
        {"light without motion", replaced("LightMotion", "Motion"), "no LightMotion in light 1",
         "ShowCamera"},
        {"light without colour", replaced("LightColor", "Color"), "no LightColor in light 1",
         "ShowCamera"},
        {"long token", replaced("FrameStep", std::string(80, 'x')),
         "token longer than 79 characters: xxxxxxxxxxxxxxxxxxxx...", "xxxx"},
        {"negative key count",
         replaced("CameraMotion (unnamed)\n  9\n  1", "CameraMotion (unnamed)\n  9\n  -1"),
         "key count of the camera is not usable", "  -1"},
        {"too many keys",
         replaced("CameraMotion (unnamed)\n  9\n  1", "CameraMotion (unnamed)\n  9\n  900000000"),
         "the 900000000 keys of the camera do not fit in the file", "900000000"},
        {"LastFrame past an int", replaced("LastFrame 60", "LastFrame 3e9"),
         "LastFrame out of range", "LastFrame"},
        {"LastFrame below an int", replaced("LastFrame 60", "LastFrame -1e300"),
         "LastFrame out of range", "LastFrame"},
        {"not a number", replaced("ZoomFactor 3.200000", "ZoomFactor wide"),
         "expected a number after ZoomFactor, found 'wide'", "ZoomFactor"},
        {"cut inside a key", cutAt("EndBehavior 1\nZoom"), "", kLastLine},
    };
    for (const Case& c : cases) {
        const std::string path = objects.folder.write("bad.lws", c.text);
        // An empty lineOf means the file's last line, located by its last character that is not
        // white space; otherwise the first occurrence of lineOf is used. The line number is one
        // more than the count of newlines before that point.
        const size_t at =
            *c.lineOf != '\0' ? c.text.find(c.lineOf) : c.text.find_last_not_of(" \t\r\n");
        const std::string where =
            path + " line " +
            std::to_string(std::count(c.text.begin(), c.text.begin() + at, '\n') + 1) + ": ";
        Scene scene;
        std::string error;
        EXPECT_FALSE(readScene(scene, path, error)) << c.label;
        // An empty reason, as in the cut inside a key, only checks that the message starts with
        // the file and line.
        if (!c.reason.empty()) {
            EXPECT_EQ(error, where + c.reason) << c.label;
        } else {
            EXPECT_EQ(error.rfind(where, 0), 0u) << c.label << ": " << error;
        }
    }

    // An object file's own message comes after the line of its LoadObject.
    const std::string objectText = withObject.text();
    const std::string path = objects.folder.write("object.lws", objectText);
    std::string error;
    Scene scene;
    EXPECT_FALSE(readScene(scene, path, error));
    // The expected line is the one holding LoadObject, counted the same way as above.
    const auto loadObject =
        objectText.begin() + static_cast<std::ptrdiff_t>(objectText.find("LoadObject"));
    EXPECT_EQ(error, path + " line " +
                         std::to_string(std::count(objectText.begin(), loadObject, '\n') + 1) +
                         ": " + objects.folder.file("gone.lwo") +
                         ": cannot open: No such file or directory");
    const std::string missing = objects.folder.file("missing.lws");
    // A scene that cannot be opened has no line to name.
    EXPECT_FALSE(readSceneKeys(scene, missing, error));
    EXPECT_EQ(error, missing + ": cannot open: No such file or directory");
}

TEST(SceneReader, EveryTruncationFailsWithAMessage) {
    Objects objects("truncations");
    SceneFile file;
    file.objects = {{objects.plain, {Key{}, Key{}}}};
    LightSpec light;
    light.falloffRange = 1;
    light.flare = 0.5;
    file.lights = {light};
    file.fogType = 1;
    const std::string text = file.text();
    const size_t fogColour = text.find("FogColor");
    // Every third prefix is tried; each stops short of FogColor, which FogType 1 requires, so none
    // can succeed.
    for (size_t length = 0; length < fogColour; length += 3) {
        const std::string path = objects.folder.write("cut.lws", text.substr(0, length));
        Scene scene;
        std::string error;
        EXPECT_FALSE(readScene(scene, path, error)) << length;
        // "FILE: reason", FILE being the object's path when the cut falls in it.
        EXPECT_NE(error.find(": "), std::string::npos) << length << ": " << error;
        // The message stays on one line wherever the cut falls.
        EXPECT_EQ(error.find('\n'), std::string::npos) << length;
    }
}

} // namespace

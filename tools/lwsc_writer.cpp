/*
 * Builds a LightWave scene file as one text string. Every object path, light name and key list is
 * checked first, so nothing is written for a scene that fails. The sections are then appended in a
 * fixed order: header, objects, ambient light, lights, camera, backdrop and fog, view settings.
 * Every line passes through line(), which adds CR LF, and every real number passes through real().
 * The finished string is moved into `text` only at the end, so the caller's string is unchanged
 * when the function returns false.
 */
#include "lwsc_writer.h"

#include <cstdio>

namespace gen {
namespace {

// Six fixed decimals. A small negative value such as -0.0000004 prints as "-0.000000" and is
// rewritten as "0.000000", so that value and a positive near-zero value give the same text.
std::string real(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", v);
    std::string s = buffer;
    if (s == "-0.000000") s = "0.000000";
    return s;
}

void line(std::string& out, const std::string& text) {
    out += text;
    out += "\r\n";
}

// Accepts 0, 10, 20 but rejects 0, 0 and 0, 10, 5. An empty list fails the first test before
// keys.front() is reached, so front() is never read on an empty vector.
bool checkKeys(const std::vector<Key>& keys, const std::string& what, std::string& error) {
    if (keys.empty() || keys.front().frame != 0) {
        error = what + ": the motion needs a key at frame 0";
        return false;
    }
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i].frame <= keys[i - 1].frame) {
            error = what + ": key frames must rise";
            return false;
        }
    return true;
}

// A CR or LF would split the value over two lines and shift every later line the player reads by
// position.
bool checkWord(const std::string& s, const std::string& what, std::string& error) {
    if (s.empty() || s.find_first_of("\r\n") != std::string::npos) {
        error = what + " is empty or has a line break";
        return false;
    }
    return true;
}

// A motion block is the keyword, a channel count of 9 (three position values, three angles, three
// scale values), the key count, and then two lines per key. The first key line holds the nine
// values; the second holds the frame followed by constant fields.
void motion(std::string& out, const char* keyword, const std::vector<Key>& keys, int endBehavior) {
    line(out, std::string(keyword) + " (unnamed)");
    line(out, "  9");
    line(out, "  " + std::to_string(keys.size()));
    for (const Key& k : keys) {
        line(out, "  " + real(k.position.x) + " " + real(k.position.y) + " " + real(k.position.z) +
                      " " + real(k.heading) + " " + real(k.pitch) + " " + real(k.bank) + " " +
                      real(k.scale.x) + " " + real(k.scale.y) + " " + real(k.scale.z));
        line(out, "  " + std::to_string(k.frame) + " 0 0.0 0.0 0.0");
    }
    line(out, "EndBehavior " + std::to_string(endBehavior));
}

std::string rgb(int r, int g, int b) {
    return std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b);
}

} // namespace

// All items are validated before any output; the first failure's message stays in `error`. Key
// errors are labelled with the object's path or the light's name.
bool encodeScene(const SceneFile& scene, std::string& text, std::string& error) {
    for (const ObjectItem& o : scene.objects)
        if (!checkWord(o.path, "object path", error) || !checkKeys(o.keys, o.path, error))
            return false;
    for (const LightItem& l : scene.lights)
        if (!checkWord(l.name, "light name", error) || !checkKeys(l.keys, l.name, error))
            return false;
    if (!checkKeys(scene.cameraKeys, "camera", error)) return false;

    std::string out;
    line(out, "LWSC");
    line(out, "1");
    line(out, "");
    line(out, "FirstFrame 0");
    line(out, "LastFrame " + std::to_string(scene.lastFrame));
    line(out, "FrameStep 1");
    line(out, "");

    // Keep these lines in this order: the player counts tokens after LoadObject.
    for (const ObjectItem& o : scene.objects) {
        line(out, "LoadObject " + o.path);
        line(out, "ShowObject 6 7");
        motion(out, "ObjectMotion", o.keys, o.endBehavior);
        line(out, "ShadowOptions 7");
        line(out, "");
    }

    line(out, "AmbientColor " + rgb(scene.ambientRed, scene.ambientGreen, scene.ambientBlue));
    line(out, "AmbIntensity " + real(scene.ambientIntensity));
    line(out, "");

    for (const LightItem& l : scene.lights) {
        line(out, "AddLight");
        line(out, "LightName " + l.name);
        line(out, "ShowLight 0 7");
        // Lights always get end behaviour 1, since LightItem carries no end behaviour of its own.
        motion(out, "LightMotion", l.keys, 1);
        line(out, "LightColor " + rgb(l.red, l.green, l.blue));
        line(out, "LgtIntensity " + real(l.intensity));
        line(out, "LightType 1");
        // A range of zero or below writes no falloff lines at all.
        if (l.range > 0) {
            line(out, "LightFalloff 1");
            line(out, "LightRange " + real(l.range));
        }
        // The five flare lines appear only for a positive flare intensity.
        if (l.flareIntensity > 0) {
            line(out, "LensFlare 1");
            line(out, "FlareIntensity " + real(l.flareIntensity));
            line(out, "FlareDissolve 0.000000");
            line(out, "LensFlareFade 0");
            line(out, "LensFlareOptions 7");
        }
        line(out, "ShadowType 1");
        line(out, "");
    }

    line(out, "ShowCamera 1 2");
    motion(out, "CameraMotion", scene.cameraKeys, scene.cameraEndBehavior);
    line(out, "ZoomFactor " + real(scene.zoom));
    line(out, "Resolution 1");
    line(out, "PixelAspectRatio 0");
    line(out, "SegmentMemory 2200000");
    line(out, "Antialiasing 0");
    line(out, "AdaptiveSampling 1");
    line(out, "AdaptiveThreshold 8");
    line(out, "FilmSize 2");
    line(out, "FieldRendering 0");
    line(out, "MotionBlur 0");
    line(out, "DepthOfField 0");
    line(out, "");

    line(out, "SolidBackdrop 1");
    line(out, "BackdropColor " + rgb(scene.backdrop[0], scene.backdrop[1], scene.backdrop[2]));
    line(out, "ZenithColor 0 40 80");
    line(out, "SkyColor 120 180 240");
    line(out, "GroundColor 50 40 30");
    line(out, "NadirColor 100 80 60");
    // With fog on, the distance and colour lines follow FogType 1 directly, because the player
    // reads the values after it by position.
    if (scene.fog) {
        line(out, "FogType 1");
        line(out, "FogMinDist " + real(scene.fogMin));
        line(out, "FogMaxDist " + real(scene.fogMax));
        line(out, "FogColor " + rgb(scene.fogColour[0], scene.fogColour[1], scene.fogColour[2]));
    } else {
        line(out, "FogType 0");
    }
    line(out, "DitherIntensity 1");
    line(out, "AnimatedDither 0");
    line(out, "");

    line(out, "ViewConfiguration 0");
    line(out, "DefineView 0");
    line(out, "ViewMode 5");
    line(out, "GridSize 1.000000");
    // This is the only write to `text`, and it happens after all checks have passed.
    text = std::move(out);
    return true;
}

} // namespace gen

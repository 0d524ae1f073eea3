// Writing LightWave scene files, version 1 (LWSC), in the layout LightWave 5 writes.
//
// The player takes some values by their position after a keyword (six tokens after a
// LoadObject line, five after ShowCamera, three after "FogType 1"), so the layout below is
// kept exactly: one keyword per line, motion lines indented by two spaces.
#pragma once

#include "geometry.h"

#include <string>
#include <vector>

namespace gen {

// One key: position in metres, heading, pitch, bank in degrees, scale, and the frame.
struct Key {
    V3 position;
    double heading = 0, pitch = 0, bank = 0;
    V3 scale{1, 1, 1};
    int frame = 0;
};

struct ObjectItem {
    std::string path;      // relative to the production folder, with backslashes
    std::vector<Key> keys; // the first key is at frame 0
    int endBehavior = 1;   // 0 reset, 1 stop, 2 repeat
};

struct LightItem {
    std::string name;
    std::vector<Key> keys;
    int red = 255, green = 255, blue = 255;
    double intensity = 1.0;
    double range = 0;          // metres; above 0 writes LightFalloff 1 with this LightRange
    double flareIntensity = 0; // above 0 writes LensFlare 1 (the flare is 600 x this units wide)
};

struct SceneFile {
    int lastFrame = 960;
    std::vector<ObjectItem> objects;
    int ambientRed = 255, ambientGreen = 255, ambientBlue = 255;
    double ambientIntensity = 0.25;
    std::vector<LightItem> lights;
    std::vector<Key> cameraKeys;
    int cameraEndBehavior = 1;
    double zoom = 3.2;
    int backdrop[3] = {0, 0, 0};
    bool fog = true;
    double fogMin = 0, fogMax = 100; // metres
    int fogColour[3] = {0, 0, 0};
};

// The scene file's text, with CR LF line ends as LightWave writes them.
// Fails when an item has no keys, its first key is not at frame 0, frames do not rise,
// or a path or name is empty or has line breaks.
bool encodeScene(const SceneFile& scene, std::string& text, std::string& error);

} // namespace gen

// The show's assets, section by section. Each writer puts its files into the production
// folder under the paths the built-in script names.
#pragma once

#include "output.h"

namespace gen {

// Scene files and the objects they load (scenes\*.lws, objects\*.lwo).
bool writeScenes(Output& out);

// Image maps, the flare image, the logo, the overlay, the font sheet and its key map, texts.
bool writePictures(Output& out, const std::string& fontPath);

// The soundtrack (music\afterglow.mp3). The two durations report how long synthesis and
// MP3 encoding took, in seconds of wall-clock time (they do not affect the output).
bool writeSoundtrack(Output& out, double& synthesisSeconds, double& encodingSeconds);

// The length of every scene loop and of every section, in frames (= ticks at speed 1).
constexpr int kSectionFrames = 960;
constexpr int kBlackFrames = 800;

} // namespace gen

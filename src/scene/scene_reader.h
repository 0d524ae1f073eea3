// The LightWave scene reader (version-1 LWSC text). The file is read as a stream of
// whitespace-separated tokens; a handful of keywords are looked for in a fixed order and
// some values are taken by their position after a keyword:
//   LastFrame, then objects (LoadObject: path to the end of the line, six tokens
//   skipped, motion), AmbientColor, lights (AddLight, LightMotion, LightColor,
//   LightFalloff/LightRange, LensFlare/FlareIntensity, ShadowType), ShowCamera (five
//   tokens skipped, motion), ZoomFactor, FogType (three tokens skipped, FogMaxDist),
//   FogColor.
// A motion is a key count, then per key ten values (x, y, z, heading, pitch, bank,
// scale x, y, z, frame) and four skipped tokens.
#pragma once

#include "scene/model.h"

#include <string>

// Builds a drawable scene. The caller sets device, width, height, batches, probe surface
// and texture list first. Returns false with "FILE: reason" when the scene file or an
// object file cannot be opened or the scene file lacks what the scene needs.
bool readScene(Scene& scene, const std::string& path, std::string& error);

// Reads only what a motion switch needs: every object and flare in the list and position
// readScene gives it, with its motion, every light's motion, the camera's and the zoom.
bool readSceneKeys(Scene& scene, const std::string& path, std::string& error);

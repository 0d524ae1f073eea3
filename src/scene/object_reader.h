// The LightWave object reader (LWOB files, big-endian). It does not walk the chunk tree:
// it finds each chunk it needs by searching the bytes for the chunk's ID, in a fixed
// order, each search starting where the previous one left off. One object file gives one
// surface: the first SURF after the first surface name applies to every polygon.
#pragma once

#include "scene/model.h"

#include <string>

// Fills the mesh (points x 100), the surface (colour, bits, transparency, name) and the
// texture of `object`, whose image is found or loaded through `object.textures` (into
// that list's device). Polygons of more than three points become a fan of triangles;
// one-point and detail polygons are left out. An image that cannot be loaded leaves the
// object with an empty texture record and no textured polygon. Returns false with
// "FILE: reason" when the file cannot be opened or lacks or truncates what the object
// needs.
bool readObject(SceneObject& object, const std::string& path, std::string& error);

// Reads only the smoothing and outline bits and the transparency (for keys-only scenes).
bool readSurfaceBits(SceneObject& object, const std::string& path, std::string& error);

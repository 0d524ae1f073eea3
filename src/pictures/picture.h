// A named 2D image the script layers over the screen or uses as a bitmap font's glyph
// sheet: an image-file texture, or a 512x512 target that scenes are rendered into.
#pragma once

#include "scene/texture.h"

class VertexBatch;

class Picture : public Texture {
public:
    VertexBatch* batch = nullptr; // always the triangle batch
    // Screen positions of the top-left, top-right, bottom-right and bottom-left corners,
    // recomputed for every draw.
    double corners[4][2] = {};
    // uLeft, vTop, uRight, vBottom: the part of the texture drawn on the quad.
    double texRect[4] = {0.0, 0.0, 1.0, 1.0};
};

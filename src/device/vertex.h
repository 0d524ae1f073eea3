// The vertex records handed to the graphics device. Geometry is computed in double
// precision everywhere above this point; these records are where it becomes float.
#pragma once

#include <cstdint>

// A screen-space, pre-lit vertex (VertexFormat::Screen).
struct TLVertex {
    float x, y;        // pixels, origin at the top-left corner of the render target
    float z;           // depth-buffer value in [0, 1): 1 - 2 / (d + 2) for camera depth d
    float rhw;         // 1 / w: 1.0 for untextured primitives, 1 / d for textured triangles
    uint32_t diffuse;  // 0xAARRGGBB
    uint32_t specular; // only the alpha byte is used: the fog factor, 255 = no fog
    float u, v;        // texture coordinates of stage 0
};
static_assert(sizeof(TLVertex) == 32, "TLVertex must be exactly 32 bytes");

// A vertex of the loader font's text (VertexFormat::Text).
struct TextVertex {
    float x, y, z, rhw;
    uint32_t colour; // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(TextVertex) == 28, "TextVertex must be exactly 28 bytes");

// Screen-space clipping of triangles and lines against the render target, and the
// writing of the surviving pieces as TLVertex records into a VertexBatch.
//
// The callers hand over triangles already projected to pixels, with positive camera
// depths; these functions never clip against the near or far plane.
#pragma once

#include "device/vertex.h"
#include "device/device.h"

#include <cstdint>

class VertexBatch;

// A projected corner: pixel x and y (origin top-left, y down) and camera-space depth.
struct ScreenVertex {
    double x, y, z;
};

// Light of a corner, each channel in [0, 1].
struct VertexLight {
    double red, green, blue;
};

struct TexCoord {
    double u, v;
};

// What a drawer hands to the clippers. The corner records belong to the caller; the
// clippers swap their own records into the slots while they work and put the caller's
// pointers back before they return.
struct ClipContext {
    ScreenVertex* position[3] = {};
    VertexLight* light[3] = {};
    TexCoord* texCoord[3] = {}; // textured clipper only
    uint32_t surfaceColour = 0; // 0x00RRGGBB, multiplied with the light (untextured)
    int width = 0;              // render target size in pixels
    int height = 0;
    double fogDistance = 0.0; // depth at which fog is total; 0 = no fog
    bool fogToAlpha = false;  // textured only: the fog factor (255 without fog) also
                              // goes into the diffuse alpha
    int transparency = -1;    // -1 = none; else 0..255, diffuse alpha = 255 - transparency
    GraphicsDevice* device = nullptr;
    VertexBatch* batch = nullptr;
};

// Clips the triangle of slots 0, 1, 2 to [0, width] x [0, height] and emits the pieces.
void clipTriangle(ClipContext& context);
// The same for a textured triangle: perspective-correct texture coordinates, rhw = 1 / d.
void clipTexturedTriangle(ClipContext& context);
// Clips the segment from slot i to slot j to [0, width - 1] x [0, height - 1] and emits it.
void clipLine(ClipContext& context, int i, int j);
// clipLine over the slot pairs (0, 1), (0, 2), (1, 2).
void drawWireTriangle(ClipContext& context);
// True when the slots run counter-clockwise on screen (y down) or are degenerate.
bool isBackFacing(const ClipContext& context);

// Where the next `n` vertices of `batch` go, or null when they cannot be written: the
// batch lost its lock (a failed re-lock after a flush) or has no room left. Every
// writer takes its slots here and skips the primitive on null. The room check and the
// flush it may need stay with the writer.
TLVertex* batchSlots(VertexBatch& batch, int n);

// The depth-buffer value of a camera-space depth d: 1 - 2 / (d + 2).
float depthValue(double depth);

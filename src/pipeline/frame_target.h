// Where one frame of a scene is drawn: the device and its two vertex batches, the size of
// the render target, and the surface lens flares read their probe back through. Built
// by whoever owns the target, for each draw.
#pragma once

#include "device/device.h"

class VertexBatch;

struct FrameTarget {
    GraphicsDevice& device;
    VertexBatch& triangleBatch; // triangles, and the edges of the outline list
    VertexBatch& lineBatch;     // the edges of the transparent outline list
    int width = 0, height = 0;  // of the render target, in pixels
    SurfaceId probeSurface = 0; // 1x1 in the display format
};

// Draws queued for the worker threads: a batch holds draw states, clears and set-up
// primitives, binned into bands of rows of the target. A band is drawn by one worker,
// which runs the band's items in submission order, so no two threads touch one pixel.
#pragma once

#include "device/cpu/raster_types.h"
#include "device/cpu/triangle_setup.h"

#include <cstdint>
#include <vector>

namespace raster {

constexpr int kBandRows = 16;

struct ClearCommand {
    ColourPlane target;
    DepthPlane depth; // values null: no depth clear
    bool colour = false;
    uint32_t colourValue = 0; // 0xAARRGGBB
    uint32_t depthValue = 0;  // quantised
};

struct QueuedPrimitive {
    enum Kind : uint8_t { Triangle, Line, Point, Clear };
    Kind kind = Triangle;
    uint32_t command = 0; // index into draws, or into clears for a clear
    PrimitivePlanes planes;
    TextureSource textures[2];
    TriangleRows rows; // triangles
    LineShape line;    // lines
    int x = 0, y = 0;  // points
};

struct Batch {
    std::vector<DrawCommand> draws;
    std::vector<ClearCommand> clears;
    std::vector<QueuedPrimitive> primitives;
    std::vector<std::vector<uint32_t>> bins; // per band: indices into primitives
    int bandCount = 0;                       // bands with items are below this
    std::vector<const void*> writtenTargets; // target pixel memory drawn into
    std::vector<const void*> readTextures;   // texture pixel memory sampled
    uint64_t pixelEstimate = 0;              // covered area so far, for flushing early

    bool empty() const { return primitives.empty(); }
    // Empties the batch and keeps its memory.
    void reset();
    // Adds the primitive last pushed to the bins of rows [top, bottom).
    void bin(int top, int bottom);
    bool writes(const void* pixels) const;
    bool reads(const void* pixels) const;
};

// Draws the band's items; called by one worker per band.
void drawBand(const Batch& batch, int band);

} // namespace raster

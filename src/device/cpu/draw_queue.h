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

// The mip levels the texture stages sample for one or more primitives.
struct StageSources {
    TextureSource stage[2];
};

// Primitives are queued by kind, each with the draw command it belongs to and the texture
// sources it samples (indices into the batch's draws and sources).
struct QueuedTriangle {
    uint32_t command = 0, sources = 0;
    PrimitivePlanes planes;
    TriangleRows rows;
};

struct QueuedLine {
    uint32_t command = 0, sources = 0;
    PrimitivePlanes planes;
    LineShape line;
};

struct QueuedPoint {
    uint32_t command = 0, sources = 0;
    int x = 0, y = 0;
    PrimitivePlanes planes;
};

// An item of a band: its kind in the top two bits, its index in the kind's list below.
enum ItemKind : uint32_t { kTriangleItem, kLineItem, kPointItem, kClearItem };
constexpr int kItemKindShift = 30;
constexpr uint32_t kItemIndexMask = (1u << kItemKindShift) - 1;

struct Batch {
    std::vector<DrawCommand> draws;
    std::vector<ClearCommand> clears;
    std::vector<StageSources> sources;
    std::vector<QueuedTriangle> triangles;
    std::vector<QueuedLine> lines;
    std::vector<QueuedPoint> points;
    std::vector<std::vector<uint32_t>> bins; // per band: items in submission order
    int bandCount = 0;                       // bands with items are below this
    std::vector<const void*> writtenTargets; // target pixel memory drawn into
    std::vector<const void*> readTextures;   // texture pixel memory sampled
    uint64_t pixelEstimate = 0;              // covered area so far, for flushing early

    // Primitives and clears queued.
    size_t itemCount() const {
        return triangles.size() + lines.size() + points.size() + clears.size();
    }
    bool empty() const { return itemCount() == 0; }
    // Empties the batch and keeps its memory.
    void reset();
    // Adds the last item of `kind` queued to the bins of rows [top, bottom).
    void bin(ItemKind kind, int top, int bottom);
    bool writes(const void* pixels) const;
    bool reads(const void* pixels) const;
};

// Draws the band's items; called by one worker per band.
void drawBand(const Batch& batch, int band);

} // namespace raster

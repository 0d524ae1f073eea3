// Plain data shared by the CPU device's front end (triangle setup and binning on the
// submitting thread) and its back end (worker threads drawing rows of pixels).
//
// Coordinates: pixel centres on whole numbers, row 0 at the top. Colours are 0xAARRGGBB
// words everywhere in the back end, whatever the surface's own format.
#pragma once

#include <cstdint>

namespace raster {

// A colour surface the back end draws into or samples: 32-bit ARGB words.
struct ColourPlane {
    uint32_t* pixels = nullptr;
    int pitch = 0; // pixels from one row to the next
    int width = 0;
    int height = 0;
};

// Depth values quantised to the depth format's precision (0 .. depthMax), one word each.
struct DepthPlane {
    uint32_t* values = nullptr;
    int pitch = 0;      // values from one row to the next
    float depthMax = 0; // 65535 for D16, 16777215 for D24S8
};

// One mip level to sample, as chosen for a primitive.
struct TextureSource {
    const uint32_t* texels = nullptr; // null: the stage reads opaque white
    int width = 1;
    int height = 1;
    int pitch = 1;        // texels from one row to the next
    uint32_t alphaOr = 0; // 0xFF000000 for formats without alpha
    bool linear = false;  // bilinear, else nearest
    bool clampU = false;  // clamp to the edge texel, else wrap
    bool clampV = false;
};

// An attribute as a linear function of the pixel position: c + dx * x + dy * y.
struct Plane {
    float c = 0, dx = 0, dy = 0;
    float at(float x, float y) const { return c + dx * x + dy * y; }
};

// Attribute planes of a primitive. With perspective, q is rhw and every other attribute
// but z is premultiplied by it (divided by q per pixel); without, q is unused. Colours and
// fog are on a 0..255 scale, texture coordinates in texture units.
enum PlaneIndex { kZ, kQ, kRed, kGreen, kBlue, kAlpha, kFog, kU, kV, kPlaneCount };

struct PrimitivePlanes {
    Plane p[kPlaneCount];
    uint32_t flatDiffuse = 0; // the colour when all vertices share it (flags say so)
    uint32_t flatFog = 255;
};

// Per-draw constants of a texture stage: its colour is X * Y per channel (0..255 scaled),
// where X = (texel & x[0]) | (diffuse & x[1]) | (current & x[2]) | x[3] and Y likewise
// from y[], so select, modulate and every argument choice share one branch-free loop.
// "current" is the colour leaving the stage before (the diffuse colour for stage 0).
struct StageCombiner {
    uint32_t x[4] = {}, y[4] = {};
    bool multiply = false; // Y is not plain white
};

// The combiner of one stage from its StageOp:: and StageArg:: values.
StageCombiner stageCombiner(uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2,
                            uint32_t alphaOp, uint32_t alphaArg1, uint32_t alphaArg2);

struct DrawCommand;

// What a worker draws a span of one primitive with.
struct SpanSource {
    const DrawCommand* draw = nullptr;
    const PrimitivePlanes* planes = nullptr;
    const TextureSource* textures = nullptr; // two, one per texture stage
};

struct ChunkScratch;
struct SpanContext;

// One step of the per-pixel work over a chunk: up to kChunk pixels of one primitive.
using PixelStep = void (*)(const SpanContext& context, ChunkScratch& chunk);
constexpr int kChunk = 256;
constexpr int kMaxSteps = 12;

// A draw's state as the back end needs it, captured when the draw is submitted.
struct DrawCommand {
    ColourPlane target;
    DepthPlane depth;       // values null: no depth buffer
    bool depthTest = false; // test passes when new <= stored
    bool depthWrite = false;
    bool perspective = false; // rhw differs between vertices
    bool flatDiffuse = false;
    bool flatFog = false;
    bool fog = false;
    uint32_t fogColour = 0; // 0x00RRGGBB
    bool alphaTest = false;
    uint32_t alphaFunc = 0; // Compare::
    uint32_t alphaRef = 0;
    uint32_t srcBlend = 1, destBlend = 0; // Blend::, One/Zero when blending is off
    // The texture stages; stage 1 counts only when stage 0 and stage 1 are enabled.
    bool stageEnabled[2] = {};
    bool stageReadsTexture[2] = {};
    StageCombiner combiners[2];
    // The per-pixel program chosen for this state; run in order on every chunk.
    PixelStep steps[kMaxSteps] = {};
    int stepCount = 0;
};

} // namespace raster

// The per-pixel work of the CPU device: a short program of SIMD stages chosen once per
// draw for its state (depth test, colour source, texture filter, alpha test, fog, blend),
// run over the row spans of a primitive, several rows at a time, in chunks of up to
// kChunk pixels.
#pragma once

#include "platform/cpu/raster_types.h"

#include <algorithm>

namespace raster {

constexpr int kMaxTextureRow = 4096; // texels; wider textures sample without the cache
constexpr int kRowPadding = 64;      // cached entries past the row's end, at least two vectors

constexpr int kMaxColumns = 4096;    // target columns the column table covers

// Where each column of the target samples the blended texel row for an upright quad whose
// u does not change down the quad: the same for every row, so worked out once. Vectors
// of pixels start at whole multiples of the vector size. Per vector: `first`, the cached
// entry its lanes shuffle from, or -1 where they gather; per column: the lane (or the
// entry, when gathering) << 16 | the weight of the right neighbour (0..256).
struct ColumnTable {
    float c = 0, dx = 0; // the u plane
    int width = 0;       // the texture's
    bool clamp = false;
    int lo = 0, hi = 0; // vectors with entries
    int32_t first[kMaxColumns / 4];
    uint32_t lanes[kMaxColumns];
};

constexpr int kSegmentAlign = 16; // lanes of the widest vectors
constexpr int kMaxSegments = kChunk / kSegmentAlign;

// One row span of a chunk: pixels [x, x + count) of row y, held at entries
// [at, at + count) of the scratch arrays; `at` is a whole multiple of kSegmentAlign, so
// every segment starts on a whole vector.
struct Segment {
    int x = 0, y = 0, count = 0;
    int at = 0;
    int room = 0; // pixels from x to the end of the target's row, >= count
};

// Scratch arrays of one chunk: the spans of one primitive, up to kChunk entries, so that
// each stage runs once over all of them (the primitives are small: a band holds a dozen
// rows of a dozen pixels of a typical triangle). Entries between segments and lanes past
// a segment's count hold junk and are never stored. One scratch serves every span of a
// band of one batch, so its cached rows are of textures that do not change while it lives.
struct alignas(64) ChunkScratch {
    uint32_t colour[kChunk]; // the colour leaving the stages, then fogged
    uint32_t diffuse[kChunk];
    uint32_t texel[kChunk];
    uint32_t mask[kChunk];  // all ones where the pixel is still drawn (when `masked`)
    uint32_t depth[kChunk]; // the new quantised depth
    float w[kChunk];        // 1 / q with perspective
    // A texture row pair blended vertically for the row being drawn, with one texel of
    // padding at each end (see the sampling stage); kept while the key stays the same.
    uint32_t blendedRow[kMaxTextureRow + 2 + kRowPadding];
    const uint32_t* blendedKey = nullptr; // the upper row's texels
    int blendedKeyLower = -1, blendedKeyWeight = -1, blendedKeyWidth = 0;
    bool blendedKeyClamp = false;
    ColumnTable columns;
    Segment segments[kMaxSegments];
    int segmentCount = 0;
    int used = 0;        // entries taken by the segments
    bool masked = false; // some stage has written `mask`
    bool dead = false;   // no pixel of the chunk is left
};

struct SpanContext {
    const SpanSource* source;
};

// Fills draw.stages for the draw's state, with the best SIMD code the processor runs.
void buildSpanProgram(DrawCommand& draw);

// The SIMD instruction set the stages run with, e.g. "AVX3".
const char* simdSetName();

// Draws the spans queued (all of the source's primitive) and empties the chunk.
void drawSpans(ChunkScratch& scratch, const SpanSource& source);

// Queues the pixels [x0, x1) of row y (both inside the target) of the source's
// primitive in the band's scratch, drawing the chunk first when it has no room left.
inline void addSpan(ChunkScratch& k, const SpanSource& source, int y, int x0, int x1) {
    const int width = source.draw->target.width;
    for (int x = x0; x < x1;) {
        const int count = std::min(kChunk, x1 - x);
        const int entries = (count + kSegmentAlign - 1) / kSegmentAlign * kSegmentAlign;
        if (k.used + entries > kChunk) drawSpans(k, source);
        k.segments[k.segmentCount++] = Segment{x, y, count, k.used, width - x};
        k.used += entries;
        x += count;
    }
}

// Sets `count` words from `to` on to `value`.
void fillWords(uint32_t* to, int count, uint32_t value);

} // namespace raster

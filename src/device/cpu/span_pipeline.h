// The per-pixel work of the CPU device: a short program of SIMD steps chosen once per
// draw for its state (depth test, colour source, texture filter, alpha test, fog, blend),
// run over the row spans of a primitive, several rows at a time, in chunks of up to
// kChunk pixels.
#pragma once

#include "device/cpu/raster_types.h"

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

// The texel columns [from, to) of a blended row that hold their values; `whole`: every
// column and the padding past both ends.
struct FilledTexels {
    int from = 0, to = 0;
    bool whole = false;
    // Whether these columns include every one of `needed`.
    bool holds(const FilledTexels& needed) const {
        return whole || (!needed.whole && from <= needed.from && needed.to <= to);
    }
};

// Which two texel rows a blended row blends, and how.
struct BlendedRowKey {
    const uint32_t* upper = nullptr;
    const uint32_t* lower = nullptr;
    int weight = -1; // of the lower row, 0..256
    int width = 0;   // the texture's
    bool clamp = false;
    bool operator==(const BlendedRowKey&) const = default;
};

constexpr int kBlock = 16;      // entries of a block: the lanes of the widest vectors
constexpr int kMaxSegments = 64; // more spans than this draw the chunk first

// One row span of a chunk: pixels [x, x + count) of row y, held at entries
// [at, at + count) of the scratch arrays. Spans are packed one after another, so a vector
// of entries may hold pixels of several spans (most spans are a dozen pixels or fewer).
struct Segment {
    int x = 0, y = 0, count = 0;
    int at = 0;
    int room = 0; // pixels from x to the end of the target's row, >= count
};

// Scratch arrays of one chunk: the spans of one primitive, up to kChunk entries, so that
// each step runs once over all of them (the primitives are small: a band holds a dozen
// rows of a dozen pixels of a typical triangle).
//
// Steps that read or write the target or depth buffer run span by span, a vector at a
// time from each span's first entry: lanes past a span's end compute junk and may write
// it to the entries after it, which belong to later spans (done after it, so overwritten
// with their own values) or to no span. So a step that runs span by span never reads
// back an entry it writes. Steps that only work on entries (attributes, sampling,
// combining, fog) run over whole blocks of kBlock entries where `blocks` has a bit,
// regardless of spans, from each entry's pixel position in `px` and `py`.
//
// One scratch serves every span of a band of one batch, so its cached rows are of
// textures that do not change while it lives.
struct alignas(64) ChunkScratch {
    static constexpr int kEntries = kChunk + kBlock; // room for a vector past the last entry
    uint32_t colour[kEntries]; // the colour leaving the texture stages, then fogged
    uint32_t diffuse[kEntries];
    uint32_t texel[kEntries];
    uint32_t mask[kEntries];  // all ones where the pixel is still drawn (when `masked`)
    uint32_t depth[kEntries]; // the new quantised depth
    float w[kEntries];        // 1 / q with perspective
    float px[kEntries], py[kEntries]; // the pixel of each entry; past `used`, the last one's
    // A texture row pair blended vertically for the row being drawn, with one texel of
    // padding at each end (see the sampling step); kept while the key stays the same.
    uint32_t blendedRow[kMaxTextureRow + 2 + kRowPadding];
    BlendedRowKey blendedKey;
    FilledTexels blendedFilled;
    // The same rows blended as what an additive layer adds per entry (see the layer
    // step), kept while the rows and the layer's colour (termColour) stay the same.
    uint32_t termRow[kMaxTextureRow + 2 + kRowPadding];
    BlendedRowKey termKey;
    FilledTexels termFilled;
    uint32_t termColour[5] = {};
    ColumnTable columns;
    Segment segments[kMaxSegments];
    int segmentCount = 0;
    int used = 0;        // entries taken by the segments
    uint32_t blocks = 0; // bit b: entries [b * kBlock, (b + 1) * kBlock) hold a drawn pixel
    bool masked = false; // some step has written `mask`
    bool dead = false;   // no pixel of the chunk is left
};

// The blocks that hold entries of the chunk's segments.
inline uint32_t blocksOf(const ChunkScratch& k) {
    uint32_t blocks = 0;
    for (int i = 0; i < k.segmentCount; ++i) {
        const Segment& s = k.segments[i];
        const int first = s.at / kBlock, last = (s.at + s.count - 1) / kBlock;
        blocks |= (2u << last) - (1u << first);
    }
    return blocks;
}

struct SpanContext {
    const SpanSource* source;
};

// Fills draw.steps for the draw's state, with the best SIMD code the processor runs.
void buildSpanProgram(DrawCommand& draw);

// The SIMD instruction set the steps run with, e.g. "AVX3".
const char* simdSetName();

// Draws the spans queued (all of the source's primitive) and empties the chunk.
void drawSpans(ChunkScratch& scratch, const SpanSource& source);

// Queues the pixels [x0, x1) of row y (both inside the target) of the source's
// primitive in the band's scratch, drawing the chunk first when it has no room left.
inline void addSpan(ChunkScratch& k, const SpanSource& source, int y, int x0, int x1) {
    const int width = source.draw->target.width;
    for (int x = x0; x < x1;) {
        const int count = std::min(kChunk, x1 - x);
        if (k.used + count > kChunk || k.segmentCount == kMaxSegments) drawSpans(k, source);
        k.segments[k.segmentCount++] = Segment{x, y, count, k.used, width - x};
        // The depth test waits on these rows more than on anything else: fetch them while
        // the rest of the chunk's spans are found.
        if (const DepthPlane& d = source.draw->depth; d.values && source.draw->depthTest) {
            const uint32_t* row = d.values + size_t(y) * size_t(d.pitch);
            __builtin_prefetch(row + x);
            __builtin_prefetch(row + x + count - 1);
        }
        k.used += count;
        x += count;
    }
}

// Sets `count` words from `to` on to `value`.
void fillWords(uint32_t* to, int count, uint32_t value);

} // namespace raster

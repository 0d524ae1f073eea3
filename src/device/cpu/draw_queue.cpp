/*
 * Keeps a batch's queued work and draws it one band of rows at a time. Queuing code appends a
 * primitive or clear to its kind's list and then calls bin, which tags that item's index with its
 * kind and appends it to each band the item's rows touch. drawBand walks one band's list in that
 * order and keeps every item to the band's rows. Triangles, lines and points become spans, which
 * are gathered in local scratch and drawn with their draw command and texture stages. Clears fill
 * the rows directly.
 */
#include "device/cpu/draw_queue.h"

#include "device/cpu/span_pipeline.h"

#include <algorithm>

namespace raster {

void Batch::reset() {
    draws.clear();
    clears.clear();
    sources.clear();
    triangles.clear();
    lines.clear();
    points.clear();
    // Only bins below bandCount can hold items. The outer vector keeps its size and each bin keeps
    // its capacity.
    for (int i = 0; i < bandCount; ++i) bins[size_t(i)].clear();
    bandCount = 0;
    writtenTargets.clear();
    readTextures.clear();
    pixelEstimate = 0;
}

void Batch::bin(ItemKind kind, int top, int bottom) {
    if (top >= bottom) return;
    // Bands are kBandRows tall. For example, rows [10, 40) give first 0 and last 39 / 16 = 2, so
    // the item goes into bands 0, 1 and 2.
    const int first = top / kBandRows, last = (bottom - 1) / kBandRows;
    if (size_t(last) >= bins.size()) bins.resize(size_t(last) + 1);
    const size_t count = kind == kTriangleItem ? triangles.size()
                         : kind == kLineItem   ? lines.size()
                         : kind == kPointItem  ? points.size()
                                               : clears.size();
    // The item must be the last one pushed of its kind, since its index is taken as count - 1. The
    // kind goes in the top two bits.
    const uint32_t item = uint32_t(kind) << kItemKindShift | uint32_t(count - 1);
    for (int b = first; b <= last; ++b) bins[size_t(b)].push_back(item);
    bandCount = std::max(bandCount, last + 1);
}

bool Batch::writes(const void* pixels) const {
    return std::find(writtenTargets.begin(), writtenTargets.end(), pixels) != writtenTargets.end();
}

bool Batch::reads(const void* pixels) const {
    return std::find(readTextures.begin(), readTextures.end(), pixels) != readTextures.end();
}

namespace {

void clearRows(const ClearCommand& c, int y0, int y1) {
    // The last band may reach below the target, so the rows stop at its height.
    y1 = std::min(y1, c.target.height);
    for (int y = y0; y < y1; ++y) {
        if (c.colour) {
            uint32_t* row = c.target.pixels + size_t(y) * size_t(c.target.pitch);
            fillWords(row, c.target.width, c.colourValue);
        }
        if (c.depth.values) {
            uint32_t* row = c.depth.values + size_t(y) * size_t(c.depth.pitch);
            fillWords(row, c.target.width, c.depthValue);
        }
    }
}

} // namespace

void drawBand(const Batch& batch, int band) {
    const int y0 = band * kBandRows, y1 = y0 + kBandRows;
    ChunkScratch scratch;
    // Items run in submission order, so a later item's pixels overwrite an earlier one's.
    for (uint32_t item : batch.bins[size_t(band)]) {
        const uint32_t index = item & kItemIndexMask;
        switch (ItemKind(item >> kItemKindShift)) {
        case kTriangleItem: {
            const QueuedTriangle& p = batch.triangles[index];
            const SpanSource source{&batch.draws[p.command], &p.planes,
                                    batch.sources[p.sources].stage};
            forEachSpan(p.rows, y0, y1,
                        [&](int y, int x0, int x1) { addSpan(scratch, source, y, x0, x1); });
            drawSpans(scratch, source);
            break;
        }
        case kLineItem: {
            const QueuedLine& p = batch.lines[index];
            const SpanSource source{&batch.draws[p.command], &p.planes,
                                    batch.sources[p.sources].stage};
            forEachLineRun(p.line, y0, std::min(y1, source.draw->target.height),
                           source.draw->target.width,
                           [&](int y, int x0, int x1) { addSpan(scratch, source, y, x0, x1); });
            drawSpans(scratch, source);
            break;
        }
        case kPointItem: {
            const QueuedPoint& p = batch.points[index];
            const SpanSource source{&batch.draws[p.command], &p.planes,
                                    batch.sources[p.sources].stage};
            // A point is queued in one band only, and it is kept to that band's rows here.
            if (p.y >= y0 && p.y < y1) addSpan(scratch, source, p.y, p.x, p.x + 1);
            drawSpans(scratch, source);
            break;
        }
        case kClearItem: clearRows(batch.clears[index], y0, y1); break;
        }
    }
}

} // namespace raster

#include "device/cpu/draw_queue.h"

#include "device/cpu/span_pipeline.h"

#include <algorithm>

namespace raster {

void Batch::reset() {
    draws.clear();
    clears.clear();
    primitives.clear();
    for (int i = 0; i < bandCount; ++i) bins[size_t(i)].clear();
    bandCount = 0;
    writtenTargets.clear();
    readTextures.clear();
    pixelEstimate = 0;
}

void Batch::bin(int top, int bottom) {
    if (top >= bottom) return;
    const int first = top / kBandRows, last = (bottom - 1) / kBandRows;
    if (size_t(last) >= bins.size()) bins.resize(size_t(last) + 1);
    const auto index = uint32_t(primitives.size() - 1);
    for (int b = first; b <= last; ++b) bins[size_t(b)].push_back(index);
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
    for (uint32_t index : batch.bins[size_t(band)]) {
        const QueuedPrimitive& p = batch.primitives[index];
        if (p.kind == QueuedPrimitive::Clear) {
            clearRows(batch.clears[p.command], y0, y1);
            continue;
        }
        const SpanSource source{&batch.draws[p.command], &p.planes, p.textures};
        switch (p.kind) {
        case QueuedPrimitive::Triangle:
            forEachSpan(p.rows, y0, y1,
                        [&](int y, int x0, int x1) { addSpan(scratch, source, y, x0, x1); });
            break;
        case QueuedPrimitive::Line:
            forEachLineRun(p.line, y0, std::min(y1, source.draw->target.height),
                           source.draw->target.width,
                           [&](int y, int x0, int x1) { addSpan(scratch, source, y, x0, x1); });
            break;
        default:
            if (p.y >= y0 && p.y < y1) addSpan(scratch, source, p.y, p.x, p.x + 1);
            break;
        }
        drawSpans(scratch, source);
    }
}

} // namespace raster

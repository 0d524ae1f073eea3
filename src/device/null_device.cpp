/*
 * Counts what the blank back end's draws hand over, and gives it copies that check only their two
 * ids. NullDevice's reference members alias the counters of the back end it owns, so they always
 * read the current values.
 */
#include "device/null_device.h"

#include <algorithm>
#include <memory>

void BlankBackEnd::resetCounts() {
    drawCalls = 0;
    std::fill(std::begin(primitives), std::end(primitives), 0);
}

bool BlankBackEnd::copyRects(SurfaceId source, const PixelRect*, int, SurfaceId dest,
                             const PixelPoint*) {
    return source != dest && store.surface(source) && store.surface(dest);
}

void BlankBackEnd::draw(const DrawState&, const DrawVertices& vertices) {
    ++drawCalls;
    const auto i = static_cast<size_t>(vertices.type);
    // A draw whose type has index 3 or above adds to drawCalls only.
    if (i < 3) primitives[i] += vertices.count / verticesPerPrimitive(vertices.type);
}

NullDevice::NullDevice(int width, int height)
    : GraphicsDevice(std::make_unique<BlankBackEnd>(width, height)),
      blank(static_cast<BlankBackEnd&>(backEnd())), drawCalls(blank.drawCalls),
      primitives(blank.primitives) {}

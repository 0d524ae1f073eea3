/*
 * Owns one locked device buffer of TLVertex slots: create makes and locks it, each flush unlocks
 * it, draws the slots filled so far and locks it again, and release frees it.
 */
#include "backend/vertex_batch.h"

bool VertexBatch::create(GraphicsDevice& device) {
    buffer = device.createVertexBuffer(static_cast<uint32_t>(capacity) * sizeof(TLVertex),
                                       VertexFormat::Screen, false);
    if (!buffer) return false;
    vertices = static_cast<TLVertex*>(device.lockVertexBuffer(buffer, false));
    if (!vertices) return false;
    device.setVertexFormat(VertexFormat::Screen);
    return true;
}

bool VertexBatch::flush(GraphicsDevice& device, Primitive type, int primitiveCount) {
    // An empty batch makes no device call and keeps its lock.
    if (count == 0) return true;
    device.setStreamSource(buffer, sizeof(TLVertex));
    device.unlockVertexBuffer(buffer);
    // Only whole primitives are drawn: flushLines with a count of 5 draws 2 segments, and a count
    // of 1 draws nothing but still unlocks and re-locks.
    if (primitiveCount > 0) device.drawPrimitive(type, 0, static_cast<uint32_t>(primitiveCount));
    device.setStreamSource(0, sizeof(TLVertex));
    vertices = static_cast<TLVertex*>(device.lockVertexBuffer(buffer, false));
    return vertices != nullptr;
}

bool VertexBatch::flushTriangles(GraphicsDevice& device) {
    return flush(device, Primitive::TriangleList, count / 3);
}

bool VertexBatch::flushLines(GraphicsDevice& device) {
    return flush(device, Primitive::LineList, count / 2);
}

bool VertexBatch::flushPoints(GraphicsDevice& device) {
    return flush(device, Primitive::PointList, count);
}

void VertexBatch::release(GraphicsDevice& device) {
    if (!buffer) return;
    device.unlockVertexBuffer(buffer);
    device.releaseVertexBuffer(buffer);
    // Zeroed so that a second release returns at once.
    buffer = 0;
    vertices = nullptr;
}

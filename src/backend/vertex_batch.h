// A device vertex buffer of TLVertex slots that stays locked while writers fill it, and
// is drawn with one draw call per flush.
//
// The batch never decides when to flush: every writer checks the room before it writes a
// primitive (triangles: count >= capacity - 3; lines: count >= capacity - 2), writes into
// `vertices` from `count` on, advances `count`, and at the end of its drawing flushes and
// sets `count` back to 0.
//
// When a re-lock after a draw fails, `vertices` is null and `writable()` is false until a
// later flush locks again: writers must skip their writes then instead of writing into
// memory the device no longer lends them.
#pragma once

#include "device/vertex.h"
#include "device/device.h"

#include <cstdint>

constexpr int kBatchCapacity = 12000;

class VertexBatch {
public:
    virtual ~VertexBatch() = default;

    // Creates the buffer of `capacity` slots, locks it and selects the screen vertex
    // format. False when the buffer cannot be created or locked.
    bool create(GraphicsDevice& device);
    // Each draws `count` / 3 triangles, / 2 segments, or `count` points; a count of 0
    // makes no device call. They leave `count` unchanged and the stream unbound; false
    // when the buffer could not be locked again.
    bool flushTriangles(GraphicsDevice& device);
    bool flushLines(GraphicsDevice& device);
    bool flushPoints(GraphicsDevice& device);
    // Unlocks and releases the buffer, if there is one.
    void release(GraphicsDevice& device);

    bool writable() const { return vertices != nullptr; }

    BufferId buffer = 0;
    int capacity = 0;
    int count = 0;
    TLVertex* vertices = nullptr; // the locked memory; null while not locked

private:
    bool flush(GraphicsDevice& device, Primitive type, int primitiveCount);
};

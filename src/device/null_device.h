// A graphics device that draws nothing: every call succeeds and costs next to nothing, so
// that a benchmark measures the program's own work above the device, and a check can load
// the production without a window.
//
// The blank back end keeps textures and surfaces in memory (memory_back_end.h), so locks
// work as on a real device; the memory is never drawn into, and copies succeed without
// moving pixels (the lens flares' one-pixel probe therefore finds every flare hidden). It
// counts what the draws hand over. Only resource creation allocates.
#pragma once

#include "device/device.h"
#include "device/memory_back_end.h"

#include <cstdint>

class BlankBackEnd : public MemoryBackEnd {
public:
    BlankBackEnd(int width, int height) : MemoryBackEnd(width, height) {}

    // What the draws handed over since construction or the last resetCounts().
    uint64_t drawCalls = 0;
    uint64_t primitives[3] = {}; // indexed by Primitive: triangles, lines, points
    void resetCounts();

    bool copyRects(SurfaceId source, const PixelRect*, int, SurfaceId dest,
                   const PixelPoint*) override;
    void draw(const DrawState& state, const DrawVertices& vertices) override;
};

// The front end over a blank back end of its own.
class NullDevice : public GraphicsDevice {
public:
    explicit NullDevice(int width = 640, int height = 480);

    BlankBackEnd& blank;
    uint64_t& drawCalls;
    uint64_t (&primitives)[3];
    void resetCounts() { blank.resetCounts(); }
};

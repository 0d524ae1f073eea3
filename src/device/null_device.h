// A graphics device that draws nothing: every call succeeds and costs next to nothing, so
// that a benchmark measures the program's own work above the device.
//
// Textures and surfaces live in a surface store (surface_store.h) and vertex buffers hold
// real memory, so locks work as on a real device; the memory is never drawn into, and
// copies succeed without moving pixels (the lens flares' one-pixel probe therefore finds
// every flare hidden). States start at the defaults of a new device and, set outside a
// state block, read back as set; state blocks are accepted and do nothing. Only resource
// creation allocates.
#pragma once

#include "device/device.h"
#include "device/surface_store.h"

#include <cstdint>
#include <vector>

class NullDevice : public GraphicsDevice {
public:
    explicit NullDevice(int width = 640, int height = 480);

    DisplayMode mode;
    DeviceCaps deviceCaps;

    // What the draws handed over since construction or the last resetCounts().
    uint64_t drawCalls = 0;
    uint64_t primitives[3] = {}; // indexed by Primitive: triangles, lines, points
    void resetCounts();

    DisplayMode displayMode() override { return mode; }
    DeviceCaps caps() override { return deviceCaps; }
    uint64_t availableTextureMemory() override { return 256ull << 20; }
    bool supportsTextureFormat(PixelFormat format) override;
    PixelFormat depthFormat() override { return PixelFormat::D24S8; }
    void beginScene() override {}
    void endScene() override {}
    void present() override {}
    void clear(bool, bool, uint32_t, float) override {}
    void setRenderState(RenderState state, uint32_t value) override;
    uint32_t renderState(RenderState state) override;
    void setStageState(int stage, StageState state, uint32_t value) override;
    uint32_t stageState(int stage, StageState state) override;
    void setTexture(int, TextureId) override {}
    TextureId createTexture(int width, int height, int levels, TextureUsage usage,
                            PixelFormat format, MemoryPool pool) override;
    int textureLevelCount(TextureId texture) override;
    SurfaceDesc textureLevelDesc(TextureId texture, int level) override;
    bool lockTexture(TextureId texture, int level, LockedRect& out) override;
    void unlockTexture(TextureId, int) override {}
    SurfaceId textureSurface(TextureId texture, int level) override;
    void releaseTexture(TextureId texture) override { store_.releaseTexture(texture); }
    void releaseSurface(SurfaceId surface) override { store_.releaseSurface(surface); }
    SurfaceId createDepthSurface(int width, int height, PixelFormat format) override;
    SurfaceId createImageSurface(int width, int height, PixelFormat format) override;
    SurfaceDesc surfaceDesc(SurfaceId surface) override;
    bool lockSurface(SurfaceId surface, LockedRect& out) override;
    void unlockSurface(SurfaceId) override {}
    SurfaceId backBuffer() override { return backBuffer_; }
    SurfaceId renderTarget() override { return target_; }
    SurfaceId depthSurface() override { return targetDepth_; }
    bool setRenderTarget(SurfaceId colour, SurfaceId depth) override;
    bool copyRects(SurfaceId source, const PixelRect*, int, SurfaceId dest,
                   const PixelPoint*) override;
    BufferId createVertexBuffer(uint32_t bytes, VertexFormat format, bool dynamic) override;
    void* lockVertexBuffer(BufferId buffer, bool discard) override;
    void unlockVertexBuffer(BufferId) override {}
    void releaseVertexBuffer(BufferId buffer) override;
    void setVertexFormat(VertexFormat) override {}
    void setStreamSource(BufferId, uint32_t) override {}
    void drawPrimitive(Primitive type, uint32_t startVertex, uint32_t primitiveCount) override;
    void beginStateBlock() override { recording_ = true; }
    StateBlockId endStateBlock() override;
    void captureStateBlock(StateBlockId) override {}
    void applyStateBlock(StateBlockId) override {}

private:
    SurfaceStore store_;
    std::vector<std::vector<uint8_t>> buffers_; // id = index + 1; empty once released
    uint32_t renderStates_[kRenderStateCount] = {};
    uint32_t stageStates_[kTextureStages][kStageStateCount] = {};
    bool recording_ = false;
    StateBlockId blocks_ = 0;
    SurfaceId backBuffer_ = 0, backDepth_ = 0, target_ = 0, targetDepth_ = 0;
};

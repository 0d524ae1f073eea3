// A graphics device that hands every call to another device and marks where the time
// goes: present() and finish() run in the DeviceWait zone and add their wall time to the
// wait; every other call runs in the Submission zone and adds its wall time to the
// submission. A driver that blocks inside a call (a read-back, a full command queue)
// thereby counts as submission, which CPU samples alone would not show.
//
// Members of the wrapped device that are not part of GraphicsDevice (OpenGLDevice's
// beforePresent, rendererName()) stay on that device and keep working: present() here
// calls the wrapped present(), which calls beforePresent as before.
#pragma once

#include "device/device.h"

#include <cstdint>

class ProfilingDevice : public GraphicsDevice {
public:
    explicit ProfilingDevice(GraphicsDevice& device) : device_(device) {}

    GraphicsDevice& wrapped() { return device_; }
    // Wall time in present() and finish(), and in all the other calls, since construction
    // or the last reset.
    int64_t waitNanoseconds() const { return waitNs_; }
    int64_t submissionNanoseconds() const { return submissionNs_; }
    void resetTimes() { waitNs_ = submissionNs_ = 0; }

    DisplayMode displayMode() override;
    DeviceCaps caps() override;
    uint64_t availableTextureMemory() override;
    bool supportsTextureFormat(PixelFormat format) override;
    PixelFormat depthFormat() override;
    void beginScene() override;
    void endScene() override;
    void present() override;
    void finish() override;
    void clear(bool target, bool depth, uint32_t colour, float depthValue) override;
    void setRenderState(RenderState state, uint32_t value) override;
    uint32_t renderState(RenderState state) override;
    void setStageState(int stage, StageState state, uint32_t value) override;
    uint32_t stageState(int stage, StageState state) override;
    void setTexture(int stage, TextureId texture) override;
    TextureId createTexture(int width, int height, int levels, TextureUsage usage,
                            PixelFormat format, MemoryPool pool) override;
    int textureLevelCount(TextureId texture) override;
    SurfaceDesc textureLevelDesc(TextureId texture, int level) override;
    bool lockTexture(TextureId texture, int level, LockedRect& out) override;
    void unlockTexture(TextureId texture, int level) override;
    SurfaceId textureSurface(TextureId texture, int level) override;
    void releaseTexture(TextureId texture) override { device_.releaseTexture(texture); }
    void releaseSurface(SurfaceId surface) override { device_.releaseSurface(surface); }
    SurfaceId createDepthSurface(int width, int height, PixelFormat format) override;
    SurfaceId createImageSurface(int width, int height, PixelFormat format) override;
    SurfaceDesc surfaceDesc(SurfaceId surface) override;
    bool lockSurface(SurfaceId surface, LockedRect& out) override;
    void unlockSurface(SurfaceId surface) override;
    SurfaceId backBuffer() override;
    SurfaceId renderTarget() override;
    SurfaceId depthSurface() override;
    bool setRenderTarget(SurfaceId colour, SurfaceId depth) override;
    bool copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                   const PixelPoint* points) override;
    BufferId createVertexBuffer(uint32_t bytes, VertexFormat format, bool dynamic) override;
    void* lockVertexBuffer(BufferId buffer, bool discard) override;
    void unlockVertexBuffer(BufferId buffer) override;
    void releaseVertexBuffer(BufferId buffer) override;
    void setVertexFormat(VertexFormat format) override;
    void setStreamSource(BufferId buffer, uint32_t stride) override;
    void drawPrimitive(Primitive type, uint32_t startVertex, uint32_t primitiveCount) override;
    void beginStateBlock() override;
    StateBlockId endStateBlock() override;
    void captureStateBlock(StateBlockId block) override;
    void applyStateBlock(StateBlockId block) override;

private:
    GraphicsDevice& device_;
    int64_t waitNs_ = 0;
    int64_t submissionNs_ = 0;
};

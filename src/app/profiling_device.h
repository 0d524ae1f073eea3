// A back end that hands every call to another back end and marks where the time goes:
// present() and finish() run in the DeviceWait zone and add their wall time to the wait;
// the other calls that reach a back end (draws, clears, copies, locks, resources) run in the
// Submission zone and add their wall time to the submission. A driver that blocks inside a
// call (a read-back, a full command queue) thereby counts as submission, which CPU samples
// alone would not show. The front end's own work (keeping states and vertex buffers) is
// not timed: it is the program's.
//
// Members of the wrapped back end that are not part of DeviceBackEnd (OpenGLDevice's
// beforePresent, rendererName()) stay on it and keep working: present() here calls the
// wrapped present(), which calls beforePresent as before.
#pragma once

#include "device/back_end.h"

#include <cstdint>

class ProfilingDevice : public DeviceBackEnd {
public:
    explicit ProfilingDevice(DeviceBackEnd& device) : device_(device) {}

    DeviceBackEnd& wrapped() { return device_; }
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
    TextureId createTexture(int width, int height, int levels, TextureUsage usage,
                            PixelFormat format, MemoryPool pool) override;
    SurfaceId textureSurface(TextureId texture, int level) override;
    void releaseTexture(TextureId texture) override;
    void releaseSurface(SurfaceId surface) override;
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
    void draw(const DrawState& state, const DrawVertices& vertices) override;

private:
    DeviceBackEnd& device_;
    int64_t waitNs_ = 0;
    int64_t submissionNs_ = 0;
};

// A graphics device that draws into memory on the processor, for machines without a GPU.
//
// It follows the conventions of every drawing device (device.h) with the same results as
// the OpenGL device, up to rounding: 8-bit colour arithmetic rounds to nearest, bilinear
// weights have 8 bits, and a mip filter picks one level per triangle (nearest, also for
// a linear mip filter) from the texture-coordinate slope at the triangle's centre.
//
// Draws are set up on the calling thread (snapped to 1/256 pixel, culled, binned into
// bands of rows) and drawn by worker threads started with the device, while the caller
// goes on; every call that needs the pixels (locks, copies, present, finish) waits for
// them first. Surfaces in A8R8G8B8 or X8R8G8B8 are drawn and sampled in place; other
// formats through a 32-bit copy kept in step with the surface's memory.
//
// Capabilities: textures up to 4096 a side of every colour format, render targets, mip
// chains and 256 MB of texture memory, narrowed by the overrides of the settings it is
// created with.
#pragma once

#include "device/back_end.h"
#include "device/device_settings.h"

#include <functional>
#include <memory>
#include <string>

// The finished back buffer as the caller shows or captures it, row 0 at the top, in the
// back buffer's format (X8R8G8B8, or R5G6B5 for a 16-bit run). Valid until the next call
// that draws.
struct FrameView {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0; // bytes from one row to the next
    PixelFormat format = PixelFormat::Unknown;
};

class CpuDevice : public DeviceBackEnd {
public:
    CpuDevice();
    ~CpuDevice() override;
    CpuDevice(const CpuDevice&) = delete;
    CpuDevice& operator=(const CpuDevice&) = delete;

    // workerThreads < 1 starts one worker thread per processor but one; the calling thread
    // draws as well while it waits for the pixels. On failure `error` says
    // what is wrong with the settings.
    bool create(const DeviceSettings& settings, std::string& error, int workerThreads = 0);
    // Waits for the workers, stops them and frees everything; create() may follow.
    void release();

    // Waits for the drawing and gives the back buffer's pixels.
    FrameView backBufferView();
    // Called by present with the finished frame: the caller shows it or keeps it.
    std::function<void(const FrameView&)> onPresent;
    // "CPU rasteriser, <SIMD set>, <n> threads".
    std::string rendererName() const;

    DisplayMode displayMode() override;
    DeviceCaps caps() override;
    uint64_t availableTextureMemory() override;
    bool supportsTextureFormat(PixelFormat format) override;
    PixelFormat depthFormat() override;
    void beginScene() override {}
    void endScene() override {}
    void present() override;
    void finish() override;
    void clear(bool target, bool depth, uint32_t colour, float depthValue) override;
    TextureId createTexture(int width, int height, int levels, TextureUsage usage,
                            PixelFormat format, MemoryPool pool) override;
    SurfaceId textureSurface(TextureId texture, int level) override;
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
    void releaseTexture(TextureId texture) override;
    void releaseSurface(SurfaceId surface) override;
    void draw(const DrawState& state, const DrawVertices& vertices) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

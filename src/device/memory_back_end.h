// A back end whose surfaces and textures live in a surface store (surface_store.h), for the
// back ends that draw nothing: the blank one (null_device.h) and the tests' recording one.
//
// Locks, copies and read-backs work on real memory; draws, clears and the frame calls do
// nothing here. Capabilities, texture memory and the display mode are plain fields that
// may be changed before the code that asks. Render targets are the back buffer and the
// levels of RenderTarget textures; depth surfaces are any surface.
#pragma once

#include "device/back_end.h"
#include "device/surface_store.h"

#include <cstdint>

class MemoryBackEnd : public DeviceBackEnd {
public:
    MemoryBackEnd(int width, int height, PixelFormat depthFormat = PixelFormat::D24S8);

    DisplayMode mode;
    DeviceCaps deviceCaps;
    uint64_t textureMemory = 256ull << 20;
    SurfaceStore store;

    DisplayMode displayMode() override { return mode; }
    DeviceCaps caps() override { return deviceCaps; }
    uint64_t availableTextureMemory() override { return textureMemory; }
    bool supportsTextureFormat(PixelFormat format) override { return bytesPerPixel(format) != 0; }
    PixelFormat depthFormat() override { return depthFormat_; }
    void present() override {}
    void clear(bool, bool, uint32_t, float) override {}
    TextureId createTexture(int width, int height, int levels, TextureUsage usage,
                            PixelFormat format, MemoryPool pool) override;
    SurfaceId textureSurface(TextureId texture, int level) override {
        return store.textureLevel(texture, level);
    }
    void releaseTexture(TextureId texture) override { store.releaseTexture(texture); }
    void releaseSurface(SurfaceId surface) override { store.releaseSurface(surface); }
    SurfaceId createDepthSurface(int width, int height, PixelFormat format) override {
        return store.createSurface(width, height, format);
    }
    SurfaceId createImageSurface(int width, int height, PixelFormat format) override {
        return store.createSurface(width, height, format);
    }
    SurfaceDesc surfaceDesc(SurfaceId surface) override;
    bool lockSurface(SurfaceId surface, LockedRect& out) override {
        return store.lock(surface, out);
    }
    void unlockSurface(SurfaceId) override {}
    SurfaceId backBuffer() override { return backBuffer_; }
    SurfaceId renderTarget() override { return target_; }
    SurfaceId depthSurface() override { return targetDepth_; }
    bool setRenderTarget(SurfaceId colour, SurfaceId depth) override;
    bool copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                   const PixelPoint* points) override {
        return store.copyRects(source, rects, count, dest, points);
    }
    void draw(const DrawState&, const DrawVertices&) override {}

private:
    PixelFormat depthFormat_;
    SurfaceId backBuffer_ = 0, target_ = 0, targetDepth_ = 0;
};

// What a drawing back end of the graphics device implements: what it can do, the frame
// calls, clearing, surfaces and textures, copies, and one draw call that receives the whole
// state of the draw with its vertices. The front end (device.h) keeps the states, vertex
// buffers and state blocks and calls these; callers never do.
//
// Back ends: OpenGL (gl/gl_device.h), the CPU rasteriser (cpu/cpu_device.h) and a blank
// one for benchmarks and checks (null_device.h); a profiling one (app/profiling_device.h)
// times another. They follow the conventions in device_types.h.
#pragma once

#include "device/device_types.h"

#include <cstdint>

class DeviceBackEnd {
public:
    virtual ~DeviceBackEnd() = default;

    // What the device can do.
    virtual DisplayMode displayMode() = 0;
    virtual DeviceCaps caps() = 0;
    virtual uint64_t availableTextureMemory() = 0; // bytes
    virtual bool supportsTextureFormat(PixelFormat format) = 0;
    virtual PixelFormat depthFormat() = 0; // of the back buffer's depth surface

    // Frame.
    virtual void beginScene() {}
    virtual void endScene() {}
    virtual void present() = 0;
    // Waits until the device has drawn everything submitted so far.
    virtual void finish() {}
    // Clears the current render target and/or its depth surface.
    virtual void clear(bool target, bool depth, uint32_t colour, float depthValue) = 0;

    // Textures. createTexture returns 0 on failure (for a RenderTarget texture also when
    // the device cannot render into textures). levels 0 means the full chain to 1x1.
    virtual TextureId createTexture(int width, int height, int levels, TextureUsage usage,
                                    PixelFormat format, MemoryPool pool) = 0;
    // The surface of one level, 0 past the last level; stays valid as long as the texture.
    virtual SurfaceId textureSurface(TextureId texture, int level) = 0;
    // Frees a texture with its level surfaces, or a surface made by createDepthSurface or
    // createImageSurface; its id is dead afterwards. 0 and unknown ids are ignored.
    virtual void releaseTexture(TextureId texture) = 0;
    virtual void releaseSurface(SurfaceId surface) = 0;

    // Surfaces.
    virtual SurfaceId createDepthSurface(int width, int height, PixelFormat format) = 0;
    virtual SurfaceId createImageSurface(int width, int height, PixelFormat format) = 0;
    virtual SurfaceDesc surfaceDesc(SurfaceId surface) = 0;
    virtual bool lockSurface(SurfaceId surface, LockedRect& out) = 0;
    virtual void unlockSurface(SurfaceId surface) = 0;
    virtual SurfaceId backBuffer() = 0;
    virtual SurfaceId renderTarget() = 0;
    virtual SurfaceId depthSurface() = 0;
    // Draws into `colour` (a back buffer or a render-target texture level) with `depth`
    // as depth buffer (0 = none).
    virtual bool setRenderTarget(SurfaceId colour, SurfaceId depth) = 0;
    // Copies rectangles between two different surfaces of the same format, without
    // stretching or conversion. rects == nullptr copies the whole source to (0, 0);
    // points == nullptr puts each rectangle at its own position.
    virtual bool copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                           const PixelPoint* points) = 0;

    // Draws `vertices` into the current render target as `state` says.
    virtual void draw(const DrawState& state, const DrawVertices& vertices) = 0;
};

// The graphics device over OpenGL 3.3 core.
//
// Everything is drawn into off-screen framebuffers whose row 0 is the top row: the back
// buffer and every render-target texture. Only present() turns the picture upright into
// the window. Positions get the half-pixel shift so that pixel centres lie on whole
// coordinates; a vertex's z is its depth in [0, 1] and 1/rhw its clip w, so everything
// is interpolated perspective-correctly. A shader reproduces the two texture stages, the
// alpha test and vertex fog.
//
// Capabilities come from the context (256 MB of texture memory are reported), narrowed by
// the overrides of the settings it is created with.
#pragma once

#include "device/back_end.h"
#include "device/device_settings.h"

#include <functional>
#include <memory>
#include <string>

class Window;

class OpenGLDevice : public DeviceBackEnd {
public:
    OpenGLDevice();
    ~OpenGLDevice() override;
    OpenGLDevice(const OpenGLDevice&) = delete;
    OpenGLDevice& operator=(const OpenGLDevice&) = delete;

    // Needs the window's context to be current. On failure `error` says what is missing.
    bool create(Window& window, const DeviceSettings& settings, std::string& error);
    // Frees every OpenGL object; the context must still be current.
    void release();

    PixelFormat backBufferFormat() const;
    // The driver's renderer and version strings, e.g. "llvmpipe (LLVM 15.0.6, 256 bits),
    // OpenGL 3.3 (Core Profile) Mesa 22.3.6"; empty before create().
    std::string rendererName() const;

    // Called at the start of every present, while the back buffer still holds the frame
    // (frame capture uses it for the frames the loader presents).
    std::function<void()> beforePresent;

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

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

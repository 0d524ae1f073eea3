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

#include "device/device.h"
#include "device/device_settings.h"

#include <functional>
#include <memory>
#include <string>

class Window;

class OpenGLDevice : public GraphicsDevice {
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

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

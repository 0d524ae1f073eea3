// A graphics device that draws nothing and records every call, the states it leaves and
// the vertices of every draw. Unit tests of everything above the device use it.
//
// Textures and surfaces keep real memory in a surface store (surface_store.h), so locks,
// copies and read-backs work as on a drawing device; draws do not change any pixel unless
// a test installs `onDraw`. Capabilities, texture memory and format support are plain
// fields a test may change before the code under test asks.
#pragma once

#include "device/vertex.h"
#include "device/device.h"
#include "device/surface_store.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

struct RecordedCall {
    std::string name;           // the method's name, e.g. "setRenderState"
    std::vector<uint64_t> args; // its integer arguments in order (enums as numbers)
    std::string text;           // readable form, e.g. "setRenderState(BlendEnable, 1)"
    // drawPrimitive only: the vertices drawn, copied from the bound stream.
    std::vector<TLVertex> vertices;
    std::vector<TextVertex> textVertices;
};

class RecordingDevice : public GraphicsDevice {
public:
    RecordingDevice(int width = 640, int height = 480);

    // What the code under test may ask; change freely.
    DisplayMode mode;
    DeviceCaps deviceCaps;
    uint64_t textureMemory = 64ull << 20;
    std::map<PixelFormat, bool> unsupportedFormats; // formats present here are unsupported
    PixelFormat depthBufferFormat = PixelFormat::D24S8;
    bool failVertexBufferLocks = false; // every lockVertexBuffer fails while set
    // Called after each drawPrimitive has been recorded.
    std::function<void(RecordingDevice&, const RecordedCall&)> onDraw;

    std::vector<RecordedCall> calls;

    // Readable log, one line per call; with a filter only calls of those names.
    std::vector<std::string> log() const;
    std::vector<std::string> log(const std::vector<std::string>& names) const;
    std::vector<const RecordedCall*> callsNamed(const std::string& name) const;
    std::vector<const RecordedCall*> draws() const { return callsNamed("drawPrimitive"); }
    void clearLog() { calls.clear(); }

    // Direct pixel access for tests (32-bit surfaces: 0xAARRGGBB; 16-bit: the raw value).
    uint32_t pixel(SurfaceId surface, int x, int y);
    void setPixel(SurfaceId surface, int x, int y, uint32_t value);
    // What has been created and not released (texture levels count as surfaces).
    int liveTextureCount() const { return store_.liveTextureCount(); }
    int liveSurfaceCount() const { return store_.liveSurfaceCount(); }
    int liveBufferCount() const;
    TextureId boundTexture(int stage) const { return textures_[stage]; }
    BufferId streamSource() const { return stream_; }
    VertexFormat vertexFormat() const { return format_; }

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

    struct Buffer {
        std::vector<uint8_t> memory;
        VertexFormat format = VertexFormat::Screen;
        bool locked = false;
        bool live = true;
    };

    StoredSurface* surface(SurfaceId id) { return store_.surface(id); }
    StoredTexture* texture(TextureId id) { return store_.texture(id); }

private:
    void record(const std::string& name, std::vector<uint64_t> args, std::string text);

    SurfaceStore store_;
    std::vector<Buffer> buffers_;          // id = index + 1
    std::vector<StateBlockValues> blocks_; // id = index + 1
    uint32_t renderStates_[static_cast<int>(RenderState::Count)] = {};
    uint32_t stageStates_[kTextureStages][static_cast<int>(StageState::Count)] = {};
    TextureId textures_[kTextureStages] = {};
    VertexFormat format_ = VertexFormat::Screen;
    BufferId stream_ = 0;
    uint32_t stride_ = 0;
    SurfaceId backBuffer_ = 0, backDepth_ = 0, target_ = 0, targetDepth_ = 0;
    StateBlockValues* recording_ = nullptr;
    StateBlockValues recordingBlock_;

    DeviceStateRefs current() {
        return {renderStates_, stageStates_, textures_, &format_, &stream_, &stride_};
    }
};

// Names of enum values for readable logs and failure messages.
const char* renderStateName(RenderState state);
const char* stageStateName(StageState state);
const char* primitiveName(Primitive type);

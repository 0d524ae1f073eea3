// A graphics device for unit tests of everything above the device: the front end over a
// back end that draws nothing and records every call that reaches it, each draw with the
// state it was drawn with and its vertices.
//
// Textures and surfaces keep real memory (memory_back_end.h), so locks, copies and
// read-backs work as on a drawing device; a clear fills the target, draws do not change
// any pixel unless a test installs `onDraw`. Capabilities, texture memory and format
// support are plain fields a test may change before the code under test asks.
#pragma once

#include "device/device.h"
#include "device/memory_back_end.h"
#include "device/vertex.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

struct RecordedCall {
    std::string name;           // the back end's method, e.g. "setRenderTarget"
    std::vector<uint64_t> args; // its integer arguments in order (enums as numbers)
    std::string text;           // readable form, e.g. "setRenderTarget(3, 4)"
    // draw only: what was drawn and with which state.
    Primitive type = Primitive::TriangleList;
    VertexFormat format = VertexFormat::Screen;
    uint32_t primitiveCount = 0;
    uint32_t stride = 0; // bytes from one vertex to the next in the stream
    DrawState state;
    std::vector<TLVertex> vertices;       // Screen vertices
    std::vector<TextVertex> textVertices; // Text vertices

    uint32_t renderState(RenderState s) const { return state.renderState(s); }
    uint32_t stageState(int stage, StageState s) const { return state.stageState(stage, s); }
    TextureId texture(int stage = 0) const { return state.textures[stage]; }
};

class RecordingBackEnd : public MemoryBackEnd {
public:
    RecordingBackEnd(int width = 640, int height = 480);

    std::map<PixelFormat, bool> unsupportedFormats; // formats present here are unsupported
    PixelFormat depthBufferFormat = PixelFormat::D24S8;
    // Called after each draw has been recorded.
    std::function<void(RecordingBackEnd&, const RecordedCall&)> onDraw;

    std::vector<RecordedCall> calls;

    // Readable log, one line per call; with a filter only calls of those names.
    std::vector<std::string> log() const;
    std::vector<std::string> log(const std::vector<std::string>& names) const;
    std::vector<const RecordedCall*> callsNamed(const std::string& name) const;
    std::vector<const RecordedCall*> draws() const { return callsNamed("draw"); }
    // The log of those calls with each draw followed by the states it was drawn with that
    // differ from `standing`, e.g. "draw(TriangleList, 2) BlendEnable=1 Texture[0]=5".
    std::vector<std::string> log(const std::vector<std::string>& names,
                                 const DrawState& standing) const;

    DisplayMode displayMode() override;
    DeviceCaps caps() override;
    uint64_t availableTextureMemory() override;
    bool supportsTextureFormat(PixelFormat format) override;
    PixelFormat depthFormat() override { return depthBufferFormat; }
    void beginScene() override;
    void endScene() override;
    void present() override;
    void finish() override;
    void clear(bool target, bool depth, uint32_t colour, float depthValue) override;
    TextureId createTexture(int width, int height, int levels, TextureUsage usage,
                            PixelFormat format, MemoryPool pool) override;
    void releaseTexture(TextureId texture) override;
    void releaseSurface(SurfaceId surface) override;
    SurfaceId createDepthSurface(int width, int height, PixelFormat format) override;
    SurfaceId createImageSurface(int width, int height, PixelFormat format) override;
    bool setRenderTarget(SurfaceId colour, SurfaceId depth) override;
    bool copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                   const PixelPoint* points) override;
    void draw(const DrawState& state, const DrawVertices& vertices) override;

private:
    RecordedCall& record(const std::string& name, std::vector<uint64_t> args, std::string text);
};

// The front end over a recording back end of its own, with the back end's fields and
// records under the same names.
class RecordingDevice : public GraphicsDevice {
public:
    explicit RecordingDevice(int width = 640, int height = 480);

    RecordingBackEnd& recorder;
    DisplayMode& mode;
    DeviceCaps& deviceCaps;
    uint64_t& textureMemory;
    std::map<PixelFormat, bool>& unsupportedFormats;
    std::function<void(RecordingBackEnd&, const RecordedCall&)>& onDraw;
    std::vector<RecordedCall>& calls;

    std::vector<std::string> log() const { return recorder.log(); }
    std::vector<std::string> log(const std::vector<std::string>& names) const {
        return recorder.log(names);
    }
    std::vector<std::string> log(const std::vector<std::string>& names,
                                 const DrawState& standing) const {
        return recorder.log(names, standing);
    }
    std::vector<const RecordedCall*> callsNamed(const std::string& name) const {
        return recorder.callsNamed(name);
    }
    std::vector<const RecordedCall*> draws() const { return recorder.draws(); }
    void clearLog() { calls.clear(); }

    // Direct pixel access for tests (32-bit surfaces: 0xAARRGGBB; 16-bit: the raw value).
    uint32_t pixel(SurfaceId surface, int x, int y) { return recorder.store.pixel(surface, x, y); }
    void setPixel(SurfaceId surface, int x, int y, uint32_t value) {
        recorder.store.setPixel(surface, x, y, value);
    }
    // What has been created and not released (texture levels count as surfaces).
    int liveTextureCount() const { return recorder.store.liveTextureCount(); }
    int liveSurfaceCount() const { return recorder.store.liveSurfaceCount(); }
    int liveBufferCount() const { return liveVertexBufferCount(); }
    TextureId boundTexture(int stage) const { return GraphicsDevice::texture(stage); }

    StoredSurface* surface(SurfaceId id) { return recorder.store.surface(id); }
    StoredTexture* texture(TextureId id) { return recorder.store.texture(id); }
};

// The states of `state` that differ from `standing`, in the form log() gives them.
std::string stateChanges(const DrawState& state, const DrawState& standing);

// Names of enum values for readable logs and failure messages.
const char* renderStateName(RenderState state);
const char* stageStateName(StageState state);
const char* primitiveName(Primitive type);

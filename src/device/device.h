// The graphics device as the program calls it: a rasteriser of screen-space vertices with
// depth test, blending, vertex fog, textures, render targets and pixel read-back.
//
// The program transforms, lights, clips and projects everything itself; the device only
// draws what it is given. This front end keeps what the design makes the device's state
// (render states, stage states, bound textures, the vertex format and stream source,
// state blocks) and the vertex buffers, in host memory; each draw hands the back end
// (back_end.h) the whole state with the vertices it draws. Everything else goes straight
// to the back end. A drawing back end is made with DeviceSettings (device_settings.h).
#pragma once

#include "device/back_end.h"
#include "device/device_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class GraphicsDevice {
public:
    // A front end over a back end that outlives it, or over one it owns.
    explicit GraphicsDevice(DeviceBackEnd& backEnd);
    explicit GraphicsDevice(std::unique_ptr<DeviceBackEnd> backEnd);
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    DeviceBackEnd& backEnd() { return *backEnd_; }

    // Queries.
    DisplayMode displayMode() { return backEnd_->displayMode(); }
    DeviceCaps caps() { return backEnd_->caps(); }
    uint64_t availableTextureMemory() { return backEnd_->availableTextureMemory(); }
    bool supportsTextureFormat(PixelFormat format) {
        return backEnd_->supportsTextureFormat(format);
    }
    PixelFormat depthFormat() { return backEnd_->depthFormat(); }

    // Frame.
    void beginScene() { backEnd_->beginScene(); }
    void endScene() { backEnd_->endScene(); }
    void present() { backEnd_->present(); }
    // Waits until the device has drawn everything submitted so far.
    void finish() { backEnd_->finish(); }
    // Clears the current render target and/or its depth surface.
    void clear(bool target, bool depth, uint32_t colour, float depthValue) {
        backEnd_->clear(target, depth, colour, depthValue);
    }

    // State. Stages and states out of range are ignored and read as 0.
    void setRenderState(RenderState state, uint32_t value);
    uint32_t renderState(RenderState state) const;
    void setStageState(int stage, StageState state, uint32_t value);
    uint32_t stageState(int stage, StageState state) const;
    void setTexture(int stage, TextureId texture); // 0 unbinds
    TextureId texture(int stage) const;
    // What the next draw would be drawn with.
    const DrawState& drawState() const { return state_; }

    // Textures. createTexture returns 0 on failure (for a RenderTarget texture also when
    // the device cannot render into textures). levels 0 means the full chain to 1x1.
    TextureId createTexture(int width, int height, int levels, TextureUsage usage,
                            PixelFormat format, MemoryPool pool) {
        return backEnd_->createTexture(width, height, levels, usage, format, pool);
    }
    int textureLevelCount(TextureId texture);
    SurfaceDesc textureLevelDesc(TextureId texture, int level);
    bool lockTexture(TextureId texture, int level, LockedRect& out);
    void unlockTexture(TextureId texture, int level);
    // The surface of one level; stays valid as long as the texture.
    SurfaceId textureSurface(TextureId texture, int level) {
        return backEnd_->textureSurface(texture, level);
    }
    // Frees a texture with its level surfaces (unbinding it), or a surface made by
    // createDepthSurface or createImageSurface; its id is dead afterwards and must not be
    // bound or used. 0 and unknown ids are ignored.
    void releaseTexture(TextureId texture);
    void releaseSurface(SurfaceId surface) { backEnd_->releaseSurface(surface); }

    // Surfaces.
    SurfaceId createDepthSurface(int width, int height, PixelFormat format) {
        return backEnd_->createDepthSurface(width, height, format);
    }
    SurfaceId createImageSurface(int width, int height, PixelFormat format) {
        return backEnd_->createImageSurface(width, height, format);
    }
    SurfaceDesc surfaceDesc(SurfaceId surface) { return backEnd_->surfaceDesc(surface); }
    bool lockSurface(SurfaceId surface, LockedRect& out) {
        return backEnd_->lockSurface(surface, out);
    }
    void unlockSurface(SurfaceId surface) { backEnd_->unlockSurface(surface); }
    SurfaceId backBuffer() { return backEnd_->backBuffer(); }
    SurfaceId renderTarget() { return backEnd_->renderTarget(); }
    SurfaceId depthSurface() { return backEnd_->depthSurface(); }
    // Draws into `colour` (a back buffer or a render-target texture level) with `depth`
    // as depth buffer (0 = none).
    bool setRenderTarget(SurfaceId colour, SurfaceId depth) {
        return backEnd_->setRenderTarget(colour, depth);
    }
    // Copies rectangles between two different surfaces of the same format, without
    // stretching or conversion. rects == nullptr copies the whole source to (0, 0);
    // points == nullptr puts each rectangle at its own position.
    bool copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                   const PixelPoint* points) {
        return backEnd_->copyRects(source, rects, count, dest, points);
    }

    // Vertex buffers, in host memory, and drawing. createVertexBuffer returns 0 for no
    // bytes. lockVertexBuffer returns the buffer's memory, or nullptr for a dead buffer;
    // discard: the old contents need not be kept.
    BufferId createVertexBuffer(uint32_t bytes, VertexFormat format, bool dynamic);
    void* lockVertexBuffer(BufferId buffer, bool discard);
    void unlockVertexBuffer(BufferId) {}
    void releaseVertexBuffer(BufferId buffer); // unbinds it
    int liveVertexBufferCount() const;
    void setVertexFormat(VertexFormat format);
    void setStreamSource(BufferId buffer, uint32_t stride); // 0 unbinds; stride 0: the format's
    VertexFormat vertexFormat() const { return format_; }
    BufferId streamSource() const { return stream_; }
    // Draws what the stream holds from startVertex on, as far as it holds whole primitives.
    void drawPrimitive(Primitive type, uint32_t startVertex, uint32_t primitiveCount);
    // While set, every lockVertexBuffer fails as a lost device's would: for tests of how
    // the callers recover.
    bool failVertexBufferLocks = false;

    // State blocks: between begin and end, render states, stage states, textures, the
    // vertex format and the stream source are recorded instead of applied. A block keeps
    // the last value of each state it holds; capture refreshes those values from the
    // device, apply writes them to it. Unknown blocks are ignored.
    void beginStateBlock();
    StateBlockId endStateBlock(); // 0 when no block was begun
    void captureStateBlock(StateBlockId block);
    void applyStateBlock(StateBlockId block);

private:
    // What a state block holds: the last value of each state recorded into it.
    struct StateBlock {
        std::map<int, uint32_t> renderStates;
        std::map<std::pair<int, int>, uint32_t> stageStates;
        std::map<int, TextureId> textures;
        bool hasFormat = false;
        VertexFormat format = VertexFormat::Screen;
        bool hasStream = false;
        BufferId stream = 0;
        uint32_t stride = 0;
    };
    struct VertexBuffer {
        std::vector<uint8_t> memory;
        bool live = true;
    };

    VertexBuffer* buffer(BufferId id);
    void capture(StateBlock& block) const;
    void apply(const StateBlock& block);

    std::unique_ptr<DeviceBackEnd> owned_;
    DeviceBackEnd* backEnd_;
    DrawState state_ = defaultDrawState();
    VertexFormat format_ = VertexFormat::Screen;
    BufferId stream_ = 0;
    uint32_t stride_ = 0;
    std::vector<VertexBuffer> buffers_; // id = index + 1
    std::vector<StateBlock> blocks_;    // id = index + 1
    bool recording_ = false;
    StateBlock recordingBlock_;
};

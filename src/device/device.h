// The graphics device: a rasteriser of screen-space vertices with depth test, blending,
// vertex fog, textures, render targets and pixel read-back.
//
// The program transforms, lights, clips and projects everything itself; the device only
// draws what it is given. Four implementations exist: the OpenGL one (gl_device.h), a CPU
// rasteriser for machines without a GPU (cpu/cpu_device.h), a recording one for unit tests
// (recording_device.h) and a blank one for benchmarks (null_device.h). The CPU, recording
// and blank devices keep their surfaces and textures in a surface store (surface_store.h). A drawing device is made with DeviceSettings (device_settings.h). A profiling
// wrapper (app/profiling_device.h) times the calls of any of them.
//
// Conventions (every implementation):
// - Pixel centres lie on whole coordinates, (0, 0) is the top-left pixel, y grows down.
// - Every surface (back buffer, render targets, textures) stores row 0 at the top.
// - Locked pixel memory holds little-endian values in the format's bit layout:
//   A8R8G8B8 / X8R8G8B8 are 32-bit 0xAARRGGBB, R5G6B5 / A1R5G5B5 / X1R5G5B5 / A4R4G4B4
//   are 16-bit, L8 one byte, A8L8 16-bit 0xAALL.
// - Ids are never 0 for a live object; 0 means "none" or "failed".
// - Failures are reported through return values; drawing calls report nothing.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

using TextureId = uint32_t;
using SurfaceId = uint32_t;
using BufferId = uint32_t;
using StateBlockId = uint32_t;

enum class PixelFormat : uint32_t {
    Unknown,
    A8R8G8B8,
    X8R8G8B8,
    R5G6B5,
    A1R5G5B5,
    X1R5G5B5,
    A4R4G4B4,
    L8,
    A8L8,
    D16,
    D24S8,
};

// Bytes per pixel of a colour or depth format; 0 for Unknown.
int bytesPerPixel(PixelFormat format);
const char* pixelFormatName(PixelFormat format);

enum class RenderState : uint32_t {
    DepthTest,       // bool; the test passes when new depth <= stored depth
    DepthWrite,      // bool
    BlendEnable,     // bool
    SrcBlend,        // Blend::
    DestBlend,       // Blend::
    AlphaTestEnable, // bool
    AlphaRef,        // 0..255
    AlphaFunc,       // Compare::
    FogEnable,       // bool; fog factor = specular alpha / 255 of each vertex
    FogColour,       // 0x00RRGGBB
    CullMode,        // Cull::, judged on the winding as seen on screen (y down)
    FillMode,        // Fill::
    StencilEnable,   // bool; no stencil operations are used, recorded only
    Count
};

enum class StageState : uint32_t {
    ColourOp,   // StageOp::
    ColourArg1, // StageArg::
    ColourArg2,
    AlphaOp,
    AlphaArg1,
    AlphaArg2,
    MinFilter, // Filter::
    MagFilter,
    MipFilter,
    AddressU, // Address::
    AddressV,
    Count
};

// Value sets of the states above; plain enums so that they pass as uint32_t state values.
// clang-format off
namespace Blend { enum : uint32_t { Zero, One, SrcAlpha, InvSrcAlpha, SrcColour }; }
namespace Compare { enum : uint32_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always }; }
namespace Cull { enum : uint32_t { None, Clockwise, CounterClockwise }; }
namespace Fill { enum : uint32_t { Point, Wireframe, Solid }; }
namespace StageOp { enum : uint32_t { Disable, SelectArg1, Modulate }; }
namespace StageArg { enum : uint32_t { Texture, Diffuse }; }
namespace Filter { enum : uint32_t { None, Point, Linear }; }
namespace Address { enum : uint32_t { Wrap, Clamp }; }
// clang-format on

constexpr int kTextureStages = 2;
constexpr int kRenderStateCount = static_cast<int>(RenderState::Count);
constexpr int kStageStateCount = static_cast<int>(StageState::Count);

// Writes the state a device has when it is created: depth test and depth writing on
// (less-or-equal), solid fill, cull counter-clockwise, blending off (one, zero), alpha test
// off (always, 0), fog off with colour 0; stage 0 modulate colour and select-texture alpha
// with point filters, no mip filter and wrap addressing; stage 1 and above disabled.
void setDefaultDeviceStates(uint32_t* renderStates, uint32_t (*stageStates)[kStageStateCount]);

enum class VertexFormat : uint32_t {
    Screen, // TLVertex, 32 bytes: position, rhw, diffuse, specular, one texture coordinate
    Text,   // TextVertex, 28 bytes: position, rhw, diffuse, one texture coordinate
};

enum class Primitive : uint32_t { TriangleList, LineList, PointList };

enum class TextureUsage : uint32_t { Plain, RenderTarget };
enum class MemoryPool : uint32_t { Managed, Default, SystemMemory };

struct DisplayMode {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::X8R8G8B8;
};

struct DeviceCaps {
    int maxTextureWidth = 4096;
    int maxTextureHeight = 4096;
    bool powerOfTwoOnly = false; // textures must have power-of-two sizes
    bool squareOnly = false;     // textures must be square
    bool renderToTexture = true; // RenderTarget textures can be created
    bool mipmaps = true;         // textures may have more than one level
};

struct SurfaceDesc {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Unknown;
};

struct LockedRect {
    uint8_t* bits = nullptr;
    int pitch = 0; // bytes from one row to the next
};

struct PixelRect {
    int left, top, right, bottom; // right and bottom exclusive
};

struct PixelPoint {
    int x, y;
};

// Copy `index` of a copyRects call with its defaults filled in: the source rectangle
// (the whole source when rects is null) and where it lands (its own position when points
// is null). False when it is empty or does not lie inside both surfaces.
bool copyPlacement(const PixelRect* rects, const PixelPoint* points, int index,
                   const SurfaceDesc& source, const SurfaceDesc& dest, PixelRect& rect,
                   PixelPoint& at);

// A device's current values of the states a state block can hold.
struct DeviceStateRefs {
    uint32_t* renderStates;                    // kRenderStateCount entries
    uint32_t (*stageStates)[kStageStateCount]; // kTextureStages rows
    TextureId* textures;                       // kTextureStages entries
    VertexFormat* format;
    BufferId* stream;
    uint32_t* stride;
};

// What a state block holds: the last value of each state recorded into it.
struct StateBlockValues {
    std::map<uint32_t, uint32_t> renderStates;
    std::map<std::pair<int, uint32_t>, uint32_t> stageStates;
    std::map<int, TextureId> textures;
    bool hasFormat = false;
    VertexFormat format = VertexFormat::Screen;
    bool hasStream = false;
    BufferId stream = 0;
    uint32_t stride = 0;

    // Refreshes the held states from the device's current values.
    void capture(const DeviceStateRefs& device);
    // Writes the held states into the device's current values.
    void apply(const DeviceStateRefs& device) const;
};

class GraphicsDevice {
public:
    virtual ~GraphicsDevice() = default;

    // Queries.
    virtual DisplayMode displayMode() = 0;
    virtual DeviceCaps caps() = 0;
    virtual uint64_t availableTextureMemory() = 0; // bytes
    virtual bool supportsTextureFormat(PixelFormat format) = 0;
    virtual PixelFormat depthFormat() = 0; // of the back buffer's depth surface

    // Frame.
    virtual void beginScene() = 0;
    virtual void endScene() = 0;
    virtual void present() = 0;
    // Waits until the device has drawn everything submitted so far.
    virtual void finish() {}
    // Clears the current render target and/or its depth surface.
    virtual void clear(bool target, bool depth, uint32_t colour, float depthValue) = 0;

    // State.
    virtual void setRenderState(RenderState state, uint32_t value) = 0;
    virtual uint32_t renderState(RenderState state) = 0;
    virtual void setStageState(int stage, StageState state, uint32_t value) = 0;
    virtual uint32_t stageState(int stage, StageState state) = 0;
    virtual void setTexture(int stage, TextureId texture) = 0; // 0 unbinds

    // Textures. createTexture returns 0 on failure (for a RenderTarget texture also when
    // the device cannot render into textures). levels 0 means the full chain to 1x1.
    virtual TextureId createTexture(int width, int height, int levels, TextureUsage usage,
                                    PixelFormat format, MemoryPool pool) = 0;
    virtual int textureLevelCount(TextureId texture) = 0;
    virtual SurfaceDesc textureLevelDesc(TextureId texture, int level) = 0;
    virtual bool lockTexture(TextureId texture, int level, LockedRect& out) = 0;
    virtual void unlockTexture(TextureId texture, int level) = 0;
    // The surface of one level; stays valid as long as the texture.
    virtual SurfaceId textureSurface(TextureId texture, int level) = 0;
    // Frees a texture with its level surfaces, or a surface made by createDepthSurface or
    // createImageSurface; its id is dead afterwards and must not be bound or used. 0 and
    // unknown ids are ignored. A device that cannot free single objects keeps them until
    // it is itself released.
    virtual void releaseTexture(TextureId) {}
    virtual void releaseSurface(SurfaceId) {}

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

    // Vertex buffers and drawing.
    virtual BufferId createVertexBuffer(uint32_t bytes, VertexFormat format, bool dynamic) = 0;
    // Returns the buffer's memory, or nullptr when it cannot be locked. discard: the old
    // contents need not be kept.
    virtual void* lockVertexBuffer(BufferId buffer, bool discard) = 0;
    virtual void unlockVertexBuffer(BufferId buffer) = 0;
    virtual void releaseVertexBuffer(BufferId buffer) = 0;
    virtual void setVertexFormat(VertexFormat format) = 0;
    virtual void setStreamSource(BufferId buffer, uint32_t stride) = 0; // 0 unbinds
    virtual void drawPrimitive(Primitive type, uint32_t startVertex, uint32_t primitiveCount) = 0;

    // State blocks: between begin and end, render states, stage states, textures, the
    // vertex format and the stream source are recorded instead of applied. A block keeps
    // the last value of each state it holds; capture refreshes those values from the
    // device, apply writes them to it.
    virtual void beginStateBlock() = 0;
    virtual StateBlockId endStateBlock() = 0;
    virtual void captureStateBlock(StateBlockId block) = 0;
    virtual void applyStateBlock(StateBlockId block) = 0;
};

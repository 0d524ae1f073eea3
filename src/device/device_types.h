// The types the graphics device's front end and its back ends share: formats, states,
// surfaces, the state of a draw and the vertices it draws.
//
// Conventions (every back end):
// - Pixel centres lie on whole coordinates, (0, 0) is the top-left pixel, y grows down.
// - Every surface (back buffer, render targets, textures) stores row 0 at the top.
// - Locked pixel memory holds little-endian values in the format's bit layout:
//   A8R8G8B8 / X8R8G8B8 are 32-bit 0xAARRGGBB, R5G6B5 / A1R5G5B5 / X1R5G5B5 / A4R4G4B4
//   are 16-bit, L8 one byte, A8L8 16-bit 0xAALL.
// - Ids are never 0 for a live object; 0 means "none" or "failed".
// - Failures are reported through return values; drawing calls report nothing.
#pragma once

#include <cstdint>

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

// Everything a draw depends on besides its vertices and the render target: the render
// states, the stage states and the texture bound to each stage. The front end keeps the
// current one and hands it to the back end with every draw.
struct DrawState {
    uint32_t renderStates[kRenderStateCount] = {};
    uint32_t stageStates[kTextureStages][kStageStateCount] = {};
    TextureId textures[kTextureStages] = {}; // 0: none

    uint32_t renderState(RenderState state) const { return renderStates[int(state)]; }
    uint32_t stageState(int stage, StageState state) const {
        return stageStates[stage][int(state)];
    }
    bool operator==(const DrawState&) const = default;
};

// The state a device has when it is created: depth test and depth writing on
// (less-or-equal), solid fill, cull counter-clockwise, blending off (one, zero), alpha test
// off (always, 0), fog off with colour 0; stage 0 modulate colour and select-texture alpha
// with point filters, no mip filter and wrap addressing; stage 1 and above disabled; no
// textures.
DrawState defaultDrawState();

enum class VertexFormat : uint32_t {
    Screen, // TLVertex, 32 bytes: position, rhw, diffuse, specular, one texture coordinate
    Text,   // TextVertex, 28 bytes: position, rhw, diffuse, one texture coordinate
};

enum class Primitive : uint32_t { TriangleList, LineList, PointList };

// Bytes of one vertex of the format; vertices of one primitive.
uint32_t vertexSize(VertexFormat format);
uint32_t verticesPerPrimitive(Primitive type);

// The vertices of one draw as the back end receives them: `count` vertices (a whole number
// of primitives, at least one) of `format`, `stride` bytes apart from `first` on, in memory
// that stays unchanged for the call.
struct DrawVertices {
    Primitive type = Primitive::TriangleList;
    VertexFormat format = VertexFormat::Screen;
    const uint8_t* first = nullptr;
    uint32_t stride = 0;
    uint32_t count = 0;
};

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

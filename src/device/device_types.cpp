/*
 * Helpers over the shared device types: bytes and names of pixel formats, the state a device
 * starts in, vertex and primitive sizes, and the checked placement of one rectangle copy. All are
 * free functions with no state. defaultDrawState fills the DrawState that a device starts from.
 * copyPlacement resolves copyRects' optional rect and point arrays one entry at a time and says
 * whether that entry fits.
 */
#include "device/device_types.h"

#include "device/vertex.h"

#include <iterator>

int bytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::A8R8G8B8:
    case PixelFormat::X8R8G8B8:
    case PixelFormat::D24S8: return 4;
    case PixelFormat::R5G6B5:
    case PixelFormat::A1R5G5B5:
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A4R4G4B4:
    case PixelFormat::A8L8:
    case PixelFormat::D16: return 2;
    case PixelFormat::L8: return 1;
    case PixelFormat::Unknown: return 0;
    }
    // Reached only for a value outside the enum, such as one cast from a stray number.
    return 0;
}

const char* pixelFormatName(PixelFormat format) {
    static const char* const names[] = {"Unknown",  "A8R8G8B8", "X8R8G8B8", "R5G6B5",
                                        "A1R5G5B5", "X1R5G5B5", "A4R4G4B4", "L8",
                                        "A8L8",     "D16",      "D24S8"};
    // The names array follows the enum's declaration order, so index and format match. A format
    // added to the enum without a name here reads as "?".
    auto i = static_cast<size_t>(format);
    return i < std::size(names) ? names[i] : "?";
}

DrawState defaultDrawState() {
    DrawState d;
    uint32_t* rs = d.renderStates;
    rs[int(RenderState::DepthTest)] = 1;
    rs[int(RenderState::DepthWrite)] = 1;
    rs[int(RenderState::BlendEnable)] = 0;
    rs[int(RenderState::SrcBlend)] = Blend::One;
    rs[int(RenderState::DestBlend)] = Blend::Zero;
    rs[int(RenderState::AlphaTestEnable)] = 0;
    rs[int(RenderState::AlphaRef)] = 0;
    rs[int(RenderState::AlphaFunc)] = Compare::Always;
    rs[int(RenderState::FogEnable)] = 0;
    rs[int(RenderState::FogColour)] = 0;
    rs[int(RenderState::CullMode)] = Cull::CounterClockwise;
    rs[int(RenderState::FillMode)] = Fill::Solid;
    rs[int(RenderState::StencilEnable)] = 0;
    // Only stage 0 combines anything: it modulates texture colour by diffuse and takes alpha from
    // the texture alone, while every later stage starts disabled.
    for (int stage = 0; stage < kTextureStages; ++stage) {
        uint32_t* s = d.stageStates[stage];
        s[int(StageState::ColourOp)] = stage == 0 ? StageOp::Modulate : StageOp::Disable;
        s[int(StageState::ColourArg1)] = StageArg::Texture;
        s[int(StageState::ColourArg2)] = StageArg::Diffuse;
        s[int(StageState::AlphaOp)] = stage == 0 ? StageOp::SelectArg1 : StageOp::Disable;
        s[int(StageState::AlphaArg1)] = StageArg::Texture;
        s[int(StageState::AlphaArg2)] = StageArg::Diffuse;
        s[int(StageState::MinFilter)] = Filter::Point;
        s[int(StageState::MagFilter)] = Filter::Point;
        s[int(StageState::MipFilter)] = Filter::None;
        s[int(StageState::AddressU)] = Address::Wrap;
        s[int(StageState::AddressV)] = Address::Wrap;
    }
    return d;
}

uint32_t vertexSize(VertexFormat format) {
    // Any format other than Text is sized as a Screen vertex.
    return format == VertexFormat::Text ? sizeof(TextVertex) : sizeof(TLVertex);
}

uint32_t verticesPerPrimitive(Primitive type) {
    // Point lists, and any value other than the two lists, count one vertex each.
    return type == Primitive::TriangleList ? 3 : type == Primitive::LineList ? 2 : 1;
}

bool copyPlacement(const PixelRect* rects, const PixelPoint* points, int index,
                   const SurfaceDesc& source, const SurfaceDesc& dest, PixelRect& rect,
                   PixelPoint& at) {
    // With null rects and points, a 64x32 source is taken whole and lands at (0, 0), so the copy
    // fits only a destination of at least 64x32.
    rect = rects ? rects[index] : PixelRect{0, 0, source.width, source.height};
    at = points ? points[index] : PixelPoint{rect.left, rect.top};
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // Right and bottom are exclusive, so the rect 0,0,64,32 on a 64x32 source passes, while a
    // zero-width rect fails.
    return rect.left >= 0 && rect.top >= 0 && w > 0 && h > 0 && rect.right <= source.width &&
           rect.bottom <= source.height && at.x >= 0 && at.y >= 0 && at.x + w <= dest.width &&
           at.y + h <= dest.height;
}

/*
 * Rasterises the printable ASCII characters of a system font once into a square A4R4G4B4 texture
 * and draws strings from it as two-triangle quads per character. createTexture stores the device,
 * picks the texture side from the point size (shrunk to the device's widest texture, with
 * textScale recording the shrink) and packs the glyphs left to right into a coverage canvas. It
 * records each glyph's texture rectangle in glyphCoords, then turns coverage into texels.
 * createDrawState needs the device that createTexture stored, and builds the vertex buffer and two
 * state blocks. drawText needs the texture, the buffer and the device; it saves the caller's
 * states, batches quads, and puts the states back.
 */
#include "pictures/loader_font.h"

#include "device/vertex.h"
#include "window/font_rasteriser.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Codes 32 to 126 are 95 characters, the row count of glyphCoords; glyphCoords[0] is the space.
constexpr int kFirstChar = 32;
constexpr int kLastChar = 126;
constexpr int kLogicalDpi = 96; // pixels per inch the point size is converted with
// Draw when more vertices than this are waiting: at most 50 characters per draw.
constexpr int kFlushVertices = 294;

// Point size 30 plans a 512 texture, 41 plans 1024, and 20 or less plans 256; createTexture may
// shrink it further.
int plannedTextureSize(int pointSize) {
    if (pointSize > 40) return 1024;
    if (pointSize > 20) return 512;
    return 256;
}

// White texel with the coverage's top four bits as alpha; empty texels fully transparent.
uint16_t texelOf(uint8_t coverage) {
    // Keeps only the top four bits of the coverage: 0x9C gives alpha 9 and texel 0x9FFF. Any
    // coverage below 16 gives 0, so a faint edge pixel vanishes entirely.
    const uint16_t a = coverage >> 4;
    return a > 0 ? static_cast<uint16_t>((a << 12) | 0x0FFF) : 0;
}

} // namespace

// Rounds by adding half the divisor before the integer division, on magnitudes, then reapplies the
// sign. mulDiv(10, 96, 72) is (1920 + 72) / 144 = 13, from 13.33. mulDiv(3, 1, 2) is (6 + 2) / 4 =
// 2, from 1.5. The result is negative when exactly one of the product and c is negative.
int mulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const long long product = static_cast<long long>(a) * b;
    const long long magnitude =
        (std::llabs(product) * 2 + std::llabs(c)) / (2 * std::llabs(static_cast<long long>(c)));
    return static_cast<int>((product < 0) != (c < 0) ? -magnitude : magnitude);
}

LoaderFont::LoaderFont(const std::string& face, int size, uint32_t flags)
    : faceName(face), pointSize(size), fontFlags(flags) {}

bool LoaderFont::createTexture(GraphicsDevice& target) {
    // The device is kept even when a later step fails, so createDrawState can still build its
    // buffer and blocks.
    device = &target;
    int size = plannedTextureSize(pointSize);
    textScale = 1.0f;
    const int maxWidth = device->caps().maxTextureWidth;
    // A planned 1024 texture on a device limited to 512 gives size 512 and textScale 0.5. The
    // glyphs are then rasterised at half height and stretched back when drawn.
    if (maxWidth < size) {
        textScale = static_cast<float>(maxWidth) / static_cast<float>(size);
        size = maxWidth;
    }
    textureWidth = textureHeight = static_cast<uint32_t>(size);
    texture = device->createTexture(size, size, 1, TextureUsage::Plain, PixelFormat::A4R4G4B4,
                                    MemoryPool::Managed);
    if (!texture) {
        lastError = "loader font: cannot create a " + std::to_string(size) + "x" +
                    std::to_string(size) + " A4R4G4B4 texture";
        return false;
    }

    FontRasteriser font;
    // Point size 48 gives mulDiv(48, 96, 72) = 64 pixels unscaled. At textScale 0.5 it gives
    // mulDiv(48, 48, 72) = 32. The DPI factor 96 x textScale is truncated to an int first.
    const int pixelHeight = mulDiv(pointSize, static_cast<int>(kLogicalDpi * textScale), 72);
    if (!font.open(faceName, fontFlags & kBold, fontFlags & kItalic, pixelHeight, lastError)) {
        lastError = "loader font: " + lastError;
        std::fprintf(stderr, "%s\n", lastError.c_str());
        texture = 0; // without glyphs the font is absent: drawText draws nothing
        return false;
    }

    // Code order, left to right, one pixel of gap between glyphs and between rows.
    CoverageCanvas canvas(size, size);
    int x = 0, y = 0;
    // When a glyph plus its one-pixel gap would pass the right edge, the row wraps. y then
    // advances by the height of the glyph that starts the new row, not by the tallest glyph of the
    // old row.
    for (int c = kFirstChar; c <= kLastChar; ++c) {
        int cx = 0, cy = 0;
        font.extent(static_cast<unsigned char>(c), cx, cy);
        if (x + cx + 1 > size) {
            x = 0;
            y += cy + 1;
        }
        font.draw(static_cast<unsigned char>(c), x, y, canvas);
        // The texel rectangle is divided by the side to give texture coordinates: x 10 and width 8
        // on a 256 texture give u 0.039 to 0.070.
        float* g = glyphCoords[c - kFirstChar];
        g[0] = static_cast<float>(x) / static_cast<float>(size);
        g[1] = static_cast<float>(y) / static_cast<float>(size);
        g[2] = static_cast<float>(x + cx) / static_cast<float>(size);
        g[3] = static_cast<float>(y + cy) / static_cast<float>(size);
        x += cx + 1;
    }

    LockedRect locked;
    // The rows are written through the lock's pitch, which may be wider than size x 2 bytes, so
    // each row's start is computed from the pitch and not from the width.
    if (!device->lockTexture(texture, 0, locked) || !locked.bits) {
        lastError = "loader font: cannot lock the glyph texture";
        return false;
    }
    for (int row = 0; row < size; ++row) {
        auto* texels =
            reinterpret_cast<uint16_t*>(locked.bits + static_cast<ptrdiff_t>(row) * locked.pitch);
        for (int col = 0; col < size; ++col) texels[col] = texelOf(canvas.at(col, row));
    }
    device->unlockTexture(texture, 0);
    return true;
}

// The states text needs. Clipping, edge antialiasing, user clip planes, vertex blending,
// the texture coordinate index and texture transforms have no switch on our device: it
// always behaves as text wants them (clipped, no antialiasing, no planes, no blending,
// coordinate set 0, untransformed).
void LoaderFont::recordDrawState() {
    // createDrawState records this same list into both state blocks. The saved block therefore
    // covers exactly the states set here, including the filters drawText may switch. The texels
    // are white, so Modulate gives the vertex colour with alpha equal to coverage times vertex
    // alpha. The alpha test then drops any pixel whose combined alpha is below 8 of 255, such as
    // the empty space between glyphs.
    device->setTexture(0, texture);
    device->setRenderState(RenderState::BlendEnable, 1);
    device->setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device->setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    device->setRenderState(RenderState::AlphaTestEnable, 1);
    device->setRenderState(RenderState::AlphaRef, 8);
    device->setRenderState(RenderState::AlphaFunc, Compare::GreaterEqual);
    device->setRenderState(RenderState::FillMode, Fill::Solid);
    device->setRenderState(RenderState::CullMode, Cull::CounterClockwise);
    device->setRenderState(RenderState::DepthTest, 0);
    device->setRenderState(RenderState::StencilEnable, 0);
    device->setRenderState(RenderState::FogEnable, 0);
    device->setStageState(0, StageState::ColourOp, StageOp::Modulate);
    device->setStageState(0, StageState::ColourArg1, StageArg::Texture);
    device->setStageState(0, StageState::ColourArg2, StageArg::Diffuse);
    device->setStageState(0, StageState::AlphaOp, StageOp::Modulate);
    device->setStageState(0, StageState::AlphaArg1, StageArg::Texture);
    device->setStageState(0, StageState::AlphaArg2, StageArg::Diffuse);
    device->setStageState(0, StageState::MinFilter, Filter::Point);
    device->setStageState(0, StageState::MagFilter, Filter::Point);
    device->setStageState(0, StageState::MipFilter, Filter::None);
    // Stage 1 is switched off so nothing beyond the glyph texture and the vertex colour reaches
    // the pixel.
    device->setStageState(1, StageState::ColourOp, StageOp::Disable);
    device->setStageState(1, StageState::AlphaOp, StageOp::Disable);
}

bool LoaderFont::createDrawState() {
    // Without a device from createTexture there is nothing to create the buffer on.
    if (!device) return false;
    vertexBuffer =
        device->createVertexBuffer(kBufferVertices * sizeof(TextVertex), VertexFormat::Text, true);
    if (!vertexBuffer) {
        lastError = "loader font: cannot create the vertex buffer";
        return false;
    }
    // Two blocks over the same states: one to save the caller's values, one to set ours.
    device->beginStateBlock();
    recordDrawState();
    savedStateBlock = device->endStateBlock();
    device->beginStateBlock();
    recordDrawState();
    drawStateBlock = device->endStateBlock();
    return true;
}

float LoaderFont::charWidth(unsigned char c) const {
    if (c < kFirstChar || c > kLastChar) return 0;
    const float* g = glyphCoords[c - kFirstChar];
    // The glyph's u span times the texture side gives texels, and dividing by textScale gives
    // screen pixels. A 16-texel glyph at textScale 0.5 is 32 pixels wide.
    return (g[2] - g[0]) * static_cast<float>(textureWidth) / textScale;
}

bool LoaderFont::drawText(float x, float y, uint32_t colour, const std::string& text,
                          uint32_t flags) {
    // This is the only false return. A vertex buffer that cannot be locked still returns true
    // after drawing nothing.
    if (!device || !texture || !vertexBuffer) return false;
    // The caller's current values must be captured before the font's block is applied, or the
    // restore at the end would bring back the font's own states.
    device->captureStateBlock(savedStateBlock);
    device->applyStateBlock(drawStateBlock);
    device->setVertexFormat(VertexFormat::Text);
    device->setStreamSource(vertexBuffer, sizeof(TextVertex));
    // This is applied after the draw block so that it overrides the point filtering there. The
    // saved block puts the caller's filters back afterwards.
    if (flags & kLinearFilter) {
        device->setStageState(0, StageState::MinFilter, Filter::Linear);
        device->setStageState(0, StageState::MagFilter, Filter::Linear);
    }

    auto* vertices = static_cast<TextVertex*>(device->lockVertexBuffer(vertexBuffer, true));
    int triangles = 0;
    const float startX = x;
    const float* space = glyphCoords[0];
    // Glyphs are drawn 1 / textScale times their texel size, so lines advance as much.
    const float lineHeight = (space[3] - space[1]) * static_cast<float>(textureHeight) / textScale;
    for (unsigned char c : text) {
        if (!vertices) break; // the buffer could not be locked: nothing more can be drawn
        if (c == '\n') {
            x = startX;
            y += lineHeight;
            continue;
        }
        // Characters outside 32 to 126, such as a tab or a carriage return, neither draw nor move
        // x.
        if (c < kFirstChar || c > kLastChar) continue;
        const float* g = glyphCoords[c - kFirstChar];
        const float uL = g[0], vT = g[1], uR = g[2], vB = g[3];
        const float w = charWidth(c);
        const float h = (vB - vT) * static_cast<float>(textureHeight) / textScale;
        // -0.5 puts texel edges on pixel edges, so point sampling copies each texel once.
        const float left = x - 0.5f, top = y - 0.5f, right = x + w - 0.5f, bottom = y + h - 0.5f;
        TextVertex* v = vertices + triangles * 3;
        v[0] = {left, bottom, 0.9f, 1.0f, colour, uL, vB};
        v[1] = {left, top, 0.9f, 1.0f, colour, uL, vT};
        v[2] = {right, bottom, 0.9f, 1.0f, colour, uR, vB};
        v[3] = {right, top, 0.9f, 1.0f, colour, uR, vT};
        v[4] = {right, bottom, 0.9f, 1.0f, colour, uR, vB};
        v[5] = {left, top, 0.9f, 1.0f, colour, uL, vT};
        triangles += 2;
        // Six vertices per character means the 50th character brings the count to 300, which is
        // above 294. That is exactly the kBufferVertices slots, so the buffer is drawn and
        // relocked just as it fills. If the relock fails, the next character ends the loop.
        if (triangles * 3 > kFlushVertices) {
            device->unlockVertexBuffer(vertexBuffer);
            device->drawPrimitive(Primitive::TriangleList, 0, static_cast<uint32_t>(triangles));
            vertices = static_cast<TextVertex*>(device->lockVertexBuffer(vertexBuffer, true));
            triangles = 0;
        }
        // The advance is the glyph's width alone; the one-pixel packing gap is not added, so
        // adjacent glyphs touch.
        x += w;
    }
    // The buffer is unlocked before the last draw, which submits only the triangles written since
    // the last flush.
    if (vertices) device->unlockVertexBuffer(vertexBuffer);
    if (triangles > 0)
        device->drawPrimitive(Primitive::TriangleList, 0, static_cast<uint32_t>(triangles));
    device->applyStateBlock(savedStateBlock);
    return true;
}

/*
 * Tints the whole screen with one colour. The quad's two triangles go through the untextured
 * clipper into the triangle batch and are drawn with alpha blending and the depth test off. The
 * depth and blend states are then reset.
 */
#include "pictures/fade.h"
#include "pictures/layers.h"

#include "backend/clip.h"
#include "backend/vertex_batch.h"

void FadePainter::paint(uint32_t colour, double opacity) {
    if (opacity == 0.0 || !device || !batch) return;
    device->setRenderState(RenderState::DepthTest, 0);
    device->setRenderState(RenderState::DepthWrite, 0);
    device->setRenderState(RenderState::BlendEnable, 1);
    device->setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device->setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    // No texture is bound here (every drawer unbinds its own), so the stage reads white
    // and the vertex colour shows.

    const double w = screenWidth, h = screenHeight;
    ScreenVertex corners[4] = {{0, 0, 1000}, {w, 0, 1000}, {w, h, 1000}, {0, h, 1000}};
    VertexLight white[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    ClipContext context;
    context.width = screenWidth;
    context.height = screenHeight;
    context.device = device;
    context.batch = batch;
    context.surfaceColour = colour;
    context.fogDistance = 0.0;
    // Opacity 0.5 gives transparency 127 (255 - 127.5, truncated).
    context.transparency = transparencyOf(opacity);
    for (int i = 0; i < 3; ++i) context.light[i] = &white[i];

    const int triangles[2][3] = {{0, 1, 2}, {0, 3, 2}};
    for (const auto& t : triangles) {
        for (int i = 0; i < 3; ++i) context.position[i] = &corners[t[i]];
        // Untextured clipping: no texture coordinates are set.
        clipTriangle(context);
    }
    // Flushed and emptied here, before the states are reset, so the quad is drawn with the blend
    // on.
    batch->flushTriangles(*device);
    batch->count = 0;

    device->setRenderState(RenderState::DepthTest, 1);
    device->setRenderState(RenderState::DepthWrite, 1);
    device->setRenderState(RenderState::BlendEnable, 0);
}

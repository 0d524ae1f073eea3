/*
 * Blends one scene into another through an off-screen texture. create sizes the texture to the
 * screen rounded up to powers of two. crossfade then draws the new scene and puts either the old
 * scene (render-target mode) or a copy of the new one (copy mode) into the texture. drawQuad lays
 * that texture over the screen at the blend's transparency, and afterwards resets the device
 * states it changed.
 */
#include "pictures/crossfade.h"

#include "backend/vertex_batch.h"
#include "pipeline/render_pass.h"
#include "scene/model.h"

#include <cstdint>

// Doubles from 1: 600 gives 1024, 1024 gives 1024, and 0 or a negative n gives 1.
int powerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

bool CrossfadeTarget::create(GraphicsDevice& device, int screenWidth, int screenHeight,
                             PixelFormat depthFormat, VertexBatch* batch, std::string& error) {
    this->screenWidth = screenWidth;
    this->screenHeight = screenHeight;
    this->batch = batch;
    // An 800 x 600 screen gets a 1024 x 1024 texture, named "1024x1024" in the error messages.
    const int width = powerOfTwoAtLeast(screenWidth), height = powerOfTwoAtLeast(screenHeight);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    switch (createOffscreenTarget(target, device, width, height, depthFormat)) {
    case OffscreenFailure::NoTexture:
        error = "crossfade target: cannot create a " + size + " texture";
        return false;
    case OffscreenFailure::NoDepthSurface:
        error = "crossfade target: cannot create a " + size + " depth surface";
        return false;
    case OffscreenFailure::None: break;
    }
    return true;
}

void CrossfadeTarget::crossfade(Scene& a, double timeA, Scene& b, double timeB, int c,
                                const FrameTarget& screen) {
    // Scene b always reaches the screen first, so with c >= 255 or no texture the frame shows only
    // b.
    renderScene(b, screen, timeB);
    if (c >= 255 || !target.texture) return;

    int transparency;
    if (!target.copyMode) {
        // At c = 0, the texture holding a is drawn opaque over b.
        renderSceneIntoTarget(target, a, screen, timeA);
        transparency = c; // A over B with alpha 255 - c
    } else {
        // The back buffer still holds b here. Once it is copied, a is drawn over it and the copy
        // of b goes on top, so c = 0 gives transparency 255 and only a shows.
        copyRenderTargetIntoTarget(target, nullptr);
        renderScene(a, screen, timeA);
        // B over A with alpha c; in unsigned arithmetic, so that a c far below 0 (a
        // crossfade whose end comes before its start, long after it) keeps its low byte.
        transparency = static_cast<int>(255u - static_cast<uint32_t>(c));
    }
    drawQuad(transparency);
}

void CrossfadeTarget::drawQuad(int transparency) {
    if (!batch) return;
    GraphicsDevice* device = target.device;
    device->setRenderState(RenderState::DepthTest, 0);
    device->setRenderState(RenderState::DepthWrite, 0);
    device->setRenderState(RenderState::BlendEnable, 1);
    device->setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device->setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    // Point filtering keeps the screen's texels from being blurred together.
    device->setStageState(0, StageState::MinFilter, Filter::Point);
    device->setStageState(0, StageState::MagFilter, Filter::Point);
    device->setTexture(0, target.texture);

    const double w = screenWidth, h = screenHeight;
    // One texel more than the screen on each axis over one more than the texture size.
    const double u = (w + 1) / (target.width + 1), v = (h + 1) / (target.height + 1);
    ScreenVertex corners[4] = {{0, 0, 1000}, {w, 0, 1000}, {w, h, 1000}, {0, h, 1000}};
    TexCoord uv[4] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
    VertexLight white[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};

    context.device = device;
    context.batch = batch;
    context.width = screenWidth;
    context.height = screenHeight;
    context.surfaceColour = 0xFFFFFF;
    context.fogDistance = 0.0;
    context.transparency = transparency;
    for (int i = 0; i < 3; ++i) context.light[i] = &white[i];
    const int triangles[2][3] = {{0, 1, 2}, {0, 3, 2}};
    for (const auto& t : triangles) {
        for (int i = 0; i < 3; ++i) {
            context.position[i] = &corners[t[i]];
            context.texCoord[i] = &uv[t[i]];
        }
        clipTexturedTriangle(context);
    }
    // The corner records were local: leave no pointers to them behind.
    for (int i = 0; i < 3; ++i) {
        context.position[i] = nullptr;
        context.light[i] = nullptr;
        context.texCoord[i] = nullptr;
    }
    // The batch is drawn and emptied before the states are reset, so the quad is drawn with its
    // own states.
    batch->flushTriangles(*device);
    batch->count = 0;

    // Turns depth test and writes back on, blending off, restores linear filtering and unbinds the
    // texture. The fade quad relies on no texture being bound.
    device->setRenderState(RenderState::DepthTest, 1);
    device->setRenderState(RenderState::DepthWrite, 1);
    device->setRenderState(RenderState::BlendEnable, 0);
    device->setStageState(0, StageState::MinFilter, Filter::Linear);
    device->setStageState(0, StageState::MagFilter, Filter::Linear);
    device->setTexture(0, 0);
}

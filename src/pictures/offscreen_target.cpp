/*
 * Makes and uses an off-screen texture that a scene can be drawn into. createOffscreenTarget first
 * tries a render-target texture with its own depth surface. Failing that, it falls back to a plain
 * texture and sets copyMode. renderSceneIntoTarget serves the first mode by redirecting the device
 * for one scene and then restoring its targets. copyRenderTargetIntoTarget serves copy mode by
 * copying pixels from the current render target.
 */
#include "pictures/offscreen_target.h"

#include "pipeline/render_pass.h"
#include "scene/model.h"

OffscreenFailure createOffscreenTarget(OffscreenTarget& target, GraphicsDevice& device, int width,
                                       int height, PixelFormat depthFormat) {
    // The target is reset first, so the device, size and a cleared mode are in place whichever
    // path returns.
    target = OffscreenTarget{&device, 0, 0, width, height, false};
    const PixelFormat format = device.displayMode().format;
    target.texture = device.createTexture(width, height, 1, TextureUsage::RenderTarget, format,
                                          MemoryPool::Default);
    if (target.texture) {
        target.depthSurface = device.createDepthSurface(width, height, depthFormat);
        // The render-target texture stays in target even when the depth surface fails.
        return target.depthSurface ? OffscreenFailure::None : OffscreenFailure::NoDepthSurface;
    }
    target.copyMode = true;
    target.texture =
        device.createTexture(width, height, 1, TextureUsage::Plain, format, MemoryPool::Default);
    return target.texture ? OffscreenFailure::None : OffscreenFailure::NoTexture;
}

void renderSceneIntoTarget(const OffscreenTarget& target, Scene& scene, const FrameTarget& frame,
                           double sceneTime) {
    GraphicsDevice& device = *target.device;
    const SurfaceId savedTarget = device.renderTarget();
    const SurfaceId savedDepth = device.depthSurface();
    // The scene is drawn into level 0 of the texture, with the target's own depth surface.
    device.setRenderTarget(device.textureSurface(target.texture, 0), target.depthSurface);
    renderScene(scene, frame, sceneTime);
    device.setRenderTarget(savedTarget, savedDepth);
}

void copyRenderTargetIntoTarget(const OffscreenTarget& target, const PixelRect* area) {
    GraphicsDevice& device = *target.device;
    const SurfaceId level0 = device.textureSurface(target.texture, 0);
    if (area == nullptr) {
        device.copyRects(device.renderTarget(), nullptr, 0, level0, nullptr);
        return;
    }
    // The destination point equals the area's top-left corner, so pixels keep their place in the
    // texture.
    const PixelPoint origin{area->left, area->top};
    device.copyRects(device.renderTarget(), area, 1, level0, &origin);
}

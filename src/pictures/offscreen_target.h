// An off-screen texture that scenes are drawn into: the target of render pictures and of
// the crossfade.
//
// Render-target mode: the texture is a render target with a depth surface of its own
// size, and a scene is drawn straight into it. Copy mode, for devices that cannot render
// into textures: the texture is plain; the scene is drawn into the back buffer and the
// pixels are copied over. The mode is chosen once, when the target is made.
#pragma once

#include "pipeline/frame_target.h"
#include "device/device.h"

class Scene;

struct OffscreenTarget {
    GraphicsDevice* device = nullptr;
    TextureId texture = 0;
    SurfaceId depthSurface = 0; // render-target mode only
    int width = 0;              // of the texture, in pixels
    int height = 0;
    bool copyMode = false;
};

// What could not be made.
enum class OffscreenFailure { None, NoTexture, NoDepthSurface };

// Makes a width x height texture of one level in the display format: a render target
// with a `depthFormat` depth surface of the same size or, when the device gives no
// render-target texture, a plain texture in copy mode. `target` holds what was made, also
// on failure.
OffscreenFailure createOffscreenTarget(OffscreenTarget& target, GraphicsDevice& device, int width,
                                       int height, PixelFormat depthFormat);

// Render-target mode: draws `scene` at `sceneTime` for `frame` into the texture with the
// target's depth surface, then puts back the render target and depth surface it found.
void renderSceneIntoTarget(const OffscreenTarget& target, Scene& scene, const FrameTarget& frame,
                           double sceneTime);

// Copy mode: copies `area` of the current render target (the back buffer) to the same
// place in the texture; no area copies the whole render target.
void copyRenderTargetIntoTarget(const OffscreenTarget& target, const PixelRect* area);

// The screen-sized off-screen target a crossfade blends one scene over another through.
//
// Render-target mode draws the old scene into the texture; copy mode, for devices that
// cannot render into textures, draws into the back buffer and copies the pixels into a
// plain texture. The mode is chosen once, by create.
#pragma once

#include "backend/clip.h"
#include "pipeline/frame_target.h"
#include "platform/device.h"

#include <string>

class Scene;
class VertexBatch;

class CrossfadeTarget {
public:
    virtual ~CrossfadeTarget() = default;

    // Creates the texture (and in render-target mode its depth surface). Needs `device`,
    // `screenWidth`, `screenHeight`, `batch` and `depthFormat`. False with a reason when
    // no texture, or a render-target texture without a depth surface, can be made.
    bool create(std::string& error);
    // Draws one frame of the blend from scene `a` to scene `b`: c = 0 shows only a,
    // c >= 255 only b (and leaves the texture alone). Both scenes are drawn for `screen`.
    void crossfade(Scene& a, double timeA, Scene& b, double timeB, int c,
                   const FrameTarget& screen);

    TextureId texture = 0;
    SurfaceId depthSurface = 0;   // render-target mode only
    GraphicsDevice* device = nullptr;
    ClipContext context;          // of the quad that shows the texture
    int screenWidth = 0;          // pixels
    int screenHeight = 0;
    int textureWidth = 0;         // smallest powers of two not below the screen size
    int textureHeight = 0;
    VertexBatch* batch = nullptr; // the triangle batch
    bool copyMode = false;        // true: a plain texture filled by copying the back buffer
    PixelFormat depthFormat = PixelFormat::D24S8;

private:
    void drawQuad(int transparency);
};

// The smallest power of two >= n (1 for n <= 1).
int powerOfTwoAtLeast(int n);

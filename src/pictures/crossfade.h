// The screen-sized off-screen target a crossfade blends one scene over another through.
//
// Render-target mode draws the old scene into the texture; copy mode, for devices that
// cannot render into textures, copies the new scene from the back buffer into the texture
// and then draws the old one into the back buffer.
#pragma once

#include "backend/clip.h"
#include "pictures/offscreen_target.h"
#include "device/device.h"

#include <string>

class Scene;
class VertexBatch;

class CrossfadeTarget {
public:
    virtual ~CrossfadeTarget() = default;

    // Makes the target for a screenWidth x screenHeight screen: a texture of the smallest
    // powers of two not below the screen size and, in render-target mode, a depth surface
    // in `depthFormat`. The quad is drawn through `batch`, the triangle batch (none: no
    // quad). False with a reason when no texture, or a render-target texture without a
    // depth surface, can be made.
    bool create(GraphicsDevice& device, int screenWidth, int screenHeight, PixelFormat depthFormat,
                VertexBatch* batch, std::string& error);
    // Draws one frame of the blend from scene `a` to scene `b`: c = 0 shows only a,
    // c >= 255 only b (and leaves the texture alone). Both scenes are drawn for `screen`.
    void crossfade(Scene& a, double timeA, Scene& b, double timeB, int c,
                   const FrameTarget& screen);

    OffscreenTarget target; // without a texture until create
    ClipContext context;    // of the quad that shows the texture
    int screenWidth = 0;    // pixels
    int screenHeight = 0;
    VertexBatch* batch = nullptr; // the triangle batch

private:
    void drawQuad(int transparency);
};

// The smallest power of two >= n (1 for n <= 1).
int powerOfTwoAtLeast(int n);

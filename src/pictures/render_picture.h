// Pictures that scenes are rendered into: 512x512 off-screen targets (render-target
// textures, or plain textures filled by copying from the back buffer on devices that
// cannot render into textures).
//
// Every render picture has a texture of its own, while the newest one's depth surface and
// mode serve them all: the caller keeps that newest target and hands it to each draw.
#pragma once

#include "pictures/offscreen_target.h"
#include "pictures/picture.h"

#include <memory>
#include <string>

class Scene;

// Side of a render picture in pixels.
constexpr int kRenderPictureSize = 512;

// Makes a picture named `name` with a texture that scenes can be drawn into, in the
// display format; in render-target mode with a 512x512 depth surface in `depthFormat`.
// `newest` becomes its target. Null with a reason when no texture, or a render-target
// texture without a depth surface, can be made; `newest` is then unchanged. The caller
// sets the picture's batch and size as for any picture.
std::unique_ptr<Picture> createRenderPicture(GraphicsDevice* device, PixelFormat depthFormat,
                                             const std::string& name, OffscreenTarget& newest,
                                             std::string& error);

// Draws `scene` at `sceneTime` for `square` (a 512 x 512 frame target) into the picture's
// texture, through `newest`'s depth surface and in its mode.
void drawSceneIntoPicture(const OffscreenTarget& newest, Scene& scene, Picture& picture,
                          const FrameTarget& square, double sceneTime);

// Pictures that scenes are rendered into: 512x512 render-target textures, or plain
// textures filled by copying from the back buffer on devices that cannot render into
// textures.
#pragma once

#include "pictures/picture.h"

#include <string>

class Demo;
class Scene;

// Side of a render-target picture in pixels.
constexpr int kRenderPictureSize = 512;

// Makes a picture named `name` that scenes can be drawn into and appends it to the demo's
// textures; sets the demo's pictureDepthSurface and pictureCopyMode. Null with a reason
// when no texture, or a render-target texture without a depth surface, can be made.
Picture* createRenderPicture(Demo& demo, const std::string& name, std::string& error);

// Draws `scene` at `sceneTime` into the picture's texture (512 x 512 pixels of it).
void drawSceneIntoPicture(Demo& demo, Scene& scene, Picture& picture, double sceneTime);

/*
 * Creates pictures whose texture a scene is drawn into, and draws scenes into them.
 * createRenderPicture builds an off-screen target of 512 x 512 pixels and, only on success,
 * replaces the caller's newest target with it. drawSceneIntoPicture pairs the picture's own
 * texture with the newest target's depth surface and mode. It then either renders straight into
 * the texture or renders to the back buffer and copies across.
 */
#include "pictures/render_picture.h"

#include "pipeline/render_pass.h"
#include "scene/model.h"

#include <algorithm>

std::unique_ptr<Picture> createRenderPicture(GraphicsDevice* device, PixelFormat depthFormat,
                                             const std::string& name, OffscreenTarget& newest,
                                             std::string& error) {
    if (!device) {
        error = "createpic " + name + ": no graphics device";
        return nullptr;
    }
    const int size = kRenderPictureSize;
    OffscreenTarget target;
    // A failure returns before `newest` is assigned, so the previous newest target keeps serving
    // the existing pictures.
    switch (createOffscreenTarget(target, *device, size, size, depthFormat)) {
    case OffscreenFailure::NoTexture:
        error = "createpic " + name + ": cannot create a 512x512 " +
                pixelFormatName(device->displayMode().format) + " texture";
        return nullptr;
    case OffscreenFailure::NoDepthSurface:
        error = "createpic " + name + ": cannot create a 512x512 " + pixelFormatName(depthFormat) +
                " depth surface";
        return nullptr;
    case OffscreenFailure::None: break;
    }
    newest = target;
    // Only the name, device and texture are set here; the batch and size are left for the caller.
    auto picture = std::make_unique<Picture>();
    picture->name = name;
    picture->device = device;
    picture->texture = target.texture;
    return picture;
}

void drawSceneIntoPicture(const OffscreenTarget& newest, Scene& scene, Picture& picture,
                          const FrameTarget& square, double sceneTime) {
    if (!picture.device || !picture.texture) return;
    // Only the texture comes from the picture. The depth surface and the copy or render-target
    // mode are those of the newest target, even for older pictures.
    OffscreenTarget target = newest;
    target.device = picture.device;
    target.texture = picture.texture;
    if (!target.copyMode) {
        renderSceneIntoTarget(target, scene, square, sceneTime);
    } else {
        // The scene fills the top-left 512 x 512 pixels of the back buffer; a smaller
        // back buffer gives only the part it has (the copy must lie inside both surfaces).
        renderScene(scene, square, sceneTime);
        // A 640 x 480 back buffer gives the area 0,0 to 512,480. Texture rows 480 to 511 keep
        // whatever they held before.
        const SurfaceDesc back = target.device->surfaceDesc(target.device->renderTarget());
        const PixelRect area{0, 0, std::min(kRenderPictureSize, back.width),
                             std::min(kRenderPictureSize, back.height)};
        if (area.right > 0 && area.bottom > 0) copyRenderTargetIntoTarget(target, &area);
    }
}

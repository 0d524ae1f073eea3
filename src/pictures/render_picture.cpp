#include "pictures/render_picture.h"

#include "pipeline/render_pass.h"
#include "scene/model.h"
#include "script/demo.h"

#include <algorithm>
#include <memory>

Picture* createRenderPicture(Demo& demo, const std::string& name, std::string& error) {
    GraphicsDevice* device = demo.device;
    if (!device) {
        error = "createpic " + name + ": no graphics device";
        return nullptr;
    }
    auto picture = std::make_unique<Picture>();
    picture->name = name;
    const PixelFormat format = device->displayMode().format;
    const int size = kRenderPictureSize;
    picture->texture = device->createTexture(size, size, 1, TextureUsage::RenderTarget, format,
                                             MemoryPool::Default);
    if (picture->texture) {
        demo.pictureDepthSurface = device->createDepthSurface(size, size, demo.depthFormat);
        if (!demo.pictureDepthSurface) {
            error = "createpic " + name + ": cannot create a 512x512 " +
                    pixelFormatName(demo.depthFormat) + " depth surface";
            return nullptr;
        }
        demo.pictureCopyMode = false;
    } else {
        picture->texture = device->createTexture(size, size, 1, TextureUsage::Plain, format,
                                                 MemoryPool::Default);
        if (!picture->texture) {
            error = "createpic " + name + ": cannot create a 512x512 " +
                    pixelFormatName(format) + " texture";
            return nullptr;
        }
        demo.pictureCopyMode = true;
    }
    picture->device = device;
    picture->batch = demo.triangleBatch;
    picture->width = demo.screenWidth;
    picture->height = demo.screenHeight;
    return static_cast<Picture*>(demo.textures.append(std::move(picture)));
}

void drawSceneIntoPicture(Demo& demo, Scene& scene, Picture& picture, double sceneTime) {
    GraphicsDevice* device = demo.device;
    if (!device || !demo.triangleBatch || !demo.lineBatch || !picture.texture) return;
    const FrameTarget square{*device, *demo.triangleBatch, *demo.lineBatch, kRenderPictureSize,
                             kRenderPictureSize, demo.probeSurface};
    const SurfaceId target = device->renderTarget();
    const SurfaceId level0 = device->textureSurface(picture.texture, 0);
    if (!demo.pictureCopyMode) {
        const SurfaceId savedDepth = device->depthSurface();
        device->setRenderTarget(level0, demo.pictureDepthSurface);
        renderScene(scene, square, sceneTime);
        device->setRenderTarget(target, savedDepth);
    } else {
        // The scene fills the top-left 512 x 512 pixels of the back buffer; a smaller
        // back buffer gives only the part it has (the copy must lie inside both surfaces).
        renderScene(scene, square, sceneTime);
        const SurfaceDesc back = device->surfaceDesc(target);
        const PixelRect rect{0, 0, std::min(kRenderPictureSize, back.width),
                             std::min(kRenderPictureSize, back.height)};
        const PixelPoint origin{0, 0};
        if (rect.right > 0 && rect.bottom > 0) device->copyRects(target, &rect, 1, level0, &origin);
    }
}

/*
 * Creates the back buffer and depth surface in the store, with the back buffer as the first render
 * target, and forwards texture creation, descriptions and target changes to the store. Targets are
 * only ids here, since nothing draws.
 */
#include "device/memory_back_end.h"

MemoryBackEnd::MemoryBackEnd(int width, int height, PixelFormat depthFormat)
    : depthFormat_(depthFormat) {
    mode = {width, height, PixelFormat::X8R8G8B8};
    backBuffer_ = target_ = store.createSurface(width, height, mode.format, true);
    targetDepth_ = store.createSurface(width, height, depthFormat);
}

TextureId MemoryBackEnd::createTexture(int width, int height, int levels, TextureUsage usage,
                                       PixelFormat format, MemoryPool pool) {
    if (!supportsTextureFormat(format)) return 0;
    return store.createTexture(width, height, levels, usage, format, pool, deviceCaps);
}

SurfaceDesc MemoryBackEnd::surfaceDesc(SurfaceId surface) {
    const StoredSurface* s = store.surface(surface);
    return s ? s->desc : SurfaceDesc{};
}

bool MemoryBackEnd::setRenderTarget(SurfaceId colour, SurfaceId depth) {
    const StoredSurface* s = store.surface(colour);
    // A depth id need only name a stored surface; its format is not checked, and 0 means none.
    if (!s || !s->renderTarget || (depth && !store.surface(depth))) return false;
    target_ = colour;
    targetDepth_ = depth;
    return true;
}

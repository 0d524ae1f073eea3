// Surfaces and textures kept in system memory, for the devices whose pixels live in memory
// (the recording and blank devices, and a device that draws into memory).
//
// Every surface owns zeroed pixel memory in its format's layout (device.h), row 0 at the
// top. Rows start on kSurfaceRowAlignment-byte boundaries, so `pitch` is usually more than
// width * bytes per pixel: always step rows by pitch. A texture is a mip chain of such
// surfaces. Surface ids and texture ids each count from 1 in order of creation; a bad id
// finds nothing. Locked memory is the surface's own, so unlocking has nothing to do.
//
// The texture memory a device reports is a fixed budget that creating textures does not
// lower (as on the OpenGL device, whose driver pages textures in); textureBytes() says
// what the textures hold.
#pragma once

#include "device/device.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr int kSurfaceRowAlignment = 64; // bytes; rows suit aligned SIMD loads

struct AlignedFree {
    void operator()(uint8_t* bytes) const;
};
using PixelMemory = std::unique_ptr<uint8_t[], AlignedFree>;

struct StoredSurface {
    SurfaceDesc desc;
    int pitch = 0;             // bytes from one row to the next, a multiple of the alignment
    PixelMemory memory;        // pitch * height bytes
    TextureId owner = 0;       // the texture this surface is a level of; 0 for none
    bool renderTarget = false; // a back buffer or a level of a RenderTarget texture

    uint8_t* row(int y) const { return memory.get() + static_cast<size_t>(y) * pitch; }
};

struct StoredTexture {
    std::vector<SurfaceId> levels; // level 0 first; each level half the last, at least 1x1
    TextureUsage usage = TextureUsage::Plain;
    MemoryPool pool = MemoryPool::Managed;
};

// Levels of a full mip chain from width x height down to 1x1.
int fullMipChainLength(int width, int height);

// The checks every device makes before it creates a texture: a size within the caps' limits
// (and a power of two or square where they ask it), a format with a memory layout, and a
// RenderTarget texture only where the caps allow rendering into textures. A device's own
// list of supported formats comes on top.
bool textureAllowed(int width, int height, TextureUsage usage, PixelFormat format,
                    const DeviceCaps& caps);

class SurfaceStore {
public:
    // 0 when the size is not positive or the format has no memory layout.
    SurfaceId createSurface(int width, int height, PixelFormat format, bool renderTarget = false);
    // 0 when textureAllowed refuses. levels <= 0, or more than the full chain, gives the
    // full chain.
    TextureId createTexture(int width, int height, int levels, TextureUsage usage,
                            PixelFormat format, MemoryPool pool, const DeviceCaps& caps);

    StoredSurface* surface(SurfaceId id);
    const StoredSurface* surface(SurfaceId id) const;
    StoredTexture* texture(TextureId id);
    const StoredTexture* texture(TextureId id) const;
    // The surface of one level; 0 for a bad texture or level.
    SurfaceId textureLevel(TextureId texture, int level) const;

    bool lock(SurfaceId surface, LockedRect& out);

    // Frees a texture with its levels, or a surface that is no texture's level; the id
    // then finds nothing and is not given out again. Unknown ids are ignored.
    void releaseTexture(TextureId id);
    void releaseSurface(SurfaceId id);
    // Textures and surfaces (texture levels included) not released.
    int liveTextureCount() const;
    int liveSurfaceCount() const;

    // Copies between two different surfaces of the same format, placed by copyPlacement.
    // Every rectangle is checked before any pixel moves: one that does not fit copies
    // nothing and gives false.
    bool copyRects(SurfaceId source, const PixelRect* rects, int count, SurfaceId dest,
                   const PixelPoint* points);

    // One pixel as a little-endian value of the format's size (32-bit formats 0xAARRGGBB);
    // 0 outside the surface. setPixel ignores positions outside it.
    uint32_t pixel(SurfaceId surface, int x, int y) const;
    void setPixel(SurfaceId surface, int x, int y, uint32_t value);

    // Bytes of pixels the textures hold, width * height * bytes per pixel over every level.
    uint64_t textureBytes() const;

private:
    std::vector<StoredSurface> surfaces_; // id = index + 1
    std::vector<StoredTexture> textures_; // id = index + 1
};

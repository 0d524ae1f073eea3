// Image files to device textures: one call that reads a file, decodes it whatever its
// format, fits size, level count and format to the request and the device, and fills
// every level.
#pragma once

#include "imagefile/image.h"
#include "device/device.h"

#include <cstdint>
#include <string>

struct TextureFileRequest {
    GraphicsDevice* device = nullptr;
    std::string path;                          // a file-system path
    int width = 0;                             // 0 or -1: the image's own width
    int height = 0;                            // 0 or -1: the image's own height
    int levels = 0;                            // 0 or -1: the full chain down to 1x1
    PixelFormat format = PixelFormat::Unknown; // Unknown: from the image (see below)
    TextureUsage usage = TextureUsage::Plain;
    MemoryPool pool = MemoryPool::Managed;
    // 0 = none; else an opaque 0xAARRGGBB colour: image pixels exactly equal to it become
    // transparent black (0x00000000). With an Unknown format, a key widens the image's
    // format to one with alpha (X8R8G8B8 -> A8R8G8B8, L8 -> A8L8).
    uint32_t colourKey = 0;
};

struct TextureFileResult {
    TextureId texture = 0; // 0 on failure
    std::string error;     // on failure: "<path>: <reason>"
    explicit operator bool() const { return texture != 0; }
};

// Level 0 is point-sampled from the image; every further level is box-filtered from the
// one above. The texture's size may differ from the request where the device demands it:
// clamped to the largest size, raised to powers of two, made square; one level when the
// device cannot mip-map or a side is not a power of two. A format the device lacks is
// replaced by a supported one of the same kind.
TextureFileResult createTextureFromFile(const TextureFileRequest& request);

// The texture format an image of `kind` gets when the request leaves the format Unknown:
// X8R8G8B8 for colour, A8R8G8B8 for colour with alpha, L8 for grey, A8L8 for grey with
// alpha; a colour key makes the formats without alpha the ones with it. Unknown for an
// Unknown kind.
PixelFormat defaultTextureFormat(ImageKind kind, bool colourKey);

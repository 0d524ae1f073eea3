/*
 * Turns an image file into a device texture: createTextureFromFile checks the request, reads and
 * decodes the file, fits size and level count to the device caps, picks a supported format,
 * creates the texture, then fills its levels in order. Level 0 is point-sampled from the decoded
 * image and each further level is box-filtered from the Pixels of the level above, so one working
 * buffer carries over from level to level. Every pixel passes through encodePixel into the level's
 * own format while that level is locked. Failures return a zero texture and a message that names
 * the path, except for an empty path.
 */
#include "scene/texture_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// An ARGB working buffer of width x height pixels, stored row by row with no padding.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb; // 0xAARRGGBB, row 0 at the top
};

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Smallest power of two not below n, and 1 for n <= 1: 600 gives 1024.
int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

// Largest power of two not above n, and 1 for n < 2: 1000 gives 512.
int lowerPowerOfTwo(int n) {
    int p = 1;
    while (p * 2 <= n) p *= 2;
    return p;
}

// Levels in the chain from width x height down to 1x1.
int chainLength(int width, int height) {
    // Counts integer halvings of the longer side down to 1: 256x64 gives 256, 128, ..., 2, 1, nine
    // levels, and 5 gives 5, 2, 1, three levels.
    int levels = 1;
    for (int size = std::max(width, height); size > 1; size /= 2) ++levels;
    return levels;
}

// Fits a requested size to what the device can create.
void fitToDevice(const DeviceCaps& caps, int& width, int& height) {
    // Limits below 1 are treated as 1, so the sizes stay positive.
    int maxWidth = std::max(1, caps.maxTextureWidth),
        maxHeight = std::max(1, caps.maxTextureHeight);
    width = std::min(width, maxWidth);
    height = std::min(height, maxHeight);
    if (caps.squareOnly) {
        // A square texture takes the longer side, capped by the smaller limit, which then becomes
        // the limit of both sides.
        width = height = std::min(std::max(width, height), std::min(maxWidth, maxHeight));
        maxWidth = maxHeight = std::min(maxWidth, maxHeight);
    }
    // Rounding up can pass the limit, and such a side drops to the largest power of two within it.
    // With a limit of 1000, a 600x300 request becomes 1024 and then 512 wide, and 512 high.
    if (caps.powerOfTwoOnly) {
        width = nextPowerOfTwo(width);
        height = nextPowerOfTwo(height);
        if (width > maxWidth) width = lowerPowerOfTwo(maxWidth);
        if (height > maxHeight) height = lowerPowerOfTwo(maxHeight);
    }
}

bool hasAlpha(PixelFormat format) {
    return format == PixelFormat::A8R8G8B8 || format == PixelFormat::A1R5G5B5 ||
           format == PixelFormat::A4R4G4B4 || format == PixelFormat::A8L8;
}

bool isColourFormat(PixelFormat format) {
    switch (format) {
    case PixelFormat::A8R8G8B8:
    case PixelFormat::X8R8G8B8:
    case PixelFormat::R5G6B5:
    case PixelFormat::A1R5G5B5:
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A4R4G4B4:
    case PixelFormat::L8:
    case PixelFormat::A8L8: return true;
    default: return false;
    }
}

// The wanted format, or the first supported one of the same kind (with or without alpha).
PixelFormat supportedFormat(GraphicsDevice& device, PixelFormat wanted) {
    if (device.supportsTextureFormat(wanted)) return wanted;
    static const PixelFormat withAlpha[] = {PixelFormat::A8R8G8B8, PixelFormat::A4R4G4B4,
                                            PixelFormat::A1R5G5B5};
    // The opaque list ends with A8R8G8B8, so an opaque image can still land in a format with
    // alpha. The alpha list has no opaque entry. Grey formats fall back to these colour lists.
    static const PixelFormat opaque[] = {PixelFormat::X8R8G8B8, PixelFormat::R5G6B5,
                                         PixelFormat::X1R5G5B5, PixelFormat::A8R8G8B8};
    if (hasAlpha(wanted)) {
        for (PixelFormat f : withAlpha)
            if (device.supportsTextureFormat(f)) return f;
    } else {
        for (PixelFormat f : opaque)
            if (device.supportsTextureFormat(f)) return f;
    }
    return PixelFormat::Unknown;
}

// Point sampling: each target pixel takes the image pixel under its centre.
Pixels pointSample(const DecodedImage& image, int width, int height) {
    Pixels out{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        // Picks the image row under the centre of target row y, using 64-bit products: 2 target
        // rows over 4 image rows take rows 1 and 3. Since 2y + 1 < 2 x height, the index stays
        // below image.height.
        int sy = static_cast<int>((2ll * y + 1) * image.height / (2ll * height));
        for (int x = 0; x < width; ++x) {
            int sx = static_cast<int>((2ll * x + 1) * image.width / (2ll * width));
            out.argb[static_cast<size_t>(y) * width + x] =
                image.argb[static_cast<size_t>(sy) * image.width + sx];
        }
    }
    return out;
}

// Box filter: each target pixel is the rounded mean of the source pixels it covers.
Pixels boxFilter(const Pixels& source, int width, int height) {
    Pixels out{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        // Source rows y0 to y1 - 1 fall into target row y. When halving, each target pixel covers
        // a 2x2 block. The max keeps at least one row, so 2x1 to 1x1 averages two pixels.
        int y0 = y * source.height / height;
        int y1 = std::max(y0 + 1, (y + 1) * source.height / height);
        for (int x = 0; x < width; ++x) {
            int x0 = x * source.width / width;
            int x1 = std::max(x0 + 1, (x + 1) * source.width / width);
            uint32_t sum[4] = {};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    uint32_t p = source.argb[static_cast<size_t>(sy) * source.width + sx];
                    // Each of the four bytes is summed on its own. Alpha is averaged too, so keyed
                    // pixels blend into partly transparent edges.
                    for (int c = 0; c < 4; ++c) sum[c] += p >> (8 * c) & 0xFF;
                }
            uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0)), p = 0;
            // Adding n / 2 before dividing rounds to nearest: a 255 and a 0 with n = 2 give (255 +
            // 1) / 2 = 128.
            for (int c = 0; c < 4; ++c) p |= (sum[c] + n / 2) / n << (8 * c);
            out.argb[static_cast<size_t>(y) * width + x] = p;
        }
    }
    return out;
}

// An 8-bit channel reduced to `bits` bits, rounded.
uint32_t reduce(uint32_t value, int bits) {
    // Maps 0-255 onto 0-max with rounding, so 0 and 255 land exactly on 0 and max. For example,
    // 128 at 5 bits gives (128 x 31 + 127) / 255 = 16.
    uint32_t max = (1u << bits) - 1;
    return (value * max + 127) / 255;
}

// One 0xAARRGGBB pixel in the bit layout of `format` (layouts in device/device.h).
uint32_t encodePixel(PixelFormat format, uint32_t argb) {
    uint32_t a = argb >> 24, r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
    switch (format) {
    case PixelFormat::A8R8G8B8: return argb;
    case PixelFormat::X8R8G8B8: return argb | 0xFF000000u;
    case PixelFormat::R5G6B5: return reduce(r, 5) << 11 | reduce(g, 6) << 5 | reduce(b, 5);
    case PixelFormat::A1R5G5B5:
    case PixelFormat::X1R5G5B5: {
        // X1R5G5B5 always sets the top bit. A1R5G5B5 sets it only for alpha of 128 or more, so
        // half-transparent pixels count as opaque.
        uint32_t top = format == PixelFormat::X1R5G5B5 || a >= 128 ? 0x8000u : 0u;
        return top | reduce(r, 5) << 10 | reduce(g, 5) << 5 | reduce(b, 5);
    }
    case PixelFormat::A4R4G4B4:
        return reduce(a, 4) << 12 | reduce(r, 4) << 8 | reduce(g, 4) << 4 | reduce(b, 4);
    case PixelFormat::L8:
    case PixelFormat::A8L8: {
        // The weights add up to 1000, so r = g = b = v gives (1000v + 500) / 1000 = v.
        uint32_t l = (r * 299 + g * 587 + b * 114 + 500) / 1000; // grey stays exact
        return format == PixelFormat::L8 ? l : a << 8 | l;
    }
    default: return 0;
    }
}

bool writeLevel(GraphicsDevice& device, TextureId texture, int level, PixelFormat format,
                const Pixels& pixels) {
    LockedRect locked;
    // Writes nothing if the device will not lock the level or returns no memory, and nothing is
    // unlocked in that case.
    if (!device.lockTexture(texture, level, locked) || !locked.bits) return false;
    int bpp = bytesPerPixel(format);
    for (int y = 0; y < pixels.height; ++y) {
        // Rows start pitch bytes apart, which may be more than width x bpp. Only the low bpp bytes
        // of each encoded value are copied.
        uint8_t* row = locked.bits + static_cast<size_t>(y) * locked.pitch;
        const uint32_t* source = &pixels.argb[static_cast<size_t>(y) * pixels.width];
        for (int x = 0; x < pixels.width; ++x) {
            uint32_t value = encodePixel(format, source[x]);
            std::memcpy(row + static_cast<size_t>(x) * bpp, &value, bpp); // little-endian
        }
    }
    device.unlockTexture(texture, level);
    return true;
}

TextureFileResult failure(const std::string& path, const std::string& reason) {
    return TextureFileResult{0, path + ": " + reason};
}

// For size and level count, both 0 and -1 mean the default.
bool isDefault(int value) { return value == 0 || value == -1; }

} // namespace

PixelFormat defaultTextureFormat(ImageKind kind, bool colourKey) {
    switch (kind) {
    case ImageKind::Colour: return colourKey ? PixelFormat::A8R8G8B8 : PixelFormat::X8R8G8B8;
    case ImageKind::ColourAlpha: return PixelFormat::A8R8G8B8;
    case ImageKind::Grey: return colourKey ? PixelFormat::A8L8 : PixelFormat::L8;
    case ImageKind::GreyAlpha: return PixelFormat::A8L8;
    default: return PixelFormat::Unknown;
    }
}

TextureFileResult createTextureFromFile(const TextureFileRequest& request) {
    const std::string& path = request.path;
    if (!request.device) return failure(path, "no graphics device to load into");
    if (path.empty()) return TextureFileResult{0, "an image file without a name"};
    // Negative values other than -1 are refused before any file is read.
    if ((request.width < 0 && request.width != -1) ||
        (request.height < 0 && request.height != -1) ||
        (request.levels < 0 && request.levels != -1))
        return failure(path, "invalid texture size or level count requested");
    // Only the colour and grey formats that encodePixel writes are accepted; Unknown means the
    // format is chosen from the image.
    if (request.format != PixelFormat::Unknown && !isColourFormat(request.format))
        return failure(path, std::string("cannot load an image into format ") +
                                 pixelFormatName(request.format));
    GraphicsDevice& device = *request.device;

    std::vector<uint8_t> bytes;
    std::string reason;
    if (!readFileBytes(path, bytes, reason)) return failure(path, reason);
    DecodedImage image;
    if (!decodeImage(bytes.data(), bytes.size(), image, reason)) return failure(path, reason);
    bytes.clear();

    // A requested size is fitted just like the image's own size, so the final size can differ from
    // both.
    int width = isDefault(request.width) ? image.width : request.width;
    int height = isDefault(request.height) ? image.height : request.height;
    DeviceCaps caps = device.caps();
    fitToDevice(caps, width, height);
    int chain = chainLength(width, height);
    // An explicit count above the full chain is cut to it: asking for 8 levels on a 16x16 texture
    // gives 5.
    int levels = isDefault(request.levels) ? chain : std::min(request.levels, chain);
    // Mip levels are made only for power-of-two sides on a device that mip-maps. Otherwise one
    // level is created, whatever was asked.
    if (!caps.mipmaps || !isPowerOfTwo(width) || !isPowerOfTwo(height)) levels = 1;

    PixelFormat wanted = request.format == PixelFormat::Unknown
                             ? defaultTextureFormat(image.kind, request.colourKey != 0)
                             : request.format;
    PixelFormat format = supportedFormat(device, wanted);
    if (format == PixelFormat::Unknown)
        return failure(path, std::string("the device supports no texture format like ") +
                                 pixelFormatName(wanted));

    TextureId texture =
        device.createTexture(width, height, levels, request.usage, format, request.pool);
    if (!texture)
        return failure(path, "cannot create a " + std::to_string(width) + "x" +
                                 std::to_string(height) + " texture");

    // Keying runs on the decoded image before sampling. Exact matches therefore become 0x00000000
    // in level 0, and the filter blends them into the levels below.
    if (request.colourKey != 0)
        std::replace(image.argb.begin(), image.argb.end(), request.colourKey, 0u);

    // The level count and each level's size and format come from the device rather than the
    // request, because the created chain may differ.
    int created = device.textureLevelCount(texture);
    Pixels pixels;
    for (int level = 0; level < created; ++level) {
        SurfaceDesc desc = device.textureLevelDesc(texture, level);
        // Each later level filters the previous level's pixels, so the levels must be filled in
        // order from 0.
        pixels = level == 0 ? pointSample(image, desc.width, desc.height)
                            : boxFilter(pixels, desc.width, desc.height);
        if (!writeLevel(device, texture, level, desc.format, pixels))
            return failure(path, "cannot lock level " + std::to_string(level) + " of the texture");
    }
    return TextureFileResult{texture, {}};
}

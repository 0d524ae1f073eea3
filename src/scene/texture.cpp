/*
 * Loads images into Texture records through createTextureFromFile, choosing size, mip levels and
 * pixel format by whether the device reports more than 3 MB of texture memory. A TextureList owns
 * the scene's records and finds them by name, position or file name. Only loadPlain records the
 * file name, so findOrLoad can return an existing record only for a plain load. replaceAlpha takes
 * an already loaded 32-bit picture and copies one channel of a second image into its alpha. Every
 * failure leaves its reason in the record's lastError.
 */
#include "scene/texture.h"

#include "scene/texture_file.h"

#include <strings.h>

namespace {

constexpr uint64_t kSmallTextureMemory = 3145728; // 3 MB; exactly this much is small
constexpr int kSmallTextureSize = 256;

// Size, levels and format for each loader, on devices with much or little texture memory.
struct LoadChoice {
    int size;   // 0 = the image's own size
    int levels; // 0 = the full chain
    PixelFormat format;
};

// Loads `path` into `texture` as chosen; on failure only `lastError` changes.
bool loadInto(Texture& texture, const std::string& path, const LoadChoice& choice,
              uint32_t colourKey) {
    // Without a device the record keeps its old texture and gets only an error.
    if (!texture.device) {
        texture.lastError = path + ": no graphics device to load into";
        return false;
    }
    TextureFileRequest request;
    request.device = texture.device;
    request.path = path;
    request.width = request.height = choice.size;
    request.levels = choice.levels;
    request.format = choice.format;
    // Every loader except replaceAlpha's alpha image uses the managed pool.
    request.pool = MemoryPool::Managed;
    request.colourKey = colourKey;
    TextureFileResult result = createTextureFromFile(request);
    if (!result) {
        texture.lastError = result.error;
        return false;
    }
    texture.texture = result.texture;
    return true;
}

LoadChoice choose(GraphicsDevice* device, LoadChoice large, LoadChoice small) {
    // A null device takes the small choice, and loadInto then fails for lack of a device.
    return device && largeTextureMemory(*device) ? large : small;
}

bool is32Bit(PixelFormat format) {
    return format == PixelFormat::A8R8G8B8 || format == PixelFormat::X8R8G8B8;
}

} // namespace

bool largeTextureMemory(GraphicsDevice& device) {
    return device.availableTextureMemory() > kSmallTextureMemory;
}

bool Texture::loadPlain(const std::string& path) {
    // Large memory: the image's own size, every mip level, 32-bit with alpha. Small memory: 256,
    // one level, 16-bit without alpha.
    LoadChoice choice =
        choose(device, {0, 0, PixelFormat::A8R8G8B8}, {kSmallTextureSize, 1, PixelFormat::R5G6B5});
    if (!loadInto(*this, path, choice, 0)) return false;
    // Set only on success, so a failed path is never found by findByFileName.
    fileName = path;
    return true;
}

bool Texture::loadKeyed(const std::string& path, uint32_t key) {
    LoadChoice choice =
        choose(device, {0, 1, PixelFormat::Unknown}, {kSmallTextureSize, 1, PixelFormat::A1R5G5B5});
    // Forces the key's top byte to 0xFF and keeps its colour: 0x12FF00FF becomes 0xFFFF00FF.
    return loadInto(*this, path, choice, 0xFF000000u + (key & 0x00FFFFFFu));
}

bool Texture::loadWithAlpha(const std::string& path) {
    LoadChoice choice =
        choose(device, {0, 1, PixelFormat::Unknown}, {kSmallTextureSize, 1, PixelFormat::A1R5G5B5});
    return loadInto(*this, path, choice, 0);
}

bool Texture::replaceAlpha(const std::string& path) {
    if (!device || !texture) {
        lastError = path + ": no loaded picture to take the alpha image";
        return false;
    }
    SurfaceDesc picture = device->textureLevelDesc(texture, 0);
    // On devices with little texture memory the picture keeps its own alpha and the call still
    // succeeds.
    if (!largeTextureMemory(*device)) return true;
    if (!is32Bit(picture.format)) {
        lastError = path + ": the picture's pixels are " + pixelFormatName(picture.format) +
                    ", not 32-bit, so they cannot take an alpha image";
        return false;
    }

    TextureFileRequest request;
    request.device = device;
    request.path = path;
    request.width = picture.width;
    request.height = picture.height;
    request.levels = 1;
    request.format = PixelFormat::X8R8G8B8;
    // One 32-bit level in system memory, at the picture's size, so the alpha image can be locked
    // and read.
    request.pool = MemoryPool::SystemMemory;
    TextureFileResult alpha = createTextureFromFile(request);
    if (!alpha) {
        lastError = alpha.error;
        return false;
    }
    SurfaceDesc alphaDesc = device->textureLevelDesc(alpha.texture, 0);
    // The device may give another format or a smaller size than asked; reading past its rows would
    // overrun it.
    if (!is32Bit(alphaDesc.format) || alphaDesc.width < picture.width ||
        alphaDesc.height < picture.height) {
        lastError = path + ": the device cannot hold the alpha image at the picture's size";
        return false;
    }

    LockedRect target, source;
    if (!device->lockTexture(texture, 0, target)) {
        lastError = path + ": cannot lock the picture";
        return false;
    }
    if (!device->lockTexture(alpha.texture, 0, source)) {
        // The picture is unlocked again so a failed second lock does not leave it locked.
        device->unlockTexture(texture, 0);
        lastError = path + ": cannot lock the alpha image";
        return false;
    }
    for (int y = 0; y < picture.height; ++y) {
        auto* out =
            reinterpret_cast<uint32_t*>(target.bits + static_cast<size_t>(y) * target.pitch);
        auto* in =
            reinterpret_cast<const uint32_t*>(source.bits + static_cast<size_t>(y) * source.pitch);
        for (int x = 0; x < picture.width; ++x)
            out[x] = (in[x] >> 16 & 0xFF) << 24 | (out[x] & 0x00FFFFFF);
    }
    device->unlockTexture(alpha.texture, 0);
    device->unlockTexture(texture, 0);
    return true;
}

Texture* TextureList::append(std::unique_ptr<Texture> texture) {
    textures_.push_back(std::move(texture));
    // The list keeps ownership; the pointer stays valid while the record is in the list.
    return textures_.back().get();
}

Texture* TextureList::findByName(const std::string& name) const {
    for (const auto& t : textures_)
        if (t->name == name) return t.get();
    return nullptr;
}

Texture* TextureList::findByIndex(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return textures_[index].get();
}

Texture* TextureList::findByFileName(const std::string& path) const {
    // Case-insensitive and ignoring records without a file name: "A.JPG" finds a record loaded
    // from "a.jpg".
    for (const auto& t : textures_)
        if (!t->fileName.empty() && strcasecmp(t->fileName.c_str(), path.c_str()) == 0)
            return t.get();
    return nullptr;
}

Texture* TextureList::findOrLoad(const std::string& path, std::unique_ptr<Texture>& record) {
    // A match returns the existing record and leaves `record` untouched. A failed load returns
    // null and also leaves `record` with the caller, holding lastError.
    if (Texture* found = findByFileName(path)) return found;
    if (!record || !record->loadPlain(path)) return nullptr;
    return append(std::move(record));
}

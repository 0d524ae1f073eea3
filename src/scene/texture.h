// Images owned as device textures, and the one list that holds all of them.
#pragma once

#include "device/device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An image owned as a device texture. Pictures (pictures/picture.h) extend it.
class Texture {
public:
    virtual ~Texture() = default;

    // Each returns true on success; on failure the record is unchanged.
    bool loadPlain(const std::string& path);               // loadpic, object maps, flares
    bool loadKeyed(const std::string& path, uint32_t key); // loadpict; key 0xRRGGBB
    bool loadWithAlpha(const std::string& path);           // loadpica
    bool replaceAlpha(const std::string& path);            // loadalpha, on a loaded picture

    int width = 0; // pictures: the screen size in pixels; unused for object textures
    int height = 0;
    TextureId texture = 0;            // 0 until a loader succeeds
    GraphicsDevice* device = nullptr; // set by the creator before loading
    std::string name;                 // the picture's script name; empty otherwise
    std::string fileName;             // the image path, set by loadPlain only
    std::string lastError;            // why the last load failed, for the one-line message
};

// Every texture of the program, in the order they were added. Owns its records.
class TextureList {
public:
    Texture* append(std::unique_ptr<Texture> texture);
    Texture* findByName(const std::string& name) const;     // exact, first match
    Texture* findByIndex(int index) const;                  // 0-based; null past the end
    Texture* findByFileName(const std::string& path) const; // ignoring case, first match
    // Returns the texture for `path`: one already in the list with that file name, or
    // `record` loaded with loadPlain and appended. On failure returns null and `record`
    // stays with the caller, unloaded.
    Texture* findOrLoad(const std::string& path, std::unique_ptr<Texture>& record);
    int count() const { return static_cast<int>(textures_.size()); }

    GraphicsDevice* device = nullptr; // the device readers load new images into

private:
    std::vector<std::unique_ptr<Texture>> textures_;
};

// True when the device reports more than 3 MB (3 145 728 bytes) of texture memory.
bool largeTextureMemory(GraphicsDevice& device);

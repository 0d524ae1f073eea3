/*
 * Folds a device's settings into what it reports: set overrides replace or narrow its capabilities
 * and texture memory, and a fixed message names a back buffer size that could not be made.
 */
#include "device/device_settings.h"

#include <algorithm>

void applyCapabilityOverrides(const DeviceSettings& settings, DeviceCaps& caps,
                              uint64_t& textureMemory) {
    // A size of 0 or below is ignored, and any other size only lowers the limit: 8192 against a
    // device's 4096 leaves 4096.
    if (settings.maxTextureSize && *settings.maxTextureSize > 0) {
        caps.maxTextureWidth = std::min(caps.maxTextureWidth, *settings.maxTextureSize);
        caps.maxTextureHeight = std::min(caps.maxTextureHeight, *settings.maxTextureSize);
    }
    if (settings.powerOfTwoOnly) caps.powerOfTwoOnly = *settings.powerOfTwoOnly;
    if (settings.squareOnly) caps.squareOnly = *settings.squareOnly;
    if (settings.renderToTexture) caps.renderToTexture = *settings.renderToTexture;
    if (settings.textureMemory) textureMemory = *settings.textureMemory;
}

std::string backBufferFailure(const DeviceSettings& settings) {
    return "cannot create a " + std::to_string(settings.width) + "x" +
           std::to_string(settings.height) + " back buffer";
}

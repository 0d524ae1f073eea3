// What a drawing device is made with: the back buffer it draws into, and overrides of the
// capabilities it reports, so that tests (and anyone checking how the program copes with
// a weaker driver) can narrow what the device offers. An override left empty keeps the
// device's own value. Devices never read the environment; the program fills these in.
#pragma once

#include "device/device.h"

#include <cstdint>
#include <optional>
#include <string>

struct DeviceSettings {
    int width = 640; // back buffer size in pixels
    int height = 480;
    int colorDepth = 32; // full screen only: anything but 32 gives R5G6B5 and D16
    bool fullScreen = false;
    int desktopBits = 32; // in a window the back buffer takes the desktop's format

    std::optional<uint64_t> textureMemory = {}; // bytes reported as available texture memory
    std::optional<int> maxTextureSize = {};     // above 0; can only lower the device's own limit
    std::optional<bool> powerOfTwoOnly = {};
    std::optional<bool> squareOnly = {};
    std::optional<bool> renderToTexture = {};
};

// Puts the settings' overrides over a device's own capabilities and texture memory.
void applyCapabilityOverrides(const DeviceSettings& settings, DeviceCaps& caps,
                              uint64_t& textureMemory);

// The one line a device gives when it cannot make its back buffer of the settings' size.
std::string backBufferFailure(const DeviceSettings& settings);

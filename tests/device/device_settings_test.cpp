// The capability overrides of the device settings over a device's own values.
#include "device/device_settings.h"

#include <gtest/gtest.h>

namespace {

// A larger maxTextureSize of 8192 leaves the device's 2048 alone, while 100 lowers both width and
// height. The first call shows that default settings leave the memory and the flags untouched.
// Once set, textureMemory and the flags replace the device's values, and squareOnly, never set,
// stays false.
TEST(DeviceSettings, OverridesReplaceTheDevicesValuesButOnlyNarrowItsSizeLimit) {
    DeviceSettings settings;
    settings.maxTextureSize = 8192;
    DeviceCaps caps;
    caps.maxTextureWidth = caps.maxTextureHeight = 2048;
    uint64_t memory = 256ull << 20;
    applyCapabilityOverrides(settings, caps, memory);
    EXPECT_EQ(caps.maxTextureWidth, 2048);
    EXPECT_EQ(memory, 256ull << 20);
    EXPECT_FALSE(caps.powerOfTwoOnly);
    EXPECT_TRUE(caps.renderToTexture);
    settings.maxTextureSize = 100;
    settings.textureMemory = 3u << 20;
    settings.powerOfTwoOnly = true;
    settings.renderToTexture = false;
    applyCapabilityOverrides(settings, caps, memory);
    EXPECT_EQ(caps.maxTextureWidth, 100);
    EXPECT_EQ(caps.maxTextureHeight, 100);
    EXPECT_EQ(memory, 3u << 20);
    EXPECT_TRUE(caps.powerOfTwoOnly);
    EXPECT_FALSE(caps.squareOnly);
    EXPECT_FALSE(caps.renderToTexture);
}

} // namespace

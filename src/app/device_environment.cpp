/*
 * Reads the DEMO_* overrides into DeviceSettings and leaves unchanged every field whose variable
 * is absent or malformed.
 */
#include "app/device_environment.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

std::optional<uint64_t> environmentNumber(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Any character after the digits, as in "64k", rejects the whole value.
    if (*end) return std::nullopt;
    return value;
}

bool environmentFlag(const char* name) {
    const char* text = std::getenv(name);
    // Only the exact string "1" counts; "true" or "yes" do not.
    return text && std::strcmp(text, "1") == 0;
}

} // namespace

void readCapabilityOverrides(DeviceSettings& settings) {
    if (auto bytes = environmentNumber("DEMO_TEXTURE_MEMORY")) settings.textureMemory = *bytes;
    // A size of 0 is ignored, and a larger size is capped at INT_MAX before the conversion to int.
    if (auto size = environmentNumber("DEMO_MAX_TEXTURE_SIZE"); size && *size > 0)
        settings.maxTextureSize = int(std::min<uint64_t>(*size, INT_MAX));
    if (environmentFlag("DEMO_POW2_ONLY")) settings.powerOfTwoOnly = true;
    if (environmentFlag("DEMO_SQUARE_ONLY")) settings.squareOnly = true;
    if (environmentFlag("DEMO_NO_RENDER_TO_TEXTURE")) settings.renderToTexture = false;
}

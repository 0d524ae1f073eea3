// The capability overrides read from the environment into the device settings.
#include "app/device_environment.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// The order matches each case's values array, which sets or unsets the variable of the same index.
const char* const kNames[] = {"DEMO_TEXTURE_MEMORY", "DEMO_MAX_TEXTURE_SIZE", "DEMO_POW2_ONLY",
                              "DEMO_SQUARE_ONLY", "DEMO_NO_RENDER_TO_TEXTURE"};

// A number must be the whole value, so "64 " and "2MB" are refused, and a flag counts only when it
// is exactly "1". Memory 0 is kept but size 0 is dropped. A size past int is clamped to
// 2147483647, and DEMO_NO_RENDER_TO_TEXTURE set to 1 turns renderToTexture off.
TEST(DeviceEnvironment, ReadsEachOverrideAndIgnoresWhatIsNotOne) {
    struct Case {
        const char* what;
        const char* values[5]; // in the order of kNames; nullptr: unset
        std::optional<uint64_t> textureMemory;
        std::optional<int> maxTextureSize;
        std::optional<bool> powerOfTwoOnly, squareOnly, renderToTexture;
    } cases[] = {
        {"nothing set", {}, {}, {}, {}, {}, {}},
        {"all set", {"2000000", "64", "1", "1", "1"}, 2000000, 64, true, true, false},
        {"zero memory is a value, size 0 is none",
         {"0", "0", nullptr, nullptr, nullptr},
         0,
         {},
         {},
         {},
         {}},
        {"not numbers, flags not 1", {"2MB", "64 ", "yes", "0", "true"}, {}, {}, {}, {}, {}},
        {"empty values", {"", "", "", "", ""}, {}, {}, {}, {}, {}},
        {"a size beyond int",
         {nullptr, "99999999999", nullptr, nullptr, nullptr},
         {},
         2147483647,
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        // Every variable is set or unset for each case, so none carries over from the case before.
        for (int i = 0; i < 5; ++i) {
            if (c.values[i])
                setenv(kNames[i], c.values[i], 1);
            else
                unsetenv(kNames[i]);
        }
        DeviceSettings settings;
        readCapabilityOverrides(settings);
        EXPECT_EQ(settings.textureMemory, c.textureMemory) << c.what;
        EXPECT_EQ(settings.maxTextureSize, c.maxTextureSize) << c.what;
        EXPECT_EQ(settings.powerOfTwoOnly, c.powerOfTwoOnly) << c.what;
        EXPECT_EQ(settings.squareOnly, c.squareOnly) << c.what;
        EXPECT_EQ(settings.renderToTexture, c.renderToTexture) << c.what;
    }
    // The variables are unset afterwards so later tests in the process read none of them.
    for (const char* name : kNames) unsetenv(name);
}

} // namespace

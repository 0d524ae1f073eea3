// Without a font fontconfig can give, the loader's font stays absent and says why.
#include "pictures/loader_font.h"

#include "support/recording_device.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Fontconfig is set up once per process: the missing-font case runs in a child process
// whose configuration knows no font directory.
TEST(LoaderFontDeathTest, NoFontLeavesTheFontAbsent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string config = ::testing::TempDir() + "no_fonts.conf";
            std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
            setenv("FONTCONFIG_FILE", config.c_str(), 1);
            RecordingDevice device;
            LoaderFont font("Arial", 12, LoaderFont::kBold);
            const bool created = font.createTexture(device);
            font.createDrawState();
            const bool drawn = font.drawText(0, 0, 0xFFFFFFFF, "0.10", 0);
            std::exit(!created && !drawn && device.draws().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "loader font: no font found for \"Arial\"");
}

} // namespace

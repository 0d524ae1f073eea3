#include "scene/asset_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Windows finds a file under any letter case and without trailing blanks by itself, so
// there a name written that way may come back as written; it must name the same file.
#ifdef _WIN32
constexpr bool kSystemMapsNames = true;
#else
constexpr bool kSystemMapsNames = false;
#endif

TEST(AssetPath, MapsSeparatorsBlanksAndLetterCase) {
    const fs::path root =
        fs::temp_directory_path() / ("scene_asset_path_test_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Data" / "Objects");
    std::ofstream(root / "Data" / "Objects" / "Ship.lwo") << "x";
    const std::string base = root.generic_string();

    struct Case {
        std::string written, expected;
    };
    const Case cases[] = {
        {base + "/Data/Objects/Ship.lwo", base + "/Data/Objects/Ship.lwo"},
        {base + "\\Data\\Objects\\Ship.lwo", base + "/Data/Objects/Ship.lwo"},
        {base + "/Data/Objects/Ship.lwo  ", base + "/Data/Objects/Ship.lwo"},
        {base + "\\DATA\\objects\\SHIP.LWO ", base + "/Data/Objects/Ship.lwo"},
        // Nothing matches: the mapped name, so that the open fails under it.
        {base + "\\data\\Missing.lwo", base + "/data/Missing.lwo"},
    };
    for (const Case& c : cases) {
        const std::string resolved = resolveAssetPath(c.written);
        if (kSystemMapsNames && resolved != c.expected && fs::exists(c.expected)) {
            std::error_code ec;
            EXPECT_TRUE(fs::equivalent(resolved, c.expected, ec)) << c.written;
        } else {
            EXPECT_EQ(resolved, c.expected) << c.written;
        }
    }
    fs::remove_all(root);
}

} // namespace

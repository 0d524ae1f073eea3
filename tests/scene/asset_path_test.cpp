#include "scene/asset_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(AssetPath, MapsSeparatorsBlanksAndLetterCase) {
    const fs::path root =
        fs::temp_directory_path() / ("scene_asset_path_test_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Data" / "Objects");
    std::ofstream(root / "Data" / "Objects" / "Ship.lwo") << "x";
    const std::string base = root.string();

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
    for (const Case& c : cases) EXPECT_EQ(resolveAssetPath(c.written), c.expected) << c.written;
    fs::remove_all(root);
}

} // namespace

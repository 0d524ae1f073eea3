// On Windows the loader's font is the Liberation Sans file of its style beside the program.
#include "window/font_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The family does not change the file in these cases: Arial and Times New Roman both resolve to
// Liberation Sans, and only bold and italic pick the file.
TEST(FontLookup, EveryFamilyGetsTheLiberationSansFileOfItsStyleBesideTheProgram) {
    struct Case {
        const char* family;
        bool bold, italic;
        const char* file;
    };
    const Case cases[] = {
        {"Arial", false, false, "LiberationSans-Regular.ttf"},
        {"Arial", true, false, "LiberationSans-Bold.ttf"},
        {"Arial", false, true, "LiberationSans-Italic.ttf"},
        {"Times New Roman", true, true, "LiberationSans-BoldItalic.ttf"},
    };
    for (const Case& c : cases) {
        std::string path, error;
        // The index starts at -1, so the check below fails if resolveFont never sets it.
        int index = -1;
        ASSERT_TRUE(resolveFont(c.family, c.bold, c.italic, path, index, error)) << error;
        EXPECT_EQ(std::filesystem::path(path).filename().string(), c.file);
        // The file must sit in a directory named fonts and exist on disk, and the face index must
        // be 0.
        EXPECT_EQ(std::filesystem::path(path).parent_path().filename().string(), "fonts");
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
        EXPECT_EQ(index, 0);
    }
}

} // namespace

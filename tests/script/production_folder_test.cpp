// Where the script comes from and which folder its relative paths are read from.
#include "script/production_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct ProductionFolderTest : ::testing::Test {
    fs::path home = fs::current_path();
    fs::path folder =
        fs::temp_directory_path() / ("production_folder_" + std::to_string(::getpid()));

    void SetUp() override {
        fs::create_directories(folder / "data");
        std::ofstream(folder / "show.txt", std::ios::binary) << "playscene a 0 1\r\nexit 5";
    }
    void TearDown() override {
        fs::current_path(home);
        fs::remove_all(folder);
    }
};

TEST_F(ProductionFolderTest, ScriptFileIsReadByteForByteAndItsFolderEntered) {
    const std::string script = (folder / "show.txt").string();
    std::string text, error;
    ASSERT_TRUE(openProduction(script, "", text, error)) << error;
    EXPECT_EQ(text, "playscene a 0 1\r\nexit 5");
    EXPECT_EQ(fs::current_path(), fs::canonical(folder));

    // A data folder given as well wins; a relative script path was read before the move.
    fs::current_path(folder);
    ASSERT_TRUE(openProduction("show.txt", (folder / "data").string(), text, error)) << error;
    EXPECT_EQ(fs::current_path(), fs::canonical(folder / "data"));
}

TEST_F(ProductionFolderTest, MissingScriptOrFolderIsAnError) {
    std::string text, error;
    EXPECT_FALSE(openProduction((folder / "none.txt").string(), "", text, error));
    EXPECT_NE(error.find("none.txt"), std::string::npos) << error;
    EXPECT_FALSE(enterProductionFolder("", (folder / "nowhere").string(), error));
    EXPECT_NE(error.find("nowhere"), std::string::npos) << error;
    EXPECT_EQ(fs::current_path(), home);
}

// What the passes could not read as written is refused, not cut short; so is a script
// with nothing to play, which a run, a check and a reload all refuse alike.
TEST_F(ProductionFolderTest, ScriptsThatAreNotCrLfTextOrHoldNoCommandAreRefused) {
    struct Case {
        std::string contents;
        std::string said; // after the path
    };
    const Case cases[] = {
        {"playscene a 0 1\nexit 5\n", ": lines must end with CR LF"},
        {std::string("playscene a 0 1\r\nexit\0 5\r\n", 25),
         " line 2: a NUL byte; a script holds text only"},
        {"", ": the script holds no command, so there is nothing to play"},
        {"\r\n  \r\n", ": the script holds no command, so there is nothing to play"},
        {"// the show, to come\r\nIntro\r\n",
         ": the script holds no command, so there is nothing to play"},
    };
    for (const Case& c : cases) {
        const std::string path = (folder / "bad.txt").string();
        std::ofstream(path, std::ios::binary) << c.contents;
        std::string text, error;
        EXPECT_FALSE(loadScriptText(path, text, error));
        EXPECT_EQ(error, path + c.said);
    }
    // One command anywhere is enough, in any case.
    const std::string path = (folder / "one.txt").string();
    std::ofstream(path, std::ios::binary) << "// intro\r\n\r\n  EXIT 5";
    std::string text, error;
    EXPECT_TRUE(loadScriptText(path, text, error)) << error;
}

TEST_F(ProductionFolderTest, BuiltInScriptIsTheDefault) {
    std::string text, error;
    ASSERT_TRUE(loadScriptText("", text, error));
    EXPECT_EQ(text, builtinScriptText());
    EXPECT_FALSE(text.empty());
}

} // namespace

// The program as a user starts it: its exit status, what it says, and where its files go.
#include "app/command_line.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder of the test's own (named after the process, so two builds testing at once keep
// apart) with a production folder in it; the program runs from the folder.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("demo_main_test_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "show");
    }
    void TearDown() override { fs::remove_all(folder); }

    void writeScript(const std::string& text) {
        std::ofstream(folder / "show" / "script.txt", std::ios::binary) << text;
    }

    // Runs the program with `arguments` from the test's folder; the exit status, and what
    // it wrote to its standard output and error in `out` and `err`.
    int run(const std::string& arguments) {
        const int status = runProgram(folder, arguments);
        out = readProgramText(folder / "out.txt");
        err = readProgramText(folder / "err.txt");
        return status;
    }

    fs::path folder;
    std::string out, err;
};

TEST_F(ProgramTest, ABadCommandLineEndsWithStatusTwoAndTheUsage) {
    struct Case {
        const char* arguments;
        std::string said;
    } cases[] = {
        {"--no-such-option", "demo: unknown option --no-such-option\n"},
        {"--fps 0", "demo: --fps needs a whole number of frames per second above 0, not \"0\"\n"},
        {"--watch", "demo: --watch reloads an author's show; give --author with it\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.arguments), 2) << c.arguments;
        EXPECT_EQ(err, c.said + usageText()) << c.arguments;
        EXPECT_EQ(out, "") << c.arguments;
    }
    EXPECT_EQ(run("--help"), 0);
    EXPECT_EQ(out, usageText());
    EXPECT_EQ(err, "");
}

TEST_F(ProgramTest, CheckEndsWithStatusOneOnlyWhenTheScriptHasAnError) {
    writeScript("exit 40\r\n");
    EXPECT_EQ(run("--check --script show/script.txt"), 0) << err;
    EXPECT_EQ(err, "");

    writeScript("loadpic logo pictures\\logo.png\r\nexit 40\r\n");
    EXPECT_EQ(run("--check --script show/script.txt"), 1);
    EXPECT_NE(err.find("line 1"), std::string::npos) << err;
    EXPECT_NE(err.find("logo.png"), std::string::npos) << err;
}

// The program enters the production folder before it plays; a relative capture path
// still names a folder where the user stood.
TEST_F(ProgramTest, ARelativeCapturePathIsWhereTheUserStood) {
    writeScript("exit 2\r\n");
    ASSERT_EQ(run("32 24 32 x 0 --script show/script.txt --capture frames --fps 20 "
                  "--device cpu"),
              0)
        << err;
    EXPECT_TRUE(fs::exists(folder / "frames" / "audio.wav"));
    int frames = 0;
    for (const auto& entry : fs::directory_iterator(folder / "frames"))
        frames += entry.path().extension() == ".png";
    EXPECT_EQ(frames, 2); // ticks 0 and 1
    EXPECT_FALSE(fs::exists(folder / "show" / "frames"));
}

} // namespace

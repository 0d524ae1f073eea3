// The example productions under examples/ stay playable: each one checks without a word
// and plays to its exit with the files the build generates.
#include "imagefile/image.h"
#include "imagefile/png_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs `command` through the shell; its standard output and error go into `output`.
int run(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::vector<fs::path> exampleScripts() {
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::directory_iterator(fs::path(DEMO_TEST_DIR) / ".." / "examples"))
        if (fs::exists(entry.path() / "show.txt")) scripts.push_back(entry.path() / "show.txt");
    return scripts;
}

} // namespace

TEST(ExampleProduction, ChecksWithoutAWordAndPlaysToItsExit) {
    const fs::path demo = fs::path(DEMO_BINARY_DIR) / "demo";
    const fs::path production = fs::path(DEMO_BINARY_DIR) / "production";
    const std::vector<fs::path> scripts = exampleScripts();
    ASSERT_FALSE(scripts.empty());
    for (const fs::path& script : scripts) {
        SCOPED_TRACE(script.string());
        const std::string data = " --script " + quoted(script) + " --data " + quoted(production);
        std::string output;
        EXPECT_EQ(run(quoted(demo) + " --check" + data, output), 0) << output;
        EXPECT_EQ(output, "");

        // A small capture, one frame a second, to the script's exit.
        const fs::path frames = fs::temp_directory_path() / ("example_" + std::to_string(getpid()));
        fs::remove_all(frames);
        ASSERT_EQ(run(quoted(demo) + " 160 120 32 x 0 --device cpu --mute --fps 1 --capture " +
                          quoted(frames) + data,
                      output),
                  0)
            << output;
        std::vector<fs::path> shown;
        for (const auto& entry : fs::directory_iterator(frames))
            if (entry.path().filename().string().rfind("frame_", 0) == 0)
                shown.push_back(entry.path());
        EXPECT_GE(shown.size(), 3u);
        // Somewhere in the middle the picture holds more than a fade's one colour.
        std::sort(shown.begin(), shown.end());
        std::vector<uint8_t> bytes;
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(readFileBytes(shown[shown.size() / 2].string(), bytes, error) &&
                    decodePng(bytes.data(), bytes.size(), image, error))
            << error;
        const std::set<uint32_t> colours(image.argb.begin(), image.argb.end());
        EXPECT_GT(colours.size(), 100u) << shown[shown.size() / 2];
        fs::remove_all(frames);
    }
}

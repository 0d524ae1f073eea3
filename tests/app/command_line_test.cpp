#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

bool parse(const std::string& line, LaunchOptions& options, std::string& error) {
    std::vector<std::string> words{"demo"};
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    return parseCommandLine(int(argv.size()), argv.data(), options, error);
}

TEST(CommandLine, PositionalFieldsReadLikeScanf) {
    struct Case {
        const char* line;
        int width, height, depth;
        bool fullScreen;
        int start;
    } cases[] = {
        {"", 640, 480, 32, true, 0},
        {"800 600 16 window 300", 800, 600, 16, false, 300},
        {"1024 768", 1024, 768, 32, true, 0},
        {"640 480 24 fullscreen", 640, 480, 24, true, 0},
        {"640 480 32 WINDOW", 640, 480, 32, false, 0},
        {"640 480 32 windowed 5", 640, 480, 32, true, 5},
        {"800 x 16 window 300", 800, 480, 32, true, 0}, // stops at the first misfit
        {"800 600 16 window start", 800, 600, 16, false, 0},
        {"1024 768 32 7 100", 1024, 768, 32, true, 100}, // any word is a mode word
        {"-5 480", -5, 480, 32, true, 0},
    };
    for (const auto& c : cases) {
        LaunchOptions o;
        std::string error;
        ASSERT_TRUE(parse(c.line, o, error)) << c.line << ": " << error;
        EXPECT_EQ(o.screenWidth, c.width) << c.line;
        EXPECT_EQ(o.screenHeight, c.height) << c.line;
        EXPECT_EQ(o.colorDepth, c.depth) << c.line;
        EXPECT_EQ(o.fullScreen, c.fullScreen) << c.line;
        EXPECT_EQ(o.startTick, c.start) << c.line;
    }
}

TEST(CommandLine, OptionsStandAnywhereAndAreTakenOutFirst) {
    LaunchOptions o;
    std::string error;
    ASSERT_TRUE(parse("--headless 800 --capture out 600 --fps 20 16 --mute window --to 40 "
                      "300 --script s.txt --data=assets --device cpu",
                      o, error))
        << error;
    EXPECT_EQ(o.screenWidth, 800);
    EXPECT_EQ(o.screenHeight, 600);
    EXPECT_EQ(o.colorDepth, 16);
    EXPECT_FALSE(o.fullScreen);
    EXPECT_EQ(o.startTick, 300);
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.capturePath, "out");
    EXPECT_FALSE(o.captureVideo);
    EXPECT_EQ(o.fps, 20);
    EXPECT_EQ(o.toTick, 40);
    EXPECT_EQ(o.scriptFile, "s.txt");
    EXPECT_EQ(o.dataDir, "assets");
    EXPECT_EQ(o.device, DeviceChoice::Cpu);
    EXPECT_FALSE(o.help);
    EXPECT_FALSE(o.check);

    LaunchOptions check;
    ASSERT_TRUE(parse("--script s.txt --check", check, error)) << error;
    EXPECT_TRUE(check.check);
    EXPECT_FALSE(check.author);

    LaunchOptions author;
    ASSERT_TRUE(parse("640 480 32 window 300 --author", author, error)) << error;
    EXPECT_TRUE(author.author);
    EXPECT_FALSE(author.watch);
    EXPECT_EQ(author.startTick, 300);
    ASSERT_TRUE(parse("--watch window --author", author, error)) << error;
    EXPECT_TRUE(author.watch);

    LaunchOptions defaults;
    ASSERT_TRUE(parse("--help", defaults, error));
    EXPECT_TRUE(defaults.help);
    EXPECT_EQ(defaults.fps, 60);
    EXPECT_EQ(defaults.toTick, -1);
    EXPECT_EQ(defaults.device, DeviceChoice::Auto);
    ASSERT_TRUE(parse("--device=gl", defaults, error));
    EXPECT_EQ(defaults.device, DeviceChoice::OpenGL);
}

TEST(CommandLine, BadOptionsAreRefusedWithAReason) {
    struct Case {
        const char* line;
        const char* mentions;
    } cases[] = {
        {"640 480 --fullscreen", "--fullscreen"},
        {"--capture", "--capture"},
        {"--fps 0", "--fps"},
        {"--fps ten", "--fps"},
        {"--to -3", "--to"},
        {"--headless=yes", "--headless"},
        {"--crf 20", "--crf"}, // no video capture
        {"--capture frames --crf 20", "--crf"},
        {"--capture show.mp4 --crf 52", "--crf"}, // H.264 stops at 51
        {"--capture show.webm --crf -1", "--crf"},
        {"--bench --capture show.mp4", "--bench"},
        {"--bench-json=1", "--bench-json"},
        {"--device vulkan", "--device"},
        {"--device", "--device"},
        {"--check=yes", "--check"},
        {"--check --capture show.mp4", "--check"},
        {"--bench --check", "--check"},
        {"--author --headless", "--author"},
        {"--author --capture frames", "--author"},
        {"--author --bench", "--author"},
        {"--author --check", "--author"},
        {"--author=1", "--author"},
        {"window --watch", "--author"},
        {"--frame-times times.txt", "--bench"}, // written by a benchmark only
        {"--bench --frame-times", "--frame-times"},
    };
    for (const auto& c : cases) {
        LaunchOptions o;
        std::string error;
        EXPECT_FALSE(parse(c.line, o, error)) << c.line;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.line << ": " << error;
    }
}

// A capture is headless unless "window" is given; a benchmark always is. The file's
// extension decides between a video and a folder of frames.
TEST(CommandLine, CapturesAndBenchmarksChooseTheirDisplayAndKind) {
    struct Case {
        const char* line;
        bool headless, video, bench, json;
        int crf;
    } cases[] = {
        {"--capture show.mp4", true, true, false, false, -1},
        {"--capture SHOW.WebM --crf 63", true, true, false, false, 63},
        {"--capture show.mkv --crf 0 640 480 32 window", false, true, false, false, 0},
        {"--capture frames", true, false, false, false, -1},
        {"--capture frames 640 480 32 window", false, false, false, false, -1},
        {"--bench 640 480 32 window", true, false, true, false, -1},
        {"--bench-json", true, false, true, true, -1},
        {"640 480 32 window", false, false, false, false, -1},
    };
    for (const auto& c : cases) {
        LaunchOptions o;
        std::string error;
        ASSERT_TRUE(parse(c.line, o, error)) << c.line << ": " << error;
        EXPECT_EQ(o.headless, c.headless) << c.line;
        EXPECT_EQ(o.captureVideo, c.video) << c.line;
        EXPECT_EQ(o.bench, c.bench) << c.line;
        EXPECT_EQ(o.benchJson, c.json) << c.line;
        EXPECT_EQ(o.crf, c.crf) << c.line;
    }
}

} // namespace

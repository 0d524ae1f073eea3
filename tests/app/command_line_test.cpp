/*
 * Tests parseCommandLine, which fills LaunchOptions from argv or returns false with a message,
 * together with usageText and audioModeFor. The helper splits a line at whitespace into argv after
 * a program name. Words starting with -- are taken out wherever they stand. The rest are read in
 * order as width, height, colour depth, a display mode word and a start tick. The cases pin down
 * the defaults, the exact refusal messages, the agreement of the help with the parser, and how
 * capture, benchmark and sound follow from the options.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

namespace {

// Words are split at any whitespace, so no argument can hold a space, and "demo" takes the place
// of argv[0].
bool parse(const std::string& line, LaunchOptions& options, std::string& error) {
    std::vector<std::string> words{"demo"};
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<char*> argv;
    // The char pointers point into `words`, which lives until parseCommandLine has returned.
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
    // The defaults are 640 by 480 at 32 bits, full screen, tick 0. Only the mode word "window", in
    // any case, makes a window, so "windowed" stays full screen. Any fourth word is taken as the
    // mode word, so "7" leaves the start tick to the fifth word. The first word that is not a
    // number stops the reading and leaves the rest at their defaults, and a negative width is let
    // through.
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
    // A value follows its option as the next word or after =, and "out" has no video extension, so
    // it names a folder of frames.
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
    // The same options are parsed again; the test checks only that --watch is set once --author is
    // given with it.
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

// An empty value after = counts as missing for options taking text, but for --fps it is read as a
// bad number and quoted as "". --crf is checked against the container of the capture file, so 52
// fails for .mp4 while 63 passes for .webm in the capture test. Each pair that cannot run together
// gets one message per rule: --check with --capture and --bench with --check both give the check
// message.
TEST(CommandLine, BadOptionsAreRefusedWithAReason) {
    const std::string author = "--author steers a show in a window; it does not go with "
                               "--headless, --capture, --bench or --check";
    const std::string check = "--check loads the production without playing it; it does not "
                              "go with --capture or --bench";
    const std::string noVideo = "--crf applies to a video capture (--capture FILE.mp4, .mkv or "
                                ".webm)";
    struct Case {
        const char* line;
        std::string said;
    } cases[] = {
        {"640 480 --fullscreen", "unknown option --fullscreen"},
        {"--capture", "the option --capture needs a value"},
        {"--capture=", "the option --capture needs a value"},
        {"--script=", "the option --script needs a value"},
        {"--fps 0", "--fps needs a whole number of frames per second above 0, not \"0\""},
        {"--fps ten", "--fps needs a whole number of frames per second above 0, not \"ten\""},
        {"--fps=", "--fps needs a whole number of frames per second above 0, not \"\""},
        {"--to -3", "--to needs a tick of 0 or more, not \"-3\""},
        {"--to", "the option --to needs a value"},
        {"--headless=yes", "the option --headless takes no value"},
        {"--crf 20", noVideo}, // no video capture
        {"--capture frames --crf 20", noVideo},
        {"--capture show.mp4 --crf 52", "--crf 52 is out of range for show.mp4"}, // H.264: 51
        {"--capture show.webm --crf -1", "--crf needs a whole number of 0 or more, not \"-1\""},
        {"--bench --capture show.mp4",
         "--bench renders without writing frames; it does not go with --capture"},
        {"--bench-json=1", "the option --bench-json takes no value"},
        {"--device vulkan", "--device needs auto, gl or cpu, not \"vulkan\""},
        {"--device", "the option --device needs a value"},
        {"--check=yes", "the option --check takes no value"},
        {"--check --capture show.mp4", check},
        {"--bench --check", check},
        {"--author --headless", author},
        {"--author --capture frames", author},
        {"--author --bench", author},
        {"--author --check", author},
        {"--author=1", "the option --author takes no value"},
        {"window --watch", "--watch reloads an author's show; give --author with it"},
        {"--frame-times times.txt",
         "--frame-times is written by a benchmark; give --bench with it"},
        {"--bench --frame-times", "the option --frame-times needs a value"},
    };
    for (const auto& c : cases) {
        LaunchOptions o;
        std::string error;
        EXPECT_FALSE(parse(c.line, o, error)) << c.line;
        EXPECT_EQ(error, c.said) << c.line;
    }
}

// Every option the help lists is one the parser takes, and every option the parser takes
// is in the help.
TEST(CommandLine, TheHelpListsEveryOptionTheParserTakes) {
    const std::string usage = usageText();
    std::set<std::string> listed;
    std::istringstream lines(usage);
    // A help line that lists an option starts with two spaces and --, and the name runs to the
    // next space.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  --", 0) == 0) listed.insert(line.substr(2, line.find(' ', 2) - 2));
    const std::set<std::string> expected = {
        "--help",  "--headless",   "--mute",        "--capture", "--fps",    "--crf",
        "--bench", "--bench-json", "--frame-times", "--to",      "--device", "--script",
        "--check", "--data",       "--author",      "--watch"};
    // Set equality fails both on an option left out of the help and on one listed that is not
    // expected.
    EXPECT_EQ(listed, expected);
    for (const std::string& option : listed) {
        LaunchOptions o;
        std::string error;
        // The result is not checked, because options that need a value fail here with "needs a
        // value"; only "unknown option" would show a help line the parser lacks.
        parse(option, o, error);
        EXPECT_EQ(error.find("unknown option"), std::string::npos) << option << ": " << error;
    }
    EXPECT_EQ(usage.back(), '\n');
}

// A capture is headless unless "window" is given; a benchmark always is. The file's
// extension decides between a video and a folder of frames.
TEST(CommandLine, CapturesAndBenchmarksChooseTheirDisplayAndKind) {
    // A capture or a benchmark turns headless by itself. A capture given the mode word window
    // keeps its display, while a benchmark stays headless. The extension is matched in any case,
    // --bench-json also sets bench, and crf stays -1 when it is not given.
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

// --mute silences a run with a display; a run without one, or on the fixed clock of a
// capture or benchmark, plays on the silent sink whatever --mute says.
TEST(CommandLine, TheSoundGoesWhereTheRunCanPlayIt) {
    struct Case {
        const char* line;
        AudioMode mode;
    } cases[] = {
        {"640 480 32 window", AudioMode::Device},
        {"640 480 32 window --mute", AudioMode::Mute},
        {"--headless", AudioMode::NullSink},
        {"--headless --mute", AudioMode::NullSink},
        {"640 480 32 window --mute --capture frames", AudioMode::NullSink},
        {"--bench --mute", AudioMode::NullSink},
    };
    // The capture case has a window and --mute yet gets NullSink, so the capture outweighs both.
    for (const Case& c : cases) {
        LaunchOptions o;
        std::string error;
        ASSERT_TRUE(parse(c.line, o, error)) << c.line << ": " << error;
        EXPECT_EQ(audioModeFor(o), c.mode) << c.line;
    }
}

} // namespace

// The benchmark's frame-times file: one line per frame at the tick it played.
#include "app/application.h"
#include "app/frame_times.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A headless benchmark at 32 x 24 writing its frame times into `path`, on the CPU device
// (no OpenGL probe: the tests are about the file).
LaunchOptions benchInto(const std::string& path) {
    LaunchOptions options;
    options.headless = true;
    options.screenWidth = 32;
    options.screenHeight = 24;
    options.bench = true;
    options.device = DeviceChoice::Cpu;
    options.frameTimesPath = path;
    return options;
}

// A benchmark from tick 5 to 7 at 40 frames/s plays 4 frames, 0.5 ticks apart: the file
// holds a header and one line for each, ticks rising, times not negative.
TEST(FrameTimes, BenchmarkWritesOneLinePerFrameWithRisingTicks) {
    const auto path = std::filesystem::path(DEMO_BINARY_DIR) / "test_frame_times.txt";
    std::filesystem::remove(path);
    LaunchOptions options = benchInto(path.string());
    options.startTick = 5;
    options.fps = 40;
    options.toTick = 7;
    Application app(options);
    std::string error;
    ASSERT_TRUE(app.start(error)) << error;
    FrameSource source;
    source.load = [](std::string&) { return true; };
    source.playFrame = [&](double) { app.device().clear(true, true, 0x00FF8000, 1.0f); };
    ASSERT_EQ(app.run(source), 0);

    std::ifstream file(path);
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    EXPECT_EQ(line, "# tick frame_ms device_wait_ms process_cpu_ms");
    std::vector<double> ticks;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        double tick = -1, frameMs = -1, waitMs = -1, cpuMs = -1;
        ASSERT_TRUE(fields >> tick >> frameMs >> waitMs >> cpuMs) << line;
        EXPECT_GE(cpuMs, 0.0) << line;
        EXPECT_GE(frameMs, waitMs) << line;
        EXPECT_GE(waitMs, 0.0) << line;
        ticks.push_back(tick);
    }
    EXPECT_EQ(ticks, (std::vector<double>{5.0, 5.5, 6.0, 6.5}));
}

// A file that cannot be written fails the run with a line naming it.
TEST(FrameTimes, UnwritableFileFailsTheBenchmark) {
    LaunchOptions options = benchInto("/nonexistent-folder/times.txt");
    options.toTick = 1;
    Application app(options);
    std::string error;
    ASSERT_TRUE(app.start(error)) << error;
    FrameSource source;
    source.load = [](std::string&) { return true; };
    source.playFrame = [](double) {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.run(source), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("/nonexistent-folder/times.txt"), std::string::npos) << said;
}

// The lines of a run that did not start at tick 0 and at an fps that does not divide 20.
TEST(FrameTimes, TicksFollowTheFixedClock) {
    BenchRun run;
    run.fromTick = 1000;
    run.fps = 60;
    run.frames = {{2'500'000, 1'000'000, -1, 4'000'000},
                  {3'000'000, 0, -1, 2'999'000},
                  {4'250'000, 2'125'000, -1, 8'000'500}};
    EXPECT_EQ(formatFrameTimes(run), "# tick frame_ms device_wait_ms process_cpu_ms\n"
                                     "1000.000 2.500 1.000 4.000\n"
                                     "1000.333 3.000 0.000 2.999\n"
                                     "1000.667 4.250 2.125 8.001\n");
}

} // namespace

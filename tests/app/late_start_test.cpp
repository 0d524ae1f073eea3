// Late starts of the built-in show against a run from tick 0 on a capture's fixed clock
// at the same frame rate: the first frame of a start at T is the run's frame at T, pixel
// for pixel. The ticks lie where state carries over from earlier frames: the motion switch
// of the city section (3040) and the scene shown again after it, the flare sizes on the
// beat (from 1600 every 20 ticks, 2480, 4480, 5440), the slow flares of the knot until
// 2480 and of the terrain from 5440 (and the dust's, shown again from 6400), the planet's
// texture turn (4480-5440), the pictures rendered into until 4480 and 5360.
#include "show_rig.h"

#include <cmath>

namespace fs = std::filesystem;

namespace {

struct LateStartTest : ::testing::Test {
    fs::path before = fs::current_path();
    void SetUp() override { fs::current_path(fs::path(DEMO_BINARY_DIR) / "production"); }
    void TearDown() override { fs::current_path(before); }

    void expectFirstFramesEqualTheRun(int fps, const std::set<double>& ticks) {
        const double last = *ticks.rbegin();
        const std::map<double, Pixels> run = framesOnFixedClock(fps, 0, int(last) + 1, ticks);
        ASSERT_EQ(run.size(), ticks.size()) << "the run from 0 did not play every tick asked";
        for (double tick : ticks) {
            const std::map<double, Pixels> late =
                framesOnFixedClock(fps, int(tick), int(tick) + 1, {tick});
            ASSERT_EQ(late.count(tick), 1u) << tick;
            const Pixels& want = run.at(tick);
            const Pixels& got = late.at(tick);
            size_t differ = 0;
            for (size_t i = 0; i < want.size() && i < got.size(); ++i) differ += want[i] != got[i];
            EXPECT_EQ(differ, 0u) << "pixels differ from the run's at tick " << tick << " at "
                                  << fps << " frames/s";
        }
    }
};

TEST_F(LateStartTest, FirstFramesEqualTheRunFromTickZeroAt20FramesASecond) {
    expectFirstFramesEqualTheRun(20, {100, 650, 1605, 1610, 1650, 1700, 2485, 2500, 2590, 3045,
                                      3100, 3300, 3530, 3550, 4500, 4700, 5450, 5460, 5470});
}

TEST_F(LateStartTest, FirstFramesEqualTheRunFromTickZeroAt1FrameASecond) {
    expectFirstFramesEqualTheRun(1, {20, 640, 1600, 1620, 1700, 2480, 2500, 2600, 3040, 3060, 3300,
                                     3540, 4500, 5440, 5460, 5480, 6420, 7000});
}

} // namespace

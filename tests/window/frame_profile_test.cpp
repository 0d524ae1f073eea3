// Zones and their sampling on the thread's CPU clock.
#include "window/frame_profile.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

namespace {

int64_t threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Burns `ns` of this thread's CPU time.
void spin(int64_t ns) {
    volatile double sink = 0;
    const int64_t end = threadCpuNs() + ns;
    while (threadCpuNs() < end)
        for (int i = 0; i < 1000; ++i) sink = sink + 1e-9;
}

TEST(ZoneScope, NestedScopesRestoreTheOuterZone) {
    ASSERT_EQ(currentProfileZone(), ProfileZone::Script);
    {
        const ZoneScope lighting(ProfileZone::TransformLighting);
        {
            const ZoneScope clipping(ProfileZone::Clipping);
            {
                const ZoneScope submission(ProfileZone::Submission);
                EXPECT_EQ(currentProfileZone(), ProfileZone::Submission);
            }
            EXPECT_EQ(currentProfileZone(), ProfileZone::Clipping);
            // A thread of its own starts outside every scope, whatever this one is in.
            ProfileZone other = ProfileZone::Count;
            std::thread([&] { other = currentProfileZone(); }).join();
            EXPECT_EQ(other, ProfileZone::Script);
        }
        EXPECT_EQ(currentProfileZone(), ProfileZone::TransformLighting);
    }
    EXPECT_EQ(currentProfileZone(), ProfileZone::Script);
}

// The busy zone runs ten times longer than the script around it, so it must get more
// samples than any other zone; no exact figure is asked, the tick makes them coarse.
TEST(ZoneSampling, ABusyZoneGetsTheMostSamples) {
    std::string error;
    resetZoneSamples();
    ASSERT_TRUE(startZoneSampling(4000, error)) << error;
    EXPECT_TRUE(zoneSamplingActive());
    spin(25'000'000);
    {
        const ZoneScope clipping(ProfileZone::Clipping);
        spin(250'000'000);
    }
    stopZoneSampling();
    EXPECT_FALSE(zoneSamplingActive());

    const ZoneSamples samples = zoneSamples();
    EXPECT_GT(samples[ProfileZone::Clipping], 0);
    for (int i = 0; i < kProfileZoneCount; ++i) {
        if (ProfileZone(i) == ProfileZone::Clipping) continue;
        EXPECT_GT(samples[ProfileZone::Clipping], samples.counts[i])
            << profileZoneName(ProfileZone(i));
    }
    EXPECT_EQ(samples.total(), samples[ProfileZone::Clipping] + samples[ProfileZone::Script]);

    // Stopped, nothing more is counted, and the counts stay until reset.
    spin(50'000'000);
    EXPECT_EQ(zoneSamples().total(), samples.total());
    resetZoneSamples();
    EXPECT_EQ(zoneSamples().total(), 0);
}

TEST(ZoneSampling, RefusesWhatItCannotDo) {
    std::string error;
    for (int hz : {0, -5, 100001}) {
        error.clear();
        EXPECT_FALSE(startZoneSampling(hz, error)) << hz;
        EXPECT_NE(error.find("Hz"), std::string::npos) << error;
        EXPECT_FALSE(zoneSamplingActive());
    }

    ASSERT_TRUE(startZoneSampling(1000, error)) << error;
    error.clear();
    EXPECT_FALSE(startZoneSampling(1000, error));
    EXPECT_NE(error.find("already runs"), std::string::npos) << error;
    stopZoneSampling();
    stopZoneSampling(); // a second stop does nothing
}

} // namespace

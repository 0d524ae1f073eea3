// Zone sampling on Linux takes SIGPROF only while it runs, and never from another profiler.
#include "window/frame_profile.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct sigaction sigprofAction() {
    struct sigaction action {};
    sigaction(SIGPROF, nullptr, &action);
    return action;
}

void foreignHandler(int) {}

TEST(ZoneSampling, TakesSigprofOnlyWhileItRunsAndLeavesAnotherHandlerAlone) {
    std::string error;
    ASSERT_TRUE(startZoneSampling(1000, error)) << error;
    EXPECT_NE(sigprofAction().sa_handler, SIG_DFL);
    stopZoneSampling();
    EXPECT_EQ(sigprofAction().sa_handler, SIG_DFL);

    // Another profiler's handler is neither replaced nor taken away.
    struct sigaction foreign {};
    foreign.sa_handler = foreignHandler;
    sigemptyset(&foreign.sa_mask);
    ASSERT_EQ(sigaction(SIGPROF, &foreign, nullptr), 0);
    error.clear();
    EXPECT_FALSE(startZoneSampling(1000, error));
    EXPECT_NE(error.find("SIGPROF"), std::string::npos) << error;
    EXPECT_EQ(sigprofAction().sa_handler, foreignHandler);
    signal(SIGPROF, SIG_DFL);
}

} // namespace

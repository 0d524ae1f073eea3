/*
 * Tests decideDevice, which picks the device kind from the launch choice, the OpenGL renderer
 * string and a probe error, and explains the pick in a reason. Under Auto, a software renderer or
 * a failed probe leads to the CPU; an explicit choice is taken whatever the probe says.
 */
#include "app/drawing_device.h"

#include <gtest/gtest.h>

TEST(DecideDevice, AutoTakesTheCpuWhereOpenGLRendersInSoftwareOrIsMissing) {
    const struct {
        DeviceChoice choice;
        const char* renderer;
        const char* probeError;
        DeviceKind kind;
        const char* reasonMentions;
    } cases[] = {
        {DeviceChoice::Auto, "llvmpipe (LLVM 15.0.6, 256 bits)", "", DeviceKind::Cpu, "llvmpipe"},
        {DeviceChoice::Auto, "softpipe", "", DeviceKind::Cpu, "software"},
        {DeviceChoice::Auto, "", "OpenGL 3.3 core is not available", DeviceKind::Cpu,
         "not available"},
        {DeviceChoice::Auto, "Mesa Intel(R) UHD Graphics 620", "", DeviceKind::OpenGL, "Intel"},
        {DeviceChoice::OpenGL, "", "", DeviceKind::OpenGL, "--device gl"},
        {DeviceChoice::Cpu, "", "", DeviceKind::Cpu, "--device cpu"},
    };
    for (const auto& c : cases) {
        const DeviceDecision decision = decideDevice(c.choice, c.renderer, c.probeError);
        EXPECT_EQ(decision.kind, c.kind) << c.renderer;
        // Only a fragment of the reason is checked, naming the renderer, the failure or the
        // option.
        EXPECT_NE(decision.reason.find(c.reasonMentions), std::string::npos) << decision.reason;
    }
}

#include "window/window.h"

#include <gtest/gtest.h>

TEST(SoftwareRenderer, NamesMesasCpuRenderersOnly) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"LLVMPIPE", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

// A headless probe needs no display; the machines that run the tests have Mesa.
TEST(GlProbe, AHeadlessProbeNamesTheRendererAndLeavesNoWindow) {
    WindowSettings settings;
    settings.headless = true;
    std::string error;
    const std::string renderer = probeOpenGLRenderer(settings, error);
    EXPECT_FALSE(renderer.empty()) << error;
    // A window opened afterwards, without OpenGL, works as usual.
    settings.openGL = false;
    settings.title = "test";
    Window window;
    ASSERT_TRUE(window.open(settings, error)) << error;
    int width = 0, height = 0;
    window.drawableSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

// What the benchmark asks of a drawing device besides drawing: waiting for the drawing to
// finish, and the renderer's name.
#include "device/device_test_fixture.h"

#include <cctype>

namespace {

TEST_P(DeviceTest, FinishLeavesTheDrawingInPlaceAndTheRendererIsNamed) {
    device().clear(true, true, 0, 1.0f);
    quad(0, 0, kSize, kSize, 0xFF00FF00);
    device().finish();
    for (uint32_t p : backPixels()) ASSERT_EQ(p, 0x00FF00u);

    if (!isGl()) {
        EXPECT_EQ(cpu.rendererName().rfind("CPU rasteriser, ", 0), 0u) << cpu.rendererName();
        return;
    }
    // "<renderer>, OpenGL <version>"
    const std::string name = gl.rendererName();
    const size_t at = name.find(", OpenGL ");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, 0u) << name;
    ASSERT_GT(name.size(), at + 9) << name;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(name[at + 9]))) << name;
}

} // namespace

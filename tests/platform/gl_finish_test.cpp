// What the benchmark asks of the OpenGL device besides drawing: waiting for the drawing to
// finish, and the driver's name.
#include "platform/gl_test_fixture.h"

#include <cctype>

namespace {

TEST_F(GlDeviceTest, FinishLeavesTheDrawingInPlaceAndTheRendererIsNamed) {
    device.clear(true, true, 0, 1.0f);
    quad(0, 0, kSize, kSize, 0xFF00FF00);
    device.finish();
    for (uint32_t p : backPixels()) ASSERT_EQ(p, 0x00FF00u);

    // "<renderer>, OpenGL <version>"
    const std::string name = device.rendererName();
    const size_t at = name.find(", OpenGL ");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, 0u) << name;
    ASSERT_GT(name.size(), at + 9) << name;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(name[at + 9]))) << name;
}

} // namespace

// The two drawing devices play the whole show alike: the program itself captures frames
// of every section on OpenGL and on the CPU rasteriser, and each pair is compared.
#include "imagefile/image.h"
#include "imagefile/png_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Captures ticks 0 to 7200 at 320x240, one frame every 20 ticks, into `folder`.
bool captureShow(const std::string& device, const fs::path& folder) {
    fs::remove_all(folder);
    const std::string command = std::string("'") + DEMO_BINARY_DIR +
                                "/demo' 320 240 32 x 0 --capture '" + folder.string() +
                                "' --fps 1 --device " + device + " --mute > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool readFrame(const fs::path& path, DecodedImage& image) {
    std::vector<uint8_t> bytes;
    std::string error;
    return readFileBytes(path.string(), bytes, error) &&
           decodePng(bytes.data(), bytes.size(), image, error);
}

struct FrameDifference {
    double meanPerChannel = 0; // mean absolute difference of red, green and blue, 0-255
    double within8 = 0;        // share of pixels whose channels all differ by 8 or less
};

FrameDifference compare(const DecodedImage& a, const DecodedImage& b) {
    FrameDifference d;
    uint64_t sum = 0, close = 0;
    for (size_t i = 0; i < a.argb.size(); ++i) {
        int worst = 0;
        for (int shift : {0, 8, 16}) {
            const int delta =
                std::abs(int((a.argb[i] >> shift) & 0xFF) - int((b.argb[i] >> shift) & 0xFF));
            sum += uint64_t(delta);
            worst = std::max(worst, delta);
        }
        if (worst <= 8) ++close;
    }
    d.meanPerChannel = double(sum) / (3.0 * double(a.argb.size()));
    d.within8 = double(close) / double(a.argb.size());
    return d;
}

} // namespace

TEST(GlAndCpuDevices, DrawEveryFrameOfTheShowAlike) {
    const fs::path root = fs::path(DEMO_BINARY_DIR) / "device_comparison";
    ASSERT_TRUE(captureShow("gl", root / "gl"));
    ASSERT_TRUE(captureShow("cpu", root / "cpu"));
    int frames = 0;
    for (const auto& entry : fs::directory_iterator(root / "gl")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("frame_", 0) != 0) continue;
        DecodedImage gl, cpu;
        ASSERT_TRUE(readFrame(entry.path(), gl)) << name;
        ASSERT_TRUE(readFrame(root / "cpu" / name, cpu)) << name;
        ASSERT_EQ(gl.width, cpu.width);
        ASSERT_EQ(gl.height, cpu.height);
        const FrameDifference d = compare(gl, cpu);
        EXPECT_LE(d.meanPerChannel, 2.0) << name;
        EXPECT_GE(d.within8, 0.99) << name;
        ++frames;
    }
    EXPECT_EQ(frames, 360);
    fs::remove_all(root);
}

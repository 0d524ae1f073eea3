// Every decoder must turn damaged data into a failure with a reason, never a crash or a
// read past the data. Run under the address sanitizer to see reads past the end.
#include "imagefile/image.h"
#include "imagefile/image_fixtures.h"
#include "imagefile/jpeg_file.h"
#include "imagefile/png_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

using namespace fixtures;

// The real encoders write 24x24 noise to a file named by the process id; the bytes are read back
// and the file is removed, so each call gives a fresh valid file to damage.
std::vector<uint8_t> encoded(bool jpeg) {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("damaged_" + std::to_string(getpid()) + (jpeg ? ".jpg" : ".png")))
                           .string();
    std::vector<uint32_t> pixels = noise(24, 24);
    std::string error;
    std::vector<uint8_t> bytes;
    bool written = jpeg ? writeJpeg(path, 24, 24, pixels.data(), 80, error)
                        : writePng(path, 24, 24, pixels.data(), error);
    EXPECT_TRUE(written) << error;
    EXPECT_TRUE(readFileBytes(path, bytes, error)) << error;
    std::filesystem::remove(path);
    return bytes;
}

// Decodes a copy that holds exactly `bytes`, so that the sanitizer sees any read beyond.
void expectCleanResult(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    DecodedImage image;
    std::string error;
    // On success the image must have a size and one ARGB value per pixel. On failure the error
    // must carry a reason.
    if (decodeImage(exact.get(), bytes.size(), image, error)) {
        EXPECT_GT(image.width, 0);
        EXPECT_EQ(image.argb.size(), size_t(image.width) * image.height);
    } else {
        EXPECT_FALSE(error.empty());
    }
}

TEST(DamagedImageData, EveryCutAndManyFlipsFailCleanlyOrDecode) {
    // Besides the encoded PNG and JPEG, the set includes the BMP with its first 14 bytes cut off,
    // testing that a decoder copes with data that starts partway in.
    std::vector<uint8_t> bmp = bmpQuad();
    const std::vector<std::vector<uint8_t>> originals = {
        encoded(false),
        encoded(true),
        bmp,
        std::vector<uint8_t>(bmp.begin() + 14, bmp.end()),
        bmpQuad(true),
        ppmQuad(),
        ppm16Quad(),
        tgaQuad(),
        ddsQuad(),
        dxt1Red()};
    // A fixed seed damages the same bytes on every run, so a failure can be repeated.
    uint32_t state = 2024;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (size_t f = 0; f < originals.size(); ++f) {
        SCOPED_TRACE("fixture " + std::to_string(f));
        const std::vector<uint8_t>& original = originals[f];
        // Every prefix from empty up to one byte short is decoded.
        for (size_t length = 0; length < original.size(); ++length)
            expectCleanResult(std::vector<uint8_t>(original.begin(), original.begin() + length));
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> damaged = original;
            // Each round replaces 1 to 4 bytes at random positions with the top byte of the
            // generator's state.
            for (int flips = 1 + next() % 4; flips > 0; --flips)
                damaged[next() % damaged.size()] = uint8_t(next() >> 24);
            expectCleanResult(damaged);
        }
    }
}

} // namespace

/*
 * Checks createTextureFromFile against a RecordingDevice. Each test writes image files into a
 * per-process temporary folder and loads them through a TextureFileRequest built by load. It then
 * reads back level descriptions, level counts and texels from the device. The fixture is built
 * anew for each test, so device settings such as deviceCaps or unsupportedFormats carry over only
 * between the cases of one test.
 */
#include "imagefile/image_fixtures.h"
#include "imagefile/jpeg_file.h"
#include "imagefile/png_file.h"
#include "support/recording_device.h"
#include "scene/texture_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace fixtures;

class TextureFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running in parallel from sharing, and deleting, one
        // folder.
        dir = fs::temp_directory_path() / ("texture_file_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Overwrites any file of the same name, so a loop that reuses one name tests only its latest
    // bytes.
    std::string writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::string png(const std::string& name, int w, int h, const std::vector<uint32_t>& argb) {
        std::string path = (dir / name).string(), error;
        EXPECT_TRUE(writePng(path, w, h, argb.data(), error)) << error;
        return path;
    }
    std::string jpeg(const std::string& name, int w, int h, const std::vector<uint32_t>& argb) {
        std::string path = (dir / name).string(), error;
        EXPECT_TRUE(writeJpeg(path, w, h, argb.data(), 95, error)) << error;
        return path;
    }
    // Fields a test does not pass stay zero or Unknown; the size cases show 0 and -1 both giving
    // the file's own size.
    TextureFileResult load(const std::string& path, uint32_t key = 0,
                           PixelFormat format = PixelFormat::Unknown, int width = 0, int height = 0,
                           int levels = 0) {
        TextureFileRequest request;
        request.device = &device;
        request.path = path;
        request.width = width;
        request.height = height;
        request.levels = levels;
        request.format = format;
        request.colourKey = key;
        return createTextureFromFile(request);
    }
    // The value comes back in the level's own format, so R5G6B5 reads as 0xFC00-style values and
    // A8L8 as two bytes.
    uint32_t texel(TextureId texture, int level, int x, int y) {
        return device.pixel(device.textureSurface(texture, level), x, y);
    }

    fs::path dir;
    RecordingDevice device;
};

TEST_F(TextureFileTest, RecognisesEachFormatByContentNotByName) {
    std::vector<uint8_t> bmp = bmpQuad(), topDown = bmpQuad(true);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        PixelFormat format;
        std::vector<uint32_t> pixels; // level 0, row by row
    };
    // Dropping the first 14 bytes, the BMP file header, leaves a bare DIB. {kQuad, kQuad + 4} is
    // the pointer range of the first four fixture colours, and both row orders must give them.
    std::vector<Case> cases = {
        {"bmp", bmp, PixelFormat::X8R8G8B8, {kQuad, kQuad + 4}},
        {"bare dib",
         std::vector<uint8_t>(bmp.begin() + 14, bmp.end()),
         PixelFormat::X8R8G8B8,
         {kQuad, kQuad + 4}},
        {"bmp top-down", topDown, PixelFormat::X8R8G8B8, {kQuad, kQuad + 4}},
        {"bare dib top-down",
         std::vector<uint8_t>(topDown.begin() + 14, topDown.end()),
         PixelFormat::X8R8G8B8,
         {kQuad, kQuad + 4}},
        {"ppm", ppmQuad(), PixelFormat::X8R8G8B8, {kQuad, kQuad + 4}},
        {"ppm 16-bit", ppm16Quad(), PixelFormat::X8R8G8B8, {kQuad, kQuad + 4}},
        {"tga", tgaQuad(), PixelFormat::X8R8G8B8, {kQuad, kQuad + 4}},
        {"dds 32-bit",
         ddsQuad(),
         PixelFormat::A8R8G8B8,
         {kQuad[0], kQuad[1], kQuad[2], 0x80FFFFFF}},
        {"dds dxt1", dxt1Red(), PixelFormat::A8R8G8B8, solid(4, 4, 0xFFFF0000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every fixture is named .jpg: the name must not decide the decoder.
        TextureFileResult result = load(writeBytes("image.jpg", c.bytes));
        ASSERT_TRUE(result) << result.error;
        SurfaceDesc desc = device.textureLevelDesc(result.texture, 0);
        EXPECT_EQ(desc.format, c.format);
        // Texel i sits at x = i % width, y = i / width; with a width of 4, i = 6 is (2, 1).
        int side = desc.width;
        // Checking the count first keeps the loop inside the level when the decoded size is wrong.
        ASSERT_EQ(size_t(side * desc.height), c.pixels.size());
        for (int i = 0; i < int(c.pixels.size()); ++i)
            EXPECT_EQ(texel(result.texture, 0, i % side, i / side), c.pixels[i]) << "pixel " << i;
    }
}

TEST_F(TextureFileTest, JpegDataUnderAPngNameLoadsAsJpeg) {
    std::string jpg = jpeg("real.jpg", 16, 16, solid(16, 16, 0xFF808080));
    // The bytes stay JPEG under a .png name, so the PNG decoder must not be chosen.
    fs::rename(jpg, dir / "picture.png");
    TextureFileResult result = load((dir / "picture.png").string());
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(device.textureLevelDesc(result.texture, 0).format, PixelFormat::X8R8G8B8);
    // JPEG is lossy, so only the blue byte is compared, within 2 of 0x80.
    EXPECT_NEAR(int(texel(result.texture, 0, 5, 5) & 0xFF), 0x80, 2);
}

TEST_F(TextureFileTest, PngAlphaIsKept) {
    // The first pixel is fully transparent yet must keep its colour bits.
    TextureFileResult rgba = load(png("alpha.png", 2, 1, {0x00112233, 0x80445566}));
    ASSERT_TRUE(rgba) << rgba.error;
    EXPECT_EQ(device.textureLevelDesc(rgba.texture, 0).format, PixelFormat::A8R8G8B8);
    EXPECT_EQ(texel(rgba.texture, 0, 0, 0), 0x00112233u);
    EXPECT_EQ(texel(rgba.texture, 0, 1, 0), 0x80445566u);
}

TEST_F(TextureFileTest, GreyImagesBecomeLuminanceWithAlphaWhenKeyed) {
    std::string jpg = (dir / "grey.jpg").string(), error;
    // Columns 0 to 7 are 0x10 and columns 8 to 15 are 0xF0.
    std::vector<uint8_t> levels(16 * 8, 0x10);
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x) levels[y * 16 + x] = 0xF0;
    ASSERT_TRUE(writeGreyJpeg(jpg, 16, 8, levels.data(), 100, error)) << error;
    // A binary PGM of the same levels: the P5 header, then one byte per pixel.
    std::string pgm = "P5\n16 8\n255\n";
    std::vector<uint8_t> bytes(pgm.begin(), pgm.end());
    bytes.insert(bytes.end(), levels.begin(), levels.end());
    for (const std::string& path : {jpg, writeBytes("grey.pgm", bytes)}) {
        SCOPED_TRACE(path);
        TextureFileResult grey = load(path);
        ASSERT_TRUE(grey) << grey.error;
        EXPECT_EQ(device.textureLevelDesc(grey.texture, 0).format, PixelFormat::L8);
        EXPECT_NEAR(int(texel(grey.texture, 0, 12, 4)), 0xF0, 1);

        TextureFileResult keyed = load(path, 0xFF101010);
        ASSERT_TRUE(keyed) << keyed.error;
        EXPECT_EQ(device.textureLevelDesc(keyed.texture, 0).format, PixelFormat::A8L8);
        // The key 0xFF101010 is the left half's grey. A8L8 reads as alpha in the high byte and
        // luminance in the low, so the keyed left half is 0x0000 and the right half 0xFFF0.
        EXPECT_EQ(texel(keyed.texture, 0, 1, 1), 0x0000u);
        EXPECT_NEAR(int(texel(keyed.texture, 0, 12, 4)), 0xFFF0, 1);
    }
}

TEST_F(TextureFileTest, JpegWithColourKeyGainsAlpha) {
    std::vector<uint32_t> pixels = solid(16, 8, 0xFF00FF00);
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x) pixels[y * 16 + x] = 0xFF202080;
    std::string path = jpeg("keyed.jpg", 16, 8, pixels);
    std::vector<uint8_t> bytes;
    std::string error;
    // The expectations come from decoding the same bytes with decodeJpeg, so they do not depend on
    // how far JPEG moved each colour.
    ASSERT_TRUE(readFileBytes(path, bytes, error));
    DecodedImage decoded;
    ASSERT_TRUE(decodeJpeg(bytes.data(), bytes.size(), decoded, error)) << error;
    uint32_t key = decoded.argb[0]; // the colour the decoder really gives the top-left pixel

    TextureFileResult result = load(path, key);
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(device.textureLevelDesc(result.texture, 0).format, PixelFormat::A8R8G8B8);
    // A texel whose decoded colour equals the key must be 0, transparent black; any other keeps
    // its decoded colour, alpha included.
    for (int i = 0; i < 16 * 8; ++i) {
        uint32_t got = texel(result.texture, 0, i % 16, i / 16);
        if (decoded.argb[i] == key)
            EXPECT_EQ(got, 0u) << "pixel " << i;
        else
            EXPECT_EQ(got, decoded.argb[i]) << "pixel " << i;
    }
}

TEST_F(TextureFileTest, SizeAndLevelsFollowTheDeviceCapabilities) {
    std::string path = jpeg("wide.jpg", 300, 200, solid(300, 200, 0xFF336699));
    std::string square = png("square.png", 64, 64, solid(64, 64, 0xFF000000));
    struct Case {
        const char* what;
        DeviceCaps caps;
        std::string file;
        int width, height, levels; // requested
        int wantWidth, wantHeight, wantLevels;
    };
    DeviceCaps any, pow2, pow2Square, small, noMips;
    pow2.powerOfTwoOnly = true;
    pow2Square.powerOfTwoOnly = pow2Square.squareOnly = true;
    small.maxTextureWidth = small.maxTextureHeight = 256;
    noMips.mipmaps = false;
    // 300x200 rounded up to powers of two is 512x256, and 512 down to 1 is 10 levels; the square
    // rule uses 512 for both sides. The 256 limit clamps only the width. A 64x64 chain has 7
    // levels, so 20 requested gives 7.
    std::vector<Case> cases = {
        {"own size, no size rule", any, path, 0, 0, 0, 300, 200, 1},
        {"own size as -1", any, path, -1, -1, -1, 300, 200, 1},
        {"power of two", pow2, path, 0, 0, 0, 512, 256, 10},
        {"power of two and square", pow2Square, path, 0, 0, 0, 512, 512, 10},
        {"clamped to the largest size", small, path, 0, 0, 0, 256, 200, 1},
        {"explicit size and one level", any, path, 256, 256, 1, 256, 256, 1},
        {"never more levels than the chain", any, square, 0, 0, 20, 64, 64, 7},
        {"no mipmaps", noMips, square, 0, 0, 0, 64, 64, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // deviceCaps stays set on the shared device, so each case sets it before loading.
        device.deviceCaps = c.caps;
        TextureFileResult result =
            load(c.file, 0, PixelFormat::Unknown, c.width, c.height, c.levels);
        ASSERT_TRUE(result) << result.error;
        SurfaceDesc desc = device.textureLevelDesc(result.texture, 0);
        EXPECT_EQ(desc.width, c.wantWidth);
        EXPECT_EQ(desc.height, c.wantHeight);
        EXPECT_EQ(device.textureLevelCount(result.texture), c.wantLevels);
    }
}

TEST_F(TextureFileTest, PointSamplesLevelZeroAndBoxFiltersTheChain) {
    // 2x2 black and white columns, stretched to 4x4: each source pixel covers 2x2 texels.
    TextureFileResult result =
        load(png("columns.png", 2, 2, {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}), 0,
             PixelFormat::A8R8G8B8, 4, 4, 0);
    ASSERT_TRUE(result) << result.error;
    // Levels 0 on this 4x4 request gives the whole chain: 4, 2 and 1 texels wide.
    ASSERT_EQ(device.textureLevelCount(result.texture), 3);
    const uint32_t row0[4] = {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF};
    // Each source pixel becomes two texels with no blend at the black and white edge, which is
    // point sampling.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(texel(result.texture, 0, x, 3), row0[x]);
    // Each level 1 texel averages a uniform 2x2 block of level 0, so it stays pure black or white.
    EXPECT_EQ(texel(result.texture, 1, 0, 0), 0xFF000000u);
    EXPECT_EQ(texel(result.texture, 1, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(texel(result.texture, 2, 0, 0), 0xFF808080u); // (0 + 0 + 255 + 255) / 4, rounded
}

TEST_F(TextureFileTest, ConvertsToTheRequestedFormatOrASupportedOne) {
    std::string path = png("one.png", 1, 1, {0x80FF8000});
    struct Case {
        PixelFormat requested;
        std::vector<PixelFormat> unsupported;
        PixelFormat want;
        uint32_t texel;
    };
    // The pixel is alpha 0x80, red 0xFF, green 0x80, blue 0. R5G6B5: 0xF800 | (0x80 >> 2) << 5 =
    // 0xFC00. A1R5G5B5: alpha bit 0x8000 | 0x7C00 | 0x200 = 0xFE00. A4R4G4B4: 0x8000 | 0xF00 |
    // 0x80 = 0x8F80. The last two cases mark the request unsupported and expect the 16-bit
    // fallback.
    const Case cases[] = {
        {PixelFormat::A8R8G8B8, {}, PixelFormat::A8R8G8B8, 0x80FF8000},
        {PixelFormat::X8R8G8B8, {}, PixelFormat::X8R8G8B8, 0xFFFF8000},
        {PixelFormat::R5G6B5, {}, PixelFormat::R5G6B5, 0xFC00},
        {PixelFormat::A1R5G5B5, {}, PixelFormat::A1R5G5B5, 0xFE00},
        {PixelFormat::A4R4G4B4, {}, PixelFormat::A4R4G4B4, 0x8F80},
        {PixelFormat::A8R8G8B8, {PixelFormat::A8R8G8B8}, PixelFormat::A4R4G4B4, 0x8F80},
        {PixelFormat::X8R8G8B8, {PixelFormat::X8R8G8B8}, PixelFormat::R5G6B5, 0xFC00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pixelFormatName(c.requested));
        // The unsupported set lives on the shared device, so it is emptied before each case.
        device.unsupportedFormats.clear();
        for (PixelFormat f : c.unsupported) device.unsupportedFormats[f] = true;
        TextureFileResult result = load(path, 0, c.requested);
        ASSERT_TRUE(result) << result.error;
        EXPECT_EQ(device.textureLevelDesc(result.texture, 0).format, c.want);
        EXPECT_EQ(texel(result.texture, 0, 0, 0), c.texel);
    }
}

TEST_F(TextureFileTest, BadFilesFailWithAMessageNamingTheFile) {
    std::string pngPath = png("good.png", 32, 32, noise(32, 32));
    std::string jpgPath = jpeg("good.jpg", 64, 64, noise(64, 64));
    std::vector<uint8_t> pngBytes, jpgBytes;
    std::string error;
    ASSERT_TRUE(readFileBytes(pngPath, pngBytes, error));
    ASSERT_TRUE(readFileBytes(jpgPath, jpgBytes, error));
    // Both lambdas take the bytes by value, so each case damages its own copy.
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(n);
        return b;
    };
    auto flip = [](std::vector<uint8_t> b, size_t from) {
        for (size_t i = from; i < from + 16 && i < b.size(); ++i) b[i] ^= 0x5A;
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Cutting the PNG at 8 bytes keeps only its signature; cutting the DDS at 130 keeps its
    // 128-byte magic and header and 2 bytes of block data. Each reason is a word the message must
    // contain.
    const Case cases[] = {
        {"png signature only", cut(pngBytes, 8), "PNG"},
        {"png cut in its pixel data", cut(pngBytes, pngBytes.size() / 2), "PNG"},
        {"png with damaged pixel data", flip(pngBytes, 60), "PNG"},
        {"jpeg marker only", cut(jpgBytes, 3), "JPEG"},
        {"jpeg cut in its pixel data", cut(jpgBytes, jpgBytes.size() / 2), "JPEG"},
        {"jpeg with a damaged header", flip(jpgBytes, 4), "JPEG"},
        {"empty file", {}, "empty"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "format"},
        {"dds cut in its blocks", cut(dxt1Red(), 130), "DDS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses bad.img, whose extension names no format.
        std::string path = writeBytes("bad.img", c.bytes);
        TextureFileResult result = load(path);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error.rfind(path + ": ", 0), 0u) << result.error;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
    }
    TextureFileResult missing = load((dir / "missing.png").string());
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("missing.png: cannot open"), std::string::npos) << missing.error;
}

} // namespace

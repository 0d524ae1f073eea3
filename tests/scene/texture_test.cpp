/*
 * Checks the Texture record and TextureList against a RecordingDevice. Each record made by record
 * points at the fixture's device and sits in a unique_ptr, so it can be handed to a list. The
 * loaders pick size, levels and format from the device's texture memory. The list finds records by
 * name, index and file name and shares one texture per file, and replaceAlpha moves an image's red
 * channel into a loaded texture's alpha.
 */
#include "scene/texture.h"

#include "imagefile/jpeg_file.h"
#include "imagefile/png_file.h"
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// 3 * 1024 * 1024 bytes, the most texture memory the loaders still treat as small.
constexpr uint64_t kThreeMegabytes = 3145728;

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("scene_texture_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string png(const std::string& name, int w, int h, const std::vector<uint32_t>& argb) {
        std::string path = (dir / name).string(), error;
        EXPECT_TRUE(writePng(path, w, h, argb.data(), error)) << error;
        return path;
    }
    // The record is bound to the device but holds no texture until a loader or findOrLoad fills
    // it.
    std::unique_ptr<Texture> record() {
        auto t = std::make_unique<Texture>();
        t->device = &device;
        return t;
    }
    SurfaceDesc level0(const Texture& t) { return device.textureLevelDesc(t.texture, 0); }
    uint32_t texel(const Texture& t, int x, int y) {
        return device.pixel(device.textureSurface(t.texture, 0), x, y);
    }

    fs::path dir;
    RecordingDevice device;
};

// size_t(w) widens before the multiply, so w * h cannot overflow int.
std::vector<uint32_t> solid(int w, int h, uint32_t colour) {
    return std::vector<uint32_t>(size_t(w) * h, colour);
}

TEST_F(TextureTest, LoadersChooseSizeLevelsAndFormatByTextureMemory) {
    std::string path = png("picture.png", 8, 4, solid(8, 4, 0xFF204060));
    enum Loader { Plain, Keyed, WithAlpha };
    struct Case {
        const char* what;
        Loader loader;
        uint64_t memory;
        int width, height, levels;
        PixelFormat format;
    };
    // At or under 3 MB every loader gives 256x256 with one level, in R5G6B5 when plain and in
    // A1R5G5B5 otherwise. Above it the 8x4 file keeps its size in A8R8G8B8, and only loadPlain
    // builds a chain: 8, 4, 2, 1 is 4 levels.
    const Case cases[] = {
        {"plain, exactly 3 MB is small", Plain, kThreeMegabytes, 256, 256, 1, PixelFormat::R5G6B5},
        {"plain, one byte more is large", Plain, kThreeMegabytes + 1, 8, 4, 4,
         PixelFormat::A8R8G8B8},
        {"keyed, small", Keyed, kThreeMegabytes, 256, 256, 1, PixelFormat::A1R5G5B5},
        {"keyed, large: the file's own format", Keyed, 64 << 20, 8, 4, 1, PixelFormat::A8R8G8B8},
        {"with alpha, small", WithAlpha, kThreeMegabytes, 256, 256, 1, PixelFormat::A1R5G5B5},
        {"with alpha, large", WithAlpha, 64 << 20, 8, 4, 1, PixelFormat::A8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.textureMemory = c.memory;
        auto t = record();
        bool ok = c.loader == Plain   ? t->loadPlain(path)
                  : c.loader == Keyed ? t->loadKeyed(path, 0x00FF00)
                                      : t->loadWithAlpha(path);
        ASSERT_TRUE(ok) << t->lastError;
        EXPECT_EQ(level0(*t).width, c.width);
        EXPECT_EQ(level0(*t).height, c.height);
        EXPECT_EQ(level0(*t).format, c.format);
        EXPECT_EQ(device.textureLevelCount(t->texture), c.levels);
        // Only loadPlain records the file, so that only its textures are shared.
        EXPECT_EQ(t->fileName, c.loader == Plain ? path : "");
    }
}

TEST_F(TextureTest, ColourKeyMakesExactlyThatColourTransparent) {
    // Only the first pixel matches 0x00FF00; the others differ by one in green or red. The key is
    // given without alpha yet matches the opaque pixel.
    std::string path = png("keyed.png", 3, 1, {0xFF00FF00, 0xFF00FE00, 0xFF01FF00});
    auto t = record();
    ASSERT_TRUE(t->loadKeyed(path, 0x00FF00)) << t->lastError;
    EXPECT_EQ(texel(*t, 0, 0), 0x00000000u);
    EXPECT_EQ(texel(*t, 1, 0), 0xFF00FE00u);
    EXPECT_EQ(texel(*t, 2, 0), 0xFF01FF00u);
}

TEST_F(TextureTest, FailedLoadLeavesTheRecordAndExplains) {
    auto t = record();
    std::string path = (dir / "absent.png").string();
    EXPECT_FALSE(t->loadPlain(path));
    EXPECT_EQ(t->texture, 0u);
    EXPECT_EQ(t->fileName, "");
    EXPECT_EQ(t->lastError.rfind(path + ": ", 0), 0u) << t->lastError;

    // A Texture with no device must fail too, and say why.
    Texture noDevice;
    EXPECT_FALSE(noDevice.loadPlain(path));
    EXPECT_FALSE(noDevice.lastError.empty());
}

TEST_F(TextureTest, ListFindsByNameIndexAndFileName) {
    TextureList list;
    EXPECT_EQ(list.findByIndex(0), nullptr);
    EXPECT_EQ(list.findByName(""), nullptr);

    auto first = record();
    first->name = "Logo";
    auto second = record();
    second->name = "logo";
    second->fileName = "/data/Maps/Stone.JPG";
    // append takes ownership and returns the stored record.
    Texture* a = list.append(std::move(first));
    Texture* b = list.append(std::move(second));
    EXPECT_EQ(list.count(), 2);
    // findByName compares case exactly, unlike findByFileName below.
    EXPECT_EQ(list.findByName("logo"), b);
    EXPECT_EQ(list.findByName("Logo"), a);
    EXPECT_EQ(list.findByIndex(1), b);
    EXPECT_EQ(list.findByIndex(2), nullptr);
    EXPECT_EQ(list.findByIndex(-1), nullptr);
    EXPECT_EQ(list.findByFileName("/DATA/maps/stone.jpg"), b);
    // Records without a file (pictures of loadpict and loadpica) are never matched.
    EXPECT_EQ(list.findByFileName(""), nullptr);
}

TEST_F(TextureTest, FindOrLoadSharesOneTexturePerFileIgnoringCase) {
    std::string path = png("stone.png", 4, 4, solid(4, 4, 0xFF808080));
    TextureList list;
    auto first = record();
    // findOrLoad takes the unique_ptr by reference and, on a successful load, moves the record
    // into the list.
    Texture* loaded = list.findOrLoad(path, first);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(first, nullptr); // taken by the list
    EXPECT_EQ(loaded->fileName, path);

    std::string upper = path;
    for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    size_t textures = device.callsNamed("createTexture").size();
    auto second = record();
    // The upper-case path matches the stored file name, so the stored record comes back without a
    // new createTexture call, and the caller keeps its own.
    EXPECT_EQ(list.findOrLoad(upper, second), loaded);
    EXPECT_NE(second, nullptr); // still the caller's, unused
    EXPECT_EQ(device.callsNamed("createTexture").size(), textures);
    EXPECT_EQ(list.count(), 1);

    auto broken = record();
    // On failure nothing moves: nullptr comes back, the caller keeps its unloaded record, and the
    // list keeps one entry.
    EXPECT_EQ(list.findOrLoad((dir / "none.png").string(), broken), nullptr);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->texture, 0u);
    EXPECT_EQ(list.count(), 1);
}

TEST_F(TextureTest, ReplaceAlphaTakesTheAlphaImagesRedChannel) {
    std::string picture = png("picture.png", 4, 2, solid(4, 2, 0xFF123456));
    std::vector<uint32_t> mask(8);
    // Mask pixel i has red i * 30, from 0 to 210; its green and blue of 0xFF must not reach the
    // alpha.
    for (int i = 0; i < 8; ++i) mask[i] = 0xFF000000u | uint32_t(i * 30) << 16 | 0x00FFFF;
    std::string alpha = png("mask.png", 4, 2, mask);

    auto t = record();
    ASSERT_TRUE(t->loadWithAlpha(picture)) << t->lastError;
    ASSERT_TRUE(t->replaceAlpha(alpha)) << t->lastError;
    // Texel 3, for example, keeps 0x123456 and takes alpha 90 from the mask: 0x5A123456.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(texel(*t, i % 4, i / 4), uint32_t(i * 30) << 24 | 0x123456);

    // Small texture memory: nothing is done, and that is success.
    device.textureMemory = kThreeMegabytes;
    auto small = record();
    ASSERT_TRUE(small->loadWithAlpha(picture));
    uint32_t before = texel(*small, 0, 0);
    EXPECT_TRUE(small->replaceAlpha((dir / "absent.png").string()));
    EXPECT_EQ(texel(*small, 0, 0), before);
}

TEST_F(TextureTest, ReplaceAlphaRefusesWhatItCannotChange) {
    std::string alpha = png("mask.png", 16, 8, solid(16, 8, 0xFF800000));
    std::string grey = (dir / "grey.jpg").string(), error;
    std::vector<uint8_t> levels(16 * 8, 0x40);
    ASSERT_TRUE(writeGreyJpeg(grey, 16, 8, levels.data(), 90, error)) << error;

    auto t = record();
    // The grey JPEG loads as L8, which replaceAlpha refuses, naming 32-bit in its message.
    ASSERT_TRUE(t->loadWithAlpha(grey)) << t->lastError;
    ASSERT_EQ(level0(*t).format, PixelFormat::L8);
    EXPECT_FALSE(t->replaceAlpha(alpha));
    EXPECT_NE(t->lastError.find("32-bit"), std::string::npos) << t->lastError;

    auto unloaded = record();
    EXPECT_FALSE(unloaded->replaceAlpha(alpha));
    EXPECT_FALSE(unloaded->lastError.empty());

    auto picture = record();
    ASSERT_TRUE(picture->loadWithAlpha(alpha));
    // With a loaded picture, a missing alpha file fails, and the message names that file.
    EXPECT_FALSE(picture->replaceAlpha((dir / "absent.png").string()));
    EXPECT_NE(picture->lastError.find("absent.png"), std::string::npos);
}

} // namespace
